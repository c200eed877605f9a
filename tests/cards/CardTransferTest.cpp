// Reading and writing a card by reader kind, the cloud registration and the desk template, over the simulated
// readers (RF library, contactless reader through the shipped reader library, smart-card kit) and the fake
// online service.
#include "CardDeskFixture.h"
#include "FileSizeLimit.h"

namespace {

using namespace cardtest;
using CardTransferTest = CardDeskFixture;

// Each reader kind is read in turn through the same call. A successful read fills the read image
// and the edit image alike, while a failed one must leave the read image as it was.
TEST_F(CardTransferTest, ReadingByKindFillsBothImagesAndTheRfReaderShowsTheUid) {
    // The first four bytes of block 0 are the UID that the RF read reports between "busy" and
    // "idle". The contactless read below reports none.
    rfLibrary->card->blocks.replace(0, 4, QByteArray::fromHex("0A1B2C3D"));
    ASSERT_TRUE(transfer.readCard());
    EXPECT_EQ(events, QStringList({"busy", "uid 0A1B2C3D", "idle"}));
    EXPECT_EQ(desk.editImage.bytes, desk.readImage.bytes);

    kind = "VirDeskCL";
    events.clear();
    ASSERT_TRUE(transfer.readCard());
    EXPECT_EQ(events, QStringList({"busy", "idle"}));
    EXPECT_EQ(desk.readImage[0], 0xA1);

    kind = "CHIPDRIVE";
    // Offset 1000 lies beyond the 768 bytes checked on the other readers, so finding it in the
    // edit image shows that the longer memory card is read past that size.
    kit.memory[1000] = 'z';
    ASSERT_TRUE(transfer.readCard());
    EXPECT_EQ(desk.editImage[1000], 'z');

    kind = "COM1";  // the serial desk reader never answers its greeting
    const auto before = desk.readImage.bytes;
    EXPECT_FALSE(transfer.readCard());
    EXPECT_EQ(desk.readImage.bytes, before);
}

// The comparison is byte by byte, not on the whole code. The cases fit a template of 12/34: 12/99
// shares the high byte and 56/34 the low one, so both are written; 56/78 shares neither and needs
// the writable code.
TEST_F(CardTransferTest, OnlyACardSharingNoCustomerCodeByteWithTheTemplateIsRefused) {
    struct Case {
        int hi, lo;
        bool writable;
        bool written;
    };
    const Case cases[] = {{12, 99, false, true}, {56, 34, false, true}, {56, 78, false, false}, {56, 78, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hi << "/" << c.lo << (c.writable ? " writable" : ""));
        services.dialogs.clear();
        // The list of written blocks is emptied for each case, since blocks left from an earlier
        // write would make a refused card look written.
        rfLibrary->blocksWritten.clear();
        codeWritable = c.writable;
        setHeader(desk.editImage, c.hi, c.lo, 7, 1);
        EXPECT_EQ(transfer.writeCard(), c.written);
        EXPECT_EQ(!rfLibrary->blocksWritten.isEmpty(), c.written);
        if (c.written) {
            EXPECT_TRUE(services.dialogs.shown().isEmpty());
            EXPECT_EQ(rfCardByte(32), QByteArray(1, char(c.hi)));
        } else {
            // A refusal takes two dialogs in this order: the captioned error, then the hint naming
            // the button to click.
            ASSERT_EQ(services.dialogs.shown().size(), 2);
            EXPECT_EQ(services.dialogs.shown()[0].text, messages.text(150));
            EXPECT_EQ(services.dialogs.shown()[0].caption, messages.text(151));
            EXPECT_EQ(services.dialogs.shown()[1].text, "Click: Carica Parametri");
        }
    }
}

TEST_F(CardTransferTest, MarkersAndChecksAreStampedByReaderKind) {
    struct Case {
        const char* kind;
        bool zuPass;
        // Zero is a marker for "expect the computed value" here and for "expect no stamp" in the
        // next field, so neither can express an expected zero byte on the card.
        char at38;       // 0: the XOR of bytes 32 to 37
        char at767;      // 0: the card's byte stays
    };
    // On the RF and contactless kinds zuPass moves the stamps: without it byte 38 holds the header
    // check and byte 767 an 'A', with it they hold 'A' and 'B'. The memory card gets the plain
    // check and keeps its byte 767 either way.
    const Case cases[] = {
        {"VirDeskRF", false, 0, 'A'}, {"VirDeskRF", true, 'A', 'B'}, {"VirDeskCL", false, 0, 'A'},
        {"VirDeskCL", true, 'A', 'B'}, {"CHIPDRIVE", false, 0, 0}, {"CHIPDRIVE", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.zuPass ? " zuPass" : ""));
        kind = QString::fromLatin1(c.kind);
        zuPass = c.zuPass;
        ASSERT_TRUE(transfer.readCard());  // the contactless reader writes only the card it read
        setHeader(desk.editImage, 12, 34, 1, 9);
        // The fill stops before 496 and 497, which the write has to stamp itself. Values wrap at
        // 256, so byte 256 holds 0 and byte 495 holds 239.
        for (int i = 256; i < 496; ++i) desk.editImage[i] = std::uint8_t(i);
        // 0x11 is neither 'A' nor 'B', so a byte left alone can be told from a stamped one.
        desk.editImage[767] = 0x11;
        ASSERT_TRUE(transfer.writeCard());
        // The terms are bytes 32 to 37: customer code pair, card number as high and low byte,
        // kind, and byte 37 as it stands after the write. The constants give 12^34=46, ^1=47,
        // ^9=38, so the check is 38 XOR byte 37.
        const char check = char(12 ^ 34 ^ 0 ^ 1 ^ 9 ^ desk.editImage[37]);
        EXPECT_EQ(cardByte(kind, 38), QByteArray(1, c.at38 ? c.at38 : check));
        EXPECT_EQ(cardByte(kind, 767), QByteArray(1, c.at767 ? c.at767 : char(0x11)));
        // A programming card carries its area marker and check on every reader.
        EXPECT_EQ(cardByte(kind, 496), "A");
        EXPECT_EQ(cardByte(kind, 497), QByteArray(1, char(desk.editImage.programAreaCheck())));
        // A successful write brings the read image level with the edit image, stamps included.
        EXPECT_EQ(desk.readImage.bytes, desk.editImage.bytes);
    }
}

TEST_F(CardTransferTest, TheVehicleNumberIsTheCardNumberInTwoEditions) {
    for (const char* e : {"TARN TQ55", "FLUVEXA", "Vireo"}) {
        edition = QString::fromLatin1(e);
        for (int cardKind : {1, 8}) {
            SCOPED_TRACE(testing::Message() << e << " kind " << cardKind);
            // The last argument is the holder number. 77 differs from the card number 4321, so the
            // check below can tell a copied number from a kept one.
            setHeader(desk.editImage, 12, 34, 4321, cardKind, 77);
            ASSERT_TRUE(transfer.writeCard());
            // The copy needs both conditions: one of the two editions and kind 1. A card of kind 8
            // keeps its holder number in all three editions.
            const bool copied = edition != "Vireo" && cardKind == 1;
            EXPECT_EQ(desk.editImage.holderNumber(), copied ? 4321 : 77);
        }
    }
}

// The read image stands for what is on the card, so it may take over the edits only once the write
// has succeeded.
TEST_F(CardTransferTest, AWriteThatFailsLeavesTheReadImageAsTheCardWasRead) {
    kind = "VirDeskCL";
    ASSERT_TRUE(transfer.readCard());
    const auto asRead = desk.readImage.bytes;
    // Changing a byte after the read makes the two images differ; otherwise a read image wrongly
    // updated by the failed write would go unnoticed.
    desk.editImage[100] = 0x5A;
    sim().failNext(100);
    EXPECT_FALSE(transfer.writeCard());
    EXPECT_EQ(desk.readImage.bytes, asRead);
    EXPECT_EQ(desk.editImage[100], 0x5A);  // the user's change stays
}

TEST_F(CardTransferTest, TheCloudRegistersACardBeforeAMifareWrite) {
    services.clock.setScale(1.0);  // the requests' limits at their real length: a loaded machine is slow
    qrVisible = true;
    // The template gets the same 50/12 as the cards written below, so the customer code check does
    // not refuse them before the registration matters.
    desk.templateCustomerHi = 50;
    desk.templateCustomerLo = 12;
    QByteArray reply = "R01:OK";
    // The handler captures the reply variable by reference, so each case changes the service's
    // answer by assigning to it, without setting the page again.
    service.setPage("/cli/abilitazioni.php", [&](const peers::FakeOnlineService::Call&) { return reply; });
    struct Case {
        const char* kind;
        QByteArray reply;
        bool written;
        QStringList shown;
    };
    // Both "R01:OK" and "*VR*1" count as acceptance. "NO" shows the error on either reader, but it
    // stops only the contactless write; the RF card is written all the same.
    const Case cases[] = {
        {"VirDeskCL", "R01:OK", true, {}},
        {"VirDeskCL", "*VR*1", true, {}},
        {"VirDeskCL", "NO", false, {"ERROR:NO"}},
        {"VirDeskRF", "NO", true, {"ERROR:NO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.reply.constData());
        kind = QString::fromLatin1(c.kind);
        ASSERT_TRUE(transfer.readCard());
        // The blocks are copied before the write, so the contactless cases are judged by the
        // card's content as well as by the return value.
        const QByteArray cardBefore = sim().card()->blocks;
        services.dialogs.clear();
        reply = c.reply;
        setHeader(desk.editImage, 50, 12, 7, 5, 42);
        desk.editImage[100] = std::uint8_t(~desk.editImage[100]);  // every write changes the card
        EXPECT_EQ(transfer.writeCard(), c.written);
        EXPECT_EQ(services.dialogs.texts(), c.shown);
        if (kind == "VirDeskCL") {
            EXPECT_EQ(sim().card()->blocks != cardBefore, c.written);
        }
    }
    ASSERT_FALSE(service.calls().isEmpty());
    const QString target = service.calls().last().target;
    // The header set above can be traced here: cm is 50 and 12 joined, tt the kind 5, na the
    // holder number 42 and nt the card number 7. abi starts with bytes 32 to 36 in hex: 32 0C 00
    // 07 05.
    const QString expected = "/cli/abilitazioni.php?cm=5012&tt=5&na=42&nm=0&nt=7&abi=320C000705";
    EXPECT_TRUE(target.startsWith(expected)) << target.toStdString();
    const QString abi = target.section("abi=", 1).section('&', 0, 0);
    // 66 hex digits are 33 bytes of the card.
    EXPECT_EQ(abi.size(), 66);
    EXPECT_EQ(abi, abi.toUpper());
    EXPECT_TRUE(service.calls().last().checkValid);

    // Without the QR pass program no request is made and the card is written at once.
    const auto calls = service.calls().size();
    qrVisible = false;
    kind = "VirDeskCL";
    ASSERT_TRUE(transfer.readCard());
    EXPECT_TRUE(transfer.writeCard());
    EXPECT_EQ(service.calls().size(), calls);
}

TEST_F(CardTransferTest, TemplatesLoadAsVehicleCardsOutsideTheCustomerCodesWithTheirOwnKind) {
    // With no template file yet the load just returns false; it is the button's handler that tells
    // the user.
    EXPECT_FALSE(transfer.loadDeskTemplate());
    transfer.loadTemplateClick();
    EXPECT_EQ(services.dialogs.texts(), QStringList({messages.text(81)}));

    struct Case {
        int hi, lo;
        int kindAfter;
    };
    // The cases pin both edges of the range: 5012 and 8999 keep the kind stored in the file, while
    // 4512 and 9000 are turned into kind 1.
    for (const Case& c : {Case{45, 12, 1}, Case{50, 12, 9}, Case{89, 99, 9}, Case{90, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.hi << c.lo);
        // The file holds the image from byte 32 on, so file offset n is card byte n + 32: offsets
        // 0 and 1 are the customer code, 4 the kind (byte 36) and 6 the header check (byte 38).
        QByteArray file(989, char(0x33));
        file[0] = char(c.hi);
        file[1] = char(c.lo);
        file[4] = 9;
        file[6] = char(0xEE);  // a stale check
        services.tmp.write("virdesk.def", file);
        events.clear();
        ASSERT_TRUE(transfer.loadDeskTemplate());
        EXPECT_EQ(desk.editImage.kind(), c.kindAfter);
        // Changing the kind alters a byte covered by the check, so the check is made anew. A
        // template that keeps its kind keeps byte 38 exactly as loaded, even when stale.
        if (c.kindAfter == 1) {
            EXPECT_TRUE(desk.editImage.headerCheckMatches());
        } else {
            EXPECT_EQ(desk.editImage[38], 0xEE);
        }
        EXPECT_EQ(events, QStringList({"fill", "beep"}));
    }
}

TEST_F(CardTransferTest, CustomerCodeSetUpMakesProgrammingCardOneAndTheTemplate) {
    // A code past what the card's pair holds is none: 25600 would make 0, 30000 4400.
    for (const char* typed : {static_cast<const char*>("0"), static_cast<const char*>("abc"), static_cast<const char*>("25600"),
                              static_cast<const char*>("30000"), static_cast<const char*>("99999999999"),
                              static_cast<const char*>(nullptr)}) {
        events.clear();
        if (typed) services.dialogs.type(QString::fromLatin1(typed));
        else services.dialogs.cancel();
        transfer.setUpCustomerCode();
        // A refused or cancelled entry only gives the focus back: no code is announced, no fields
        // are filled and no template file appears.
        EXPECT_EQ(events, QStringList({"focus"}));
        EXPECT_FALSE(services.tmp.exists("virdesk.def"));
    }
    events.clear();
    services.dialogs.type("5012");
    transfer.setUpCustomerCode();
    EXPECT_EQ(events, QStringList({"code 5012", "fill", "beep", "focus"}));
    EXPECT_EQ(desk.editImage.customerCode(), 5012);
    EXPECT_EQ(desk.editImage.kind(), 9);
    EXPECT_EQ(desk.editImage.cardNumber(), 1);
    EXPECT_EQ(desk.editImage.holderNumber(), 1);
    // The typed code is split by hundreds: 5012 / 100 = 50 for the high byte, remainder 12 for the
    // low one.
    EXPECT_EQ(desk.templateCustomerHi, 50);
    EXPECT_EQ(desk.templateCustomerLo, 12);
    // The template file is bytes 32 to 1020 of the new card, the layout that loading expects.
    EXPECT_EQ(services.tmp.read("virdesk.def"), QByteArray(reinterpret_cast<const char*>(desk.editImage.data() + 32), 989));
}

TEST_F(CardTransferTest, OnlyAReferenceCardWithIdentityAndCheckBecomesTheTemplate) {
    services.tmp.write("virdesk.def", "old template");
    struct Case {
        int kind;
        bool ticked;
        bool saved;
    };
    // Kind 1 is refused even when ticked, and kind 9 is refused when not ticked; kind 8 with the
    // tick passes. The saving case comes last because the checks after the loop use its file.
    for (const Case& c : {Case{1, true, false}, Case{9, false, false}, Case{8, true, true}}) {
        SCOPED_TRACE(c.kind);
        // Each sector has four 16-byte blocks, and the image skips the fourth, the sector trailer.
        // So 48 image bytes map to 64 card bytes: image byte 100 is sector 2, offset 4, at 2 * 64
        // + 4 = 132.
        for (int i = 32; i < 768; ++i) rfLibrary->card->blocks[4 * (i / 48) * 16 + (i % 48)] = char(i);
        rfLibrary->card->blocks[4 * 0 * 16 + 32] = char(70);
        rfLibrary->card->blocks[4 * 0 * 16 + 33] = char(5);
        rfLibrary->card->blocks[4 * 0 * 16 + 36] = char(c.kind);
        idAndCheck = c.ticked;
        EXPECT_EQ(transfer.saveDeskTemplate(), c.saved);
        if (!c.saved) {
            EXPECT_EQ(services.tmp.read("virdesk.def"), "old template");
        }
    }
    const QByteArray def = services.tmp.read("virdesk.def");
    ASSERT_EQ(def.size(), 989);
    EXPECT_EQ(def.left(48 - 32), QByteArray(reinterpret_cast<const char*>(desk.readImage.data() + 32), 16));
    EXPECT_EQ(desk.templateCustomerHi, 70);
    EXPECT_EQ(desk.templateCustomerLo, 5);
    EXPECT_TRUE(services.tmp.read("VIREO.LOG").contains("Abilitato Virdesk alla scrittura del codice :7005"));

    // A template that cannot be written whole keeps the old one and says so.
    services.dialogs.clear();
    // The limit of 100 bytes is far below the 989 needed, so the save fails partway. The lambda
    // confines it to the save, leaving the checks below outside its scope.
    const bool ok = [&] {
        support::FileSizeLimit limit(100);
        return transfer.saveDeskTemplate();
    }();
    EXPECT_FALSE(ok);
    EXPECT_EQ(services.tmp.read("virdesk.def"), def);
    ASSERT_EQ(services.dialogs.shown().size(), 1);
    EXPECT_EQ(services.dialogs.shown()[0].text, messages.text(153));
    EXPECT_EQ(services.dialogs.shown()[0].caption, messages.text(3));
}

// The same button has two paths, chosen by the writable code and by whether the card's customer
// code is foreign to the template.
TEST_F(CardTransferTest, SaveParametersAsksFirstAndCancelAfterANewTemplateKeepsIt) {
    // The write-side code open and the card foreign to the template: the card on the reader becomes the template.
    codeWritable = true;
    idAndCheck = true;
    rfLibrary->card->blocks[32] = char(70);
    rfLibrary->card->blocks[33] = char(5);
    rfLibrary->card->blocks[36] = char(9);
    setHeader(desk.editImage, 70, 5, 1, 9);
    // Cancel answers the question that follows the new template, so the template is already on
    // disk by then and has to stay.
    services.dialogs.answer(platform::Dialogs::Cancel);
    transfer.saveTemplateClick();
    // Hex 46 05 is the pair 70 and 5 from the card on the reader.
    EXPECT_EQ(services.tmp.read("virdesk.def").left(2), QByteArray::fromHex("4605"));
    ASSERT_EQ(services.dialogs.shown().size(), 2);
    EXPECT_EQ(services.dialogs.shown()[0].text, messages.text(82));
    EXPECT_EQ(services.dialogs.shown()[1].text, messages.text(84));
    EXPECT_EQ(services.dialogs.shown()[1].caption, messages.text(85));

    // Otherwise the edited card is saved as parameters once the user agrees.
    codeWritable = false;
    // Card number 2 marks the edited card: its low byte lands at file offset 3, where the last
    // check looks for it.
    setHeader(desk.editImage, 70, 5, 2, 1);
    services.dialogs.clear();
    services.dialogs.answer(platform::Dialogs::Cancel);
    transfer.saveTemplateClick();
    EXPECT_EQ(services.tmp.read("virdesk.def")[2], char(0));
    services.dialogs.answer(platform::Dialogs::Ok);
    transfer.saveTemplateClick();
    EXPECT_EQ(services.tmp.read("virdesk.def")[3], char(2));
    // Each click asks the question once, and agreeing brings no further message.
    EXPECT_EQ(services.dialogs.texts(), QStringList({messages.text(86), messages.text(86)}));
}

}  // namespace
