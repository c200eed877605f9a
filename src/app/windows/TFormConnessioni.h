#pragma once

#include "link/ConnectionList.h"

#include <QtWidgets/QDialog>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimeEdit;

namespace platform {
class Timer;
}
namespace comlink {
class AllSitesCycle;
class DailyTime;
class ModemCall;
class SiteDialer;
}
namespace app {
class AppContext;
class AutoStartEntry;
}

// The connections window: the site list impianti.txt in a grid, the dialling of one site, the all-sites
// download with its daily time, and the start with the system. It also drives the main window's modem buttons
// and minute counter while a call is up.
class TFormConnessioni : public QDialog {
    Q_OBJECT
public:
    explicit TFormConnessioni(app::AppContext& ctx, QWidget* parent = nullptr);
    ~TFormConnessioni() override;

    // LoadConnectionList: the list into the grid (unsaved edits are dropped).
    void loadConnectionList();
    // SaveConnectionList: the grid into impianti.txt; false when a row cannot be stored (the user was told).
    bool saveConnectionList();
    // DialSite on the selected row; true only when a modem call was connected.
    bool dialSite(bool automatic);
    // DownloadAllSites: one step of the all-sites cycle.
    void downloadAllSites(bool lastSiteDownloaded);
    // HangUpModem.
    void hangUpModem(bool reportResult);

    // The rows of the grid as they stand (row k of the list is entry k - 1).
    QList<comlink::Site> gridSites() const;
    bool hasUnsavedChanges() const;

    comlink::AllSitesCycle& cycle() { return *m_cycle; }
    comlink::ModemCall& modemCall() { return *m_call; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void wireMainWindow();
    void setUnsaved(bool on);
    void newRow();
    void clearRow();
    void openDownloadPanel();
    void closeDownloadPanel();
    void autoDownloadChecked(bool on);
    void dailyTimeTick();
    void modemButtons(bool callUp);
    void setReportCaption(const QString& text);
    QString msg(int n) const;

    app::AppContext& m_ctx;
    comlink::ConnectionList m_list;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_save = nullptr;
    QWidget* m_buttonRow = nullptr;
    QFrame* m_panelConnessione = nullptr;
    QLabel* m_label1 = nullptr;
    QFrame* m_panelScarico = nullptr;
    QCheckBox* m_autoDownload = nullptr;
    QTimeEdit* m_downloadTime = nullptr;
    QPushButton* m_downloadNow = nullptr;
    QPushButton* m_out = nullptr;
    QCheckBox* m_autoRun = nullptr;
    platform::Timer* m_dailyTimer = nullptr;
    comlink::ModemCall* m_call = nullptr;
    comlink::SiteDialer* m_dialer = nullptr;
    comlink::AllSitesCycle* m_cycle = nullptr;
    std::unique_ptr<comlink::DailyTime> m_daily;
    std::unique_ptr<app::AutoStartEntry> m_autoStart;
    bool m_loading = false;
};
