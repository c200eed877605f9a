/*
 * Moves the program onto a site's line. dial() picks the path by the site's kind: a serial or TCP
 * site only changes the link settings and, when chosen by hand, the stored start-up file, while a
 * telephone site is dialled here through the modem. The automatic flag goes down every path, and
 * with it set outcomes are written to the report instead of shown in a box. modem() opens the
 * link, resets and sets up the modem, dials and polls for the answer, emptying the protocol's
 * modem bytes before each command so that a reply belongs to its own command.
 */
#include "link/SiteDialer.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Codec.h"
#include "shell/Notices.h"

#include <QtCore/QFile>

namespace comlink {

namespace {

// A silent line costs 500 + 1000 ms per poll, so dialling gives up after 25 x 1.5 = 37.5 seconds.
constexpr int kDialPolls = 25;

}  // namespace

SiteDialer::SiteDialer(shell::Services& services, const messages::MessageTable& messages, ControllerProtocol& protocol,
                       ModemCall& call, archive::ReportLines& report, QObject* parent)
    : QObject(parent), m_services(services), m_messages(messages), m_protocol(protocol), m_call(call), m_report(report) {}

SiteDialer::Outcome SiteDialer::dial(const Site& site, bool automatic) {
    switch (site.kind()) {
    case SiteKind::Serial:
        return serial(site, automatic);
    case SiteKind::Tcp:
    case SiteKind::LanModule:
        return tcp(site, automatic);
    case SiteKind::Telephone:
        break;
    }
    return modem(site, automatic);
}

void SiteDialer::memo(const QString& text) { m_report.appendText(text); }

void SiteDialer::outcome(int message, bool automatic) {
    if (automatic) memo(msg(message));
    else m_services.dialogs.showMessage(msg(message));
}

SiteDialer::Outcome SiteDialer::serial(const Site& site, bool automatic) {
    const QString device = site.serialDevice();
    LinkSettings& link = m_protocol.settings();
    link.linkBaud = 10;  // 2400 baud, the speed of a site's serial line
    link.connectionString = device;
    emit statusPanel(3, device);
    if (automatic) {
        memo(msg(320) + device);
        return Outcome::LinkSwitched;
    }
    // server.tcp would win over the serial setting at the next start. An unattended run has
    // returned above, so it leaves the stored choice alone.
    QFile::remove(m_services.folder.find(QStringLiteral("server.tcp")));
    chosenByHand(msg(320) + site.key());
    return Outcome::LinkSwitched;
}

SiteDialer::Outcome SiteDialer::tcp(const Site& site, bool automatic) {
    const QString number = site.key();
    if (!site.tcpWellFormed()) {
        m_services.beeper.beep();
        outcome(321, automatic);
        return Outcome::Failed;
    }
    const QString address = number.left(24);
    m_protocol.settings().connectionString = address;
    emit statusPanel(3, address);
    if (automatic) {
        memo(msg(322) + number);
        return Outcome::LinkSwitched;
    }
    platform::AtomicFile file(m_services.folder.find(QStringLiteral("server.tcp")));
    file.write(platform::cp1252::encode(number));
    shell::tellFileFailure(m_services, file.commit());
    chosenByHand(msg(322) + number);
    // The TCP link is taken at start: the program ends and is started again on it.
    m_services.end.request();
    return Outcome::LinkSwitched;
}

void SiteDialer::chosenByHand(const QString& text) {
    emit windowHideRequested();
    m_services.beeper.beep();
    m_services.dialogs.showMessage(text);
    emit modemButtonsIdle();
}

QByteArray SiteDialer::take() { return m_protocol.takeModemBytes(); }

// Bytes left from earlier are dropped first, so the result holds just what came during waitMs,
// possibly nothing. The wait runs its full length even when the answer comes early.
QByteArray SiteDialer::command(const QByteArray& text, const QString& shown, int waitMs, bool automatic) {
    take();
    if (!automatic) memo(shown);
    m_protocol.sendToModem(text);
    platform::Wait(m_services.clock, waitMs);
    return take();
}

SiteDialer::Outcome SiteDialer::modem(const Site& site, bool automatic) {
    const QString number = site.number.trimmed();
    // Turns "\r\nOK\r\n" into "OK", so the report gets no blank lines around a reply.
    const auto showReply = [this, automatic](const QByteArray& reply) {
        if (automatic) return;
        QString text = platform::cp1252::decode(reply);
        text.remove(QLatin1Char('\r'));
        while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        while (text.startsWith(QLatin1Char('\n'))) text.remove(0, 1);
        memo(text);
    };
    if (!automatic) m_report.clear();
    // Only dial characters reach the modem: anything else could carry further commands.
    if (!telephoneNumberValid(number)) {
        outcome(325, automatic);
        return Outcome::Failed;
    }
    // Unattended, a missing modem is a failed attempt: no box and no search that waits for the user.
    if (automatic && m_protocol.settings().modemPort == QLatin1String("0")) {
        memo(msg(323));
        return Outcome::Failed;
    }
    // From here each way out has to emit connectingShown(false).
    emit connectingShown(true);
    m_protocol.settings().dialledNumber = number.toUpper();
    auto opened = m_protocol.openModemLink();
    // No modem set up yet: the protocol has run the search. A modem the user took there makes this call.
    if (!opened.ok() && opened.fault() == platform::Fault::NotConfigured &&
        m_protocol.settings().modemPort != QLatin1String("0"))
        opened = m_protocol.openModemLink();
    if (!opened.ok()) {
        // The protocol has said why (a call is up already, the port would not open, or no modem was found);
        // the dialogue still ends with its outcome.
        emit connectingShown(false);
        outcome(323, automatic);
        if (!automatic) emit windowCloseRequested();
        return Outcome::Failed;
    }
    const QByteArray reset = command("ATZ\r\n", QStringLiteral("ATZ"), 3000, automatic);
    if (!reset.contains("OK")) {
        // Cleared and closed before the search is requested: SearchModem::run() refuses to start
        // while a modem call is active.
        m_protocol.setModemCallActive(false);
        m_protocol.closeLink();
        emit connectingShown(false);
        outcome(323, automatic);
        if (!automatic) {
            emit windowCloseRequested();
            emit modemSearchRequested();
        }
        return Outcome::Failed;
    }
    showReply(reset);
    // This reply and the next are shown but not judged; the ATZ answer alone decides whether
    // dialling starts.
    showReply(command("ATE0\r\n", QStringLiteral("ATE0"), 1000, automatic));
    const QString init = m_protocol.settings().modemInitString;
    showReply(command("AT" + platform::cp1252::encode(init) + "\r\n", QStringLiteral("AT") + init, 2000, automatic));

    take();
    if (!automatic) memo(QStringLiteral("ATDT") + number);
    // Not sent through command(): the answer can come at any time during dialling, so it is polled
    // for.
    m_protocol.sendToModem("ATDT" + platform::cp1252::encode(number) + "\r\n");
    QByteArray answer;
    for (int poll = 0; poll < kDialPolls; ++poll) {
        // The first take() picks up what came during the last pass's 1000 ms wait, and the 500 ms
        // pause lets the rest arrive: "CONN" and then "ECT" still join into one answer.
        answer = take();
        platform::Wait(m_services.clock, 500);
        answer += take();
        if (!answer.isEmpty()) break;
        platform::Wait(m_services.clock, 1000);
    }
    emit connectingShown(false);
    showReply(answer);

    // A speed may follow the word, hence the search. Any other answer, such as "BUSY", and silence
    // take the failure path below.
    if (answer.contains("CONNECT")) {
        m_call.connected();
        outcome(324, automatic);
        // Drops what arrived while the message box was open, so it does not mix with the first
        // exchange.
        take();
        emit statusPanel(3, m_protocol.settings().modemPort);
        emit windowHideRequested();
        return Outcome::ModemConnected;
    }
    m_protocol.closeLink();
    outcome(325, automatic);
    if (!automatic) emit windowCloseRequested();
    return Outcome::Failed;
}

}  // namespace comlink
