#pragma once

#include "online/OnlineDownload.h"

#include <QtCore/QObject>

#include <memory>

class TFormComPort;

namespace app {

class AppContext;

// The main window's online buttons. `SpeedButtonOrsaPumpsDownload`: the download of refuellings from the online
// service, then the refuelling CSV export and, in the Fluvexa edition, the companion program; the check timer's
// automatic download runs the same. `SpeedButtonVireoOnLine`: the companion program VirOnLine.
//
// The companion works on the same files, so the program waits for it doing nothing else: while it runs every
// window of the program is disabled and the check timer stops, though the wait keeps the event loop turning.
class OnlineDownloadWiring : public QObject {
    Q_OBJECT
public:
    OnlineDownloadWiring(AppContext& ctx, TFormComPort& window);
    ~OnlineDownloadWiring() override;

    void speedButtonOrsaPumpsDownloadClick();
    void speedButtonVireoOnLineClick();
    online::OnlineDownload& download() { return *m_download; }
    // ExportOnlineCsv: the records of rifoonline.dat appended to VIREO.CSV, with the main program's rules.
    void exportOnlineCsv();

private:
    // Starts the companion found at `program` with `arguments` and waits for its end.
    void runCompanion(const QString& program, const QStringList& arguments);

    AppContext& m_ctx;
    TFormComPort& m_window;
    std::unique_ptr<online::OnlineDownload> m_download;
    bool m_companionRunning = false;
};

}  // namespace app
