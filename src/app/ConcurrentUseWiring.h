#pragma once

#include <QtCore/QObject>

#include <functional>

class QWidget;
class TFormComPort;

namespace platform {
class Timer;
}

namespace app {

class AppContext;

// The main window's side of concurrent use: the check timer `TimerCheckEvent`, the covering panel `PanelNoPc`
// with its double click, and `SpeedButtonModem`, which is disabled while another station holds the receiver
// role. The block itself is kept by `AppContext::concurrentUse()`; these controls only show it.
class ConcurrentUseWiring : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstTickMs = 1000;
    static constexpr int kTickMs = 10000;

    ConcurrentUseWiring(AppContext& ctx, TFormComPort& window);
    ~ConcurrentUseWiring() override;

    // Start-up, first step: the shared files at start, then the check timer, whose first tick comes 1 s later.
    void checkSharedFilesAtStart();
    // Start-up, right after the settings step: the receiver role when the settings ask for it.
    void takeReceiverRoleAtStart();
    // The check timer's handler: every 10 s after its first tick.
    void timerCheckEventTimer();
    // The covering panel's double click: uncovers the direct buttons and deletes the download markers.
    void panelNoPcDblClick();

    // This run's automatic online download (the internet download button's handler); nothing while unset.
    std::function<void()> onlineDownload;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBlock(bool blocked);

    AppContext& m_ctx;
    QWidget* m_panelNoPc;
    QWidget* m_speedButtonModem;
    platform::Timer* m_timer;
};

}  // namespace app
