// The device terminal's writes of the level gauge's settings: number, level, temperature, readings, relays,
// density (with its search) and serial number; each write is followed by a detection.
#include "archive/ReportNumbers.h"
#include "tanks/GaugeProtocol.h"
#include "tanks/GaugeSettings.h"
#include "tanks/TFormTerminalParts.h"
#include "tanks/TableGrid.h"
#include "tanks/TankDimensionsPanel.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

using namespace tanks;

namespace {

// Turns what the operator types or picks into writes for the gauge. Settings that fit one payload
// are described by a GaugeSetting record and share writeGaugeSetting, while density and serial
// number span several registers and send them in sequence. The relay unit boxes instead change one
// bit of the flag byte shown in the view. The handlers hold an Exchange while they run, so a
// second one started meanwhile returns at once. A confirmed write is reported before any restart
// of the gauge.
constexpr int kSent = 586, kFailed = 587, kWrong = 588;

}  // namespace

// Runs once the widgets exist, because the lookups by object name are used without a check. The
// buttons and unit boxes also join m_exchangeControls, the list Exchange disables while it lives.
void TFormTerminal::connectGaugeSettings() {
    const std::pair<const char*, void (TFormTerminal::*)()> buttons[] = {
        {"ButtonNumeroZus", &TFormTerminal::MaskEditZusNumeroClick},
        {"ButtonZusLivello", &TFormTerminal::MaskEditZusLivelloClick},
        {"ButtonZusTemp", &TFormTerminal::MaskEditZusTemperaturaClick},
        {"ButtonZusRilev", &TFormTerminal::MaskEditZusRilevazioniClick},
        {"ButtonZusRele1", &TFormTerminal::ButtonZusRele1Click},
        {"ButtonZusRele2", &TFormTerminal::ButtonZusRele2Click},
        {"ButtonDensita", &TFormTerminal::ButtonDensitaClick},
        {"ButtonSnSonda", &TFormTerminal::ButtonSnSondaClick},
    };
    for (const auto& [name, handler] : buttons) {
        auto* b = findChild<QPushButton*>(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, handler);
        m_exchangeControls += b;
    }
    // A click on the field that shows a setting opens its write too.
    for (const char* name : {"MaskEditZusNumero", "MaskEditZusLivello", "MaskEditZusTemperatura", "MaskEditZusRilevazioni"})
        findChild<QLineEdit*>(QLatin1String(name))->installEventFilter(this);
    for (const char* name : {"ComboBoxRel1", "ComboBoxRel2"}) {
        auto* box = findChild<QComboBox*>(QLatin1String(name));
        // "ComboBoxRel" fills indexes 0 to 10, so name[11] is the relay digit. activated comes
        // from a user's choice only, so setting a box from code, as after a failed write, sends
        // nothing.
        connect(box, &QComboBox::activated, this,
                name[11] == '1' ? &TFormTerminal::ComboBoxRel1Change : &TFormTerminal::ComboBoxRel2Change);
        m_exchangeControls += box;
    }
}

bool TFormTerminal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sensorPanel && event->type() == QEvent::ShowToParent) m_consoleArea->hide();
    if (watched == m_sensorPanel && event->type() == QEvent::HideToParent) m_consoleArea->show();
    if (watched == m_dimensionsPanel && event->type() == QEvent::ShowToParent) m_tableArea->setCurrentWidget(m_dimensionsPanel);
    if (watched == m_dimensionsPanel && event->type() == QEvent::HideToParent) m_tableArea->setCurrentWidget(m_grid);
    // The type test comes first because the cast holds only for mouse events. The event still goes
    // on to the base class, so the field gets its release once the input box has closed.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QString name = watched->objectName();
        if (name == QLatin1String("MaskEditZusNumero")) MaskEditZusNumeroClick();
        else if (name == QLatin1String("MaskEditZusLivello")) MaskEditZusLivelloClick();
        else if (name == QLatin1String("MaskEditZusTemperatura")) MaskEditZusTemperaturaClick();
        else if (name == QLatin1String("MaskEditZusRilevazioni")) MaskEditZusRilevazioniClick();
    }
    return QDialog::eventFilter(watched, event);
}

bool TFormTerminal::sendGaugeWrite(const QByteArray& payload) {
    return gauge::accepted(SendGaugeCommand(payload), payload);
}

// Takes one setting from input box to detection under a single Exchange. Cancelling ends it with
// nothing sent and no detection; a refused, failed or confirmed entry goes on to DetectGauge,
// which runs while the controls are still disabled.
void TFormTerminal::writeGaugeSetting(const GaugeSetting& s) {
    Exchange ex(*this);
    if (!ex.started()) return;
    const auto entry = m_ctx.services.dialogs.inputQuery(s.title, s.prompt, s.value);
    if (!entry) return;
    // An entry that is not a number is refused: it must not send 0 (a level of 0 mm and a restart).
    const auto value = gauge::typedNumber(*entry);
    // Both limits are allowed values: with 1 and 9, an entry of 9 is sent and 10 gets the kWrong
    // text. The test for a missing value must stay first, as the others dereference it.
    if (!value || *value < s.lowest || *value > s.highest) {
        message(msg(kWrong));
    } else if (sendGaugeWrite(s.payload(*value))) {
        message(msg(kSent));
        if (s.reboot) RebootGauge();
    } else {
        message(msg(kFailed));
    }
    DetectGauge();
}

// The range in the prompt is only text; writeGaugeSetting checks the two numbers after the field
// text, so both must be changed together.
void TFormTerminal::MaskEditZusNumeroClick() {
    writeGaugeSetting({msg(584), msg(585) + QStringLiteral("(1...9)"), fieldText("MaskEditZusNumero"), 1, 9,
                       [](int v) { return gauge::writePayload(1015, v); }, true});
}

void TFormTerminal::MaskEditZusLivelloClick() {
    writeGaugeSetting({msg(589), msg(590) + QStringLiteral(" mm (0000...4999)"), fieldText("MaskEditZusLivello"), 0,
                       4999, [](int v) { return gauge::setPayload('L', v); }, true});
}

// The value goes out times ten: an entry of 20 is sent as 200. The box proposes a fixed 20 instead
// of a field's text, and no restart follows.
void TFormTerminal::MaskEditZusTemperaturaClick() {
    writeGaugeSetting({msg(591), msg(592) + QStringLiteral(" (0...50)"), QStringLiteral("20"), 0, 50,
                       [](int v) { return gauge::setPayload('T', v * 10); }, false});
}

void TFormTerminal::MaskEditZusRilevazioniClick() {
    writeGaugeSetting({msg(593), msg(594) + QStringLiteral(" (1..99)"), fieldText("MaskEditZusRilevazioni"), 1, 99,
                       [](int v) { return gauge::writePayload(1018, v); }, true});
}

// The unit picks only the texts; the number goes to the relay's register as typed. Relay 2 in
// temperature gets title 634, prompt 635 and register 1014.
void TFormTerminal::writeRelay(int relay) {
    // The level texts while the relay's unit box shows "mm.", the temperature texts otherwise.
    const bool celsius = findChild<QComboBox*>(relay == 1 ? "ComboBoxRel1" : "ComboBoxRel2")->currentIndex() != 0;
    const int title = celsius ? (relay == 1 ? 633 : 634) : (relay == 1 ? 630 : 631);
    const int prompt = celsius ? 635 : 632;
    const int address = relay == 1 ? 1013 : 1014;
    writeGaugeSetting({msg(title), msg(prompt) + QStringLiteral("(0...255)"),
                       fieldText(relay == 1 ? "MaskEditZusR1" : "MaskEditZusR2"), 0, 255,
                       [address](int v) { return gauge::writePayload(address, v); }, true});
}

void TFormTerminal::ButtonZusRele1Click() { writeRelay(1); }
void TFormTerminal::ButtonZusRele2Click() { writeRelay(2); }

void TFormTerminal::relayUnitChanged(int relay) {
    Exchange ex(*this);
    if (!ex.started()) return;
    const int flags = gauge::typedNumber(fieldText("MaskEditZusFlag")).value_or(0);
    // The byte goes whole: built on flags the gauge was not read into, it would set the reserved bits and the other
    // relay's unit to whatever the field shows. The box goes back to what it showed.
    if (!m_parametersRead) {
        showRelayUnits(flags);
        tellReadAgain(QStringLiteral("Parametri del Zu-Level non letti: nessun comando inviato."));
        return;
    }
    const int bit = relay == 1 ? 4 : 8;
    const bool celsius = findChild<QComboBox*>(relay == 1 ? "ComboBoxRel1" : "ComboBoxRel2")->currentIndex() == 1;
    // Only the relay's own bit moves. With flags 5, setting relay 2 to temperature gives 5 | 8 =
    // 13, and setting it back gives 13 & ~8 = 5, so relay 1's bit 4 survives.
    const int changed = celsius ? (flags | bit) : (flags & ~bit);
    setField("MaskEditZusFlag", QString::number(changed));
    const bool sent = sendGaugeWrite(gauge::writePayload(1019, changed));
    if (!sent) {
        // Not confirmed: the gauge holds the byte as read, or the new one with its answer lost. The view shows the
        // flags as read, and no switch builds on them until they are read again.
        m_parametersRead = false;
        setField("MaskEditZusFlag", QString::number(flags));
        showRelayUnits(flags);
    }
    message(msg(sent ? kSent : kFailed));
}

void TFormTerminal::ComboBoxRel1Change() { relayUnitChanged(1); }
void TFormTerminal::ComboBoxRel2Change() { relayUnitChanged(2); }

// AUTO must be typed in capitals, though spaces around it are ignored. It starts the search, which
// writes nothing to the gauge. Even a cancelled box ends in a detection here, unlike in
// writeGaugeSetting.
void TFormTerminal::ButtonDensitaClick() {
    Exchange ex(*this);
    if (!ex.started()) return;
    const auto entry = m_ctx.services.dialogs.inputQuery(msg(609), msg(610), fieldText("MaskEditZusDensita"));
    if (entry && entry->trimmed() == QLatin1String("AUTO")) {
        searchDensity();
    } else if (entry) {
        const auto v = gauge::densityValue(*entry);
        if (!v || *v < 6000 || *v > 12000) {
            // The value is split into hundreds and rest: 8350 sends 83 to register 1021 and 50 to
            // 1022. The && keeps the second write back until the first is accepted, and the
            // restart waits for both.
            message(msg(kWrong));
        } else if (sendGaugeWrite(gauge::writePayload(1021, *v / 100)) &&
                   sendGaugeWrite(gauge::writePayload(1022, *v % 100))) {
            message(msg(kSent));
            RebootGauge();
        } else {
            message(msg(kFailed));
        }
    }
    DetectGauge();
}

void TFormTerminal::searchDensity() {
    platform::Dialogs& dialogs = m_ctx.services.dialogs;
    auto ask = [&](const char* title, const char* prompt) {
        return gauge::typedNumber(dialogs.inputBox(QString::fromUtf8(title), QString::fromUtf8(prompt), QString())).value_or(0);
    };
    gauge::DensitySearch s;
    s.levelBefore = ask("mm iniziali:", "590");
    s.levelAfter = ask("mm finali:", "1158");
    s.currentDensity = ask("densita' attuale * 1000 (es:0.835->835):", "0");
    s.litres = ask("litri caricati:", "4000");
    // A current density of 0 or less has nothing to scale the levels by.
    if (s.currentDensity <= 0) {
        message(msg(kWrong));
        return;
    }
    // The grid as it stands, without completing it.
    for (int r = 1; r <= TableGrid::kLastRow; ++r) m_gaugeTable.set(r, m_tableGrid->litres(r));
    // The search uses the rows just copied from the grid. Its result is only shown; the gauge gets
    // a density through an entry in ButtonDensitaClick.
    const gauge::DensityFound best = gauge::searchDensity(s, m_gaugeTable);
    message(QStringLiteral("Carico migliore:") + QString::number(best.load));
    message(QStringLiteral("densita migliore:") + archive::numbers::general({best.density, 1000}, u"."));
}

void TFormTerminal::ButtonSnSondaClick() {
    Exchange ex(*this);
    if (!ex.started()) return;
    const auto entry = m_ctx.services.dialogs.inputQuery(QStringLiteral("Serial Number"), QStringLiteral("(1...99999)"),
                                                         fieldText("MaskEditZusSerial"));
    if (entry) {
        // An entry that is not a number becomes 0 and is refused by the range test. A valid one is
        // split two digits at a time from the right: 12345 sends 1, 23 and 45 to registers 1001,
        // 1002 and 1003, each only after the one before is accepted.
        const int n = gauge::typedNumber(*entry).value_or(0);
        if (n < 1 || n > 99999) {
            message(QStringLiteral("Error: 1 - 99999)"));
        } else if (sendGaugeWrite(gauge::writePayload(1001, n / 10000)) &&
                   sendGaugeWrite(gauge::writePayload(1002, (n % 10000) / 100)) &&
                   sendGaugeWrite(gauge::writePayload(1003, n % 100))) {
            message(msg(kSent));
            RebootGauge();
        } else {
            message(msg(kFailed));
        }
    }
    DetectGauge();
}
