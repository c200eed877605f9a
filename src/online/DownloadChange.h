#pragma once

#include "platform/ChangeJournal.h"
#include "shell/Notices.h"
#include "shell/Services.h"
#include "tanks/TankStock.h"

#include <optional>

namespace online {

// A download's change whose files are all ready: decided, then put in place, the stock's staged change taken, and
// a stock file that could not be written told (the change waits in the pending file). When the decision cannot be
// written nothing is done and its failure comes back: the caller takes the change back.
inline platform::Status endDownloadChange(platform::ChangeJournal& journal, tanks::TankStock& stock,
                                          const tanks::TankStock::Kept& kept, const shell::Services& s,
                                          const QString& caption) {
    if (auto st = journal.decide(); !st.ok()) return st;
    const auto finished = journal.finish();
    stock.staged(true);
    if (!finished.ok()) s.log.logEvent(shell::EventLog::Errors, finished.error().detail);
    if (kept.toTell()) s.dialogs.messageBox(kept.message(), caption, platform::Dialogs::OkOnly, platform::Dialogs::Critical);
    return platform::success();
}

// Pages asked again in a row because another run kept moving the id: past these a download stops, told.
constexpr int kMostPagesAgain = 20;

// A page's change has taken the writer lock: when another run has moved the download's id since the page was asked for
// (`moved`, the id the settings file holds now: that run stored these records, or some of them), the page is not
// stored. The change is let go, the stored id logged, and true comes back: the caller takes that id as its own and
// asks the page again from it.
inline bool pageOvertaken(platform::ChangeJournal& journal, const std::optional<QString>& moved, const shell::Services& s,
                          const QString& idName) {
    if (!moved) return false;
    journal.forget();
    s.log.logEvent(shell::EventLog::General, idName + QStringLiteral(" spostato da un altro programma: ") + *moved);
    return true;
}

// A page's reply appended to the replies file (rifoonline.dat, the CSV export's input) in the page's change: a page
// taken back is taken out of it too, so the service's sending it again puts its lines in VIREO.CSV once. The reply
// belongs to the page: when the journal cannot note the file, or the file does not take the reply whole (cut back
// to where it was), the failure comes back with the file and the system's reason, and the caller stores nothing of
// the page, so the service sends it again to the next run. The file keeps the export's bound: a reply that would
// take it past `OnlineCsvExport::kLargestInput` is refused likewise, its text naming the file, its length, the bound
// and the way on (the export must empty the file first), and the caller's download stops there.
platform::Status appendReply(platform::ChangeJournal& journal, const QString& path, const QByteArray& reply);

}  // namespace online
