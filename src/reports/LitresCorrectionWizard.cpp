/*
 * Rescales the litres of a period's archive records so that their total agrees with a figure the
 * user gives. run() picks one of two ways to get a reported and a real total, litresDivisor()
 * checks the pair, and start() puts it in the shared litresCorrection state. A hook then rebuilds
 * the report, which under that state writes newsav.txt, and replaceArchive() checks that file and
 * swaps it for the archive. The state must be set before the hook runs, and it stays set until a
 * path resets it.
 */
#include "reports/LitresCorrectionWizard.h"

#include "archive/ArchiveRecordLine.h"
#include "archive/RecordReader.h"
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/TextFile.h"
#include "reports/ExportDeletion.h"
#include "reports/ReportNumbers.h"
#include "shell/EventLog.h"
#include "tanks/DecimalText.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cmath>

namespace reports {

namespace {

// Must stay the name the history report opens in localTmpFiles: the two sides share the file only
// through this text.
constexpr const char* kCorrectedArchive = "newsav.txt";
constexpr const char* kPlaced = "vireo.wiz";  // newsav.txt copied beside vireo.sav, so one rename can replace it
const ArchiveBackup kWizardBackup{QStringLiteral("BKwizart"), QStringLiteral("wiz")};

// These texts go through QString::fromLatin1(), so they keep to ASCII (e' for an accented e): a
// UTF-8 accent would show as two characters.
const char* const kLevelRectified =
    "Il wizard deve lavorare in un periodo senza retifiche al livello.\nCancellare le verifiche di livello o cambiare il periodo";
const char* const kFiltersWarning =
    "La correzione dei litri vale per tutti i rifornimenti del periodo e delle pompe scelte, anche quelli esclusi "
    "dai filtri di automezzo, autista, gruppo, commessa o prodotto; con la ripetizione per pompa o per gruppo "
    "ogni rifornimento viene corretto una sola volta.\nContinuare?";
const char* const kChangedMeanwhile =
    "vireo.sav e' stato ridotto o sostituito dopo il report: rifare il report e ripetere la correzione.";
const char* const kIncomplete = "newsav.txt non e' completo: l'archivio non e' stato modificato.";
const char* const kRecordsDiffer =
    "newsav.txt non ha gli stessi rifornimenti di vireo.sav (%1 contro %2): l'archivio non e' stato modificato.";

QString general(double v) { return numbers::general(v, u"."); }

// The records of a file up to `size` bytes (all of it when negative): its lines that are not blank and not
// marked deleted, read as the report reads the archive (a line longer than a record is never blank). Nothing when it
// cannot be read, also in part.
std::optional<qint64> liveLines(const QString& path, qint64 size) {
    archive::RecordReader reader;
    if (!reader.open(path, 0, size).ok()) return std::nullopt;
    qint64 count = 0;
    archive::RecordReader::RawLine line;
    while (reader.next(line)) {
        // A cut line counts as a record from the start, since the report carries such lines over
        // whole.
        bool blank = !line.cut();
        for (const char c : line.bytes) blank = blank && static_cast<unsigned char>(c) <= ' ';
        if (!blank && !archive::ArchiveRecordLine::isDeleted(line.bytes)) ++count;
    }
    // Ending before `size` means the file is now shorter than the stretch asked for, so a count
    // would describe something else.
    if (!reader.status().ok() || (size >= 0 && reader.position() < size)) return std::nullopt;
    return count;
}

}  // namespace

// Text that is not a number counts as 0, that is, no filter, and so does a blank group item. The
// pump and group cycles are no filters, but they count too because the warning also explains that
// repetition corrects a record once.
bool correctionFiltersSet(const ReportRequest& r) {
    const auto number = [](const QString& t) { return t.trimmed().toInt(); };
    return number(r.vehicleFrom) + number(r.vehicleTo) > 0 || number(r.driver) > 0 || number(r.job) > 0 ||
           (r.groupIndex >= 0 && r.groupIndex < r.groupItems.size() && !r.groupItems[r.groupIndex].trimmed().isEmpty()) ||
           r.driverGroupSelected || r.productIndex > 0 || r.everyPump || r.groupCycle;
}

// Works from the shortest decimal text of the double, not its binary value, so 991.54 becomes
// exactly 991540000 and later sums are whole-number sums.
std::optional<qint64> litresMillionths(double litres) {
    const auto exact = platform::number::shortestDecimal(litres);
    return exact ? platform::number::roundedQuotient(*exact, 6) : std::nullopt;
}

// The percentage is taken on the smaller of the two totals, in hundredths. Reported 1000 and real
// 800 give 200 * 100 / 800, a minus sign and 25 per cent; reported 1000 and real 1250 give 250 *
// 100 / 1000, a plus sign and 25 per cent. Equal totals give zero with a minus sign. Both must be
// above 0, as either can be the denominator.
std::optional<LitresDivisor> litresDivisor(qint64 reported, qint64 real) {
    if (reported <= 0 || real <= 0) return std::nullopt;
    using platform::number::Wide;
    const bool less = reported >= real;  // fewer true litres than reported
    const auto change = less ? platform::number::roundedQuotient((Wide(reported) - real) * 100, real, 2)
                             : platform::number::roundedQuotient((Wide(real) - reported) * 100, reported, 2);
    if (!change) return std::nullopt;
    return LitresDivisor{reported, real, (less ? QStringLiteral("-") : QStringLiteral("+")) +
                                             QString::fromLatin1(platform::number::fixedHundredths(*change, 0)) +
                                             QStringLiteral(" %")};
}

// Slot 4 of the totals tells which report ran last: the history report leaves 0 there, hence the
// extra test of `ran`, which a stopped report leaves false. With other values nothing happens.
void LitresCorrectionWizard::run(const ReportOutcome& last, const Hooks& hooks) {
    if (last.lastReportTotals[4] == 0.0 && last.ran)
        historyPath(last, hooks);
    else if (last.lastReportTotals[4] == 2.0)
        tankPath(last, hooks);
}

void LitresCorrectionWizard::refuse() { m_env.services.dialogs.showMessage(message(641)); }

std::optional<double> LitresCorrectionWizard::askNumber(const QString& caption, const QString& prompt,
                                                        const QString& proposal, bool& cancelled) {
    const auto typed = m_env.services.dialogs.inputQuery(caption, prompt, proposal);
    cancelled = !typed;
    if (!typed) return std::nullopt;
    bool ok = false;
    const double v = tanks::toDotDecimal(typed->trimmed()).toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

void LitresCorrectionWizard::historyPath(const ReportOutcome& last, const Hooks& hooks) {
    auto& dialogs = m_env.services.dialogs;
    if (hooks.filtersSet && hooks.filtersSet() &&
        dialogs.messageBox(QString::fromLatin1(kFiltersWarning), message(613), platform::Dialogs::OkCancel,
                           platform::Dialogs::Warning) != platform::Dialogs::Ok)
        return;
    bool cancelled = false;
    // The history report stores its grand total in both slots 0 and 1, so both questions propose
    // the same figure and the user changes what differs.
    const auto reported = askNumber(QStringLiteral("Ricalcolo litri"), QStringLiteral("litri da correggere:"),
                                    general(last.lastReportTotals[0]), cancelled);
    if (cancelled) return;
    if (!reported) return refuse();
    const auto real = askNumber(QStringLiteral("Ricalcolo litri"), QStringLiteral("litri reali:"),
                                general(last.lastReportTotals[1]), cancelled);
    if (cancelled) return;
    // Both above 0, so no negative litres reach vireo.sav.
    const auto r = litresMillionths(*reported), t = real ? litresMillionths(*real) : std::nullopt;
    const auto d = r && t ? litresDivisor(*r, *t) : std::nullopt;
    if (!d) return refuse();

    start(*d, false, hooks);
    // Without a hook the default outcome has `ran` false, which ends in stopped() like a report
    // that failed.
    const ReportOutcome rebuilt = hooks.rebuildHistory ? hooks.rebuildHistory() : ReportOutcome{};
    if (!rebuilt.ran) return stopped();
    if (askReplace()) replaceArchive(rebuilt);
}

void LitresCorrectionWizard::stopped() {
    // The rebuilt report stopped (it said why): there is no corrected archive to offer.
    m_env.report.litresCorrection.reset();
}

void LitresCorrectionWizard::tankPath(const ReportOutcome& last, const Hooks& hooks) {
    auto& dialogs = m_env.services.dialogs;
    // Truncation comes first, so 1.9 passes while 2 and -2 both stop the wizard.
    if (std::fabs(std::trunc(last.lastReportTotals[5])) >= 2) {
        dialogs.showMessage(QString::fromLatin1(kLevelRectified));
        return;
    }
    const auto computed = litresMillionths(general(last.lastReportTotals[2]).toDouble());  // C
    if (!computed) return refuse();
    const double probe = std::trunc(last.lastReportTotals[3]);
    // A negative proposal would be refused below if accepted as it stands, so 0 is offered
    // instead.
    const QString proposal = probe < 0 ? QStringLiteral("0") : QString::number(qint64(probe));
    const auto typed = dialogs.inputQuery(message(653), message(654), proposal);
    if (!typed) return;
    bool ok = false;
    const qint64 effective = typed->trimmed().toLongLong(&ok);
    // Only whole litres are taken; the upper limit also keeps the product with kMillion below
    // 10^12, far inside qint64.
    if (!ok || effective < 0 || effective > 999999) return refuse();
    const auto reported = litresMillionths(last.lastReportTotals[0]);  // R
    if (!reported) return refuse();
    constexpr qint64 kMillion = 1000000;
    qint64 lost = 0, real = 0;  // D: left the tank beyond what was counted; T = R + D
    // With C 5000, 4800 typed and R 1000, D is 200 and T 1200, a rise of 20 per cent. With 5100
    // typed, D is -100 and T 900. The order matters: the addition uses the `lost` that the
    // subtraction has just set. A T of 0 or less is turned down by litresDivisor().
    if (__builtin_sub_overflow(*computed, effective * kMillion, &lost) || __builtin_add_overflow(*reported, lost, &real))
        return refuse();
    const auto d = litresDivisor(*reported, real);
    if (!d) return refuse();

    start(*d, true, hooks);
    const ReportOutcome rebuilt = hooks.rebuildTank ? hooks.rebuildTank() : ReportOutcome{};
    if (!rebuilt.ran) return stopped();
    if (lost != 0 && askReplace()) {
        replaceArchive(rebuilt);  // a failure keeps the correction mode on, as the history path does
        return;
    }
    // Reached when the user declined the replacement, or when D is 0 and there was nothing to
    // correct. Only the first case offers to record the typed level instead; both then leave
    // correction mode.
    if (lost != 0 &&
        dialogs.messageBox(message(670), message(613), platform::Dialogs::OkCancel, platform::Dialogs::Question) ==
            platform::Dialogs::Ok &&
        hooks.recordLevelCheck)
        hooks.recordLevelCheck(QString::number(effective));
    m_env.report.litresCorrection.reset();
}

// The rebuild reads this state, so it is filled completely before any hook is called.
void LitresCorrectionWizard::start(const LitresDivisor& d, bool wizardButton, const Hooks& hooks) {
    auto& state = m_env.report.litresCorrection;
    state.wizard = true;
    state.reported = d.reported;
    state.real = d.real;
    state.percentText = d.percentText;
    m_env.report.lines.clear();
    if (hooks.enableWizard) hooks.enableWizard(wizardButton);
}

bool LitresCorrectionWizard::askReplace() {
    return m_env.services.dialogs.messageBox(message(682) + m_env.report.litresCorrection.percentText, message(613),
                                             platform::Dialogs::OkCancel,
                                             platform::Dialogs::Question) == platform::Dialogs::Ok;
}

// Goes from checks that touch nothing to the one step that changes the archive, so each earlier
// failure leaves vireo.sav as it was. Failures also keep newsav.txt and the correction state; only
// success removes both.
bool LitresCorrectionWizard::replaceArchive(const ReportOutcome& rebuilt) {
    const shell::Services& services = m_env.services;
    const QString corrected = m_env.settings.localTmpFiles + QLatin1String(kCorrectedArchive);
    const auto fail = [&](const QString& why, const QString& shown) {
        services.log.logEvent(shell::EventLog::Errors, why);
        services.dialogs.messageBox(shown, message(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return false;
    };
    if (!rebuilt.ran || !rebuilt.correctedArchiveComplete || !rebuilt.correctedFrom.found)
        return fail(QString::fromLatin1(kIncomplete), QString::fromLatin1(kIncomplete));

    // Whatever the sub-reports, the copy holds each record of the archive it stands for once: never more, never
    // fewer (a record removed by the report stays marked in vireo.sav and is not in newsav.txt).
    const auto copied = liveLines(corrected, -1);
    // Counted only as far as the report read: if 3 records were appended to 1200 since, both sides
    // still give 1200, and the replacement carries the 3 over.
    const auto archived = liveLines(rebuilt.correctedFrom.path, rebuilt.correctedFrom.size);
    if (!copied || !archived || *copied != *archived) {
        const QString why = QString::fromLatin1(kRecordsDiffer)
                                .arg(copied ? QString::number(*copied) : QStringLiteral("?"),
                                     archived ? QString::number(*archived) : QStringLiteral("?"));
        return fail(why, why);
    }
    // newsav.txt may lie on another file system: a copy beside vireo.sav is what the rename puts in place.
    const QString placed = services.folder.root() + QLatin1Char('/') + QLatin1String(kPlaced);
    // Copied as every new version is made (named for a start to remove it after a kill), never through a link.
    QFile::remove(placed);
    {
        QFile in(corrected);
        platform::AtomicFile out(placed);
        bool whole = platform::openForReading(in).ok();
        QByteArray block;
        qsizetype at = 0;
        // Bytes of `block` before `at` are already written, so each turn writes only the rest.
        while (whole && platform::readMore(in, block, at)) {
            out.write(QByteArrayView(block).sliced(at));
            at = block.size();
        }
        // The loop also ends on a read error, so readEnd() has to tell that from the true end
        // before commit() is tried.
        if (!whole || !platform::readEnd(in).ok() || !out.commit().ok())
            return fail(corrected + QStringLiteral(": non si puo' copiare accanto a vireo.sav"), QStringLiteral("ERROR"));
    }
    const auto replaced = reports::replaceArchive(services.folder, services.clock.now(), rebuilt.correctedFrom, placed,
                                                  rebuilt.correctedBytes, kWizardBackup);
    if (!replaced.ok()) {
        QFile::remove(placed);
        // Refused means the archive shrank or was replaced since the report, which the user can
        // cure by running it again; other faults show the general text and log the detail.
        const bool changed = replaced.error().fault == platform::Fault::Refused;
        return fail(replaced.error().detail, changed ? QString::fromLatin1(kChangedMeanwhile) : QStringLiteral("ERROR"));
    }
    QFile::remove(corrected);
    auto& state = m_env.report.litresCorrection;
    // Logged before the reset below, which would lose the divisor. The value returned by the
    // replacement is the backup's path, of which the file name is enough here.
    services.log.logEvent(shell::EventLog::DataChanges, message(681) + general(state.divisor()) + QStringLiteral(") BK:") +
                                                            QFileInfo(replaced.value()).fileName());
    state.reset();
    return true;
}

}  // namespace reports
