// The main window's show handler and the start modes of the first argument, on the whole program; "SCARICO" also
// as a scheduler starts it: a separate process without a display that downloads from the online service and ends.
#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "app/windows/Windows.h"
#include "tanks/TFormCisterne.h"

#include "FakeOnlineService.h"
#include "LineEnds.h"
#include "OnlineLineBuilder.h"
#include "Printing.h"
#include "RefuellingExport.h"
#include "RunningProgram.h"
#include "UnattendedRun.h"
#include "WindowLayout.h"

#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

namespace {

QWidget* registerButton(support::RunningProgram& p) {
    return support::control(*static_cast<QWidget*>(p.ctx.windows().formCisterne), "BitBtnStoricoCisterne");
}

// A working folder set up for "winvirfree SCARICO" against a local online service with one refuelling to give.
struct ScaricoFolder {
    support::TempWorkFolder folder;
    peers::FakeOnlineService service;
    peers::RefuellingExport exportPage;

    ScaricoFolder() {
        EXPECT_TRUE(service.listen());
        service.setSeeds({'k', '2', 'w'});
        service.addAccount("1234");
        service.addAccount("0042");
        service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
        auto line = support::OnlineLineBuilder::workedExample();
        line.kindByte = 0x10;
        exportPage.add(line.standardLine());
        folder.write("vol.def", "1234\r\n");
        folder.write("vireo.sec", "segreta\r\n");
        folder.write("winvirfree.ini", QByteArray("[Data]\r\nCurrentVertion=") + shell::ProgramSettings::kVersion +
                                           "\r\nfluvexCM=0042\r\n[Hosts]\r\nOnlineService=" + service.host().toLatin1() +
                                           "\r\nTeskService=" + service.host().toLatin1() + "\r\n[Online]\r\nSeeds=k2w\r\n");
    }
};

}  // namespace

TEST(ShowHandler, DecimalSeparatorFollowsTheSystemAndTheRegisterButtonIsShown) {
    const struct {
        const char* system;
        const char* taken;
    } cases[] = {{",", ","}, {".", "."}, {"", "."}, {"'", "."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        support::RunningProgram p;
        p.t.system.decimalSeparator = QString::fromLatin1(c.system);
        p.start();
        registerButton(p)->hide();
        EXPECT_EQ(p.ctx.state().localeDecimalSeparator, ".");  // until the window is shown
        p.main().show();
        EXPECT_EQ(p.ctx.state().localeDecimalSeparator, c.taken);
        EXPECT_FALSE(registerButton(p)->isHidden());
        // A plain start ends nothing and leaves the direct buttons uncovered.
        EXPECT_FALSE(p.t.end.requested());
        EXPECT_TRUE(p.find("PanelNoPc")->isHidden());
        EXPECT_TRUE(p.main().isEnabled());
    }
}

TEST(ShowHandler, SinglePumpSettingLocksTheHistoryPumpFilter) {
    for (const QByteArray& pump : {QByteArray("03"), QByteArray()}) {
        SCOPED_TRACE(pump.constData());
        support::RunningProgram p;
        p.start("soloPompa=" + pump + "\r\n");
        p.main().show();
        if (!pump.isEmpty()) {
            EXPECT_EQ(p.find<QLineEdit>("MaskEditStoricoPompa")->text(), "03");
        }
        for (const char* name : {"MaskEditStoricoPompa", "MaskEditStoricoPompaA", "ComboBoxListaPompe"})
            EXPECT_EQ(p.find(name)->isEnabled(), pump.isEmpty()) << name;
    }
}

TEST(ShowHandler, DownloadMarkersCoverTheDirectButtonsAndDebugSetsTheCaption) {
    const struct {
        const char* name;
        const char* argument;
        const char* marker;
        bool covered;
    } cases[] = {
        {"online download marker", "", "rifoonline.txt", true},
        {"data-card download marker", "", "NOPC.TXT", true},
        {"debug, no marker", "debug", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        p.setArgument(QString::fromLatin1(c.argument));
        if (c.marker) p.t.tmp.write(QString::fromLatin1(c.marker), "");
        p.start();
        const QString caption = p.main().windowTitle();
        p.main().show();
        EXPECT_EQ(p.find("PanelNoPc")->isVisible(), c.covered);
        if (c.marker) {
            EXPECT_TRUE(p.t.tmp.exists(QString::fromLatin1(c.marker)));  // left for the user's double click
        }
        const bool debug = QByteArray(c.argument) == "debug";
        EXPECT_EQ(p.main().windowTitle(), debug ? QString::fromLatin1(TFormComPort::kDebugCaption) : caption);
        // The start line carries the caption as the start-up built it.
        EXPECT_TRUE(QString::fromLatin1(p.t.tmp.read("VIREO.LOG")).contains("Start program:" + caption));
    }
}

namespace {
// The contrast (1 to 21, as the accessibility guidelines count it) between the commonest colour of a widget's place
// in the drawn window (its background) and the drawn colour there farthest from it (its text).
double drawnContrast(const QImage& window, QWidget& top, QWidget& w) {
    const QImage image = window.copy(QRect(w.mapTo(&top, QPoint(0, 0)) * window.devicePixelRatio(), w.size() * window.devicePixelRatio()));
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    const auto luminance = [](QRgb c) {
        const auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
    };
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) std::tie(background, most) = std::pair(it.key(), it.value());
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double a = luminance(background), b = luminance(it.key());
        best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
    }
    return best;
}
}  // namespace

// "winvirfree DEBUG": the window's background is black and every text on it can be read, the receiver's counters
// first (a technician reads them), as drawn after a real layout at the laptop's size: 4.5:1 for text, 3:1 for the
// large type of the logo.
TEST(ShowHandler, DebugMakesTheBackgroundBlackAndLeavesEveryTextReadable) {
    for (const char* edition : {"Vireo", "ZUBOX"}) {
        SCOPED_TRACE(edition);
        support::RunningProgram p;
        p.setArgument(QStringLiteral("DEBUG"));
        p.t.tmp.write("hardware.txt", edition);
        p.t.tmp.write("rifoonline.txt", "");  // a download's marker: the cover over the direct buttons shows
        p.start();
        support::showLaidOut(p.main());
        EXPECT_TRUE(p.find("PanelNoPc")->isVisible());
        EXPECT_EQ(p.find("acURLLabelRegistraZubox")->isVisible(), QByteArray(edition) == "ZUBOX");
        p.main().addReceivedChars(1234);
        p.main().addChecksumErrors(0);
        const QImage drawn = p.main().grab().toImage();
        auto* counter = p.find<QLabel>("StatusBarPanel0");
        const QPoint right = counter->mapTo(&p.main(), QPoint(counter->width() - 3, counter->height() / 2));
        EXPECT_EQ(QColor(drawn.pixel(right * drawn.devicePixelRatio())), QColor(Qt::black));
        for (QWidget* w : p.main().findChildren<QWidget*>()) {
            const auto* label = qobject_cast<QLabel*>(w);
            const auto* check = qobject_cast<QAbstractButton*>(w);
            const QString text = label ? label->text() : check && !qobject_cast<QPushButton*>(w) && !qobject_cast<QToolButton*>(w) ? check->text() : QString();
            if (text.trimmed().isEmpty() || !w->isVisible() || (label && !label->pixmap().isNull())) continue;
            const bool large = w->font().pointSizeF() >= 18 || (w->font().bold() && w->font().pointSizeF() >= 14);
            EXPECT_GE(drawnContrast(drawn, p.main(), *w), large ? 3.0 : 4.5) << w->objectName().toStdString() << ": " << text.toStdString();
        }
        for (const char* name : {"StatusBarPanel0", "StatusBarPanel1"}) EXPECT_GE(drawnContrast(drawn, p.main(), *p.find(name)), 4.5) << name;
    }
}

// "winvirfree scarico" with the start-up lock armed: the download runs behind the locked window, its end boxes stay
// silent, and the program ends by itself.
TEST(ScaricoMode, DownloadsBehindTheStartUpLockAndEndsByItself) {
    ScaricoFolder f;
    const auto& folder = f.folder;
    const auto& service = f.service;
    const auto run = support::runUnattended(folder, QStringLiteral("scarico"), 120000);
    ASSERT_TRUE(run.ended) << "winvirfree SCARICO did not end by itself; stderr: " << run.standardError.constData()
                           << "\nVIREO.LOG so far:\n"
                           << (folder.exists("VIREO.LOG") ? folder.read("VIREO.LOG").constData() : "(none)");
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);

    // The record's hour is the service's time in this machine's zone.
    const QByteArray ult = folder.read("VIREO.ULT");
    EXPECT_TRUE(ult.startsWith("0107,0042,123456,01,0050.00,") && ult.endsWith(",20240115,032\r\n")) << ult.constData();
    EXPECT_TRUE(folder.read("winvirfree.ini").contains("FluvexUltimoID=00001234"));
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
    const QByteArray log = folder.read("VIREO.LOG");
    EXPECT_TRUE(log.contains("Start program:")) << log.constData();
    EXPECT_TRUE(log.contains("End program:")) << log.constData();
}

// The same run under a file-size limit that stops the archive's write part way: the program is not killed by the
// system's signal but fails the write, takes the page back, leaves the file and the system's reason for the next
// start, and ends by itself.
TEST(ScaricoMode, AWritePastTheFileSizeLimitIsToldAndTheRunEnds) {
    ScaricoFolder f;
    const auto& folder = f.folder;
    const QByteArray big(64 * 1024, 'x');
    folder.write("VIREO.SAV", big);
    const auto run = support::runUnattended(folder, QStringLiteral("SCARICO"), 120000, {}, [limit = rlim_t(big.size() + 20)] {
        std::signal(SIGXFSZ, SIG_DFL);  // as a scheduler starts it, whatever this test process ignores
        rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    ASSERT_TRUE(run.ended) << run.standardError.constData();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(folder.read("VIREO.SAV"), big);
    const QString left = QString::fromLatin1(folder.exists("avvisi.txt") ? folder.read("avvisi.txt") : QByteArray());
    EXPECT_TRUE(left.contains("VIREO.SAV") && left.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << left.toStdString();
    EXPECT_FALSE(folder.read("winvirfree.ini").contains("FluvexUltimoID=00001234"));  // the page comes again
}

// The excluded pumps as the user saved scartaPompe.txt with another editor: "winvirfree SCARICO" leaves out the
// refuellings of every pump the file excludes, whatever its lines end with, and stores the others.
TEST(ScaricoMode, ExcludedPumpsStayOutWhateverTheirFilesLinesEndWith) {
    for (const auto& ends : support::kEveryLineEnd) {
        SCOPED_TRACE(ends.name);
        ScaricoFolder f;  // pump 1's refuelling, record 1234
        for (const int pump : {2, 3}) {
            auto line = support::OnlineLineBuilder::workedExample();
            line.kindByte = 0x10;
            line.pump = pump;
            line.recordId = QByteArray::number(1233 + pump).rightJustified(8, '0');
            f.exportPage.add(line.standardLine());
        }
        f.folder.write("scartaPompe.txt", support::withLineEnds({"01,1", "02,0", "03,1"}, ends));
        const auto run = support::runUnattended(f.folder, QStringLiteral("SCARICO"), 120000);
        ASSERT_TRUE(run.ended) << run.standardError.constData();
        EXPECT_EQ(run.exitCode, 0);

        for (const char* file : {"VIREO.SAV", "VIREO.DAT"}) {
            QByteArrayList pumps;  // of the refuellings stored
            for (const QByteArray& line : f.folder.read(file).split('\n'))
                if (!line.isEmpty()) pumps << line.split(',').value(3);
            EXPECT_EQ(pumps, QByteArrayList{"02"}) << file;
        }
        EXPECT_TRUE(f.folder.read("winvirfree.ini").contains("FluvexUltimoID=00001236"));
        EXPECT_TRUE(f.service.problems().isEmpty()) << qPrintable(f.service.problems());
    }
}

TEST(ScaricoMode, TheLockIsEngagedAndTheEndWaitsForTheHandler) {
    support::RunningProgram p;
    p.setArgument(QStringLiteral("Scarico"));
    p.t.tmp.write("vireo.sec", "segreta\r\n");
    p.start();  // no installation code: the download only turns its button off and on
    p.main().show();
    EXPECT_FALSE(p.main().isEnabled());
    EXPECT_TRUE(static_cast<QWidget*>(p.ctx.windows().aboutBox)->isVisible());
    EXPECT_TRUE(p.t.end.requested());
    EXPECT_TRUE(p.main().isVisible());  // the handler ran to its end; the loop ends the program
}

TEST(TagReaderMode, TheNoticeThenTheReaderOfVirdeskSerOrTheEnd) {
    const QString notice = QStringLiteral(
        "Premere Ok per attivare il Tag Reader, i tag avvicinati verranno scritti nel file TAG.TXT,\n\rPer terminare "
        "il programma chiudere nel task manager WinVirFree.exe");
    const struct Case {
        const char* name;
        const char* readerFile;  // virdesk.ser, or none
        QStringList boxesAfterNotice;
    } cases[] = {
        {"no virdesk.ser", nullptr, {"Tag Reader: nessun lettore di TAG pronto (0). Il programma termina."}},
        {"RF library missing",
         "VirDeskRF",
         {"VIRDESK RFID LIB not Found!", "Tag Reader: nessun lettore di TAG pronto (VirDeskRF). Il programma termina."}},
        // The contactless reader reads in every pass, here nothing; the loop ends on the end request.
        {"contactless reader", "VirDeskCL", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        p.setArgument(QStringLiteral("tagreader"));
        p.t.clock.setScale(0.01);
        if (c.readerFile) p.t.tmp.write("virdesk.ser", c.readerFile);
        p.start();
        p.t.dialogs.clear();
        QTimer stop;  // ends the reading loop from the event loop it turns; gone with this case
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [&p] { p.t.end.request(); });
        stop.start(300);
        p.main().show();
        QStringList boxes = p.t.dialogs.texts();
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes.takeFirst(), notice);
        boxes.removeAll(p.ctx.messages().text(145));  // the contactless reader's absence, when it is looked for
        EXPECT_EQ(boxes, c.boxesAfterNotice);
        EXPECT_EQ(p.ctx.state().deskReaderKind, c.readerFile ? c.readerFile : "0");
        EXPECT_TRUE(p.t.end.requested());
        EXPECT_FALSE(p.t.tmp.exists("tag.txt"));
        // The mode took the whole handler: no start line, no start-up lock.
        EXPECT_FALSE(p.t.tmp.exists("VIREO.LOG") && p.t.tmp.read("VIREO.LOG").contains("Start program:"));
    }
}
