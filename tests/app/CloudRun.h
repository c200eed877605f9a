#pragma once

// The fake online service and its cloud box for runs of the cloud-box editions, and the settings that point a working
// folder at them. Header only, for the tests of the program's start in those editions.
#include "shell/ProgramSettings.h"

#include "FakeCloudBox.h"
#include "FakeOnlineService.h"
#include "RefuellingExport.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

// Settings of a cloud-box working folder whose hosts are the fake's; the maker's host answers the cloud box
// address with `discovery`.
inline QByteArray cloudSettings(const peers::FakeOnlineService& service, const peers::FakeCloudBox& box,
                                const QByteArray& data) {
    return "ricercaRfid=NO\r\nHostZubox=" + box.hostZubox().toLatin1() + "\r\n" + data + "[Hosts]\r\nOnlineService=" +
           service.host().toLatin1() + "\r\nMakerWeb=" + service.host().toLatin1() + "\r\nCloudBox=" +
           service.host().toLatin1() + "\r\n[Online]\r\nSeeds=zbw\r\n";
}

// The settings file of a ZUBOX working folder with an activated account (key KEY1, customer 0815): `fluvexCM` and
// `dataExtra` lines in section Data, `hostsExtra` lines at the top of [Hosts].
inline void writeCloudSettings(const support::TempWorkFolder& folder, const peers::FakeOnlineService& service,
                               const peers::FakeCloudBox& box, const QByteArray& fluvexCM,
                               const QByteArray& hostsExtra = {}, const QByteArray& dataExtra = {}) {
    QByteArray settings = cloudSettings(service, box, dataExtra);
    settings.replace("[Hosts]\r\n", "[Hosts]\r\n" + hostsExtra);
    folder.write("winvirfree.ini", QByteArray("[Data]\r\nCurrentVertion=") + shell::ProgramSettings::kVersion +
                                       "\r\nhd=ZUBOX\r\nAutKey=KEY1\r\nCodCliente=0815\r\nfluvexCM=" + fluvexCM + "\r\n" +
                                       settings);
}

// The fake service and its cloud box as the account of `writeCloudSettings` finds them.
inline void serveCloudAccount(peers::FakeOnlineService& service, peers::FakeCloudBox& box) {
    EXPECT_TRUE(service.listen());
    service.setSeeds({'z', 'b', 'w'});
    service.addAccount("0815");
    box.setAuthKey("KEY1");
    box.serveHostDiscovery(box.hostZubox().toLatin1());
}

// The fake service with its cloud box and its refuelling export page, serving the account of `writeCloudSettings`.
struct CloudPeers {
    peers::FakeOnlineService service;
    peers::FakeCloudBox box{service};
    peers::RefuellingExport exportPage;

    CloudPeers() {
        serveCloudAccount(service, box);
        service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
    }
};

// A ZUBOX working folder with an activated account for a run as a scheduler starts it, against the fake service
// and its cloud box.
struct ScheduledCloudRun {
    support::TempWorkFolder folder;
    peers::FakeOnlineService service;
    peers::FakeCloudBox box{service};

    ScheduledCloudRun() { serveCloudAccount(service, box); }
    void writeSettings(const QByteArray& fluvexCM, const QByteArray& hostsExtra = {}) {
        writeCloudSettings(folder, service, box, fluvexCM, hostsExtra);
    }
};
