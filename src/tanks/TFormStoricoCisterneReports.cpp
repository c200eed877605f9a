// The tank register window's probe level, probe reports and tank-history report with its starting level
// check.
#include "tanks/TFormStoricoCisterne.h"

#include "archive/ReportNumbers.h"
#include "platform/TextFile.h"
#include "tanks/DecimalText.h"
#include "tanks/ProbeHistory.h"
#include "tanks/TFormStoricoCisterneParts.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTimeEdit>

using namespace tanks;
using namespace registerWindow;

// Looks up the level the probe history holds for the shown tank at the date and time in the entry
// fields, and offers it as the quantity. Nothing goes into the register here; the user still has
// to enter the movement.
void TFormStoricoCisterne::BitBtnLivDaSondaClick() {
    const int tank = shownTank();
    const auto& s = m_ctx.services;
    const auto level = probe::levelAt(s.folder, m_ctx.pumps, probe::timeKey(m_date->date(), m_time->time()), tank,
                                      s.clock.now().date());
    if (level.opened) m_ctx.selectedTankNumber = tank;
    // The read error is dealt with before the value is looked at, so a history that failed to read
    // is not reported as a missing probe.
    if (!level.unread.ok()) {
        s.dialogs.messageBox(platform::unreadMessage(level.unread.error()), m_ctx.messages.text(3), platform::Dialogs::OkOnly,
                             platform::Dialogs::Critical);
        return;
    }
    const QString separator = m_ctx.decimalSeparator();
    // A missing history is told apart from a probe without table at 0.01 cm, which also gives -1.
    if (!level.opened || level.value == probe::kNoProbe) {
        s.dialogs.showMessage(m_ctx.messages.text(kNoProbe));
    } else if (level.value > 0) {
        m_quantity->setText(archive::numbers::fixed2(level.value, 15, separator));
        m_quantity->setFocus();
    } else if (level.value < 0) {
        // A negative value carries the measured height in hundredths of a centimetre: -12345 is
        // shown as 123.45 after the message.
        s.dialogs.showMessage(m_ctx.messages.text(kNoTable) + archive::numbers::fixed2(-level.value * 0.01, 15, separator));
    } else {
        s.dialogs.showMessage(m_ctx.messages.text(kProbeUnavailable));
    }
}

void TFormStoricoCisterne::BitBtnGiacenzeFineGiornataClick() { BuildTankReportSections(QStringLiteral("LIVELLIMEZZANOTTE")); }

void TFormStoricoCisterne::BitBtnRilevazioneCarichiClick() { BuildTankReportSections(QStringLiteral("CARICHI")); }

// Builds the sections for one mode and passes them on to the report or the register. It returns
// false only when the history could not be read; a history that was not opened gives true, so
// BitBtnReportCisterneClick goes on without notes in that case.
bool TFormStoricoCisterne::BuildTankReportSections(const QString& mode) {
    const auto& s = m_ctx.services;
    probe::SectionsRequest r;
    r.mode = mode;
    r.tank = numberOr(m_tankField->text(), 0);
    r.from = m_from->date();
    r.to = m_to->date();
    r.tankListText = m_tanks->currentText();
    r.mainCaption = m_ctx.mainCaption ? m_ctx.mainCaption() : QString();
    r.separator = m_ctx.decimalSeparator();
    r.today = s.clock.now().date();
    const probe::Sections out = probe::buildSections(s.folder, m_ctx.pumps, m_ctx.messages, r);
    if (!out.unread.ok()) {
        s.dialogs.messageBox(platform::unreadMessage(out.unread.error()), m_ctx.messages.text(3), platform::Dialogs::OkOnly,
                             platform::Dialogs::Critical);
        return false;
    }
    if (!out.opened) {
        // Only a report the user asked for says that there is nothing to show; without reportMode
        // the call ends silently.
        if (out.reportMode)
            s.dialogs.messageBox(m_ctx.messages.text(kNoLinesInArchive), m_ctx.messages.text(kRefuellings),
                                 platform::Dialogs::OkOnly, platform::Dialogs::NoIcon);
        return true;
    }
    m_ctx.selectedTankNumber = r.tank;
    archive::ReportLines& lines = m_ctx.report.lines;
    // A report of its own starts from an empty list. Otherwise the notes join the register's lines
    // in memory, and the section lines are appended to what the report already holds.
    if (out.reportMode) {
        lines.clear();
        if (m_ctx.setReportWizardEnabled) m_ctx.setReportWizardEnabled(false);
    } else {
        m_ctx.reg.addNotes(out.notes);
    }
    for (const QString& l : out.lines) lines.addReportLine(l, -1);
    lines.flush();
    return true;
}

void TFormStoricoCisterne::BitBtnReportCisterneClick() {
    if (m_ctx.editionName && m_ctx.editionName() == QLatin1String("TARN TQ55")) return;
    // Without a tank there is nothing to report on (and no level check to offer for it).
    if (m_tankField->text().trimmed().isEmpty()) return;
    // Reads the register afresh, so that the search for the reference check and the lines handed
    // to the report rest on its current content.
    LoadTankMovements();
    if (m_ctx.showCloudReportButton) m_ctx.showCloudReportButton();
    const bool notes = m_probeNotes->isChecked();
    // A probe history that cannot be read is told once: no report is made without the notes asked for.
    if (notes && !BuildTankReportSections(QStringLiteral("CARICANOTE"))) return;

    // The reference: the tank's last level check dated before the period.
    const int tank = numberOr(m_tankField->text(), 1);
    // A copy of the lines, with the probe notes if they were asked for. The reference index found
    // next is a position in this same state of the register, so nothing may change the register
    // between the two statements. The copy also keeps the request valid when the register is
    // reloaded further down.
    const QStringList lines = m_ctx.reg.lines();
    const int reference = m_ctx.reg.lastLevelCheckBefore(tank, m_from->date());
    // Without an earlier check there is no known level to start from. The user may enter one, but
    // this run ends here either way and the report has to be asked for again.
    if (reference < 0) {
        offerStartingLevelCheck(tank);
        return;
    }

    m_ctx.referenceLevelCheckIndex = reference;
    const QString& check = lines[reference];
    const QDate checkDate(numberOr(check.mid(3, 4), 0), numberOr(check.mid(7, 2), 0), numberOr(check.mid(9, 2), 0));
    const QTime checkTime(numberOr(check.mid(12, 2), 0), numberOr(check.mid(15, 2), 0));
    {
        // The fields are set to show the reference check, which is no edit by the user; m_quiet
        // keeps MaskEditGiacenzeChange from switching the buttons.
        const bool was = m_quiet;
        m_quiet = true;
        m_date->setDate(checkDate);
        m_time->setTime(checkTime);
        const QString q = localizeDecimalSeparator(check.mid(20, 9), QStringLiteral("."));
        m_quantity->setText(archive::numbers::general(q.trimmed().toDouble(), m_ctx.decimalSeparator()));
        m_quiet = was;
    }
    const QString single = m_ctx.settings.soloPompa;
    // With no single pump set, two blanks and false are passed; otherwise the pump and true.
    if (m_ctx.prepareMainHistory) m_ctx.prepareMainHistory(single.isEmpty() ? QStringLiteral("  ") : single, !single.isEmpty());
    m_ctx.report.kind = archive::ReportKind::Tanks;
    m_ctx.selectedTankNumber = numberOr(m_tankField->text(), 0);
    // The main period starts at the moment of the check, not at the start of the report, so that
    // what happened in between is covered. A check of 28/02 at 18:30 and a report from 01/03 to
    // 31/03 give 28/02 18:30 to 31/03 23:59.
    m_ctx.setMainPeriod({checkDate, checkTime, m_to->date(), QTime(23, 59)});
    if (m_ctx.setReportWizardEnabled) m_ctx.setReportWizardEnabled(true);

    TankReportRequest request;
    request.tank = m_ctx.selectedTankNumber;
    request.referenceIndex = reference;
    request.registerLines = lines;
    request.reportFrom = m_from->date();
    request.reportTo = m_to->date();
    request.tankListText = m_tanks->currentText();
    // The three check boxes are found by object name and used without a test, so controls with
    // exactly these names must exist in the window.
    request.totalsOnly = findChild<QCheckBox*>(QStringLiteral("CheckBoxSoloTotali"))->isChecked();
    request.hidePlates = findChild<QCheckBox*>(QStringLiteral("CheckBoxNascondiTarghe"))->isChecked();
    request.hideNames = findChild<QCheckBox*>(QStringLiteral("CheckBoxNascondiNomi"))->isChecked();
    if (m_ctx.runTankHistoryReport) m_ctx.runTankHistoryReport(request);

    // The register as stored again: the probe notes of the report go.
    m_ctx.reg.snapshot();
    // The snapshot above comes first because restore() falls back on it when the reload fails.
    if (!m_ctx.reg.reloadAsStored()) m_ctx.reg.restore();
    // The reload dropped the notes from memory, so they are put in again for as long as the option
    // is ticked.
    if (notes) BuildTankReportSections(QStringLiteral("CARICANOTE"));
    setButtons(1, 0, 0, 0, 0);
}

// Lets the user record the level at which the tank started, dated so that lastLevelCheckBefore can
// find it on the next try. The probe's level is proposed where there is one.
void TFormStoricoCisterne::offerStartingLevelCheck(int tank) {
    const auto& s = m_ctx.services;
    const QString separator = m_ctx.decimalSeparator();
    const QDate dayBefore = m_from->date().addDays(-1);
    const QString dateText = dayBefore.toString(QStringLiteral("dd/MM/yyyy"));
    // The last minute of the day before the period is looked up: a period from 01/03/2024 gives
    // the key 202402292359.
    const auto level = probe::levelAt(s.folder, m_ctx.pumps, dayBefore.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("2359"),
                                      tank, s.clock.now().date());
    if (level.opened) m_ctx.selectedTankNumber = tank;
    // A history that cannot be read proposes no level: told, the check is still offered.
    if (!level.unread.ok())
        s.dialogs.messageBox(platform::unreadMessage(level.unread.error()), m_ctx.messages.text(3), platform::Dialogs::OkOnly,
                             platform::Dialogs::Critical);
    // Zero and negative values are no usable level, as in BitBtnLivDaSondaClick, so the prompt
    // then opens empty.
    const QString proposal = level.opened && level.value > 0 ? archive::numbers::general(level.value, separator) : QString();
    if (s.dialogs.messageBox(m_ctx.messages.text(kOfferCheck) + dateText + QLatin1Char('?'), QString(),
                             platform::Dialogs::OkCancel, platform::Dialogs::Question) != platform::Dialogs::Ok) {
        s.dialogs.showMessage(m_ctx.messages.text(kNoEarlierCheck));
        return;
    }
    const auto typed = s.dialogs.inputQuery(m_ctx.messages.text(kStartingCheck), m_ctx.messages.text(kStartingPrompt) + dateText,
                                            proposal);
    // Cancelling here ends without a message, whereas declining the question above tells that
    // there is no earlier check.
    if (!typed) return;
    const QString text = localizeDecimalSeparator(*typed, separator);
    // A text that is no number is refused rather than recorded as an empty tank.
    const auto hundredths = parseHundredths(text);
    // The limit is in hundredths and equals 999999.00: a typed 1000000 gives 100000000 and is
    // refused. Zero is accepted, as a tank may really start empty.
    if (!hundredths || *hundredths < 0 || *hundredths > 99'999'900) {
        s.dialogs.showMessage(m_ctx.messages.text(kBadNumber));
        return;
    }
    {
        // entry() takes the movement from the window's fields, so the check is written into them
        // before it is added.
        const bool was = m_quiet;
        m_quiet = true;
        m_date->setDate(dayBefore);
        m_time->setTime(QTime(23, 59));
        m_quantity->setText(text);
        m_note->setText(m_ctx.messages.text(kStartingCheck));
        m_quiet = was;
    }
    if (!m_ctx.reg.add(entry(), false).ok()) return;
    // The period is not stretched as in enterMovement: the check has to stay before its start to
    // serve as the reference.
    LoadTankMovements();
    s.dialogs.showMessage(m_ctx.messages.text(kCheckEntered));
}
