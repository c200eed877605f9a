// The device terminal's panel of the pulse I/O modules: read, write, renumber and search on the console's line.
#include "tanks/PulseModule.h"
#include "tanks/TFormTerminalParts.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace tanks;
using namespace terminalWidgets;

// Shows the parameters of one pulse module and exchanges them with it over the console's port.
// Reading and writing both go through pulse::ModuleLine and end in takePulseReply, so after a
// write the fields show what the module answered, not what was typed. The number field says which
// module is addressed by read, write and renumber, and a good reply or a confirmed renumbering
// updates it. The search skips ModuleLine and gathers raw answers from the port. The click
// handlers hold an Exchange throughout, which keeps other exchanges off the line.
void TFormTerminal::buildPulsePanel(QWidget* area) {
    auto* grid = new QGridLayout(area);
    int row = 0;
    auto addField = [&](const char* name, const char* caption) {
        auto* e = field(area, name, false);
        grid->addWidget(label(area, "", caption), row, 0);
        grid->addWidget(e, row++, 1);
        return e;
    };
    m_zbNumber = addField("MaskEditZBnum", "Numero zb i/o");
    // ButtonZBvarianumClick takes this 0 to mean that no module has been chosen.
    m_zbNumber->setText(QStringLiteral("0"));
    m_zbPump = addField("MaskEditZBnumPompa", "Numero Pompa");
    m_zbImpulses = addField("MaskEditZBimpulsi", "Impulsi *10");
    m_zbStart = addField("MaskEditZBinizioRif", "Sec. Inizio Riforn.");
    m_zbEnd = addField("MaskEditZBfineRif", "Sec. Fine Rifornim.");
    m_zbNozzle = make<QCheckBox>(area, "CheckBoxZBpistola");
    m_zbNozzle->setText(QStringLiteral("Contatto pistola"));
    m_zbProbe = make<QCheckBox>(area, "CheckBoxZBsonda");
    m_zbProbe->setText(QStringLiteral("Sonda di livello"));
    m_zbCalibration = make<QCheckBox>(area, "CheckBoxZBtaratura");
    m_zbCalibration->setText(QStringLiteral("Taratura nella sonda"));
    for (QCheckBox* c : {m_zbNozzle, m_zbProbe, m_zbCalibration}) grid->addWidget(c, row++, 0, 1, 2);
    m_zbCompany = addField("MaskEditZBsocieta", "Filtro societa'");
    m_zbProduct = addField("MaskEditZBprodotto", "Filtro n. prodotto");
    auto* read = button(area, "ButtonZBLeggi", "Leggi");
    auto* write = button(area, "ButtonZBscrivi", "Scrivi");
    auto* renumber = button(area, "ButtonZBvarianum", "Varia Num zb");
    auto* search = button(area, "ButtonBroadcast", "Cerca ZB i-o");
    grid->addWidget(read, row, 0);
    grid->addWidget(write, row++, 1);
    grid->addWidget(renumber, row, 0);
    grid->addWidget(search, row++, 1);
    m_exchangeControls += {read, write, renumber, search};
    connect(read, &QPushButton::clicked, this, &TFormTerminal::ButtonZBLeggiClick);
    connect(write, &QPushButton::clicked, this, &TFormTerminal::ButtonZBscriviClick);
    connect(renumber, &QPushButton::clicked, this, &TFormTerminal::ButtonZBvarianumClick);
    connect(search, &QPushButton::clicked, this, &TFormTerminal::ButtonBroadcastClick);
}


// True only for Done. The other outcomes tell the operator themselves and leave the fields as they
// were, so callers add a text only for success.
bool TFormTerminal::takePulseReply(const pulse::ModuleLine::Result& r) {
    switch (r.outcome) {
    case pulse::ModuleLine::Outcome::PortFailed: portFailed(); return false;
    case pulse::ModuleLine::Outcome::NoAnswer: message(QStringLiteral("Nessuna risposta")); return false;
    case pulse::ModuleLine::Outcome::WrongAnswer:
        // Also a reply of the right length with a field that is not hexadecimal: no field changes.
        message(QStringLiteral("Risposta errata:") + QString::fromLatin1(r.reply));
        return false;
    case pulse::ModuleLine::Outcome::Done: break;
    }
    const pulse::Entry e = pulse::entryOf(r.parsed.record);
    m_zbNumber->setText(QString::number(r.parsed.module));
    m_zbPump->setText(e.pump);
    m_zbImpulses->setText(e.impulses);
    m_zbStart->setText(e.startSeconds);
    m_zbEnd->setText(e.endSeconds);
    m_zbNozzle->setChecked(e.nozzle);
    m_zbProbe->setChecked(e.probe);
    m_zbCalibration->setChecked(e.calibration);
    m_zbCompany->setText(e.company);
    m_zbProduct->setText(e.product);
    return true;
}

bool TFormTerminal::ReadPulseModuleParameters() {
    pulse::ModuleLine line(m_ctx.port, m_ctx.services.clock);
    return takePulseReply(line.read(m_zbNumber->text()));
}

bool TFormTerminal::WritePulseModuleParameters() {
    // The values go in by position and neighbours share a type, so two swapped texts would still
    // compile and reach the module as each other's field.
    const pulse::Entry entry{m_zbPump->text(),      m_zbImpulses->text(),    m_zbStart->text(),
                             m_zbEnd->text(),       m_zbNozzle->isChecked(), m_zbProbe->isChecked(),
                             m_zbCalibration->isChecked(), m_zbCompany->text(), m_zbProduct->text()};
    const auto checked = pulse::check(entry);
    // An entry that fails the check stops here with its text, before a line is even made, so
    // nothing is sent.
    if (const QString* error = std::get_if<QString>(&checked)) {
        message(*error);
        return false;
    }
    pulse::ModuleLine line(m_ctx.port, m_ctx.services.clock);
    return takePulseReply(line.write(m_zbNumber->text(), std::get<pulse::Record>(checked)));
}

void TFormTerminal::ButtonZBLeggiClick() {
    Exchange ex(*this);
    if (ex.started() && ReadPulseModuleParameters()) message(QStringLiteral("Parametri letti"));
}

void TFormTerminal::ButtonZBscriviClick() {
    Exchange ex(*this);
    if (ex.started() && WritePulseModuleParameters()) message(QStringLiteral("Parametri modificati"));
}

void TFormTerminal::ButtonZBvarianumClick() {
    Exchange ex(*this);
    if (!ex.started()) return;
    // A cancelled box changes no module: taking its proposal would renumber the module to 2.
    const auto typed = m_ctx.services.dialogs.inputQuery(QStringLiteral("Varia numero ZB-IO"),
                                                         QStringLiteral("Nuovo numero di zb i-o (2-9):"), QStringLiteral("2"));
    if (!typed) return;
    const QString answer = *typed;
    if (m_zbNumber->text() == QLatin1String("0")) {
        message(QStringLiteral("ERRORE - Prima inserire il numero di zb i-o da modificare"));
        return;
    }
    bool ok = false;
    // A text that is not a whole number becomes 0, so it gets the same error as a number outside 2
    // to 9.
    int to = answer.trimmed().toInt(&ok);
    if (!ok) to = 0;
    if (to < 2 || to > 9) {
        message(QStringLiteral("Errore. Il numero ZB i-o deve essere >1 e <10"));
        return;
    }
    pulse::ModuleLine line(m_ctx.port, m_ctx.services.clock);
    // The command goes to the module's present number and carries the new one: for 3 it is NUM3.
    if (!line.send(m_zbNumber->text(), "NUM" + QByteArray::number(to))) {
        portFailed();
        return;
    }
    const QByteArray reply = line.replyAfterWait();
    // The confirmation has OK> from its second character on, as in 2OK>, where the leading 2 is
    // later shown as the old number. An empty or shorter reply fails the same comparison.
    if (reply.mid(1, 3) != "OK>") {
        message(QStringLiteral("Errore nell'invio del comando"));
        return;
    }
    // Only now does the panel address the new number; on the failures above the field keeps the
    // old one.
    m_zbNumber->setText(QString::number(to));
    message(QStringLiteral("Numero zb I-O variato da:") + QString::fromLatin1(reply.left(1)) + QStringLiteral(" a:") +
            QString::number(to));
}

void TFormTerminal::ButtonBroadcastClick() {
    Exchange ex(*this);
    if (!ex.started()) return;
    message(QStringLiteral("Verranno rilevati tutti i zb i-o connessi. Attendere 10 secondi dalla pressione del testo ok"));
    // The whole window stays disabled during the search, so each way out must enable it again,
    // before its message is shown.
    setEnabled(false);
    if (!m_ctx.port.isOpen() || !m_ctx.port.write("<ZBI0BRO>")) {
        setEnabled(true);
        portFailed();
        return;
    }
    QByteArray found;
    // Each second adds what has arrived plus a dash, so an answer split between two reads has a
    // dash inside it, and ten silent seconds give ten dashes.
    for (int pass = 1; pass <= 10; ++pass) {
        wait(1000);
        found += m_ctx.port.readAvailable() + "-";
        // The error is looked for only after the first second, when found still holds a single
        // read; anything arriving later is just listed with the rest.
        if (pass == 1 && found.mid(1, 3) == "ERR") {
            setEnabled(true);
            message(QStringLiteral("ERRORE rilevato. Riprovare"));
            return;
        }
    }
    setEnabled(true);
    message(QStringLiteral("zb i-o rilevati:") + QString::fromLatin1(found));
}
