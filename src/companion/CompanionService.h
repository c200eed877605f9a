#pragma once

#include "companion/CompanionSession.h"
#include "companion/CompanionSettings.h"
#include "companion/StartupFiles.h"
#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace companion {

// The companion window's own calls to the online service and its files, without widgets: the tank list and its
// names file, the service reports (each reply kept in its file and read back), the start line sent on close, the
// language file copy, the unattended download's report and the export of the downloaded records.
class CompanionService {
public:
    CompanionService(const shell::Services& services, const messages::MessageTable& messages,
                     CompanionSession& session);

    // The most a report file holds: the rows of one signed page, each line end written again as CR LF.
    static constexpr qint64 kReportLargestFile = 2 * online::OnlineClient::kPageAnswerLimit;
    // The most the tank names list (cisterne.txt) holds: a short line a tank, 99 tanks.
    static constexpr qint64 kTankNamesLargestFile = 64 << 10;

    // The lines of a service reply without its first line (and without a last empty line).
    static QStringList replyRows(const QString& reply);

    // listaCisterne.asp for the code and pump: the tank rows of the reply; nothing when the service did not answer.
    std::optional<QStringList> fetchTankRows(const QString& machineCode, const QString& pump);
    // The rows of a tank list into the scratch file.
    void keepTankRows(const QStringList& rows) const;
    // The names list (cisterne.txt); nothing when it is missing or cannot be read. A read error is told, and no
    // names list is written until a later read reads the file whole.
    std::optional<QStringList> readTankNames() const;
    void writeTankNames(const QStringList& lines) const;
    // A name the operator typed for a listed tank: its identifier and its line (identifier and separator as the
    // tank's row has them, then the name).
    struct TankRename {
        QString id;
        QString line;
    };
    // Puts the typed names onto the names list as the file holds it now, under the folder's writer lock: a tank's
    // line (the first that begins with its identifier) is replaced, or added when it has none, and every other
    // line stays, the names of tanks this list did not show too. The lines as saved; nothing when the file could
    // not be read or written, which is told.
    std::optional<QStringList> renameTanks(const QList<TankRename>& renames) const;

    // The report pages.
    QString commandListUrl(const QString& machineAndPump) const;
    QString installationListUrl(const QString& machineCode) const;
    QString stockChangeUrl(const QString& machineCode, const QString& pump, const QDate& from, const QDate& to) const;
    // A report request: its rows into `fileName` and read back from it (none when the file cannot be read); nothing
    // when the service did not answer.
    std::optional<QStringList> fetchReport(const QString& url, int timeOutMs, const char* fileName);

    // The start line to the service's log when the window closes.
    void sendStartLine(const QString& machineCode);

    // The message files (*.vol) of the working folder, by name.
    QStringList languageFiles() const;
    // A message file of the working folder (by name only, never outside it) becomes the chosen language.
    bool copyLanguageFile(const QString& fileName) const;

    // The unattended download's report (repscar.txt); a failure goes to the error log.
    void writeDownloadReport(const QStringList& lines) const;
    // The records the downloads left in rifoonline.dat to VIREO.CSV, with the pumps' starting totals; a silent run
    // shows no warning.
    void exportOnlineCsv(const PumpStartTotals& startTotals, const CompanionSettings& settings, bool silent) const;

private:
    const shell::Services& m_services;
    const messages::MessageTable& m_messages;
    CompanionSession& m_session;
    // The failed read of the tank names file: the list built without it is not written over it.
    mutable platform::Status m_namesRead = platform::success();
};

}  // namespace companion
