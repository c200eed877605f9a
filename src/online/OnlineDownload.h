#pragma once

#include "messages/MessageTable.h"
#include "online/OnlineClient.h"
#include "online/OnlineRecordLine.h"
#include "shell/ExcludedPumps.h"
#include "shell/Notices.h"
#include "shell/ProgramSettings.h"
#include "shell/Services.h"
#include "tanks/PumpAssignment.h"
#include "tanks/PumpProbeLevel.h"
#include "tanks/TankStock.h"

#include <QtCore/QString>

#include <functional>

namespace online {

// The main program's download of refuellings from the online service ("Scarico dati da internet"): page by
// page, as long as a page writes 900 records or more, from the id saved after the last good page. Every record
// goes to the archive files, zuboxKDX.txt and the extended archive (a pass record to VIREO_QR.CSV instead),
// lowers its tank and sets its pump's probe level; the raw replies gather in rifoonline.dat for the CSV export.
//
// A page opens and tests all its files before VIREO.ULT is emptied. A page that stores records takes their litres
// from giacenze.txt, rewrites sondeliv.txt and rebuilds the last-km file in the same change, so stock and archive
// agree whatever ends the call. An id that
// goes wrong falls back to the one saved with the last good page, so no page is booked twice.
class OnlineDownload {
public:
    struct Context {
        const shell::Services& services;
        OnlineClient& client;
        const messages::MessageTable& messages;
        shell::ProgramSettings& settings;  // fluvexCM, FluvexUltimoID, UserVireoOnLine
        const shell::ExcludedPumps& excludedPumps;
        tanks::TankStock& stock;
        const tanks::PumpAssignment& pumps;
        tanks::PumpProbeLevel& probeLevels;
        std::function<QString()> userLevel;            // "ADMIN" or "USER"
        std::function<platform::Status()> saveSettings;  // the settings file (with the page's id), after each good page
        std::function<void(bool)> setButtonEnabled;    // SpeedButtonOrsaPumpsDownload
        std::function<void()> showMainButtons;         // PanelBottoniPrincipali
    };

    static constexpr int kPageSize = 900;

    explicit OnlineDownload(Context context) : m_ctx(std::move(context)) {}

    // DownloadOnlineRefuellings. A call made while one runs returns at once.
    void run();
    bool isRunning() const { return m_running; }

private:
    // Again: the page was asked from an id another run has moved since; it is asked again from the stored one.
    enum class PageEnd { Full, Last, Failed, Again };
    // Why a record of a page stays out of the archive.
    enum class LeftOut { No, Empty, Filtered, LitresUnfit, NoDay };
    PageEnd downloadPage();
    void finish(bool completed);
    int pump1Factor(int integerPart);
    QString msg(int n) const { return m_ctx.messages.text(n); }
    bool silent() const;

    Context m_ctx;
    bool m_running = false;
    int m_total = 0;
    int m_noDay = 0;  // records of the call dated on a day that is none: not stored, told when it ends
    platform::Status m_lastKmWritten = platform::success();  // the last rewrite of ultimadig.txt by a stored page
    platform::Status m_probesWritten = platform::success();  // and of sondeliv.txt
    shell::FileFailures m_sideFiles;  // lasthost.txt, the replies file and the pass CSV: told at the call's end
    bool m_firstPage = true;
    bool m_mark100 = false;
    bool m_mark10 = false;
    QString m_lastGoodId;      // the id saved with the last good page
    QByteArray m_currentLine;  // the line being decoded, for the pump-1 log lines
};

}  // namespace online
