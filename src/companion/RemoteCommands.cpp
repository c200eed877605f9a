/*
 * Puts a controller command to the online service with one signed GET and sorts the reply into
 * three cases: none, accepted or refused. The mode decides who hears of a failure: a dialog when
 * someone is at the window, the log when unattended, and a marker file as well in the COMANDO
 * mode. The functions below it turn typed fields and command-line arguments into the text that
 * such a request needs.
 */
#include "companion/RemoteCommands.h"

#include "online/OnlineUrl.h"
#include "platform/AtomicFile.h"
#include "shell/Notices.h"


namespace companion {

namespace {
constexpr int kTaken = 19;
constexpr int kRefused = 20;
constexpr int kNoConnection = 67;
}  // namespace

RemoteCommands::Outcome RemoteCommands::send(const QString& target, const QString& command, int timeoutMs,
                                             bool comandoMode, bool unattended) {
    // The command goes as it is ("/AD1234"); only what would end the value or break the URL is encoded, so a
    // command text can never add a parameter of its own.
    const QString url = m_session.base() + QStringLiteral("inviaComandoModem.asp?codiceMacchina=") +
                        QString::fromLatin1(online::queryValue(target)) + QStringLiteral("&comando=") +
                        QString::fromLatin1(online::queryValue(command));
    const QString reply = m_session.httpGetSigned(url, timeoutMs, online::OnlineClient::kLoginAnswerLimit);
    const shell::EventLog& log = m_services.log;
    // Logged once the request has returned and before the reply is judged, so the command leaves a
    // line even when no reply came.
    log.logEvent(shell::EventLog::Commands, QStringLiteral("---->") + command);

    // Nothing is written before the commit, so the file's mere presence is the signal.
    auto leaveMarker = [this] {
        const QString path = m_services.folder.find(QStringLiteral("cmderr.txt"));
        platform::AtomicFile marker(path);
        shell::tellFileFailure(m_services, marker.commit());
    };
    Outcome out;
    if (reply.isEmpty()) {
        const QString text = m_session.withFailureReason(m_messages.text(kNoConnection));
        if (comandoMode || unattended) {
            log.logEvent(shell::EventLog::Errors, text);
            if (comandoMode) leaveMarker();
        } else {
            m_services.beeper.beep();
            m_services.dialogs.showMessage(text);
        }
        return out;
    }
    if (reply.contains(QLatin1String("*VR*1CmdInsOk"))) {
        log.logEvent(shell::EventLog::Commands, m_messages.text(kTaken) + QLatin1Char(':') + command);
        out.result = 1;
        out.memo = m_messages.text(kTaken);
        return out;
    }
    out.memo = reply + QLatin1Char('\n') + m_messages.text(kRefused);
    // The COMANDO mode is tested first, so it leaves the marker whatever `unattended` says; the
    // refusal is logged below in every mode.
    if (comandoMode) leaveMarker();
    else if (!unattended) m_services.dialogs.showMessage(m_messages.text(kRefused) + reply);
    log.logEvent(shell::EventLog::Commands, m_messages.text(kRefused) + reply);
    return out;
}

QString RemoteCommands::twoDigitPump(const QString& text) {
    bool ok = false;
    int pump = text.trimmed().toInt(&ok);
    // A pump is 00 to 99: a text that holds no such number counts as pump 1, as one that holds no number does.
    if (!ok || pump < 0 || pump > 99) pump = 1;
    // Adding 100 keeps the leading zero: 7 becomes "107" and then "07". The range check above is
    // needed for this, since 100 would become "200" and come out as pump "00".
    return QString::number(pump + 100).mid(1, 2);
}

std::optional<QString> RemoteCommands::cardNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // An empty field fails here too, while "000123" gives "123" and "0000" gives "0".
    if (!ok) return std::nullopt;
    return QString::number(n);
}

QString commandMode(const QString& argument) {
    const QString mode = shell::unattendedMode(argument);
    return mode == QLatin1String("AGGDATA") || mode == QLatin1String("COMANDO") ? mode : QString();
}

std::optional<QString> comandoCommand(const QString& secondArgument) {
    const bool card = secondArgument.contains(QLatin1String("AD")) || secondArgument.contains(QLatin1String("Ad")) ||
                      secondArgument.contains(QLatin1String("AR")) || secondArgument.contains(QLatin1String("Ar"));
    // Six characters is the longest accepted: "AD1234" becomes "/AD1234", "AD12345" is refused.
    if (!card || secondArgument.size() > 6) return std::nullopt;
    return QLatin1Char('/') + secondArgument;
}

}  // namespace companion
