#pragma once

// The companion's main window over a temporary working folder, against the fake online service listening as
// the four service hosts (the first also serves as the maker's web site).
#include "companion/THttpTestForm.h"

#include "FakeOnlineService.h"
#include "TestServices.h"

#include <QtCore/QFile>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace support {

struct CompanionFixture : ::testing::Test {
    static constexpr quint8 kSeedA = 'c', kSeedB = 'o', kSeedC = '9';

    TestServices ts;
    shell::EventLog log{ts.tmp.folder(), ts.clock, ts.system, true};
    // The companion's own services, behind a guard of their own: the argument is theirs.
    shell::BoxGuard guard{ts.dialogs};
    shell::Services services{ts.tmp.folder(), ts.clock, guard, ts.system, log, ts.end, ts.urls, ts.beeper, ts.ports, {}};
    peers::FakeOnlineService service;
    QStringList hosts;
    companion::FormOptions options;
    std::unique_ptr<companion::THttpTestForm> form;

    void SetUp() override {
        guard.serve(services);
        ts.dialogs.failWhen([this] { return shell::unattendedRun(services); });
        ASSERT_TRUE(service.listen());
        hosts << service.host();
        for (int i = 1; i < 4; ++i) hosts << service.addHost();
        ASSERT_FALSE(hosts.contains(QString()));
        service.setSeeds({kSeedA, kSeedB, kSeedC});
        service.addAccount(QStringLiteral("1234"));
        service.setNextSessionKey(QStringLiteral("AB12CD34"));
        service.setUnsignedPage(QStringLiteral("/manutenzione.txt"), QByteArray());
        service.servePlantHosts({{QStringLiteral("1234"), hosts[0]}});
        options.hosts.onlineService = hosts[0];
        options.hosts.onlineServiceModel2 = hosts[1];
        options.hosts.onlineServiceModel3 = hosts[2];
        options.hosts.teskService = hosts[3];
        options.hosts.makerWeb = hosts[0];
        options.secrets = {kSeedA, kSeedB, kSeedC};
        // The companion runs in the main program's folder, of an installation with code 1234.
        ts.tmp.write(QStringLiteral("winvirfree.exe"), QByteArray());
        writeInstallationCode("1234");
    }

    // Settings of an installation with code 1234.
    void writeSettings(const QByteArray& extra = {}) {
        ts.tmp.write(QStringLiteral("vironline.ini"), "[Data]\r\nCodMac=1234\r\n" + extra);
    }

    // The installation's code from vol.def, as the start takes it.
    void writeInstallationCode(const QByteArray& code) { ts.tmp.write(QStringLiteral("vol.def"), code + "\r\n"); }
    // A desk template of code 10000 and no vol.def: the start keeps the code the settings file holds.
    void keepStoredCode() {
        QFile::remove(ts.tmp.file(QStringLiteral("vol.def")));
        ts.tmp.write(QStringLiteral("virdesk.def"), QByteArray("\x64\x00", 2));
    }

    companion::THttpTestForm& create(const QString& argument = {}) {
        services.programArgument = argument;
        form = std::make_unique<companion::THttpTestForm>(services, options);
        return *form;
    }
    // Created and shown as the program entry does.
    companion::THttpTestForm& start(const QString& argument = {}) {
        create(argument);
        form->formShow();
        return *form;
    }

    template <class W = QWidget>
    W* find(const char* name) {
        auto* w = form->findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QString text(const char* name) { return find<QLineEdit>(name)->text(); }
    void click(const char* name) { find<QAbstractButton>(name)->click(); }
};

}  // namespace support
