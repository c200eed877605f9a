/*
 * Asks the web service for tanks, reports and lists, and keeps the answers in files of the work
 * folder. Addresses start from the session's base, with values escaped by query(), and an empty
 * reply counts as no answer. Replies lose their first line before they are used as rows. The tank
 * names have a file of their own, and m_namesRead remembers whether its last read succeeded, so
 * that a list read badly is not written back over it.
 */
#include "companion/CompanionService.h"

#include "companion/CompanionMessages.h"
#include "messages/MessageFile.h"
#include "companion/RemoteTanks.h"
#include "companion/ServiceReports.h"
#include "online/OnlineCsvExport.h"
#include "online/OnlineUrl.h"
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/SharedFileEdit.h"
#include "platform/TextFile.h"
#include "shell/Notices.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>

namespace companion {

namespace {

// The number of a row in kTexts; the two have to change together.
constexpr int kTotaliserWentBack = 86;
constexpr const char* kDownloadReportFile = "repscar.txt";

QString query(const QString& value) { return QString::fromLatin1(online::queryValue(value)); }

}  // namespace

CompanionService::CompanionService(const shell::Services& services, const messages::MessageTable& messages,
                                   CompanionSession& session)
    : m_services(services), m_messages(messages), m_session(session) {}

// The first line of a reply is not a row: three lines give two rows, and a single line gives an
// empty list. Callers test for an empty reply beforehand, since here it would look the same as an
// answer without rows.
QStringList CompanionService::replyRows(const QString& reply) {
    QStringList lines = platform::text::splitLines(reply);
    if (!lines.isEmpty()) lines.removeFirst();
    return lines;
}

// No value means that no answer came within the 30 seconds; an empty list means that the service
// answered without rows.
std::optional<QStringList> CompanionService::fetchTankRows(const QString& machineCode, const QString& pump) {
    const QString reply = m_session.httpGetSigned(m_session.base() +
                                                      QStringLiteral("listaCisterne.asp?device=CLI&codiceMacchina=") +
                                                      query(machineCode) + QStringLiteral("&nPompa=") + query(pump),
                                                  30000);
    if (reply.isEmpty()) return std::nullopt;
    return replyRows(reply);
}

void CompanionService::keepTankRows(const QStringList& rows) const {
    shell::tellFileFailure(m_services, platform::text::rewriteLines(m_services.folder.find(QLatin1String(tanklist::kScratchFile)), rows));
}

// A missing file is an ordinary case: there is no value to return, but m_namesRead stays at
// success, so writeTankNames() may create the file. Any other failure is logged, told and
// remembered, and blocks that write until a later read or rename succeeds.
std::optional<QStringList> CompanionService::readTankNames() const {
    const auto names = platform::text::readLines(m_services.folder.find(QLatin1String(tanklist::kNamesFile)), kTankNamesLargestFile);
    m_namesRead = platform::success();
    if (!names.ok()) {
        if (names.fault() != platform::Fault::FileMissing) {
            m_namesRead = names.error();
            m_services.log.logEvent(shell::EventLog::Errors, platform::unreadMessage(names.error()));
            shell::tell(m_services, platform::unreadMessage(names.error()));
        }
        return std::nullopt;
    }
    return names.value();
}

void CompanionService::writeTankNames(const QStringList& lines) const {
    if (!m_namesRead.ok()) return;
    shell::tellFileFailure(m_services, platform::text::rewriteLines(m_services.folder.find(QLatin1String(tanklist::kNamesFile)), lines));
}

// Works on the lines handed over under the lock, not on a list read earlier, so names saved by
// another station in the meantime stay. The renames run in order on the same lines; when two carry
// the same id, the later one wins.
std::optional<QStringList> CompanionService::renameTanks(const QList<TankRename>& renames) const {
    const QString path = m_services.folder.find(QLatin1String(tanklist::kNamesFile));
    auto saved = platform::editLinesUnderLock(
        m_services.folder.root(), path,
        [&](QStringList& lines) -> platform::Result<bool> {
            bool changed = false;
            for (const TankRename& r : renames) {
                // Every line starts with an empty string, so an empty id would match the first
                // tank and overwrite it. It is sent to the end instead, which appends the line.
                const auto at = r.id.isEmpty() ? lines.end()
                                               : std::find_if(lines.begin(), lines.end(),
                                                              [&](const QString& l) { return l.startsWith(r.id); });
                if (at == lines.end()) lines.append(r.line);
                else if (*at != r.line) *at = r.line;
                else continue;
                changed = true;
            }
            return changed;
        },
        kTankNamesLargestFile);
    if (!saved.ok()) {
        shell::tellFileFailure(m_services, platform::Status(saved.error()));
        return std::nullopt;
    }
    // The edit has just read the file successfully, so an earlier failed read no longer holds back
    // writeTankNames().
    m_namesRead = platform::success();
    return saved.value();
}

QString CompanionService::commandListUrl(const QString& machineAndPump) const {
    return m_session.base() + QStringLiteral("listaComandiModem.asp?device=CLI&codiceMacchina=") +
           query(machineAndPump);
}

QString CompanionService::installationListUrl(const QString& machineCode) const {
    return m_session.base() + QStringLiteral("listaImpianti.asp?device=CLI&codiceMacchina=") + query(machineCode);
}

QString CompanionService::stockChangeUrl(const QString& machineCode, const QString& pump, const QDate& from,
                                         const QDate& to) const {
    return m_session.base() + QStringLiteral("listaVariazioniGiacenza.asp?device=CLI&codiceMacchina=") +
           query(machineCode) + QStringLiteral("&numeroPompa=") + query(pump) + reports::periodQuery(from, to);
}

// No value means no answer. An empty list means either a page without rows or a file failure that
// the user has already been told of, so the caller need not report it again.
std::optional<QStringList> CompanionService::fetchReport(const QString& url, int timeOutMs, const char* fileName) {
    const QString reply = m_session.httpGetSigned(url, timeOutMs);
    if (reply.isEmpty()) return std::nullopt;
    const QString path = m_services.folder.find(QLatin1String(fileName));
    // A page that could not be kept is told, and the file's older page is never shown for it.
    if (auto kept = platform::text::rewriteLines(path, replyRows(reply)); !kept.ok()) {
        shell::tellFileFailure(m_services, kept);
        return QStringList();
    }
    const auto rows = platform::text::readLines(path, kReportLargestFile);
    if (rows.ok()) return rows.value();
    // A page read in part is not shown as the whole of it.
    m_services.dialogs.showMessage(platform::unreadMessage(rows.error()));
    return QStringList();
}

// The reply is ignored, and the limit of 1000 ms keeps a silent service from holding up the caller
// for long.
void CompanionService::sendStartLine(const QString& machineCode) {
    m_session.httpGetSigned(m_session.base() + QStringLiteral("log.asp?p=") +
                                QString::fromLatin1(online::queryValue(
                                    machineCode + QStringLiteral("00_VOL,START,VireoOnLine r.") +
                                    QLatin1String(CompanionSession::kVersion))),
                            1000);
}

// The pattern also takes in italiano.vol itself, but not the override, whose name ends in ".txt".
QStringList CompanionService::languageFiles() const {
    QDir dir(m_services.folder.root());
    return dir.entryList({QStringLiteral("*.vol")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

bool CompanionService::copyLanguageFile(const QString& fileName) const {
    // Only a language file standing in the folder itself: a link planted at its name would copy whatever file it
    // names into the override, which every account of the installation reads.
    QFile chosen(QDir(m_services.folder.root()).filePath(fileName));
    // The separators are tested first, and && stops there, so a name that leads into another
    // folder is never opened.
    bool copied = !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\')) &&
                  platform::openForReading(chosen).ok();
    if (copied) {
        // The source is read to its end before the override is touched; a read that fails leaves
        // the present language in place.
        const auto bytes = platform::readToEnd(chosen, messages::kLargestMessageFile);
        copied = bytes.ok();
        if (copied) {
            platform::AtomicFile out(m_services.folder.find(kLanguageOverride));
            out.write(bytes.value());
            copied = out.commit().ok();
        }
    }
    return copied;
}

void CompanionService::writeDownloadReport(const QStringList& lines) const {
    const QString path = m_services.folder.find(QLatin1String(kDownloadReportFile));
    const auto written = platform::text::rewriteLines(path, lines);
    shell::tellFileFailure(m_services, written);
}

void CompanionService::exportOnlineCsv(const PumpStartTotals& startTotals, const CompanionSettings& settings,
                                       bool silent) const {
    // Totals read in part would give wrong meter readings to every line: the export waits, its input kept (the start
    // told it once; every export of the run only logs it).
    if (!startTotals.readable().ok()) {
        m_services.log.logEvent(shell::EventLog::Errors, platform::unreadMessage(startTotals.readable().error()));
        return;
    }
    online::CsvExportOptions options;
    // Each pump's total goes to the index of its own number, 1 to 99; index 0 is not set here.
    for (int pump = 1; pump <= 99; ++pump) options.rules.startingTotals[size_t(pump)] = startTotals.at(pump);
    options.rules.clearBigDrivers = settings.numAutiHex != QLatin1String("SI");
    options.rules.clearFlaggedKm = !settings.noZeroKm;
    options.warningText = m_messages.text(kTotaliserWentBack);
    // In a silent run `warn` stays unset, so the export has the warning text but no way to show
    // it.
    if (!silent)
        options.warn = [this](const QString& text) { m_services.dialogs.showMessage(text); };
    online::OnlineCsvExport(m_services).run(options);
}

}  // namespace companion
