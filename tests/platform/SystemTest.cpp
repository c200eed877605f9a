#include "platform/Clock.h"
#include "platform/PrivateFolder.h"
#include "platform/System.h"

#include "FixedClock.h"
#include "Printing.h"
#include "ScopedEnvironment.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace platform;

namespace {
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
}  // namespace

TEST(Wait, PumpsTheEventLoopWithoutSpinning) {
    SystemClock clock;
    bool fired = false;
    QTimer::singleShot(100, [&] { fired = true; });
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    Wait(clock, 500);
    const double cpu = cpuSeconds() - cpu0;
    EXPECT_TRUE(fired);  // events were delivered during the wait
    EXPECT_GE(wall.elapsed(), 490);
    EXPECT_LT(cpu, 0.1);
}

TEST(Wait, RunsFastUnderAScaledClock) {
    support::FixedClock clock;
    clock.setScale(0.001);
    QElapsedTimer wall;
    wall.start();
    Wait(clock, 60 * 1000);  // a minute of program time: 60 ms, and a sixth of the minute is far beyond any delay
    EXPECT_LT(wall.elapsed(), 10000);
}

TEST(WaitLoop, EndsOnQuitOrTimeOut) {
    SystemClock clock;
    WaitLoop loop(clock);
    QTimer::singleShot(20, [&] { loop.quit(); });
    EXPECT_TRUE(loop.run(5000));
    EXPECT_FALSE(loop.run(20));
}

TEST(EndRequest, TakesEffectOnlyBackInTheTopLevelLoop) {
    EndRequest end;
    SystemClock clock;
    QStringList steps;
    // A handler that asks to end, then waits in a nested loop (as a message box would): it runs to its end.
    QTimer::singleShot(0, [&] {
        steps << "handler";
        end.request();
        Wait(clock, 50);
        steps << "handler done";
    });
    QTimer::singleShot(5000, [&] { steps << "too late"; QCoreApplication::exit(1); });
    const int rc = end.exec();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(steps, (QStringList{"handler", "handler done"}));
}

TEST(EndRequest, MadeBeforeTheLoopStartsEndsIt) {
    EndRequest end;
    end.request();
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(end.exec(), 0);
    EXPECT_TRUE(end.requested());
    (void)ran;
}

TEST(Process, RunsAndWaitsForAProgram) {
    EXPECT_EQ(runProgramAndWait("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(runProgramAndWait("/nonexistent/program", {}), -1);
}

TEST(SingleInstance, SecondHolderOfTheKeyIsRefused) {
    const QString key = QStringLiteral("test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance a(key);
    EXPECT_TRUE(a.acquire());
    SingleInstance b(key);
    EXPECT_FALSE(b.acquire());
}

namespace {

// What the desktop's handler would be started with, recorded instead of started.
class HandlerCommandLine final : public UrlOpener {
public:
    bool launch(const QString& urlOrPath) override {
        launched.append(urlOrPath);
        return true;
    }
    QStringList launched;
};

QString forwardOf(const QString& page) {
    QFile f(page);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString html = QString::fromUtf8(f.readAll());
    const QString mark = QStringLiteral("content=\"0; url=");
    const qsizetype at = html.indexOf(mark);
    return at < 0 ? QString() : html.mid(at + mark.size(), html.indexOf(QLatin1Char('"'), at + mark.size()) - at - mark.size())
                                   .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

}  // namespace

// Every account reads the process list, so the handler's command line never holds a user, a password, a key or a
// token, whatever the shape of the address: such an address goes through a page of the account's own folder that
// forwards the browser to it. Documents, mail links and plain addresses go as they are.
TEST(UrlOpener, NoCredentialOnTheHandlersCommandLine) {
    support::TempWorkFolder tmp;
    const support::ScopedEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(tmp.file("run")));
    QDir().mkpath(tmp.file("run"));
    tmp.write("report.csv", "1;2\r\n");
    const struct {
        const char* name;
        QString address;
        bool privately;
    } cases[] = {
        {"user and password", "http://U5er:S3cr@h.example/p", true},
        {"user alone", "https://U5er@h.example/", true},
        {"no scheme", "U5er:S3cr@h.example/vol/maps.asp?q=from:45,9", true},
        {"password with '/'", "http://U5er:S3/cr@h.example/p", true},
        {"password with '?'", "http://U5er:S3?cr@h.example/", true},
        {"password with '#'", "http://U5er:S3#cr@h.example/", true},
        {"capitals", "HTTP://U5er:S3cr@H.EXAMPLE/x", true},
        {"key in the query", "http://h.example/servlet/cli?cmd=10202&ac=K3y", true},
        {"token in the query, no scheme", "h.example/vol/loginUtente.asp?token=K3y", true},
        {"token in the fragment", "https://h.example/p#access_token=K3y", true},
        {"plain address", "http://h.example/documenti/a.pdf", false},
        {"mail link", "mailto:aiuto@h.example?subject=x", false},
        {"document", tmp.file("report.csv"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandlerCommandLine opener;
        EXPECT_TRUE(opener.open(c.address));
        ASSERT_EQ(opener.launched.size(), 1);
        const QString line = opener.launched[0];
        if (!c.privately) {
            EXPECT_EQ(line, c.address);
            continue;
        }
        for (const char* secret : {"U5er", "S3", "K3y"}) EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
        EXPECT_TRUE(line.startsWith(privateFolderPath())) << line.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(line).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600) << std::oct << st.st_mode;
        const QString expected = c.address.contains("://") ? c.address : "http://" + c.address;
        EXPECT_EQ(forwardOf(line), expected);
        EXPECT_TRUE(UrlOpener::mayCarryCredential(c.address));
    }
}

// A program that ends right after it opened a page (the cloud box's registration link) must not take the page with
// it before the browser reads it: the page stays until the browser has had it, then the next start removes it.
TEST(UrlOpener, APageOutlivesAProgramThatEndsAtOnceAndTheNextStartRemovesIt) {
    support::TempWorkFolder tmp;
    const support::ScopedEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(tmp.file("run")));
    QDir().mkpath(tmp.file("run"));
    QString page;
    {
        HandlerCommandLine opener;
        opener.open(QStringLiteral("http://U5er:S3cr@h.example/servlet/cli?cmd=10200&ac="));
        ASSERT_EQ(opener.launched.size(), 1);
        page = opener.launched[0];
    }
    ASSERT_TRUE(QFile::exists(page));
    tmp.write("run/winvirfree/appunti.txt", "mine");
    UrlOpener::removeLeftPages();
    EXPECT_TRUE(QFile::exists(page));  // young: the browser may not have had it yet

    // Older than a browser takes to read it: gone at the next start, and only it.
    const timespec old[2] = {{::time(nullptr) - UrlOpener::kPageLifeSeconds - 5, 0},
                             {::time(nullptr) - UrlOpener::kPageLifeSeconds - 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(page).constData(), old, 0), 0);
    UrlOpener::removeLeftPages();
    EXPECT_FALSE(QFile::exists(page));
    EXPECT_TRUE(tmp.exists("run/winvirfree/appunti.txt"));

    // A long run removes its own pages once the browser has had them, when it opens the next.
    HandlerCommandLine opener;
    opener.open(QStringLiteral("http://h.example/p?ac=K3y"));
    const QString first = opener.launched.value(0);
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(first).constData(), old, 0), 0);
    opener.open(QStringLiteral("http://h.example/p?ac=K3y"));
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(opener.launched.value(1)));
}
