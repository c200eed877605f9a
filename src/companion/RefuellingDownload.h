#pragma once

#include "companion/CompanionSession.h"
#include "messages/MessageTable.h"
#include "shell/ExcludedPumps.h"
#include "shell/Notices.h"
#include "shell/Services.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace companion {

// The companion's download of refuellings ("Acquisizione Dati"): page by page from the id of the host in use,
// as long as a page decodes 900 lines, into the main program's archive files and the side files in the working
// folder (DATA_SERVER.VIR, VIREO.UID, vireo.hex, zuboxKDX.txt, VIREO_QR.CSV, the mobile-tank deliveries of
// tostoricocistdec.txt). It leaves giacenze.txt alone: the main program books the stock.
//
// Every file of a page opens before VIREO.ULT is emptied, so a failure leaves the previous batch whole. Once
// records were written, every way out rebuilds the last-km file, so a download cut short by the service still
// gives its vehicles their counters.
class RefuellingDownload {
public:
    static constexpr int kPageSize = 900;
    static inline const QString kServerTimeFile = QStringLiteral("DATA_SERVER.VIR");
    static inline const QString kHexDriverFile = QStringLiteral("vireo.hex");
    static inline const QString kZuboxKdxFile = QStringLiteral("zuboxKDX.txt");
    static inline const QString kLastHostFile = QStringLiteral("lasthost.txt");
    // What follows a host in the base address of the service pages.
    static inline const QString kServicePath = QStringLiteral("/vol/");

    // What the download reads of the window and tells it.
    struct Window {
        std::function<QString(int slot)> lastId;                    // DalRecordEdit .. DalRecordEdit4
        std::function<void(int slot, const QString& id)> setLastId;
        std::function<void(const QString& line)> addReportLine;     // DocumentMemo
        std::function<void(bool)> setActionButtonsEnabled;
    };

    // The settings and the window's fields at the click.
    struct Inputs {
        QString machineCode;   // CodMacEdit
        QString base;          // URLEdit: a host followed by "/vol/"
        QStringList hostItems; // ComboBoxHost's entries; slot k is in use when base is entry k + "/vol/"
        int timeOutMs = 10000;
        QString numAutiHex = QStringLiteral("NO");   // "SI": drivers above 9999 go whole to vireo.hex
        QString filtraPompa = QStringLiteral("00");  // the only pump kept, "00" for all
        bool noZeroKm = false;                       // keeps the km that the record's flags would clear
        QString zuboxKdx = QStringLiteral("NO");     // "SI": zuboxKDX.txt too
        bool silent = false;                         // no beeps or boxes at the end and for a failed request
    };

    RefuellingDownload(const shell::Services& services, const messages::MessageTable& messages,
                       CompanionSession& session, const shell::ExcludedPumps& excludedPumps,
                       const QStringList& mobileTanks, const platform::Status& mobileTanksRead, Window window);

    // GetButtonClick after its output areas were cleared.
    void run(const Inputs& inputs);

private:
    // Again: the page was asked from an id another run has moved since; it is asked again from the stored one.
    enum class PageEnd { Full, Last, Failed, Again };
    // Why a record of a page stays out of the archive.
    enum class LeftOut { No, NoDay, LitresUnfit, Filtered, Empty };
    PageEnd downloadPage(const Inputs& in, int slot);
    void finish(const Inputs& in, bool completed);
    QString msg(int n) const { return m_messages.text(n); }

    const shell::Services& m_services;
    const messages::MessageTable& m_messages;
    CompanionSession& m_session;
    const shell::ExcludedPumps& m_excluded;
    const QStringList& m_mobileTanks;
    const platform::Status& m_mobileTanksRead;  // how cistmobili.txt read at the window's start
    Window m_window;
    int m_received = 0;   // lines decoded over all pages
    int m_discarded = 0;  // records dropped by the pump filter or the discard flags
    int m_written = 0;    // records written to the archive
    int m_noDay = 0;      // records dated on a day that is none: not stored, told when the download ends
    platform::Status m_lastKmWritten = platform::success();  // the last page's rewrite of ultimadig.txt
    shell::FileFailures m_sideFiles;  // files beside the records (replies, hand-over, CSV, lasthost.txt): told at the end
};

}  // namespace companion
