// The registry synchronisation through the online client, against the fake online service with registry
// pages that keep one copy of each registry.
#include "RegistryFixture.h"

#include "online/OnlineClient.h"

#include "FakeOnlineService.h"
#include "Printing.h"

#include <QtCore/QDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using Fake = peers::FakeOnlineService;
using support::registryLine;

namespace {

constexpr online::OnlineSecrets kSeeds{'r', 'g', '5'};

// The service's registry pages: authDown.asp hands out "000" CR LF and the stored copy (escaped as the
// service does), authUp.asp stores the "li" field of the form and answers "000" (or `upReply`).
struct RegistryPages {
    QMap<QByteArray, QByteArray> copies;  // "0" vehicles, "1" drivers
    QList<QMap<QByteArray, QByteArray>> uploads;
    QByteArray upReply = "000";

    static QMap<QByteArray, QByteArray> form(const QByteArray& body) {
        QMap<QByteArray, QByteArray> fields;
        for (const QByteArray& pair : body.split('&')) {
            const qsizetype eq = pair.indexOf('=');
            fields.insert(pair.left(eq), QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
        }
        return fields;
    }
    void install(Fake& service) {
        service.setPage("/vol/authDown.asp", [this](const Fake::Call& c) {
            return "000\r\n" + copies.value(form(c.body).value("tipo")).toPercentEncoding(" ");
        });
        service.setPage("/vol/authUp.asp", [this](const Fake::Call& c) {
            const auto fields = form(c.body);
            uploads.append(fields);
            if (upReply == "000") copies[fields.value("tipo")] = fields.value("li");
            return upReply;
        });
    }
};

class RegistrySyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.listen());
        service.setSeeds({kSeeds.seedA, kSeeds.seedB, kSeeds.seedC});
        service.addAccount("1234");
        pages.install(service);
        hosts.onlineService = service.host();
        config.machineCode = "1234";
        client = std::make_unique<online::OnlineClient>(w.ts.services, [this] { return config; }, hosts, kSeeds);
        w.host = service.host();
        w.post = [this](const QString& url, const QString& body) { return client->httpPostSigned(url, body); };
        w.settings.serverSinc = "SI";
        w.ts.tmp.write("auto.txt", local + "\r\n");
        w.vehicles = {QString::fromLatin1(local)};
    }
    int backups() const { return QDir(w.ts.tmp.file("BKAuto")).entryList(QDir::Files).size(); }
    QString panel() { return w.find<QLabel>(*w.editor, "PanelMessaggi")->text(); }

    support::RegistryWindows w;
    Fake service;
    RegistryPages pages;
    online::OnlineHosts hosts;
    online::OnlineConfig config;
    std::unique_ptr<online::OnlineClient> client;
    const QByteArray local = registryLine("0001", "LOCALE", "", "0001");
};

}  // namespace

TEST_F(RegistrySyncTest, OpeningDownloadsTheServerCopyAfterKeepingTheLocalOne) {
    const QByteArray remote = registryLine("0002", "DAL SERVER 100%+", "NORD", "0002", '*');
    pages.copies["0"] = remote + "\r\n";
    w.open(89);
    EXPECT_EQ(w.ts.tmp.read("auto.txt"), remote + "\r\n");
    EXPECT_EQ(w.vehicles, QStringList({QString::fromLatin1(remote)}));
    EXPECT_EQ(w.cell(*w.editor, 0, 1), "DAL SERVER 100%+");
    EXPECT_EQ(panel(), "");
    EXPECT_TRUE(w.grid(*w.editor).isEnabled());
    ASSERT_EQ(backups(), 1);
    const QString kept = QDir(w.ts.tmp.file("BKAuto")).entryList(QDir::Files).first();
    EXPECT_EQ(w.ts.tmp.read("BKAuto/" + kept), local + "\r\n");
    EXPECT_EQ(RegistryPages::form(service.callsTo("/vol/authDown.asp").last().body).value("tipo"), "0");
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());

    // The same copy again changes nothing and keeps nothing more.
    w.editor->hide();
    w.open(89);
    EXPECT_EQ(backups(), 1);
}

// The copy's lines are read by the folder's line rule: a service that ends them with a CR alone, or with a LF alone,
// gives every line of its copy.
TEST_F(RegistrySyncTest, TheServerCopyIsReadLineByLineWhateverEndsItsLines) {
    const QByteArray first = registryLine("0002", "PRIMO", "NORD", "0002");
    const QByteArray second = registryLine("0003", "SECONDO", "SUD", "0003");
    for (const char* end : {"\r", "\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CR alone" : "LF alone");
        pages.copies["0"] = first + end + second + end;
        w.editor->hide();
        w.open(89);
        EXPECT_EQ(w.ts.tmp.read("auto.txt"), first + "\r\n" + second + "\r\n");
        EXPECT_EQ(w.vehicles, QStringList({QString::fromLatin1(first), QString::fromLatin1(second)}));
        EXPECT_EQ(panel(), "");
    }
}

TEST_F(RegistrySyncTest, AnEmptyDamagedOrFailedDownloadNeverReplacesTheRegistry) {
    struct Case {
        const char* name;
        QByteArray copy;
        bool fail;
    };
    const Case cases[] = {
        {"empty copy", "", false},
        {"only line ends", "\r\n\r\n", false},
        {"short line", registryLine("0002", "X", "", "0002").left(90) + "\r\n", false},
        {"line without a number", registryLine("00XY", "X", "", "0002") + "\r\n", false},
        {"HTTP 500", registryLine("0002", "X", "", "0002") + "\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.copies["0"] = c.copy;
        if (c.fail) service.failNext(Fake::Fault::Status500);
        w.editor->hide();
        w.open(89);
        EXPECT_EQ(w.ts.tmp.read("auto.txt"), local + "\r\n");
        EXPECT_EQ(w.vehicles, QStringList({QString::fromLatin1(local)}));
        EXPECT_EQ(panel(), "(Offline)");
        EXPECT_FALSE(w.grid(*w.editor).isEnabled());
        EXPECT_EQ(w.cell(*w.editor, 0, 1), "LOCALE");
        EXPECT_EQ(backups(), 0);
    }
}

TEST_F(RegistrySyncTest, SavingUploadsTheWholeRegistryWithItsCharacters) {
    pages.copies["0"] = local + "\r\n";
    w.open(89);
    w.button(*w.editor, "BitBtnNuovo").click();
    w.grid(*w.editor).item(1, 1)->setText("ROSSI & FIGLI 'A'=B");
    w.button(*w.editor, "BitBtnSalvaModifiche").click();

    ASSERT_EQ(pages.uploads.size(), 1);
    const QByteArray added = registryLine("0002", "ROSSI & FIGLI 'A'=B", "", "0002");
    EXPECT_EQ(pages.uploads[0].value("cm"), "1234");
    EXPECT_EQ(pages.uploads[0].value("tipo"), "0");
    EXPECT_EQ(pages.uploads[0].value("li"), local + "\r\n" + added + "\r\n");
    // The copy downloaded after the upload is the one just saved: the registry and the list keep the names.
    EXPECT_EQ(w.ts.tmp.read("auto.txt"), local + "\r\n" + added + "\r\n");
    EXPECT_EQ(w.vehicles.last(), QString::fromLatin1(added));
    EXPECT_FALSE(w.editor->hasUnsavedChanges());

    // A refused upload says so and leaves "Salva" on; the local save stands.
    pages.upReply = "ERR";
    w.button(*w.editor, "BitBtnNuovo").click();
    w.ts.dialogs.clear();
    w.button(*w.editor, "BitBtnSalvaModifiche").click();
    EXPECT_EQ(w.ts.dialogs.texts(), QStringList({"ERROR:ERR"}));
    EXPECT_TRUE(w.editor->hasUnsavedChanges());
    EXPECT_EQ(w.vehicles.size(), 3);
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
}

TEST_F(RegistrySyncTest, TheSyncBoxAsksBeforeItChangesAnything) {
    w.settings.srvSyncVisible = true;
    pages.copies["0"] = local + "\r\n";
    w.open(89);
    auto* box = w.find<QCheckBox>(*w.editor, "CheckBoxServerSinc");
    ASSERT_TRUE(box->isChecked());

    // No to switching off: sync stays on, with no second question.
    w.ts.dialogs.answer(platform::Dialogs::No);
    box->setChecked(false);
    EXPECT_EQ(w.settings.serverSinc, "SI");
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(w.ts.dialogs.shown().size(), 1);

    w.ts.dialogs.answer(platform::Dialogs::Yes);
    box->setChecked(false);
    EXPECT_EQ(w.settings.serverSinc, "NO");

    // On again, sending both registries as their files hold them now (another station added a driver since the
    // program read the list), never the copy read at the start.
    w.ts.tmp.write("auti.txt", registryLine("0005", "AUTISTA", "", "0005") + "\r\n");
    w.ts.dialogs.answer(platform::Dialogs::Yes);
    w.ts.dialogs.answer(platform::Dialogs::Yes);
    box->setChecked(true);
    EXPECT_EQ(w.settings.serverSinc, "SI");
    ASSERT_EQ(pages.uploads.size(), 2);
    EXPECT_EQ(pages.uploads[1].value("tipo"), "1");
    EXPECT_TRUE(pages.uploads[1].value("li").contains("0005,AUTISTA")) << pages.uploads[1].value("li").toStdString();
    EXPECT_EQ(w.ts.tmp.read("auti.txt"), registryLine("0005", "AUTISTA", "", "0005") + "\r\n");
}
