/*
 * Checks how one refuelling of a consumption report is read, recomputed, written back to the
 * archive text and shown in a viewer. The first tests call the plain functions on report and
 * archive lines. The form tests go through EditorBench, which writes a three-line vireo.sav and a
 * report whose lines carry the byte offset of their record. They pick a report line by index,
 * change fields or press buttons, then look at the fields, the file, the dialogs or the count of
 * rebuilds. Offsets, report columns and archive lines must agree, so a change to one has to be
 * carried to the others.
 */
#include "archive/ExtendedRecordLine.h"
#include "messages/MessageFile.h"
#include "reports/PassRecordView.h"
#include "reports/RecordEditor.h"
#include "reports/TFormEditInfoVirpass.h"
#include "reports/TFormEditRifo.h"

#include "Printing.h"
#include "TestServices.h"

#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

#include <gtest/gtest.h>

#include <functional>

using namespace reports::editor;

namespace {

// A refuelling line of the consumption-averages report: two blanks, date, time, driver, counter, litres, the
// distance and consumption block (17 characters), pump, driver name (20) and the job text.
QString averagesLine(const char* date, const char* time, const char* km, const char* litres, const char* block,
                     const char* job = "000") {
    // With the two blanks in front, the columns counted from 0 are: date 2, time 13, driver 19,
    // counter 29, litres 40, block 48, job 90. Nothing here pads these four arguments, so they
    // must come at full width: 10, 5, 6 and 7 characters.
    const QString text = QStringLiteral("%1 %2 0007      %3     %4 ").arg(date, time, km, litres);
    // Padding the block to 17 keeps the pump and the job in their columns even when the block is
    // empty, as it is for a refuelling with nothing measured.
    return QStringLiteral("  ") + text + QString::fromLatin1(block).leftJustified(17) + QStringLiteral(" 03 ") +
           QString(20, QLatin1Char(' ')) + QLatin1Char(' ') + QString::fromLatin1(job);
}

// Each record is 46 characters, 48 bytes with its CR LF, so in vireo.sav the three start at 0, 48
// and 96. The counters lie 345 and 355 apart. The 133 that ends kB is 128 + 5, and its report line
// shows that job as 005.
const QByteArray kA = "0007,0345,012000,03,0040.00,08,30,20240305,000";
const QByteArray kB = "0007,0345,012345,03,0030.00,14,25,20240310,133";
const QByteArray kC = "0007,0345,012700,03,0035.00,09,10,20240315,000";

// Date and driver stay at their defaults: recompute() reaches the results checked here without
// them.
Row row(const char* counter, const char* litres, const char* distance = "", const char* kmpl = "") {
    Row r;
    r.counter = QString::fromLatin1(counter);
    r.litres = QString::fromLatin1(litres);
    r.distance = QString::fromLatin1(distance);
    r.kmPerLitre = QString::fromLatin1(kmpl);
    return r;
}

}  // namespace

// The same report line is read in two styles: the edited row keeps the colon in its time, a
// neighbour's row shows a dash. Several fields keep their leading blanks, so the texts are
// compared at full width.
TEST(RecordEditor, FieldsFromAnAveragesLine) {
    const QString line = averagesLine("10/03/2024", "14:25", "012345", "0030.00", "   0345   011.50 ", "005");
    const Row current = currentRow(line);
    EXPECT_EQ(current.date, " 10/03/2024 14:25");
    EXPECT_EQ(current.driver, "0007");
    EXPECT_EQ(current.counter, "012345");
    EXPECT_EQ(current.litres, " 0030.00");
    EXPECT_EQ(current.distance, "  0345");
    EXPECT_EQ(current.kmPerLitre, "011.50");
    EXPECT_EQ(neighbourRow(line).date, " 10/03/2024 14-25");
    // The key is hour, minute and yyyymmdd, in the archive's own order. Built from the report line
    // or cut from the archive line it must be the same text, because it is what ties the two
    // together.
    EXPECT_EQ(recordKey(line), "14,25,20240310");
    EXPECT_EQ(QByteArray(archiveKey(kB)), QByteArray("14,25,20240310"));
    EXPECT_EQ(jobText(line), "005");
    EXPECT_FALSE(counterMarked(line));
}

// Results are cut, not rounded: 30 / 345 = 0.0869 gives 0.086 and 70 / 400 = 0.175 gives 00.17.
// Below 10 per litre both texts gain a leading zero and the inverse keeps at most two decimals;
// from 10 up it keeps three.
TEST(RecordEditor, RecomputesDistanceAndConsumption) {
    struct Case {
        const char* name;
        const char* counter;
        const char* distance;
        const char* kmPerLitre;
        const char* perUnit;
    };
    const Case cases[] = {
        {"345 km on 30 litres", "012345", "  0345", "11.5", "0.086"},
        {"60 km on 30 litres", "012060", "  0060", "02", "00.5"},
        {"same counter, previous distance 400 on 40 + 30 litres", "012000", "     ^  ", "05.71", "00.17"},
        {"lower counter", "011999", "", "", ""},
        {"10000 or more above", "022000", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous refuelling carries its own 400 for the case of an unchanged counter: the
        // distance is then spread over both fills, 400 / (40 + 30) = 5.71. The upper limit is
        // exclusive: 022000 is exactly 10000 above 012000 and already gives nothing.
        RecomputeInput in{row("012000", " 0040.00", "  0400", "010.00"), row(c.counter, " 0030.00"), {}};
        const Consumption out = recompute(in);
        EXPECT_EQ(out.distance, QString::fromLatin1(c.distance));
        EXPECT_EQ(out.kmPerLitre, QString::fromLatin1(c.kmPerLitre));
        EXPECT_EQ(out.perUnit, QString::fromLatin1(c.perUnit));
    }
    // The next refuelling is measured from the typed counter; a decimal comma where the system uses one.
    RecomputeInput in{row("012000", " 0040.00"), row("012345", " 0030.00"), row("012700", " 0035.00")};
    in.decimalSeparator = QStringLiteral(",");
    const Consumption out = recompute(in);
    EXPECT_EQ(out.kmPerLitre, "11,5");
    // 12700 - 12345 = 355, and 355 / 35 = 10.142, cut to two decimals.
    EXPECT_EQ(out.nextDistance, "  0355");
    EXPECT_EQ(out.nextKmPerLitre, "10,14");
    // Without a previous refuelling in the report nothing is measured.
    EXPECT_EQ(recompute({{}, row("005000", " 0030.00"), {}}).distance, QString());
    // Same counter with no previous distance: the estimate uses the previous consumption as the report showed it.
    RecomputeInput same{row("012000", " 0040.00", "     ^  ", "010.00*"), row("012000", " 0040.00"), {}};
    // The caret stands where a distance would, so the distance is rebuilt from the rate, whose
    // trailing asterisk must not stop it being read: 10 x 40 = 400, then 400 / (40 + 40) = 5.
    EXPECT_EQ(recompute(same).kmPerLitre, "05");
}

TEST(RecordEditor, EditedLineKeepsEveryFieldAtItsWidth) {
    // The vehicle 0000 means that the vehicle is left as it is; the record's own 0345 must
    // survive.
    const auto fields = [](const char* counter) {
        EditedFields f;
        f.date = QStringLiteral(" 10/03/2024 14:25");
        f.driver = QStringLiteral("0007");
        f.counter = QString::fromLatin1(counter);
        f.litres = QStringLiteral(" 0030.00");
        f.vehicle = QStringLiteral("0000");
        f.job = QStringLiteral("005");
        return f;
    };
    // The job 005 is written as 133 because this field also carries 128.
    EXPECT_EQ(editLine(kB, fields("012400")).line, QByteArray("0007,0345,012400,03,0030.00,14,25,20240310,133"));
    // The place of the blank decides the error: at the end it makes the counter too short, inside
    // it is reported as a blank.
    EXPECT_EQ(editLine(kB, fields("01240 ")).error, EditError::BadLength);  // a five-digit counter
    EXPECT_EQ(editLine(kB, fields("012 40")).error, EditError::Blank);
    // The date is checked even though this edit does not ask for all fields to be written. It must
    // exist in the calendar, and the hours end at 23.
    EditedFields bad = fields("012400");
    bad.date = QStringLiteral(" 30/02/2024 14:25");
    EXPECT_EQ(editLine(kB, bad).error, EditError::BadDate);
    bad.date = QStringLiteral(" 10/03/2024 24:00");
    EXPECT_EQ(editLine(kB, bad).error, EditError::BadDate);

    EditedFields all = fields("012400");
    all.allFields = true;
    all.vehicle = QStringLiteral("0012");
    all.driver = QStringLiteral("0009");
    all.litres = QStringLiteral(" 0031.50");
    all.date = QStringLiteral(" 11/03/2024 07:05");
    const EditedLine edited = editLine(kB, all);
    // The pump 03 has no counterpart among the fields set above and comes from the old line. Date
    // and time move to the archive's order, and the blank before the litres is dropped.
    EXPECT_EQ(edited.line, QByteArray("0009,0012,012400,03,0031.50,07,05,20240311,133"));
    EXPECT_TRUE(edited.vehicleChanged);
    EXPECT_EQ(edited.oldVehicle, "0345");
    all.vehicle = QStringLiteral("0000");
    all.job = QStringLiteral("000");
    // Even with all fields written, 0000 keeps the vehicle, so no change of vehicle is reported.
    // The job 000 leaves the bare 128.
    EXPECT_EQ(editLine(kB, all).line, QByteArray("0009,0345,012400,03,0031.50,07,05,20240311,128"));
    EXPECT_FALSE(editLine(kB, all).vehicleChanged);
    all.job = QStringLiteral("128");
    // The job shares its field with the value 128, so 128 itself is refused although it has three
    // digits.
    EXPECT_EQ(editLine(kB, all).error, EditError::BadLength);
}

TEST(PassViewer, CardCodesAndPositions) {
    struct Case {
        const char* text;
        double value;
    };
    const Case codes[] = {{"0000012345", 12345},   {"4294967291", 4294967295.0}, {"+000000042", 42},
                          {"x0000000042", 42},     {"abc", 0},                   {"-000000005", -5}};
    // A sign is honoured, and text without any digits reads as 0 rather than as an error.
    for (const auto& c : codes) EXPECT_EQ(reports::pass::parseCardCode(QString::fromLatin1(c.text)), c.value) << c.text;

    archive::ArchiveRecordLine record;
    // Stops the test here if the line does not parse, before value() is taken from the result
    // below.
    ASSERT_TRUE(archive::ArchiveRecordLine::parse(QString::fromLatin1(kB)).ok());
    record = archive::ArchiveRecordLine::parse(QString::fromLatin1(kB)).value();
    archive::ExtendedFields f;
    f.layout = 2;
    // Counts are in metres and seconds, positions in millionths: 12345678 shows as 12345,678 and
    // 7200 as 2 hours, while 45123456 shows as 45.123456.
    f.odometer = 12345678;
    f.engineSeconds = 7200;
    f.lastPosition[0] = 45123456;
    f.lastPosition[1] = 9654321;
    f.farthestPosition[0] = 45000000;  // its pair's other half is zero
    const QString line = archive::lines::extendedLine(record, f);
    QMap<QString, QString> shown;
    for (const auto& [name, text] : reports::pass::viewerFields(line, QStringLiteral(","))) shown[name] = text;
    EXPECT_EQ(shown["MaskEditVpTagAuti"], "0007");
    EXPECT_EQ(shown["MaskEditVpNumMezzo"], "0345");
    EXPECT_EQ(shown["MaskEditVpKmDigit"], "012345");
    EXPECT_EQ(shown["MaskEditVpTracciato"], "002");
    EXPECT_EQ(shown["MaskEditVpContaMetri"], "12345,678");
    EXPECT_EQ(shown["MaskEditVpContaMinuti"], "2");
    // Positions keep the decimal point even with a comma as separator, since here the comma parts
    // the two halves.
    EXPECT_EQ(shown["MaskEditVpUltimaPos"], "45.123456,9.654321");
    EXPECT_EQ(shown["MaskEditVpDestPiuDistante"], "");

    // Seconds to hours and metres to km from the exact quotient, rounded once to 15 significant digits.
    const struct {
        qint64 seconds, metres;
        const char *hours, *km;
    } scaled[] = {{353, 1, "0,0980555555555556", "0,001"},
                  {3599, 999, "0,999722222222222", "0,999"},
                  {3600, 1000, "1", "1"},
                  {1, 123456789, "0,000277777777777778", "123456,789"}};
    // 353 / 3600 is 0.09805555... without end, so its last kept digit goes up to 6, while 3599 /
    // 3600 repeats a 2 and stays. A whole result such as 3600 / 3600 shows no separator at all.
    for (const auto& c : scaled) {
        SCOPED_TRACE(c.seconds);
        archive::ExtendedFields e;
        e.engineSeconds = std::uint32_t(c.seconds);
        e.odometer = std::uint32_t(c.metres);
        QMap<QString, QString> out;
        for (const auto& [name, text] : reports::pass::viewerFields(archive::lines::extendedLine(record, e), QStringLiteral(",")))
            out[name] = text;
        EXPECT_EQ(out["MaskEditVpContaMinuti"], c.hours);
        EXPECT_EQ(out["MaskEditVpContaMetri"], c.km);
    }
}

namespace {

// The editor over a small averages report of vehicle 0345 and its vireo.sav.
struct EditorBench {
    // Declared first because the settings below take their path from its temporary folder. Members
    // are destroyed in reverse order, so the editor, declared last, goes before everything it
    // refers to.
    support::TestServices t;
    messages::MessageTable messages;
    shell::ProgramSettings settings{t.tmp.file("winvirfree.ini"), QStringLiteral("http://127.0.0.1/servlet/")};
    archive::ReportState report;
    QString userLevel = QStringLiteral("ADMIN");
    // Raised by the rebuild callback alone; the report lines themselves stay as they were, so
    // tests can tell that a rebuild was asked for.
    int rebuilds = 0;
    TFormEditInfoVirpass viewer;
    std::unique_ptr<TFormEditRifo> editor;

    EditorBench() {
        messages::buildMessageTable(messages, t.services, messages::UnitNames{});
        // Must stay in step with the offsets 0, 48 and 96 given to the report lines below.
        t.tmp.write("vireo.sav", kA + "\r\n" + kB + "\r\n" + kC + "\r\n");
        report.kind = archive::ReportKind::Archive;
        report.lines.resetLineCount();
        // This blank line takes index 0, so the heading is 1 and the refuellings are 2, 3 and 4.
        // Lines that stand for no record carry the offset -1.
        report.lines.addReportLine(QString(), -1);
        report.lines.addReportLine(QStringLiteral(" ----- Automezzo  :0345"), -1);
        report.lines.addReportLine(averagesLine("05/03/2024", "08:30", "012000", "0040.00", ""), 0);
        report.lines.addReportLine(averagesLine("10/03/2024", "14:25", "012345", "0030.00", "   0345   011.50 ", "005"), 48);
        report.lines.addReportLine(averagesLine("15/03/2024", "09:10", "012700", "0035.00", "   0355   010.14 "), 96);
        report.lines.addReportLine(QString(), -1);
        // The callbacks capture this bench, so it must stay where it was built for as long as the
        // editor lives. The user level is read at each call, and the viewer is lent, not handed
        // over.
        editor = std::make_unique<TFormEditRifo>(reports::RecordEditorContext{
            t.services, messages, settings, report, [this] { return userLevel; }, [] { return QStringLiteral("."); },
            [] { return true; }, [this] { ++rebuilds; }, [] { return nullptr; }, [this] { return &viewer; }});
    }
    // Looks widgets up by object name; an unknown name gives null, which the tests would then
    // dereference.
    QLineEdit* field(const char* name) { return editor->findChild<QLineEdit*>(QLatin1String(name)); }
    QPushButton* button(const char* name) { return editor->findChild<QPushButton*>(QLatin1String(name)); }
    // Typing from position 0 replaces the digits already there. Key events are used because
    // setText() does not emit textEdited, so it would not pass for a user's edit.
    void typeCounter(const char* digits) {
        QLineEdit* km = field("MaskEditKm");
        km->setCursorPosition(0);
        QTest::keyClicks(km, QLatin1String(digits));
    }
};

}  // namespace

TEST(RecordEditorForm, OpensTheLineBetweenItsNeighbours) {
    EditorBench b;
    b.editor->editSelectedReportRecord(3);
    ASSERT_TRUE(b.editor->isVisible());
    EXPECT_EQ(b.field("MaskEditKm")->text(), "012345");
    EXPECT_EQ(b.field("MaskEditData")->text(), " 10/03/2024 14:25");
    EXPECT_EQ(b.field("MaskEditKmPrec")->text(), "012000");
    EXPECT_EQ(b.field("MaskEditDataPrec")->text(), " 05/03/2024 08-30");
    EXPECT_EQ(b.field("MaskEditKmSucc")->text(), "012700");
    EXPECT_EQ(b.field("MaskEditPercorsi")->text(), "  0345");
    // The editor opens with 0000, meaning no change, and not with the vehicle 0345 of the heading.
    EXPECT_EQ(b.field("MaskEditAutomezzo")->text(), "0000");
    EXPECT_EQ(b.field("MaskEditVariaCommessa")->text(), "005");
    EXPECT_EQ(b.editor->selectedRecordKey(), "14,25,20240310");
    // Saving stays off until something is edited, and the litres stay locked until Modifica is
    // pressed.
    EXPECT_FALSE(b.button("BitBtnSalvaModifiche")->isEnabled());
    EXPECT_FALSE(b.field("MaskEditLitri")->isEnabled());

    // A heading line hides the editor; line 0 and other reports open nothing.
    b.editor->editSelectedReportRecord(1);
    EXPECT_FALSE(b.editor->isVisible());
    b.editor->editSelectedReportRecord(0);
    EXPECT_FALSE(b.editor->isVisible());
    b.report.kind = archive::ReportKind::LastData;
    b.editor->editSelectedReportRecord(3);
    EXPECT_FALSE(b.editor->isVisible());
}

TEST(RecordEditorForm, DateFieldsShowWholeAndClosingAsksWithNoPreselected) {
    EditorBench b;
    b.editor->editSelectedReportRecord(3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(b.editor.get()));
    EXPECT_EQ(b.editor->size(), QSize(753, 248));
    for (const char* name : {"MaskEditDataPrec", "MaskEditData", "MaskEditDataSucc"}) {
        QLineEdit* e = b.field(name);
        // The style option is put together by hand because QLineEdit::initStyleOption() is
        // protected. The frame width has to be added, as initFrom() does not set it and the
        // contents rectangle depends on it.
        QStyleOptionFrame option;
        option.initFrom(e);
        option.rect = e->rect();
        option.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e);
        const int room = e->style()->subElementRect(QStyle::SE_LineEditContents, &option, e).width() - 4;
        EXPECT_GE(room, e->fontMetrics().horizontalAdvance(e->displayText())) << name << " " << e->displayText().toStdString();
    }

    // Unsaved changes: the question preselects No, so Enter keeps the editor and its changes; Yes drops them.
    b.typeCounter("0");
    // The typed 0 replaces a 0, so the counter still reads 012345: typing alone counts as an
    // unsaved change, without comparing values.
    ASSERT_TRUE(b.button("BitBtnSalvaModifiche")->isEnabled());
    b.t.dialogs.clear();
    // No answer has been set for this first question, and the editor stays open.
    b.editor->close();
    ASSERT_EQ(b.t.dialogs.shown().size(), 1);
    EXPECT_EQ(b.t.dialogs.shown()[0].caption, "Annulla modifiche");
    EXPECT_EQ(b.t.dialogs.shown()[0].buttons, platform::Dialogs::YesNo);
    EXPECT_EQ(b.t.dialogs.shown()[0].preselected, platform::Dialogs::No);
    EXPECT_TRUE(b.editor->isVisible());
    b.t.dialogs.answer(platform::Dialogs::Yes);
    b.editor->close();
    EXPECT_FALSE(b.editor->isVisible());
}

// Every way out of the editor with a kilometre typed and not saved asks first: Esc from any field ("Chiudi" is the
// cancel button), "Chiudi" itself and the close icon (or Alt+F4). No keeps the editor with what was typed; Yes
// drops it.
TEST(RecordEditorForm, EveryWayOutAsksBeforeAnEditIsDropped) {
    const struct {
        const char* name;
        std::function<void(EditorBench&)> leave;
    } ways[] = {
        {"Esc in the counter", [](EditorBench& b) { QTest::keyClick(b.field("MaskEditKm"), Qt::Key_Escape); }},
        {"Esc in the distance",
         [](EditorBench& b) {
             b.field("MaskEditPercorsi")->setFocus();
             QTest::keyClick(b.field("MaskEditPercorsi"), Qt::Key_Escape);
         }},
        {"Chiudi", [](EditorBench& b) { b.button("BitBtnAnnullaModifiche")->click(); }},
        {"close icon", [](EditorBench& b) { b.editor->windowHandle()->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A new bench for each way, so that no dialog, answer or typed text carries over.
        EditorBench b;
        b.editor->editSelectedReportRecord(3);
        // The close icon case needs the native window, which windowHandle() gives only once it has
        // been created.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(b.editor.get()));
        b.typeCounter("012400");
        // The answer has to be set before leaving, since the question is asked and settled inside
        // the call.
        b.t.dialogs.answer(platform::Dialogs::No);
        way.leave(b);
        // Comparing the whole list also proves that the question is asked once and not repeated on
        // the same way out.
        EXPECT_EQ(b.t.dialogs.texts(), QStringList{b.messages.text(329)});
        EXPECT_TRUE(b.editor->isVisible());
        EXPECT_EQ(b.field("MaskEditKm")->text(), "012400");
        b.t.dialogs.answer(platform::Dialogs::Yes);
        way.leave(b);
        EXPECT_FALSE(b.editor->isVisible());
        EXPECT_EQ(b.t.tmp.read("vireo.sav"), kA + "\r\n" + kB + "\r\n" + kC + "\r\n");
    }
}

TEST(RecordEditorForm, SalvaRewritesOnlyThatLineAndRebuildsTheReport) {
    EditorBench b;
    b.editor->editSelectedReportRecord(3);
    b.typeCounter("012400");
    // The distance follows the typing at once, before any saving: 12400 - 12000 = 400.
    EXPECT_EQ(b.field("MaskEditPercorsi")->text(), "  0400");
    ASSERT_TRUE(b.button("BitBtnSalvaModifiche")->isEnabled());
    QTest::mouseClick(b.button("BitBtnSalvaModifiche"), Qt::LeftButton);
    // The new line is as long as the old one, so the record after it keeps its offset of 96.
    EXPECT_EQ(b.t.tmp.read("vireo.sav"), kA + "\r\n" + "0007,0345,012400,03,0030.00,14,25,20240310,133\r\n" + kC + "\r\n");
    EXPECT_EQ(b.rebuilds, 1);
    EXPECT_TRUE(b.t.dialogs.texts().contains("  Modifiche salvate correttamente"));
    EXPECT_FALSE(b.editor->isVisible());
}

TEST(RecordEditorForm, AChangedArchiveIsNeverOverwritten) {
    EditorBench b;
    b.editor->editSelectedReportRecord(3);
    b.typeCounter("012400");
    // Another refuelling now stands where the report saw this one.
    const QByteArray changed = kA + "\r\n" + "0007,0345,012345,03,0030.00,15,00,20240310,133\r\n" + kC + "\r\n";
    // Same length, and a line still starts at offset 48, but its key is now 15,00,20240310 instead
    // of 14,25,20240310. The offset alone would not show the difference.
    b.t.tmp.write("vireo.sav", changed);
    QTest::mouseClick(b.button("BitBtnSalvaModifiche"), Qt::LeftButton);
    EXPECT_EQ(b.t.tmp.read("vireo.sav"), changed);
    // Nothing was saved, yet a rebuild is asked for, since the report no longer matches the
    // archive.
    EXPECT_EQ(b.rebuilds, 1);
    ASSERT_FALSE(b.t.dialogs.texts().isEmpty());
    EXPECT_TRUE(b.t.dialogs.texts().back().contains("nulla e' stato scritto", Qt::CaseInsensitive));

    // A deletion mark made since the report counts as a change too.
    EditorBench d;
    d.editor->editSelectedReportRecord(3);
    // The asterisk replaces the first character, so date and time still match: the check must look
    // at more than the key.
    const QByteArray marked = kA + "\r\n*" + kB.mid(1) + "\r\n" + kC + "\r\n";
    d.t.tmp.write("vireo.sav", marked);
    d.t.dialogs.answer(platform::Dialogs::Yes);
    QTest::mouseClick(d.button("BitBtnCancella"), Qt::LeftButton);
    EXPECT_EQ(d.t.tmp.read("vireo.sav"), marked);
}

TEST(RecordEditorForm, BlankInTheCounterWritesNothing) {
    EditorBench b;
    b.editor->editSelectedReportRecord(3);
    b.field("MaskEditKm")->setText(QStringLiteral("01240"));  // five digits: the field keeps a blank
    // Saving is disabled when the editor opens, and a click on a disabled button does nothing.
    // Going through Modifica first makes sure that the refusal below comes from the counter.
    b.editor->BitBtnModificaClick();
    QTest::mouseClick(b.button("BitBtnSalvaModifiche"), Qt::LeftButton);
    EXPECT_EQ(b.t.tmp.read("vireo.sav"), kA + "\r\n" + kB + "\r\n" + kC + "\r\n");
    // Unlike a changed archive, a wrong entry asks for no rebuild and leaves the editor open for
    // correction.
    EXPECT_EQ(b.rebuilds, 0);
    EXPECT_TRUE(b.editor->isVisible());
    EXPECT_EQ(b.t.dialogs.texts().back(), "Errore nell'inserimento");
}

TEST(RecordEditorForm, ModificaWritesEveryFieldAndLogsTheVehicleChange) {
    EditorBench b;
    b.editor->editSelectedReportRecord(3);
    QTest::mouseClick(b.button("BitBtnModifica"), Qt::LeftButton);
    EXPECT_TRUE(b.field("MaskEditLitri")->isEnabled());
    b.field("MaskEditAutomezzo")->setText(QStringLiteral("0012"));
    b.field("MaskEditVariaCommessa")->setText(QStringLiteral("007"));
    QTest::mouseClick(b.button("BitBtnSalvaModifiche"), Qt::LeftButton);
    // The last field becomes 128 + 7 = 135, and the vehicle is replaced because 0012 is not 0000.
    EXPECT_EQ(b.t.tmp.read("vireo.sav"), kA + "\r\n" + "0007,0012,012345,03,0030.00,14,25,20240310,135\r\n" + kC + "\r\n");
    EXPECT_TRUE(b.t.tmp.read("VIREO.LOG").contains("[04]  "));
    // The log must name the old vehicle as well, because the rewritten line no longer holds it.
    EXPECT_TRUE(b.t.tmp.read("VIREO.LOG").contains("Variazione num. automezzo da0345 a0012"));
}

TEST(RecordEditorForm, CancellaMarksTheLineAndRebuilds) {
    EditorBench b;
    b.editor->editSelectedReportRecord(3);
    b.t.dialogs.answer(platform::Dialogs::No);
    QTest::mouseClick(b.button("BitBtnCancella"), Qt::LeftButton);
    EXPECT_EQ(b.rebuilds, 0);
    b.t.dialogs.answer(platform::Dialogs::Yes);
    QTest::mouseClick(b.button("BitBtnCancella"), Qt::LeftButton);
    // Deleting overwrites one character and removes no line, so the offsets of the other records
    // still hold.
    EXPECT_EQ(b.t.tmp.read("vireo.sav"), kA + "\r\n*" + kB.mid(1) + "\r\n" + kC + "\r\n");
    EXPECT_EQ(b.rebuilds, 1);
}

TEST(RecordEditorForm, RateLimitsAreJudgedOnTheExactRate) {
    // The counter typed over a refuelling after one at 012000 (or at the same counter, after a distance of 3 on
    // 0.10 litres): the rate's bounds 10 and 30 hold for every value exactly at them.
    struct Case {
        const char* name;
        const char* previousCounter;
        const char* previousLitres;
        const char* previousBlock;
        const char* litres;
        const char* typed;
        const char* distance;
        const char* kmPerLitre;
        const char* perUnit;
    };
    // At exactly 30 the rate is already left blank, and at exactly 10 it takes the form without a
    // leading zero. Binary arithmetic would slip here: 0.10 + 0.20 comes out slightly above 0.30,
    // which would put 3 / 0.30 just below 10.
    const Case cases[] = {
        {"33 km on 1.10 l is exactly 30", "012000", "0040.00", "", "0001.10", "012033", "  0033", "", ""},
        {"21 h on 0.70 l is exactly 30", "012000", "0040.00", "", "0000.70", "012021", "  0021", "", ""},
        {"32 km on 1.10 l: below 30", "012000", "0040.00", "", "0001.10", "012032", "  0032", "29.09", "0.034"},
        {"34 km on 1.10 l: above 30", "012000", "0040.00", "", "0001.10", "012034", "  0034", "", ""},
        {"3 on 0.10 + 0.20 l is exactly 10", "012003", "0000.10", "   0003   030.00 ", "0000.20", "012003", "     ^  ",
         "10", "0.1"},
        {"3 on 0.10 + 0.19 l: above 10", "012003", "0000.10", "   0003   030.00 ", "0000.19", "012003", "     ^  ",
         "10.34", "0.096"},
        {"3 on 0.10 + 0.21 l: below 10", "012003", "0000.10", "   0003   030.00 ", "0000.21", "012003", "     ^  ",
         "09.67", "00.10"},
        {"30 km on 3.00 l is exactly 10", "012000", "0040.00", "", "0003.00", "012030", "  0030", "10", "0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBench b;
        b.report.lines.clear();
        b.report.lines.resetLineCount();
        b.report.lines.addReportLine(QString(), -1);
        b.report.lines.addReportLine(QStringLiteral(" ----- Automezzo  :0345"), -1);
        b.report.lines.addReportLine(averagesLine("05/03/2024", "08:30", c.previousCounter, c.previousLitres, c.previousBlock), 0);
        b.report.lines.addReportLine(averagesLine("10/03/2024", "14:25", "012345", c.litres, "", "005"), 48);
        b.report.lines.addReportLine(QString(), -1);
        b.editor->editSelectedReportRecord(3);
        ASSERT_TRUE(b.editor->isVisible());
        // In the cases with the caret the typed counter equals the previous one, so the earlier 3
        // is spread over both fills: 3 / (0.10 + 0.19) = 10.34.
        b.typeCounter(c.typed);
        EXPECT_EQ(b.field("MaskEditKm")->text(), c.typed);
        EXPECT_EQ(b.field("MaskEditPercorsi")->text(), c.distance);
        EXPECT_EQ(b.field("MaskEditConsumo")->text(), c.kmPerLitre);
        EXPECT_EQ(b.field("MaskEditConsumoOre")->text(), c.perUnit);
    }
}

TEST(RecordEditorForm, PassModeFillsTheViewerFromTheExtendedArchive) {
    EditorBench b;
    archive::ExtendedFields f;
    f.odometer = 1500;
    f.engineSeconds = 353;  // hours from the exact quotient, not from a binary one
    const auto record = archive::ArchiveRecordLine::parse(QString::fromLatin1(kA)).value();
    const QByteArray ext = archive::lines::extendedLine(record, f).toLatin1();
    b.t.tmp.write("vireo.sap", ext + "\r\n" + ext + "\r\n");
    // Has to be set before the line is selected: it sends the same call to the viewer, and the
    // editor stays hidden.
    b.report.passAveragesMode = true;
    // Offset 0 starts a line in either archive, whereas the bench's other offsets count the
    // 48-byte lines of vireo.sav.
    b.editor->editSelectedReportRecord(2);  // offset 0
    EXPECT_FALSE(b.editor->isVisible());
    ASSERT_TRUE(b.viewer.isVisible());
    EXPECT_EQ(b.viewer.fieldText("MaskEditVpContaMetri"), "1.5");
    EXPECT_EQ(b.viewer.fieldText("MaskEditVpContaMinuti"), "0.0980555555555556");
    EXPECT_EQ(b.viewer.fieldText("MaskEditVpNumMezzo"), "0345");
}
