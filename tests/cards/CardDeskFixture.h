#pragma once

// The card desk over its simulated readers (RF library, contactless reader through the shipped reader library,
// smart-card kit, a serial port), the fake online service, and a recording card editor.
#include "cards/CardTransfer.h"
#include "cards/DataCardDownload.h"

#include "cards/RfDeskReader.h"
#include "messages/BuiltInMessages.h"
#include "online/OnlineClient.h"

#include "FakeOnlineService.h"
#include "FakeSmartCardKit.h"
#include "SharedDeskReaderSim.h"
#include "SimRfDeskLibrary.h"
#include "TestServices.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace cardtest {

using cards::CardDesk;
using cards::CardImage;
using cards::CardTransfer;
using peers::DeskReaderSim;


inline constexpr online::OnlineSecrets kSeeds{'c', 'r', 'd'};

inline messages::MessageTable builtInTable() {
    messages::MessageTable t;
    for (const auto& m : messages::builtInMessages()) t.set(m.number, QString::fromUtf16(m.text));
    return t;
}

// A card header: customer code hi/lo, card number, kind, holder number.
inline void setHeader(CardImage& image, int hi, int lo, int card, int kind, int holder = 0) {
    image[32] = std::uint8_t(hi);
    image[33] = std::uint8_t(lo);
    image[34] = std::uint8_t(card / 100);
    image[35] = std::uint8_t(card % 100);
    image[36] = std::uint8_t(kind);
    image[55] = std::uint8_t(holder / 100);
    image[56] = std::uint8_t(holder % 100);
}

class CardDeskFixture : public ::testing::Test {
protected:
    CardDeskFixture()
        : rfLibrary(new peers::SimRfDeskLibrary),
          rf(desk, std::unique_ptr<cards::RfDeskLibrary>(rfLibrary),
             {services.tmp.folder(), services.clock, services.dialogs, services.log, [] { return QString(); },
              [] { return QString(); }, {}}),
          rfLink(desk, {services.clock, services.dialogs, messages, argument, services.beeper, {}}),
          memory(desk, kit, {services.dialogs, messages, services.beeper, [] { return QStringLiteral("b7e4"); }}),
          port(services.ports),
          serial(port, services.clock),
          client(services.services, [] {
              online::OnlineConfig c;
              c.machineCode = QStringLiteral("5012");
              return c;
          }, hosts(), kSeeds),
          transfer(desk, {rf, rfLink, memory, serial}, editor(),
                   {services.services, messages, [this] { return edition; }, [this] { return kind; },
                    [this](const QString& url) { return client.httpGetSigned(url); },
                    [this] { return service.host(); }, [this] { return client.lastFailure(); }}) {
        services.beeper.then = [this] { events.append("beep"); };
    }

    void SetUp() override {
        services.clock.setScale(0.001);
        rfLibrary->readerPorts = {3};
        rfLibrary->card = peers::SimRfDeskLibrary::Card{};
        ASSERT_TRUE(rf.openRfDeskLibrary());
        if (withContactlessReader) {
            sim().setCard(DeskReaderSim::Card::blank(QByteArray::fromHex("A1B2C3D4")));
            sim().clearLog();
        }
        kit.activate();
        desk.templateCustomerHi = 12;
        desk.templateCustomerLo = 34;
    }

    online::OnlineHosts hosts() {
        EXPECT_TRUE(service.listen());
        service.setSeeds({kSeeds.seedA, kSeeds.seedB, kSeeds.seedC});
        service.addAccount(QStringLiteral("5012"));
        online::OnlineHosts h;
        h.onlineService = service.host();
        h.cloud = service.host();
        return h;
    }

    cards::DeskEditor editor() {
        cards::DeskEditor e;
        e.transferRunning = [this](bool on) { events.append(on ? "busy" : "idle"); };
        e.showUid = [this](const QString& uid) { events.append("uid " + uid); };
        e.customerCodeWritable = [this] { return codeWritable; };
        e.zuPassTicked = [this] { return zuPass; };
        e.idAndCheckTicked = [this] { return idAndCheck; };
        e.qrButtonVisible = [this] { return qrVisible; };
        e.fillCardEditor = [this] { events.append("fill"); };
        e.setCustomerCodeText = [this](const QString& t) { events.append("code " + t); };
        e.focusWriteButton = [this] { events.append("focus"); };
        return e;
    }

    static DeskReaderSim& sim() { return cardtest::sharedDeskReaderSim(); }
    QByteArray rfCardByte(int imageByte) const {
        // Image byte i lies in sector i / 48, data block (i % 48) / 16.
        const int block = 4 * (imageByte / 48) + (imageByte % 48) / 16;
        return rfLibrary->card->block(block).mid(imageByte % 16, 1);
    }
    QByteArray clCardByte(int imageByte) const {
        const int block = 4 * (imageByte / 48) + (imageByte % 48) / 16;
        return sim().card()->blocks.mid(block * 16 + imageByte % 16, 1);
    }
    // The byte of the card on the reader of `kind`, as the card holds it.
    QByteArray cardByte(const QString& readerKind, int imageByte) const {
        if (readerKind == "VirDeskRF") return rfCardByte(imageByte);
        if (readerKind == "VirDeskCL") return clCardByte(imageByte);
        return kit.memory.mid(imageByte, 1);
    }

    support::TestServices services;
    messages::MessageTable messages = builtInTable();
    QString argument;
    CardDesk desk;
    peers::SimRfDeskLibrary* rfLibrary;
    cards::RfDeskReader rf;
    cards::RfLinkDeskReader rfLink;
    peers::FakeSmartCardKit kit;
    cards::MemoryCardReader memory;
    platform::SerialPort port;
    cards::SerialDeskReader serial;
    peers::FakeOnlineService service;
    online::OnlineClient client;
    CardTransfer transfer;

    // The shared contactless reader runs a thread of its own: a test that forks (a kill sweep) goes without it.
    bool withContactlessReader = true;
    QString kind = QStringLiteral("VirDeskRF");
    QString edition = QStringLiteral("Vireo");
    bool codeWritable = false;
    bool zuPass = false;
    bool idAndCheck = false;
    bool qrVisible = false;
    QStringList events;
};

// The data-card download over the fixture's readers, with the tank tables of the working folder (pump 3's tank
// holding 50,000 litres) and a recording report window.
class DataCardFixture : public CardDeskFixture {
protected:
    DataCardFixture()
        : stock(services.tmp.folder(), services.log), pumps(services.tmp.folder()), download(downloadWith(stock)) {}
    // A download over the fixture's desk and folder with a stock of its own: another program's.
    cards::DataCardDownload downloadWith(tanks::TankStock& tanks) {
        return cards::DataCardDownload(desk, transfer, tanks, pumps,
                                       {[this] { memo.clear(); }, [this](const QString& l) { memo.append(l); },
                                        [](const char* name) { return QString::fromLatin1(name).right(5); }, [] {}, [] {}},
                                       {services.services, messages, [this] { return edition; }, [this] { return kind; },
                                        [this] { return machineCode; }, [this](const QString& c) { machineCode = c; }});
    }
    void SetUp() override {
        CardDeskFixture::SetUp();
        ASSERT_TRUE(stock.load().ok());
        ASSERT_TRUE(pumps.load().ok());
        ASSERT_TRUE(stock.setStock(pumps.tank(3), 5000000).ok());
        ASSERT_TRUE(stock.save().ok());
        desk.templateCustomerHi = 45;
        desk.templateCustomerLo = 12;
    }
    // The card on the RF reader, read into the images as the desk does.
    void present(const cards::CardImage& image) {
        for (int i = 0; i < 768; ++i)
            rfLibrary->card->blocks[(4 * (i / 48) + (i % 48) / 16) * 16 + i % 16] = char(image[i]);
        ASSERT_TRUE(transfer.readCard());
    }
    int cardByte(int i) const { return quint8(rfCardByte(i)[0]); }
    // A file of the working folder whatever the letter case of its name.
    QByteArray file(const QString& name) const {
        QFile f(services.tmp.folder().find(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    tanks::TankStock stock;
    tanks::PumpAssignment pumps;
    cards::DataCardDownload download;
    QStringList memo;
    QString machineCode = "1234";
};

}  // namespace cardtest
