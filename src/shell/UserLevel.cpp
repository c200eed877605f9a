/*
 * Looks a logon name up in a list of lines to choose between two levels, and moves the current
 * user from one to the other by editing the file behind that list. Both switches share change(),
 * which asks for the code, edits the file, refreshes the list in memory, then reports and requests
 * the end. A refused answer or a failed edit returns early, before the list is touched.
 */
#include "shell/UserLevel.h"

#include "platform/SharedFileEdit.h"
#include "shell/StartupFiles.h"

namespace shell {

namespace {
constexpr int kMsgSetUser = 730;
constexpr int kMsgPassword = 731;
constexpr int kMsgSetAdmin = 732;

// Lookup and removal share this test, so a line that counts as a listing is also one that setAdmin
// removes. "DESK1" matches "desk1", but "desk1 " does not, as nothing is trimmed.
bool sameName(const QString& line, const QString& logonName) {
    return line.compare(logonName, Qt::CaseInsensitive) == 0;
}
}  // namespace

UserLevel::UserLevel(const Services& services, QStringList& restrictedUsers, std::function<QString(int)> messageText)
    : m_services(services), m_list(restrictedUsers), m_text(std::move(messageText)) {}

bool UserLevel::isListed(const QStringList& restrictedUsers, const QString& logonName) {
    for (const QString& line : restrictedUsers)
        if (sameName(line, logonName)) return true;
    return false;
}

QString UserLevel::decide(const QStringList& restrictedUsers, const QString& logonName) {
    return QLatin1String(isListed(restrictedUsers, logonName) ? kUser : kAdmin);
}

UserLevel::Outcome UserLevel::setUser(const QString& accessCode, const QString& machineCode) {
    return change(Direction::ToUser, accessCode, machineCode);
}

UserLevel::Outcome UserLevel::setAdmin(const QString& accessCode, const QString& machineCode) {
    return change(Direction::ToAdmin, accessCode, machineCode);
}

UserLevel::Outcome UserLevel::change(Direction direction, const QString& accessCode, const QString& machineCode) {
    const QString logon = m_services.system.userName;
    const QString title = m_text(direction == Direction::ToUser ? kMsgSetUser : kMsgSetAdmin) + logon;
    const auto answer = m_services.dialogs.inputQuery(title, m_text(kMsgPassword), QString(), true);
    // Cancelling the box and confirming it empty end alike, without the error message.
    if (!answer || answer->isEmpty()) return Outcome::NoAnswer;
    // The customer code as it stands now: a download may have changed it during the run.
    if (*answer != accessCode + machineCode) {
        m_services.dialogs.showMessage(QStringLiteral("Error"));
        return Outcome::WrongCode;
    }

    // The switch goes onto the list as the file holds it now: another station's switch since the start stays.
    const QString path = m_services.folder.find(QLatin1String(kRestrictedUsersFile));
    const auto saved = platform::editLinesUnderLock(
        m_services.folder.root(), path,
        [&](QStringList& lines) -> platform::Result<bool> {
            if (direction == Direction::ToUser) {
                // A name already listed gets no second line; if the edit succeeds, the switch
                // still goes on to the notice and the end request.
                if (isListed(lines, logon)) return false;
                lines.append(logon);
                return true;
            }
            // Every match must go, since a single one left would keep isListed true. With "desk1",
            // "DESK1" and "desk2", logon "desk1" leaves only "desk2".
            return lines.removeIf([&](const QString& line) { return sameName(line, logon); }) > 0;
        },
        kRegistryLargestFile);  // the bound the start reads the list within
    if (!saved.ok()) {
        m_services.dialogs.messageBox(QStringLiteral("Impossibile creare il file \"%1\".").arg(path) +
                                          QStringLiteral("\n") + saved.error().detail,
                                      QString(), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return Outcome::WriteFailed;
    }
    // m_list refers to the caller's list, so the caller sees the edited lines too.
    m_list = saved.value();

    if (direction == Direction::ToUser) {
        m_services.log.logEvent(EventLog::General, title);
        m_services.dialogs.showMessage(title);
    } else {
        m_services.dialogs.showMessage(title);
        m_services.log.logEvent(EventLog::General, title);
    }
    m_services.end.request();
    return Outcome::Switched;
}

}  // namespace shell
