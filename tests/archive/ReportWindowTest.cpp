/*
 * Checks the report window and the line model behind it, from adding text to printing, saving and
 * clearing the event log. The first tests drive the model alone: width, record positions,
 * encodings and the batches in which rows reach the views. The later ones go through a fixture
 * that shares one state and one settings object with the window, so a test writes to those, acts
 * on the widgets, and reads the outcome from the state, the temporary folder or the recorded
 * dialogs. A test that changes settings the window should start with must do so before its first
 * call that reaches the window.
 */
#include "archive/TFormReport.h"

#include "Printing.h"
#include "TestServices.h"
#include "platform/Codec.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using archive::ReportKind;
using archive::ReportLines;

namespace {

// Everything the window is built on, plus the window itself. `form` is declared last, so it is
// destroyed first, while the state, settings and messages it works with still exist.
struct ReportFixture {
    support::TestServices t;
    messages::MessageTable messages;
    archive::ReportState state;
    archive::ReportSettings settings;
    std::unique_ptr<TFormReport> form;

    ReportFixture() {
        messages.set(3, "Errore");
        messages.set(96, " non trovato!");
        messages.set(363, "WinVirFree - Report stampato il");
        messages.set(365, "Vuoi azzerare l'archivio degli eventi?");
        messages.set(366, "Azzera Archivio Eventi");
        messages.set(367, "L'archivio sarà cancellato definitivamente! Confermi");
        messages.set(368, "Conferma");
        messages.set(369, "Archivio degli eventi azzerato");
        messages.set(370, "L'archivio degli eventi e' stato azzerato!");
        messages.set(371, "Errore - L'archivio degli eventi non e' stato cancellato!");
        messages.set(372, "copiato nella clipboard");
        messages.set(1310, "Report Window");
        // Numbers 1430 to 1437 get the texts "[00]" to "[07]". With 1429 that makes nine texts,
        // the count the filter test expects in the combo box.
        for (int i = 0; i < 8; ++i) messages.set(1430 + i, QStringLiteral("[%1]").arg(i, 2, 10, QLatin1Char('0')));
        messages.set(1429, "<tutti>");
        // The folder ends in a backslash after forward slashes, so the tests that open files also
        // check that the path comes out with forward slashes.
        settings.localTmpFiles = t.tmp.path() + "/tmp\\";
        QDir(t.tmp.path()).mkdir("tmp");
    }
    // Builds the window on first use and returns the same one afterwards. memo() and control()
    // come through here too, so looking up a widget is enough to create it.
    TFormReport& window() {
        if (!form) form = std::make_unique<TFormReport>(t.services, messages, state, settings);
        return *form;
    }
    QListView* memo() { return window().findChild<QListView*>("Memo"); }
    template <class T> T* control(const char* name) { return window().findChild<T*>(name); }
    // Adds n lines, the i-th with record position i * 48. resetLineCount() restarts the count but
    // does not remove text already held: the print test has one line, calls fill(3) and counts
    // four before the footer.
    void fill(int n) {
        state.lines.resetLineCount();
        for (int i = 0; i < n; ++i) state.lines.addReportLine(QStringLiteral("line %1").arg(i), i * 48);
    }
    void clickLine(int k) {
        QListView* m = memo();
        // The row has to be scrolled into view first, otherwise its rectangle may lie outside the
        // viewport and the click would miss it.
        m->scrollTo(state.lines.index(k, 0));
        QTest::mouseClick(m->viewport(), Qt::LeftButton, {}, m->visualRect(state.lines.index(k, 0)).center());
    }
};

}  // namespace

// A report line is cut or padded to 200 characters, so an empty text comes back as 200 blanks.
// Positions are kept for the first 10,000 lines only.
TEST(ReportLines, KeepsLinesAtTwoHundredAndTheFirstTenThousandPositions) {
    ReportLines lines;
    lines.addReportLine(QString(250, 'x'), 7);
    lines.addReportLine(QString(), -1);
    EXPECT_EQ(lines.lines()[0], QString(200, 'x'));
    EXPECT_EQ(lines.lines()[1], QString(200, ' '));
    EXPECT_EQ(lines.recordOffset(0), 7);
    EXPECT_EQ(lines.recordOffset(1), -1);

    lines.clear();
    lines.resetLineCount();
    for (int i = 0; i < 10000; ++i) lines.addReportLine("r", i);
    EXPECT_EQ(lines.lineCount(), 10000);
    EXPECT_EQ(lines.recordOffset(9999), 9999);
    lines.addReportLine("beyond", 12345);  // shown, without a position
    EXPECT_EQ(lines.size(), 10001);
    EXPECT_EQ(lines.lineCount(), 10000);
    EXPECT_EQ(lines.recordOffset(10000), -1);
    lines.setExporting(true);  // while exporting to a file: left out
    lines.addReportLine("dropped", 1);
    EXPECT_EQ(lines.size(), 10001);
}

// Engines that build their lines as UTF-8 get the lines the text form gives: cut at 200 characters (not bytes),
// blanks at the end dropped and given back when read.
TEST(ReportLines, TakesUtf8LinesAsTheirText) {
    // The cases aim at the places where bytes and characters part: a three-byte euro sign, a
    // character outside the basic plane that takes two QChars, and a cut that falls between two
    // accented letters (199 + 2 = 201).
    const QString cases[] = {
        QStringLiteral("  01/03/2024 08:15     0012        "),
        QString::fromUtf8("  08:\u20ac\u0081 CAFF\u00c8 \u03a9 \U0001F600"),
        QString(100, QChar(0x20ac)),                       // 300 bytes, 100 characters
        QString(150, QChar(0xe9)) + QString(60, QLatin1Char('x')),  // past 200 characters, the cut inside the x's
        QString(199, QLatin1Char('a')) + QString::fromUtf8("\u00e9\u00e9"),
        QString(),
    };
    ReportLines lines;
    for (const QString& text : cases) {
        // Each text goes in twice, as a QString at the even row and as UTF-8 at the next odd one.
        // The positions 1 and 2 tell the two calls apart.
        lines.addReportLine(text, 1);
        lines.addReportLineUtf8(text.toUtf8(), 2);
    }
    ASSERT_EQ(lines.size(), 2 * int(std::size(cases)));
    for (int i = 0; i < lines.size(); i += 2) {
        SCOPED_TRACE(i / 2);
        EXPECT_EQ(lines.line(i + 1), lines.line(i));
        EXPECT_EQ(lines.line(i).size(), ReportLines::kWidth);
        EXPECT_EQ(lines.recordOffset(i + 1), 2);
    }
    // Row 7 is the UTF-8 form of the fourth case (2 * 3 + 1): 150 accented letters leave room for
    // 50 of the 60 x's.
    EXPECT_EQ(lines.line(7), QString(150, QChar(0xe9)) + QString(50, QLatin1Char('x')));
}

// Rows of figures are held two characters to a byte, any other character beside them whole: what comes back, is
// saved and is shown must be the text given, whatever mix and length.
TEST(ReportLines, RowsOfFiguresComeBackAsGiven) {
    const QString cases[] = {
        QStringLiteral("  01/03/2024 08:15 03 0012|0040.50 0000.00|00012.5|-1.25 %"),
        QStringLiteral("0123456789 .|/:"),  // odd length, every mark held by halves
        QString::fromUtf8("  0012 Societ\u00e0 Caff\u00e8 \u20ac 0040.50|00012.5|9"),  // letters among figures
        QString::fromUtf8("0000000000000000000000\u00e9"),  // ends on a letter
        QString(149, QLatin1Char('-')),
        QString(200, QLatin1Char('7')),
        QStringLiteral("   "),
        QString(2000, QLatin1Char('5')),  // free text longer than a packed line is held
    };
    ReportLines lines;
    for (const QString& text : cases) {
        // The same text enters as a report line and as free text. The first comes back at exactly
        // 200 characters, the second at its own length, so the row of 2000 fives is cut in one and
        // whole in the other.
        lines.addReportLineUtf8(text.toUtf8(), 1);
        lines.appendLines({text});
    }
    ASSERT_EQ(lines.size(), 2 * int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines.line(2 * i), cases[i].leftJustified(ReportLines::kWidth, QLatin1Char(' '), true));
        EXPECT_EQ(lines.line(2 * i + 1), cases[i]);
    }
    // Saved as Windows-1252 (the euro sign is its 0x80).
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    ASSERT_TRUE(lines.save(path).ok());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray want;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QByteArray row = platform::cp1252::encode(cases[i]);
        // Windows-1252 uses one byte for a character, so cutting and padding the encoded bytes at
        // kWidth gives the same row as cutting the text.
        want += row.left(ReportLines::kWidth).leftJustified(ReportLines::kWidth) + "\r\n" + row + "\r\n";
    }
    EXPECT_EQ(saved.readAll(), want);
}

TEST(ReportLines, HandsReportLinesToTheViewsInBatchesThatAlwaysAddUp) {
    archive::ReportLines lines;
    // The tester checks the model's signals and row counts on every change and aborts the run at
    // the first inconsistency, so a batch announced with wrong bounds cannot go unnoticed.
    QAbstractItemModelTester tester(&lines, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&lines, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 10000; ++i) lines.addReportLine(QString::number(i), i);
    // Whole batches reach the views at once; the rest when the event loop runs.
    EXPECT_LE(inserted.size(), 3);
    // size() counts every line added, while rowCount() counts only those already announced to the
    // views. The two agree again once the event loop has run.
    EXPECT_LT(lines.rowCount(), 10000);
    EXPECT_EQ(lines.size(), 10000);
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.rowCount(), 10000);
    EXPECT_EQ(lines.data(lines.index(9999)).toString().trimmed(), "9999");

    // A reader of the text, or of a row still gathered, gets it without waiting; free text keeps its place.
    lines.addReportLine("a", -1);
    // Row 10000 is the line just added and still waiting. Asking for its index must bring it into
    // the model rather than return an invalid index.
    EXPECT_TRUE(lines.index(10000).isValid());
    lines.addReportLine("b", -1);
    lines.appendText("free");
    lines.addReportLine("c", -1);
    const QStringList& all = lines.lines();
    ASSERT_EQ(all.size(), 10004);
    EXPECT_EQ(all.mid(10000).join('|').remove(' '), "a|b|free|c");
    EXPECT_EQ(lines.rowCount(), 10004);
    // A line still waiting when clear() is called must go with the rest; a late batch would
    // otherwise put it back into an empty report.
    lines.addReportLine("gone", -1);
    lines.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.rowCount(), 0);
    EXPECT_EQ(lines.size(), 0);
}

TEST(ReportWindow, AChangeShowsItAndHidingForgetsTheReportKind) {
    ReportFixture f;
    TFormReport& w = f.window();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Report Window");
    f.state.kind = ReportKind::Archive;
    f.state.lines.addReportLine("heading", -1);
    // Nothing has called show() here: the change to the report is what brings the window up.
    EXPECT_TRUE(w.isVisible());
    // Shown by hand so that the check after closing means something. That check uses isHidden(),
    // because isVisible() is false for any child of a closed window.
    f.control<QPushButton>("BitBtnCloudReport")->show();
    f.state.passAveragesMode = true;
    f.state.litresCorrection = {true, 10125, 10000, "-1.25 %"};
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(f.state.kind, ReportKind::None);
    // Closing resets the kind, the averages mode and the correction, so that they do not carry
    // over to the next report.
    EXPECT_EQ(f.state.lines.size(), 1);  // the text stays
    EXPECT_FALSE(f.state.passAveragesMode);
    EXPECT_FALSE(f.state.litresCorrection.wizard);
    EXPECT_EQ(f.state.litresCorrection.divisor(), 1.0);
    EXPECT_EQ(f.state.litresCorrection.percentText, "-1.25 %");
    EXPECT_FALSE(f.control<QToolButton>("SpeedButtonBacchetta")->isEnabled());
    EXPECT_TRUE(f.control<QPushButton>("BitBtnCloudReport")->isHidden());

    f.state.kind = ReportKind::Tanks;
    w.show();
    w.hide();  // a caller's hide, not the user's close
    EXPECT_EQ(f.state.kind, ReportKind::None);
}

// The Excel button goes with the last data, archive and tank reports, the filter with the event
// log alone. The "Bacchetta" button needs the wizard setting and a user who is either unrestricted
// or has userModifica: with the wizard off, userModifica alone does not show it.
TEST(ReportWindow, ShowsTheButtonsOfTheReportItHolds) {
    struct Case {
        const char* name;
        ReportKind kind;
        bool restricted, userModifica, wizard;
        bool excel, filter, bacchetta;
    } cases[] = {
        {"last data", ReportKind::LastData, false, false, true, true, false, true},
        {"archive report", ReportKind::Archive, false, false, true, true, false, true},
        {"event log", ReportKind::EventLog, false, false, true, false, true, true},
        {"download", ReportKind::Download, false, false, true, false, false, true},
        {"tank report", ReportKind::Tanks, false, false, true, true, false, true},
        {"wizard off", ReportKind::Archive, false, true, false, true, false, false},
        {"restricted user", ReportKind::Archive, true, false, true, true, false, false},
        {"restricted user who may edit", ReportKind::Archive, true, true, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        f.settings.restrictedUser = c.restricted;
        f.settings.userModifica = c.userModifica;
        f.settings.wizard = c.wizard;
        f.state.kind = c.kind;
        // isVisible() on a child is true only when its window is visible too, so the window must
        // be shown before the buttons are checked.
        f.window().show();
        EXPECT_EQ(f.control<QToolButton>("SpeedButtonExcel")->isVisible(), c.excel);
        EXPECT_EQ(f.control<QComboBox>("ComboBoxLogEventi")->isVisible(), c.filter);
        EXPECT_EQ(f.control<QToolButton>("SpeedButtonBacchetta")->isVisible(), c.bacchetta);
    }
}

TEST(ReportWindow, OpensAListedRecordOnlyForUsersAllowedAndWithinTheLimit) {
    {
        ReportFixture f;
        f.fill(20);
        QSignalSpy opened(&f.window(), &TFormReport::recordRequested);
        f.clickLine(3);
        QTest::keyClick(f.memo(), Qt::Key_Down);
        QTest::keyClick(f.memo(), Qt::Key_Return);
        // The click opens row 3, Down moves to row 4 and opens it, and Return opens row 4 again.
        // The signal carries the row, not the file position, which is looked up with
        // recordOffset(): 4 * 48 = 192.
        ASSERT_EQ(opened.size(), 3);
        EXPECT_EQ(opened[0][0].toInt(), 3);
        EXPECT_EQ(opened[1][0].toInt(), 4);
        EXPECT_EQ(opened[2][0].toInt(), 4);
        EXPECT_EQ(f.state.lines.recordOffset(4), 4 * 48);

        QSignalSpy hidden(&f.window(), &TFormReport::recordEditorHideRequested);
        QTest::keyClick(f.memo(), Qt::Key_A);
        EXPECT_GE(hidden.size(), 1);
    }
    {
        ReportFixture f;
        f.settings.restrictedUser = true;  // UserKm "NO": neither the mouse nor the keyboard opens
        f.fill(20);
        QSignalSpy opened(&f.window(), &TFormReport::recordRequested);
        f.clickLine(3);
        QTest::keyClick(f.memo(), Qt::Key_Down);
        QTest::keyClick(f.memo(), Qt::Key_Return);
        EXPECT_EQ(opened.size(), 0);
        EXPECT_TRUE(f.t.dialogs.shown().isEmpty());
        // Changed while the window already exists: the permission is read at each click, not once
        // at construction.
        f.settings.userKm = true;
        f.clickLine(2);
        EXPECT_EQ(opened.size(), 1);
    }
    {
        ReportFixture f;
        // With 10,000 lines even row 0, which does have a position, is refused, and the user gets
        // a message instead of the record.
        f.fill(10000);
        QSignalSpy opened(&f.window(), &TFormReport::recordRequested);
        f.clickLine(0);
        EXPECT_EQ(opened.size(), 0);
        ASSERT_EQ(f.t.dialogs.shown().size(), 1);
        EXPECT_EQ(f.t.dialogs.shown()[0].text, "Il rapporto richiesto e' troppo grande per le modifiche.");
        EXPECT_EQ(f.t.dialogs.shown()[0].caption, "Errore");
    }
}

TEST(ReportWindow, PrintsToPdfWithADatedFooterAndKeepsTheLargerFont) {
    ReportFixture f;
    f.settings.printToPdf = f.t.tmp.file("report.pdf");
    f.state.lines.appendText("only one line");
    f.state.kind = ReportKind::EventLog;
    f.window().print();  // one line: nothing at all, not even the offer to clear the log
    EXPECT_FALSE(f.t.tmp.exists("report.pdf"));
    EXPECT_TRUE(f.t.dialogs.shown().isEmpty());

    f.state.kind = ReportKind::Archive;
    f.fill(3);
    QTest::mouseClick(f.control<QToolButton>("SpeedButtonStampante"), Qt::LeftButton);
    EXPECT_GT(QFileInfo(f.t.tmp.file("report.pdf")).size(), 0);
    // One free line, three from fill() and two for the footer make six, so the footer sits at rows
    // 4 and 5.
    ASSERT_EQ(f.state.lines.size(), 6);
    EXPECT_EQ(f.state.lines.lines()[4], QString(55, '-'));
    // Message 363 and the date are joined with nothing between them; a space would have to come
    // from the message text.
    EXPECT_EQ(f.state.lines.lines()[5], "WinVirFree - Report stampato il13/12/2024 10:15:30");
    EXPECT_EQ(f.memo()->font().pointSize(), 14);
    EXPECT_TRUE(f.t.dialogs.shown().isEmpty());
}

TEST(ReportWindow, ClearsTheEventLogAfterTwoConfirmations) {
    ReportFixture f;
    f.settings.printToPdf = f.t.tmp.file("log.pdf");
    f.t.tmp.write("vireo.log", "[00]  a\r\n[05]  b\r\n");
    f.state.kind = ReportKind::EventLog;
    // Loads the log's two lines into the report. With a single line print() would return before
    // asking anything.
    f.window().filterEventLog(0);
    f.t.dialogs.answer(platform::Dialogs::No);
    f.window().print();
    // A No to the first question ends it there: the second confirmation is not asked and the log
    // keeps its bytes.
    EXPECT_EQ(f.t.dialogs.texts(), QStringList{f.messages.text(365)});
    EXPECT_EQ(f.t.tmp.read("vireo.log"), QByteArray("[00]  a\r\n[05]  b\r\n"));

    f.t.dialogs.clear();
    f.state.kind = ReportKind::EventLog;
    f.t.dialogs.answer(platform::Dialogs::Yes);
    f.t.dialogs.answer(platform::Dialogs::Yes);
    f.window().print();
    EXPECT_EQ(f.t.dialogs.texts(), (QStringList{f.messages.text(365), f.messages.text(367), f.messages.text(370)}));
    // The clearing is itself logged, so the old file is gone and a new one, named in capitals,
    // holds just that entry.
    EXPECT_EQ(f.t.tmp.read("VIREO.LOG"),
              QByteArray("[04]  13/12/2024 10:15:30 Archivio degli eventi azzerato {mario-UFFICIO1}\r\n"));
    EXPECT_FALSE(f.t.tmp.exists("vireo.log"));
    EXPECT_EQ(f.state.lines.size(), 0);

    // A log that cannot be deleted: message 371, the text stays.
    QFile::remove(f.t.tmp.file("VIREO.LOG"));
    f.t.dialogs.clear();
    f.state.lines.appendLines({"x", "y"});
    f.state.kind = ReportKind::EventLog;
    f.window().print();
    EXPECT_EQ(f.t.dialogs.texts().last(), f.messages.text(371));
    EXPECT_EQ(f.state.lines.size(), 4);  // two lines and the printed footer
}

// Item n of the filter shows category n - 1, so item 8 selects "[07]" and item 3 selects "[02]",
// which has no lines. A filtered line loses its first five characters and keeps one leading blank;
// item 0 shows the lines whole. "[7]" matches no category because the code has two digits. The
// file name is found in mixed case.
TEST(ReportWindow, FiltersTheEventLogByCategoryPosition) {
    ReportFixture f;
    f.t.tmp.write("Vireo.Log",
                  "[00]  13/12/2024 10:00:00 start {mario-UFFICIO1}\r\n"
                  "[07]  13/12/2024 10:01:00 button {mario-UFFICIO1}\r\n"
                  "[7]  13/12/2024 10:02:00 never shown\r\n"
                  "[05]  13/12/2024 10:03:00 error {mario-UFFICIO1}\r\n");
    struct Case {
        int item;
        QStringList shown;
    } cases[] = {
        {8, {" 13/12/2024 10:01:00 button {mario-UFFICIO1}"}},
        {1, {" 13/12/2024 10:00:00 start {mario-UFFICIO1}"}},
        {6, {" 13/12/2024 10:03:00 error {mario-UFFICIO1}"}},
        {3, {}},
        {0, {"[00]  13/12/2024 10:00:00 start {mario-UFFICIO1}", "[07]  13/12/2024 10:01:00 button {mario-UFFICIO1}",
             "[7]  13/12/2024 10:02:00 never shown", "[05]  13/12/2024 10:03:00 error {mario-UFFICIO1}"}},
    };
    f.state.kind = ReportKind::EventLog;
    QComboBox* combo = f.control<QComboBox>("ComboBoxLogEventi");
    ASSERT_EQ(combo->count(), 9);
    f.window().show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        combo->setCurrentIndex(c.item);
        // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by
        // the user, so the test emits it.
        emit combo->activated(c.item);
        EXPECT_EQ(f.state.lines.lines(), c.shown);
    }

    // The Spanish register shows category 00 only, and no filter.
    ReportFixture g;
    g.t.tmp.write("VIREO.LOG", "[00]  a\r\n[05]  b\r\n");
    g.settings.registroSpagna = true;
    g.state.kind = ReportKind::EventLog;
    g.window().show();
    EXPECT_EQ(g.state.lines.lines(), QStringList{" a"});
    EXPECT_FALSE(g.control<QComboBox>("ComboBoxLogEventi")->isVisible());
}

TEST(ReportWindow, CopiesSavesAndOpensThroughTheDesktop) {
    ReportFixture f;
    f.state.kind = ReportKind::Archive;
    f.state.lines.appendLines({"uno", "due"});
    QTest::mouseClick(f.control<QToolButton>("SpeedButtonWord"), Qt::LeftButton);
    const QString doc = f.t.tmp.path() + "/tmp/report.doc";
    // Free lines are saved without padding, each ended by CR LF. The clipboard text further down
    // is joined with LF alone and has no line end after the last line.
    EXPECT_EQ(f.t.tmp.read("tmp/report.doc"), QByteArray("uno\r\ndue\r\n"));
    QTest::mouseClick(f.control<QToolButton>("SpeedButtonExcel"), Qt::LeftButton);
    EXPECT_EQ(f.t.urls.opened, (QStringList{doc, f.t.tmp.path() + "/tmp/report.csv"}));

    QTest::mouseClick(f.control<QToolButton>("SpeedButton1"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "uno\ndue");
    EXPECT_EQ(f.t.dialogs.texts(), QStringList{f.messages.text(372)});
    EXPECT_FALSE(f.window().isVisible());
}

TEST(ReportWindow, StaysFastWithAHundredThousandLines) {
    ReportFixture f;
    f.state.kind = ReportKind::Archive;
    // The window is built before the clock starts and before the lines arrive, so the time
    // includes the view taking in each batch.
    f.window();
    QElapsedTimer clock;
    clock.start();
    f.state.lines.resetLineCount();
    for (int i = 0; i < 100000; ++i) f.state.lines.addReportLine(QStringLiteral("%1 riga").arg(i), i);
    // Brings the last waiting batch into the model, so that row 99999 exists for the view before
    // it is selected.
    QCoreApplication::processEvents();
    f.window().selectLine(99999);
    EXPECT_EQ(f.window().currentLine(), 99999);
    EXPECT_LT(clock.elapsed(), 10000);
}
