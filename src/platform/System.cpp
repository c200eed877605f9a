/*
 * Puts services of the account, the desktop and the process behind small classes and functions
 * built on Qt and POSIX calls. An address goes either straight to the desktop or through a
 * forwarding page in the private folder, and those pages are removed by age, not right after
 * opening. The single-instance guard prefers that same folder and keeps its lock while its object
 * holds the descriptor open. Ending is deferred: a request waits until the top-level event loop is
 * about to sleep, and SIGTERM only sets a flag that the caller has to ask for.
 */
#include "platform/System.h"

#include "platform/PrivateFolder.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QProcess>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryFile>
#include <QtCore/QTranslator>
#include <QtWidgets/QApplication>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace platform {

// The name comes from the password database by real user id; USER serves only when that gives
// nothing. The separator is the system locale's, which the default set by useQtLanguage does not
// alter.
SystemInfo SystemInfo::fromSystem() {
    SystemInfo s;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) s.userName = QString::fromLocal8Bit(pw->pw_name);
    if (s.userName.isEmpty()) s.userName = qEnvironmentVariable("USER");
    s.computerName = QSysInfo::machineHostName();
    s.decimalSeparator = QLocale::system().decimalPoint();
    return s;
}

namespace {

const QString kPagePrefix = QStringLiteral("apri-");
const QString kPageSuffix = QStringLiteral(".html");

// A page the browser has had: made more than the page's life ago (its time as the file holds it; the folder is this
// account's alone). A page that is gone counts as had.
bool pageHad(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return true;
    // Because lstat does not follow links, a link at the name is not a regular file and is left
    // alone. A page exactly kPageLifeSeconds old still counts as young.
    return S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
           ::time(nullptr) - st.st_mtime > UrlOpener::kPageLifeSeconds;
}

}  // namespace

// Pages still young here stay on disk, since the browser may not have read them yet;
// removeLeftPages can take them later.
UrlOpener::~UrlOpener() { removeOwnPagesHad(); }

void UrlOpener::removeOwnPagesHad() {
    QStringList young;
    for (const QString& page : std::as_const(m_pages)) {
        if (pageHad(page)) QFile::remove(page);
        else young.append(page);
    }
    m_pages = young;
}

// Goes by the names in the folder, not by m_pages, so it also finds pages left by other runs. The
// age test spares a page another running instance has just opened.
void UrlOpener::removeLeftPages() {
    const QString folder = privateFolderPath();
    if (!preparePrivateFolder(folder).ok()) return;
    const QStringList names =
        QDir(folder).entryList({kPagePrefix + QStringLiteral("*") + kPageSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (pageHad(folder + name)) QFile::remove(folder + name);
}

// The exemptions come first: a mailto address normally holds an @, and an existing file may be
// named "a?b", yet both go straight to launch.
bool UrlOpener::mayCarryCredential(const QString& urlOrPath) {
    if (urlOrPath.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ||
        urlOrPath.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) || QFileInfo::exists(urlOrPath))
        return false;
    return urlOrPath.contains(QLatin1Char('@')) || urlOrPath.contains(QLatin1Char('?')) ||
           urlOrPath.contains(QLatin1Char('#'));
}

Status UrlOpener::openPrivately(const QString& address) {
    removeOwnPagesHad();
    const QString folder = privateFolderPath();
    if (const Status ready = preparePrivateFolder(folder); !ready.ok()) return ready;
    QTemporaryFile page(folder + kPagePrefix + QStringLiteral("XXXXXX") + kPageSuffix);
    // Automatic removal would delete the page when this method returns, possibly before the
    // browser has read it.
    page.setAutoRemove(false);
    const auto failed = [&page] {
        return failure(Fault::WriteFailed, QStringLiteral("%1: %2").arg(page.fileName(), page.errorString()));
    };
    if (!page.open()) return failed();
    // Listed before anything is written, so a page left half written by a failure is also removed
    // once old enough.
    m_pages.append(page.fileName());
    // The page forwards to the address as it was written; one with no scheme is a web address, not a file beside
    // the page.
    const QString forward = address.contains(QLatin1String("://")) ? address : QStringLiteral("http://") + address;
    // Escaping keeps a quote in the address from ending the attribute it stands in; the browser
    // turns the entities back into the original characters.
    const QByteArray target = forward.toHtmlEscaped().toUtf8();
    const QByteArray html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                            "<meta name=\"referrer\" content=\"no-referrer\">"
                            "<meta http-equiv=\"refresh\" content=\"0; url=" + target + "\"></head>\n"
                            "<body><a href=\"" + target + "\">" + target + "</a></body></html>\n";
    // The permissions are narrowed before the address is written. A short write counts as failure,
    // and the flush brings out errors still held back by buffering.
    if (!page.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || page.write(html) != html.size() ||
        !page.flush())
        return failed();
    page.close();
    launch(page.fileName());
    return success();
}

// m_tell hears only of failures of openPrivately; a direct launch that fails shows only in the
// return value.
bool UrlOpener::open(const QString& urlOrPath) {
    if (!mayCarryCredential(urlOrPath)) return launch(urlOrPath);
    const Status opened = openPrivately(urlOrPath);
    if (!opened.ok() && m_tell) m_tell(opened);
    return opened.ok();
}

bool UrlOpener::launch(const QString& urlOrPath) {
    QUrl url = QUrl::fromUserInput(urlOrPath, QDir::currentPath(), QUrl::AssumeLocalFile);
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

void Beeper::beep() { QApplication::beep(); }

// Waits in a local event loop, so the program's windows stay alive meanwhile. Gives -1 for a
// program that did not start or that crashed, which no exit code (0 to 255) can equal.
int runProgramAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    QProcess p;
    if (!workingFolder.isEmpty()) p.setWorkingDirectory(workingFolder);
    QEventLoop loop;
    bool failedToStart = false;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start emits no finished signal, so this must end the loop; a crash
    // is followed by finished.
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });
    p.start(program, arguments);
    // The failure can be signalled inside start(), and a quit before exec() has no effect: without
    // this test the loop would wait forever.
    if (!failedToStart && p.state() != QProcess::NotRunning) loop.exec();
    if (failedToStart || p.exitStatus() != QProcess::NormalExit) return -1;
    return p.exitCode();
}

bool startProgram(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    return QProcess::startDetached(program, arguments, workingFolder);
}

namespace {
// The account's cache folder: $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
QString cacheFolder() {
    QString base = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QLatin1String("/.cache");
    return QDir::cleanPath(base);
}
}  // namespace

// The same key gives the same 16 hex digits in every process, so instances meet at the same names.
// The first folder that can be prepared wins; if both fail, m_unguarded holds both reasons, joined
// by "; ".
SingleInstance::SingleInstance(const QString& key)
    : m_hash(QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))) {
    const QString cache = cacheFolder();
    for (const QString& candidate : {privateFolderPath(), cache + QLatin1String("/winvirfree/")}) {
        if (candidate.startsWith(cache)) QDir().mkpath(cache);
        const Status own = preparePrivateFolder(candidate);
        if (own.ok()) {
            m_folder = candidate;
            break;
        }
        if (!m_unguarded.isEmpty()) m_unguarded += QLatin1String("; ");
        m_unguarded += own.error().detail;
    }
    if (!m_folder.isEmpty()) m_unguarded.clear();
}

SingleInstance::~SingleInstance() {
    // Closing lets go of the lock. The file stays: were it removed, two processes could each lock
    // a different file of the same name.
    if (m_fd >= 0) ::close(m_fd);
}

// True means the run may go on, guarded or not; a repeated call keeps the lock already held.
// O_CLOEXEC keeps started programs from inheriting the descriptor and holding the lock after this
// process ends.
bool SingleInstance::acquire() {
    if (m_folder.isEmpty() || m_fd >= 0) return true;
    const QString path = m_folder + QLatin1String("instance-") + m_hash + QLatin1String(".lock");
    // Opened as a regular file without waiting or following a link, then locked for the whole file through the open
    // file itself (an open file description's lock: the kernel lets go of it when the process ends, however it ends).
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    // The zeroed start and length cover the whole file, and this kind of lock requires l_pid to be
    // 0.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int error = fd < 0 ? errno : ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (error == 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0) {
        m_fd = fd;
        return true;
    }
    // Read before close, which may change errno.
    if (error == 0) error = errno;
    if (fd >= 0) ::close(fd);
    if (error == EAGAIN || error == EACCES) return false;  // a live instance holds it
    // Something of this account's own folder stands in the way (a folder at the name, a file system without locks):
    // the run goes on unguarded, and says why, rather than refuse every start.
    m_unguarded = path + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(error));
    return true;
}

QString SingleInstance::socketPath(const QString& stem) const {
    return m_folder.isEmpty() ? QString() : m_folder + stem + QLatin1Char('-') + m_hash;
}

EndRequest::EndRequest(QObject* parent) : QObject(parent) {}

void EndRequest::request() {
    m_requested = true;
    // Looked at again whenever the loop is about to sleep: no polling, and nothing happens until the
    // top-level loop is the one running.
    if (auto* d = QAbstractEventDispatcher::instance()) {
        // The unique connection lets request() be called repeatedly; the wake-up makes an idle
        // loop go round and reach aboutToBlock again.
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &EndRequest::check, Qt::UniqueConnection);
        d->wakeUp();
    }
}

// With a dialog's loop nested in the main one the level is 2, so nothing happens until it returns.
// m_inMain rules out a level 1 loop that ran before exec().
void EndRequest::check() {
    if (m_requested && m_inMain && QThread::currentThread()->loopLevel() == 1) QCoreApplication::exit(0);
}

int EndRequest::exec() {
    m_inMain = true;
    // A request made before the event dispatcher existed could not connect, so it is repeated
    // here.
    if (m_requested) request();
    const int rc = QCoreApplication::exec();
    m_inMain = false;
    return rc;
}

namespace {
// A signal handler may interrupt any code, so it does no more than write this one flag of a type
// meant for that.
volatile std::sig_atomic_t g_terminationReceived = 0;
extern "C" void noteTermination(int) { g_terminationReceived = 1; }
}  // namespace

// The flag is cleared before the handler goes in, so a signal noted for an earlier object does not
// count. Nested objects must be destroyed in reverse order for the right action to be restored.
TerminationSignal::TerminationSignal() : m_previous(std::make_unique<struct sigaction>()) {
    g_terminationReceived = 0;
    struct sigaction noting {};
    noting.sa_handler = noteTermination;
    sigemptyset(&noting.sa_mask);
    sigaction(SIGTERM, &noting, m_previous.get());
}

TerminationSignal::~TerminationSignal() { sigaction(SIGTERM, m_previous.get(), nullptr); }

bool TerminationSignal::received() const { return g_terminationReceived != 0; }

// Makes C functions such as printf and strtod use a dot. The Qt application's constructor sets the
// C locale from the environment on Unix, so this must run after it.
void fixNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

bool useQtLanguage(const QLocale& locale) {
    QLocale shown = locale;
    // Numbers read and written through the default locale carry no grouping: 1234.5 never becomes
    // "1,234.5" in English. This default stays even when no translation is found and the answer is
    // false.
    shown.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    QLocale::setDefault(shown);
    static QTranslator* installed = nullptr;
    // The former translator goes before the new one is tried, so a failed load leaves Qt's
    // built-in texts, not the previous language.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

// Any separator other than a comma, an Arabic one for instance, becomes a dot.
QString localeDecimalSeparator(const SystemInfo& system) {
    return system.decimalSeparator == QLatin1String(",") ? QStringLiteral(",") : QStringLiteral(".");
}

void copyToClipboard(const QString& text) {
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
}

}  // namespace platform
