#pragma once

#include "online/OnlineDownload.h"

#include <QtCore/QObject>

#include <memory>

class TFormComPort;

namespace app {

class AppContext;

// The main window's online download button (`SpeedButtonOrsaPumpsDownload`): the download of refuellings from
// the online service, then the refuelling CSV export. The check timer's automatic download runs the same.
class OnlineDownloadWiring : public QObject {
    Q_OBJECT
public:
    OnlineDownloadWiring(AppContext& ctx, TFormComPort& window);
    ~OnlineDownloadWiring() override;

    void speedButtonOrsaPumpsDownloadClick();
    online::OnlineDownload& download() { return *m_download; }

private:
    AppContext& m_ctx;
    TFormComPort& m_window;
    std::unique_ptr<online::OnlineDownload> m_download;
};

}  // namespace app
