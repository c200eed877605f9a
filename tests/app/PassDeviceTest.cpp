// The pass-device values of a driver card on the card editor (what "EDIT" opens, what each change stores in both
// images, the reprogramming boxes, the speed order, the log options, the carried vehicle card) and the map page
// of the card's route and of the pass viewer's four buttons.
#include "app/CardEditorPanel.h"
#include "app/windows/Windows.h"
#include "cards/CardBytes.h"
#include "reports/TFormEditInfoVirpass.h"

#include "HttpServer.h"
#include "RunningProgram.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFocusEvent>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// The QByteArray constructor copies the bytes, so a result keeps its value when the image changes
// later. Nothing checks the range here: `at + count` must stay inside the image.
QByteArray bytesAt(const cards::CardImage& image, int at, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data() + at), count);
}

// A pass device's driver card, shown on a desk that may write, with the pass-device fields opened by "EDIT".
struct PassCard {
    // Declared before `desk`, which is a reference into `p.ctx`. Members are initialised in the
    // order of their declaration, so swapping the two would bind the reference to a program not
    // yet built.
    support::RunningProgram p;
    cards::CardDesk& desk = p.ctx.cardDesk();

    PassCard() {
        p.start();
        desk.readImage[36] = 5;
        // Distances are stored big-endian in thousandths of the unit shown: 12345 goes in as 00 00
        // 30 39 and the field shows 12.35.
        cards::bytes::putBe32(desk.readImage.data() + 144, 12345);
        cards::bytes::putBe32(desk.readImage.data() + 164, 7000);
        // Times are stored in seconds and typed in hours, so 7200 is two hours.
        cards::bytes::putBe32(desk.readImage.data() + 168, 7200);
        desk.readImage[216] = 50;
        desk.readImage[218] = 40;
        desk.readImage[220] = 60;
        desk.readImage[223] = 0x0A;
        show();
    }
    // The constructor fills the read image alone. Taking it into the edit image here makes the two
    // equal, which `both()` depends on, and it has to happen before the editor is filled and
    // "EDIT" is clicked.
    void show() {
        desk.takeReadIntoEdit();
        desk.writeEnabled = true;
        p.main().cardEditor().fillCardEditor();
        p.click("ButtonVpEdit");
    }
    QLineEdit* field(const char* name) { return p.find<QLineEdit>(name); }
    // Sends one key at a time, so the editor sees each intermediate text and stores it when it is
    // valid. The expected bytes of a value refused at its last digit come from the text one digit
    // shorter.
    void type(const char* name, const QString& keys) {
        QLineEdit* e = field(name);
        e->clear();
        QTest::keyClicks(e, keys);
    }
    bool ticked(const char* box) { return p.find<QCheckBox>(box)->isChecked(); }
    // Sends the focus event straight to the field, so the test does not depend on which window the
    // desktop has made active. `sendEvent` returns after the field has handled it, so the results
    // can be checked on the next line.
    void leave(const char* name) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(field(name), &out);
    }
    // The same bytes in both images.
    QByteArray both(int at, int count) {
        // The edit image is compared with the read image here and the read bytes are returned, so
        // a caller's single comparison covers both images. A mismatch is reported with its offset
        // and the test goes on.
        const QByteArray read = bytesAt(desk.readImage, at, count);
        EXPECT_EQ(bytesAt(desk.editImage, at, count), read) << at;
        return read;
    }
};

}  // namespace

TEST(PassDevice, ShowingStoresNothingAndEditOpensTheFields) {
    PassCard c;
    EXPECT_EQ(c.field("MaskEditVpContaMetri")->text(), QStringLiteral("12.35"));
    EXPECT_FALSE(c.field("MaskEditVpContaMetri")->isReadOnly());
    EXPECT_TRUE(c.p.find("CheckBoxVpProgPerc")->isEnabled());
    EXPECT_TRUE(c.p.find("CheckListBoxLog")->isEnabled());
    // A second showing with the fields open still leaves the card as it was.
    c.p.main().cardEditor().fillCardEditor();
    // Had the shown text been stored back, its whole part would have made this 12000 (00002EE0).
    // The untouched 12345 proves that filling the fields is not taken for typing.
    EXPECT_EQ(c.both(144, 4), QByteArray::fromHex("00003039"));
    EXPECT_EQ(c.desk.editImage[128], 0);
    EXPECT_EQ(c.desk.editImage[60], 0);
    EXPECT_FALSE(c.ticked("CheckBoxVpProgPerc"));
    EXPECT_FALSE(c.ticked("CheckBoxVpProgParam"));
}

TEST(PassDevice, TypedCountersStoreTheirWholePartInBothImages) {
    // Only the whole part counts, up to the first comma or point: "12,7" gives 12 * 1000 = 12000
    // (2EE0), " 2,99" gives 2 * 3600 = 7200 (1C20). For "4294968" the product 4294968000 passes
    // the 32-bit limit of 4294967295, so the bytes stay at 429496 * 1000 (199996C0) from the digit
    // before.
    const struct {
        const char* field;
        const char* keys;
        int at;
        QByteArray bytes;
        // True where the change also ticks the counters' box, with command 2 and card state 3. The
        // two values of the previous refuelling, at 164 and 168, are stored without asking for it.
        bool asksCounters;
    } cases[] = {
        {"MaskEditVpContaMetri", "12,7", 144, QByteArray::fromHex("00002EE0"), true},
        {"MaskEditVpContaMetri", "12.7", 144, QByteArray::fromHex("00002EE0"), true},
        {"MaskEditVpFermo", " 2,99", 152, QByteArray::fromHex("00001C20"), true},
        {"MaskEditVpMinUltimoRif", "3", 168, QByteArray::fromHex("00002A30"), false},
        {"MaskEditVpMetriUltimoRif", "1.5,2", 164, QByteArray::fromHex("000003E8"), false},
        // Nothing stored: no number, and a distance the 32-bit counter cannot hold (its last digit).
        {"MaskEditVpContaMetri", "km", 144, QByteArray::fromHex("00003039"), false},
        {"MaskEditVpContaMetri", "4294968", 144, QByteArray::fromHex("199996C0"), true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.field) + " " + k.keys);
        // A new card for each case, because ticked boxes and stored bytes would otherwise carry
        // over into the next one.
        PassCard c;
        c.type(k.field, QLatin1String(k.keys));
        EXPECT_EQ(c.both(k.at, 4), k.bytes);
        EXPECT_EQ(c.field(k.field)->text(), QLatin1String(k.keys));
        EXPECT_EQ(c.ticked("CheckBoxVpProgPerc"), k.asksCounters);
        EXPECT_EQ(c.desk.editImage[128], k.asksCounters ? 2 : 0);
        EXPECT_EQ(c.desk.editImage[60], k.asksCounters ? 3 : 0);
        EXPECT_FALSE(c.ticked("CheckBoxVpProgParam"));
    }
}

TEST(PassDevice, ReprogrammingBoxesSetTheCommandAndTheState) {
    PassCard c;
    auto* state = c.p.find<QComboBox>("ComboBoxStatoWrite");
    // The steps build on each other, each click toggling one box. The parameters alone give
    // command 3, the counters alone 2, both together 4 and neither 0. The card state is 3 while
    // either box is ticked and returns to 0 with the last one.
    const struct {
        const char* click;
        int command, cardState;
    } steps[] = {
        {"CheckBoxVpProgParam", 3, 3},
        {"CheckBoxVpProgPerc", 4, 3},
        {"CheckBoxVpProgParam", 2, 3},
        {"CheckBoxVpProgPerc", 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.command);
        c.p.click(s.click);
        EXPECT_EQ(c.desk.editImage[128], s.command);
        EXPECT_EQ(c.desk.editImage[60], s.cardState);
        EXPECT_EQ(state->currentIndex(), s.cardState);
    }
    // Unlike the typed values, the command goes into the edit image alone.
    EXPECT_EQ(c.desk.readImage[128], 0);
}

TEST(PassDevice, LeavingASpeedKeepsThemInOrder) {
    PassCard c;  // V1 50, V2 40, V3 60
    // The speed just left wins: lower-numbered speeds above it come down to it and higher-numbered
    // ones below it go up. Leaving V1 at 50 raises V2 from 40 to 50, while V3 at 60 already fits.
    c.leave("MaskEditVpV1");
    EXPECT_EQ(c.field("MaskEditVpV2")->text(), QStringLiteral("50"));
    EXPECT_EQ(c.field("MaskEditVpV3")->text(), QStringLiteral("60"));
    // The speeds sit at 216, 218 and 220, and the bytes between them stay 0, hence 32 00 32 00 3C.
    EXPECT_EQ(c.both(216, 5), QByteArray::fromHex("320032003C"));
    EXPECT_TRUE(c.ticked("CheckBoxVpProgParam"));
    EXPECT_EQ(c.desk.editImage[128], 3);

    c.type("MaskEditVpV3", QStringLiteral("30"));
    c.leave("MaskEditVpV3");
    EXPECT_EQ(c.field("MaskEditVpV1")->text(), QStringLiteral("30"));
    EXPECT_EQ(c.field("MaskEditVpV2")->text(), QStringLiteral("30"));
    EXPECT_EQ(c.both(216, 5), QByteArray::fromHex("1E001E001E"));

    // Leaving V2 below V1 lowers V1; V3 above it stays.
    c.type("MaskEditVpV3", QStringLiteral("90"));
    // Typing alone does not reorder: V3 passed through 9 on its way to 90 without pulling V1 down.
    // The order is applied when a field is left.
    c.type("MaskEditVpV2", QStringLiteral("20"));
    c.leave("MaskEditVpV2");
    EXPECT_EQ(c.both(216, 5), QByteArray::fromHex("140014005A"));
    // Not a number counts 0; a speed a byte cannot hold stores nothing.
    c.type("MaskEditVpVMAX", QStringLiteral("x"));
    EXPECT_EQ(c.both(222, 1), QByteArray::fromHex("00"));
    c.type("MaskEditVpVMAX", QStringLiteral("300"));
    // 3 and 30 were stored as they were typed and 300 was refused, so 30 (1E) remains.
    EXPECT_EQ(c.both(222, 1), QByteArray::fromHex("1E"));
}

TEST(PassDevice, LogOptionsFromTheList) {
    PassCard c;  // byte 223 = 0x0A: items 1 and 3
    auto* list = c.p.find<QListWidget>("CheckListBoxLog");
    c.p.click("SpeedButtonAdLog");
    // `isHidden` reads the widget's own flag, whereas `isVisible` would also require every parent
    // to be on screen.
    EXPECT_FALSE(list->isHidden());
    EXPECT_FALSE(c.p.find("ButtonChiudiLog")->isHidden());
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(3)->checkState(), Qt::Checked);
    // A new caption of an item is no tick.
    list->item(0)->setText(QStringLiteral("Log posizione GPS ogni secondo"));
    EXPECT_FALSE(c.ticked("CheckBoxVpProgParam"));

    // Item i is bit i of the byte: clearing 1 and 3 and setting 0 and 2 turns 0x0A into 1 + 4 = 5.
    for (int i : {1, 3}) list->item(i)->setCheckState(Qt::Unchecked);
    for (int i : {0, 2}) list->item(i)->setCheckState(Qt::Checked);
    EXPECT_EQ(c.field("MaskEditVpDebug")->text(), QStringLiteral("5"));
    EXPECT_EQ(c.both(223, 1), QByteArray::fromHex("05"));
    EXPECT_TRUE(c.ticked("CheckBoxVpProgParam"));
    c.p.click("ButtonChiudiLog");
    EXPECT_TRUE(list->isHidden());
    EXPECT_TRUE(c.p.find("ButtonChiudiLog")->isHidden());
    EXPECT_EQ(c.both(223, 1), QByteArray::fromHex("05"));
}

TEST(PassDevice, ClearPreviousAndTheCarriedVehicleCard) {
    PassCard c;
    c.p.click("ButtonAzzeraUltimoRif");
    // Eight bytes span both 32-bit values, the distance at 164 and the time at 168.
    EXPECT_EQ(c.both(164, 8), QByteArray(8, '\0'));
    EXPECT_EQ(c.field("MaskEditVpMetriUltimoRif")->text(), QStringLiteral("0"));
    EXPECT_EQ(c.field("MaskEditVpMinUltimoRif")->text(), QStringLiteral("0"));
    EXPECT_FALSE(c.ticked("CheckBoxVpProgPerc"));

    // The pass device carries vehicle card 0345 of customer 1234.
    for (cards::CardImage* image : {&c.desk.readImage, &c.desk.editImage}) {
        (*image)[64] = 12;
        (*image)[65] = 34;
        (*image)[68] = 1;
        (*image)[87] = 3;
        (*image)[88] = 45;
    }
    c.p.click("SpeedButton1");
    // The carried card's 32 bytes at 64 are copied over the block at 32, in both images.
    EXPECT_EQ(c.both(32, 32), c.both(64, 32));
    EXPECT_FALSE(c.p.find("PanelAutomezzi")->isHidden());
    // Each byte holds two decimal digits, so 3 and 45 make 3 * 100 + 45 = 345, shown without the
    // leading zero.
    EXPECT_EQ(c.field("MaskEditNumeroAutomezzoWrite")->text(), QStringLiteral("345"));
}

TEST(PassDevice, MapPageOfTheCardsRouteAndOfTheViewersButtons) {
    // A geocoding service that names nothing.
    peers::HttpServer geocoding;
    ASSERT_TRUE(geocoding.listen());
    geocoding.setHandler([](const peers::HttpServer::Request&) { return peers::HttpServer::Response{}; });
    // Declared after the geocoding server and so destroyed before it: the program never outlives
    // the service it was pointed at.
    support::RunningProgram p;
    p.start("\r\n[Hosts]\r\nGeocoding=" + geocoding.baseUrl().toUtf8() + "\r\n");
    const QString page = QStringLiteral("https://") + p.ctx.hosts().onlineService + QStringLiteral("/vol/maps.asp?q=");

    // On the card: no start, so the route starts at the enabling's position.
    cards::CardDesk& desk = p.ctx.cardDesk();
    desk.readImage[36] = 5;
    cards::bytes::putBe32(desk.readImage.data() + 136, 45100000);
    // Positions are signed millionths of a degree. The cast keeps the two's complement bits of
    // -9200000, which must come back as -9.2.
    cards::bytes::putBe32(desk.readImage.data() + 140, static_cast<std::uint32_t>(-9200000));
    cards::bytes::putBe32(desk.readImage.data() + 172, 45500000);
    cards::bytes::putBe32(desk.readImage.data() + 176, 9100000);
    desk.takeReadIntoEdit();
    desk.writeEnabled = true;
    p.main().cardEditor().fillCardEditor();
    p.click("SpeedButton2");
    // Asserted rather than expected, since `last()` on an empty list is not allowed.
    ASSERT_EQ(p.t.urls.opened.size(), 1);
    EXPECT_EQ(p.t.urls.opened.last(), page + "from:45.1,-9.2+to:45.5,9.1+to:45.1,-9.2");

    TFormEditInfoVirpass* viewer = p.ctx.windows().formEditInfoVirpass;
    ASSERT_TRUE(viewer);
    const struct {
        const char* start;
        const char* farthest;
        const char* refuelling;
        const char* button;
        const char* query;
    } cases[] = {
        {"44.1,8.2", "45.5,9.1", "45.1,9.2", "ButtonVpVisualizzaPartenza", "44.1,8.2"},
        {"44.1,8.2", "45.5,9.1", "45.1,9.2", "Button1", "45.5,9.1"},
        {"44.1,8.2", "45.5,9.1", "45.1,9.2", "Button2", "45.1,9.2"},
        {"44.1,8.2", "45.5,9.1", "45.1,9.2", "ButtonVpVisualizzaPercorso", "from:44.1,8.2+to:45.5,9.1+to:45.1,9.2"},
        {"", "45.5,9.1", "45.1,9.2", "ButtonVpVisualizzaPercorso", "from:45.1,9.2+to:45.5,9.1+to:45.1,9.2"},
        {"44.1,8.2", "45.5,9.1", "", "ButtonVpVisualizzaPercorso", "from:44.1,8.2"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.button) + " " + k.query);
        // All three positions are given anew in each case, so none is left over from the case
        // before.
        viewer->showFields({{QStringLiteral("MaskEditVpPosIni"), QLatin1String(k.start)},
                            {QStringLiteral("MaskEditVpDestPiuDistante"), QLatin1String(k.farthest)},
                            {QStringLiteral("MaskEditVpUltimaPos"), QLatin1String(k.refuelling)}});
        support::control<QPushButton>(*viewer, k.button)->click();
        EXPECT_EQ(p.t.urls.opened.last(), page + QLatin1String(k.query));
    }
}
