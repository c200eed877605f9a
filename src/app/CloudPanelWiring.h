#pragma once

#include "online/CloudDownload.h"

#include <QtCore/QList>
#include <QtCore/QObject>

#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;
class TFormComPort;

namespace app {

class AppContext;

// The cloud box panel of the main window (`PanelZuBoX`, `PanelAttivaZuBox`): the account activation, the
// registration and code-recovery links (which end the program when the mouse is released over them, since the
// user comes back after registering), the portal on a double click of the logo, and the two cloud downloads.
class CloudPanelWiring : public QObject {
    Q_OBJECT
public:
    CloudPanelWiring(AppContext& ctx, TFormComPort& window);
    ~CloudPanelWiring() override;

    void buttonAttivaZuboxClick();
    // `PanelNascondiProxy` covers the proxy fields exactly while "Proxy (auto)" is ticked.
    void checkBoxProxyClick();
    // The check box got the focus: the four proxy fields can be edited.
    void checkBoxProxyEnter();
    bool cloudDownload() { return m_downloads->cloudDownload(); }
    bool cloudDownloadFuelMon() { return m_downloads->cloudDownloadFuelMon(); }
    // The cloud start queries, run by the show handler of the cloud-box editions: the cloud box address from the
    // maker's web host; then, with an activated account, the account query with the downloads it leaves on, the
    // online code query and the refuelling CSV export, or else the activation panel and its links. True when an
    // account is active (the activation panel stays hidden).
    bool runStartQueries();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLinks(bool on);

    AppContext& m_ctx;
    TFormComPort& m_window;
    QLabel* m_registra;
    QLabel* m_recupero;
    QLabel* m_logo;
    QWidget* m_activation;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_customerCode;
    QLineEdit* m_nextId;
    QAbstractButton* m_proxy;
    QWidget* m_proxyCover;
    QList<QLineEdit*> m_proxyFields;
    std::unique_ptr<online::CloudDownload> m_downloads;
};

}  // namespace app
