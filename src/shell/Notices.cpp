#include "shell/Notices.h"

#include "platform/TakenFile.h"
#include "platform/TextFile.h"
#include "shell/BoxGuard.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <optional>
#include <vector>

namespace shell {

namespace {

// The modes chosen by the whole word, and those chosen by the argument's first seven characters (the companion's
// "AGGDATA2" runs its AGGDATA job).
constexpr const char* kUnattendedWords[] = {"TELEFONA", "SCARICO", "SONDE", "NOFORM"};
constexpr const char* kUnattendedPrefixes[] = {"AGGDATA", "COMANDO"};
constexpr size_t kTakenPerStart = 4;

// The heading of a notice: "Avviso <n> del <date> <time> - <argument>:"; files of earlier versions have
// "<date> <time> <argument>:" without a number. The file is shared by the group: a number longer than any real
// count is no heading's, so the next number always follows on from one that fits.
const QRegularExpression& noticeHeading() {
    static const QRegularExpression heading(
        QStringLiteral("^(?:Avviso (\\d{1,9}) del )?\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d .*:$"),
        QRegularExpression::MultilineOption);
    return heading;
}

QRegularExpressionMatch lastHeading(const QString& text) {
    QRegularExpressionMatch last;
    for (auto it = noticeHeading().globalMatch(text); it.hasNext();) last = it.next();
    return last;
}

std::optional<int> numberOf(const QRegularExpressionMatch& heading) {
    bool ok = false;
    const int n = heading.hasMatch() ? heading.captured(1).toInt(&ok) : 0;
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString noticesFileName(const Services& services) {
    return QFileInfo(services.folder.find(QLatin1String(kLeftNoticesFile))).fileName();
}

// The notices of a file's last bytes as the box shows them: from the first whole notice, after a line that says how
// many came before it when the file is longer.
QString shownPart(const QByteArray& tail, qint64 size) {
    QString text = platform::text::fromDisk(tail);
    if (size > tail.size()) {
        const QRegularExpressionMatch first = noticeHeading().match(text);
        const qsizetype from = first.hasMatch() ? first.capturedStart() : text.indexOf(QLatin1Char('\n')) + 1;
        text = text.mid(from);
        // The file is the group's to write: a first heading numbered below 2 counts nothing of what came before it.
        const std::optional<int> number = numberOf(first);
        const QString before = number && *number > 1 ? QStringLiteral("%1 avvisi precedenti").arg(*number - 1)
                                      : QStringLiteral("Avvisi precedenti");
        text = QLatin1Char('(') + before + QStringLiteral(" non mostrati: sono nel registro eventi ") +
               QLatin1String(EventLog::kLogFile) + QStringLiteral(")\n\n") + text;
    }
    return text.trimmed();
}

}  // namespace

QString unattendedMode(const QString& argument) {
    const QString word = argument.toUpper();
    for (const char* w : kUnattendedWords)
        if (word == QLatin1String(w)) return word;
    const QString mode = word.left(7);
    for (const char* w : kUnattendedPrefixes)
        if (mode == QLatin1String(w)) return mode;
    return {};
}

bool unattendedRun(const Services& services) { return !unattendedMode(services.programArgument).isEmpty(); }

void tell(const Services& services, const QString& text, const QString& caption, platform::Dialogs::Icon icon) {
    services.dialogs.messageBox(text, caption, platform::Dialogs::OkOnly, icon);
}

void showOrLog(const Services& services, const QString& text, const QString& caption, platform::Dialogs::Icon icon) {
    if (unattendedRun(services)) services.log.logEvent(EventLog::Errors, text);
    else services.dialogs.messageBox(text, caption, platform::Dialogs::OkOnly, icon);
}

void tellFileFailure(const Services& services, const platform::Status& done) {
    if (done.ok()) return;
    const platform::Error& e = done.error();
    services.log.logEvent(EventLog::Errors, e.detail);
    tell(services, e.fault == platform::Fault::ReadFailed ? platform::unreadMessage(e)
                                                          : QStringLiteral("Impossibile scrivere il file ") + e.detail);
}

void FileFailures::note(const Services& services, const platform::Status& done) {
    if (done.ok()) return;
    if (m_first.ok()) m_first = done;
    else services.log.logEvent(EventLog::Errors, done.error().detail);
}

void FileFailures::tellFirst(const Services& services) {
    tellFileFailure(services, m_first);
    m_first = platform::success();
}

platform::Status leaveNotice(const Services& services, const QString& text) {
    const QString body = boundedText(text.trimmed(), kNoticeLines, kNoticeLimit);
    const QString heading = QStringLiteral(" del ") + services.clock.now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) +
                            QStringLiteral(" - ") + services.programArgument.toUpper() + QStringLiteral(":\n");
    const auto kept = platform::appendEntry(
        services.folder.root(), noticesFileName(services), kShownNotices, services.clock, [&](const QByteArray& tail) {
            const int number = numberOf(lastHeading(platform::text::fromDisk(tail))).value_or(0) + 1;
            return platform::text::toDisk(QStringLiteral("Avviso ") + QString::number(number) + heading + body +
                                          QStringLiteral("\n\n"));
        });
    // The text is in the event log already (the guard logs every box it holds); this line says it waits for nobody.
    if (!kept.ok())
        services.log.logEvent(EventLog::Errors, QStringLiteral("Avviso non lasciato per il prossimo avvio: ") +
                                                    kept.error().detail);
    return kept;
}

void showLeftNotices(const Services& services) {
    if (unattendedRun(services)) return;
    const auto& log = services.log;
    const QString root = services.folder.root();
    const QString name = noticesFileName(services);
    // Those a start killed while it showed them first, as the older ones; then the file as it stands now.
    std::vector<platform::TakenFile> taken = platform::TakenFile::left(root, name);
    if (taken.size() > kTakenPerStart) taken.resize(kTakenPerStart);  // the rest at the next start
    if (auto now = platform::TakenFile::take(root, name, services.clock); now.ok()) {
        taken.push_back(std::move(now.value()));
    } else if (now.fault() != platform::Fault::FileMissing) {
        // Left where it is: the notices are still there for a start that can take them.
        log.logEvent(EventLog::Errors, now.error().detail);
        services.dialogs.showMessage(QLatin1String(kLeftNoticesFile) + QStringLiteral(": non letto (") +
                                     now.error().detail + QLatin1Char(')'));
    }
    QStringList parts;
    std::vector<platform::TakenFile*> shown;
    for (platform::TakenFile& file : taken) {
        const auto tail = file.tail(kShownNotices);
        if (!tail.ok()) {
            // Not removed: let go, it waits for a start that can read it.
            log.logEvent(EventLog::Errors, tail.error().detail);
            services.dialogs.showMessage(platform::unreadMessage(tail.error()));
            continue;
        }
        if (const QString part = shownPart(tail.value(), file.size()); !part.isEmpty()) parts.append(part);
        shown.push_back(&file);
    }
    if (!parts.isEmpty())
        services.dialogs.showMessage(QStringLiteral("ATTENZIONE!!! Avvisi delle esecuzioni automatiche:\n\n") +
                                     parts.join(QStringLiteral("\n\n")));
    for (platform::TakenFile* file : shown) {
        if (const auto removed = file->remove(); !removed.ok()) {
            const QString why = removed.error().detail + QStringLiteral(": non rimosso");
            log.logEvent(EventLog::Errors, why);
            services.dialogs.showMessage(why);
        }
    }
}

}  // namespace shell
