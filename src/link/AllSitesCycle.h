#pragma once

#include "link/ConnectionList.h"
#include "link/ControllerProtocol.h"

#include "archive/ReportLines.h"
#include "messages/MessageTable.h"
#include "platform/Clock.h"
#include "shell/Services.h"

#include <QtCore/QDate>
#include <QtCore/QObject>
#include <QtCore/QTime>

#include <functional>
#include <vector>

namespace comlink {

// The all-sites download (DownloadAllSites): every site of the list is dialled in turn, up to three attempts
// each; a site reached is downloaded by the controller download, whose end calls step() again with its result.
// The report window's caption is message 92 while the cycle runs (the download reads that caption); at the end
// the report lists each site and is saved to vireo.rep, the modem hangs up, and in the TELEFONA mode the
// program ends.
class AllSitesCycle : public QObject {
    Q_OBJECT
public:
    static constexpr int kAttempts = 3;
    static constexpr int kDownloaded = 5;

    struct Hooks {
        std::function<QList<Site>()> sites;                   // the list's rows; row k is sites()[k - 1]
        std::function<bool(int row)> dial;                    // selects row k and dials it unattended
        std::function<void(const QString&)> setReportCaption;
        std::function<void()> download;                       // the controller download of the site reached
        std::function<void()> hangUp;                         // ends a modem call, without a report
    };

    AllSitesCycle(shell::Services& services, const messages::MessageTable& messages, archive::ReportLines& report,
                  ControllerProtocol& protocol, Hooks hooks, QObject* parent = nullptr);

    // One step: marks the site waited for (downloaded, or one more failed attempt) and dials the next one that
    // is neither downloaded nor failed three times; with none left, the cycle ends. A call while a step runs is
    // ignored (the daily time or a button during a dial's waits).
    void step(bool lastSiteDownloaded);

    // The folder's data files could not be changed (another run held them past the limit): the cycle ends at its next
    // step, its report listing the sites not downloaded, rather than read every controller again to no end.
    void abandon() { m_abandoned = true; }

    bool isRunning() const { return m_running; }
    // A site was reached and its download is awaited.
    bool isWaiting() const { return m_running && !m_stepping; }
    // Failed attempts of row k (1-based), or kDownloaded.
    int attempts(int row) const { return row >= 1 && row < static_cast<int>(m_attempts.size()) ? m_attempts[row] : 0; }
    // TimerConnessioneAuto: armed with 1 s once a site was reached; its tick starts the download.
    platform::Timer& autoConnectionTimer() { return m_autoTimer; }

signals:
    // A site was reached: the connections window hides while the download runs.
    void siteReached(int row);
    void finished();

private:
    void start();
    void finish();
    void autoConnectionTick();
    QString now() const;
    QString msg(int n) const { return m_messages.text(n); }

    shell::Services& m_services;
    const messages::MessageTable& m_messages;
    archive::ReportLines& m_report;
    ControllerProtocol& m_protocol;
    Hooks m_hooks;
    platform::Timer m_autoTimer;
    bool m_running = false;
    bool m_stepping = false;
    bool m_abandoned = false;
    int m_lastRow = 0;
    int m_row = 0;
    int m_dials = 0;
    QList<Site> m_sites;
    std::vector<int> m_attempts;  // index = row, entry 0 unused
    // The user's link, given back when the cycle ends: the sites' links are the cycle's own.
    QString m_connectionString;
    int m_linkBaud = 10;
};

// The daily download time: due once in the second the clock shows the chosen time, and once a day only.
class DailyTime {
public:
    bool due(const QDateTime& now, const QTime& at);

private:
    QDate m_lastDay;
};

}  // namespace comlink
