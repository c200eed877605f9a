/*
 * Runs the unattended round of downloads as a loop that pauses only when a dial succeeds. step()
 * scores the last site, then dials on through failures without returning; a successful dial arms a
 * one-second timer, whose tick runs the download hook, and the download's end re-enters step().
 * m_stepping keeps steps from nesting, and m_attempts holds the rows' scores until finish()
 * reports them and restores the link settings.
 */
#include "link/AllSitesCycle.h"

#include "platform/AtomicFile.h"
#include "platform/TextFile.h"
#include "shell/Notices.h"

namespace comlink {

AllSitesCycle::AllSitesCycle(shell::Services& services, const messages::MessageTable& messages,
                             archive::ReportLines& report, ControllerProtocol& protocol, Hooks hooks, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_messages(messages),
      m_report(report),
      m_protocol(protocol),
      m_hooks(std::move(hooks)),
      m_autoTimer(services.clock, this) {
    m_autoTimer.setObjectName(QStringLiteral("TimerConnessioneAuto"));
    m_autoTimer.setInterval(60000);
    connect(&m_autoTimer, &platform::Timer::timeout, this, &AllSitesCycle::autoConnectionTick);
}

QString AllSitesCycle::now() const { return m_services.clock.now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); }

void AllSitesCycle::start() {
    m_sites = m_hooks.sites();
    m_lastRow = static_cast<int>(m_sites.size());
    // As many entries as rows: the list has no fixed limit.
    m_attempts.assign(m_lastRow + 1, 0);
    m_row = 0;
    m_connectionString = m_protocol.settings().connectionString;
    m_linkBaud = m_protocol.settings().linkBaud;
    m_hooks.setReportCaption(msg(92));
    const QString stars(55, QLatin1Char('*'));
    m_report.appendText(stars);
    m_report.appendText(msg(92) + now());
    m_report.appendText(stars);
}

void AllSitesCycle::step(bool lastSiteDownloaded) {
    if (m_stepping) return;
    m_stepping = true;
    m_autoTimer.stop();
    // The first step of a new cycle has no site to mark.
    bool mark = m_running;
    if (!m_running) start();
    for (;;) {
        if (mark && m_row >= 1 && m_row <= m_lastRow) {
            // An entry counts 0 to 3 failures or jumps to 5, so the single test "below 3" finds
            // the sites still to try and rules out both downloaded and exhausted ones.
            int& entry = m_attempts[m_row];
            if (lastSiteDownloaded) entry = kDownloaded;
            else if (entry < kAttempts) ++entry;
        }
        // The loop returns to its top only after a failed dial, so from here on the current row
        // has a result to mark.
        mark = true;
        m_running = true;
        // Tested after the marking, so the last site's result still counts in the final report.
        if (m_abandoned) {
            m_abandoned = false;
            finish();
            return;
        }
        // The next site still to try; a site downloaded or failed three times is passed without a mark.
        for (;;) {
            // With scores 5, 2, 3 and row 3 just done, row 4 is past the end but row 2 has an
            // attempt left: the search wraps to row 1, skips it and stops at row 2. An empty list
            // has nothing left and ends the cycle.
            if (++m_row > m_lastRow) {
                bool left = false;
                for (int r = 1; r <= m_lastRow; ++r) left |= m_attempts[r] < kAttempts;
                if (!left) {
                    finish();
                    return;
                }
                m_row = 1;
            }
            if (m_attempts[m_row] < kAttempts) break;
        }
        m_hooks.setReportCaption(msg(92));
        m_report.appendText(QString());
        m_report.appendText(msg(317) + m_sites[m_row - 1].description + msg(318) + QString::number(m_attempts[m_row] + 1));
        ++m_dials;
        if (m_hooks.dial(m_row)) {
            m_autoTimer.start(1000);
            m_stepping = false;
            emit siteReached(m_row);
            return;
        }
        lastSiteDownloaded = false;
    }
}

void AllSitesCycle::autoConnectionTick() {
    m_autoTimer.stop();
    if (!isWaiting()) return;
    // The download may itself reach step() and dial another site; the changed count then keeps
    // this tick from charging a failure to that new site.
    const int dials = m_dials;
    m_hooks.download();
    // A download that stopped before its end (the port would not open) does not come back: the attempt failed.
    if (isWaiting() && m_dials == dials) step(false);
}

void AllSitesCycle::finish() {
    m_hooks.setReportCaption(QString());
    m_report.appendText(msg(311));
    m_autoTimer.stop();
    m_autoTimer.setInterval(60000);
    m_running = false;
    m_report.appendText(QString());
    m_report.appendText(msg(312));
    for (int r = 1; r <= m_lastRow; ++r)
        m_report.appendText(msg(313) + m_sites[r - 1].description + msg(m_attempts[r] == kDownloaded ? 314 : 315));
    m_report.appendText(msg(316) + now());
    m_attempts.assign(m_attempts.size(), 0);
    m_protocol.settings().connectionString = m_connectionString;
    m_protocol.settings().linkBaud = m_linkBaud;
    const QString reportPath = m_services.folder.find(QStringLiteral("vireo.rep"));
    shell::tellFileFailure(m_services, m_report.save(reportPath));
    m_hooks.hangUp();
    m_stepping = false;
    emit finished();
    if (m_services.programArgument.toUpper() == QLatin1String("TELEFONA")) m_services.end.request();
}

// The match is to the exact second, so a second in which nobody calls this is lost until the next
// day. With 02:30:00 chosen, calls at 02:30:00.2 and 02:30:00.7 give true, then false.
bool DailyTime::due(const QDateTime& now, const QTime& at) {
    const QTime t = now.time();
    if (t.hour() != at.hour() || t.minute() != at.minute() || t.second() != at.second()) return false;
    if (m_lastDay == now.date()) return false;
    m_lastDay = now.date();
    return true;
}

}  // namespace comlink
