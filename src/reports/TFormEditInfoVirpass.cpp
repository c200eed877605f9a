/*
 * Shows one pass-device record in a window of read-only edits built from a single table of names
 * and labels. showFields finds each edit by its object name and sets its text, and the map buttons
 * read the same edits back through fieldText. The names in the table are therefore the link
 * between the caller's pairs, the window and the map. What a button collects goes to openMap as
 * plain text.
 */
#include "reports/TFormEditInfoVirpass.h"

#include "cards/CardShow.h"
#include "platform/WindowKeys.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <iterator>

namespace {
// The fields in the window's order, with their labels.
const char* const kFields[][2] = {
    {"MaskEditVpNumMezzo", "Mezzo"},
    {"MaskEditVpNumVirpass", "Num. Virpass"},
    {"MaskEditVpTagAuti", "Autista"},
    {"MaskEditVpNumAuti", "Num. Carta Autista"},
    {"MaskEditVpContaMetri", "Totale chilometri"},
    {"MaskEditVpKmDigit", "Km digitati"},
    {"MaskEditVpContaMinuti", "Totale ore lavorate"},
    {"MaskEditVpFermo", "Tot. ore da fermo"},
    {"MaskEditVpSalita", "Tot. km salita"},
    {"MaskEditVpDiscesa", "Tot.km.discesa"},
    {"MaskEditVpMediaAcc", "Media accel. m/sec:"},
    {"MaskEditVpPosIni", "Posizione GPS di partenza"},
    {"MaskEditVpDestPiuDistante", "Posizione GPS piu distante"},
    {"MaskEditVpUltimaPos", "Posizione GPS rifornimento"},
    {"MaskEditVpTracciato", "Tracciato Virpass"},
    {"MaskEditVpFirmwareVp", "Firmware Virpass"},
    {"MaskEditVpFirmwareVireo", "Firmware Vireo"},
    {"MaskEditVpMessaggio", "Messaggi "},
    {"MaskEditVpC1", "Dati aggiuntivi C1"},
    {"MaskEditVpC2", "Dati aggiuntivi C2"},
    {"MaskEditVpC3", "Dati aggiuntivi C3"},
    {"MaskEditVpC4", "Dati aggiuntivi C4"},
};}  // namespace

TFormEditInfoVirpass::TFormEditInfoVirpass(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormEditInfoVirpass"));
    setWindowTitle(QStringLiteral("VirPass"));
    setModal(false);
    // The window comes up without becoming active, so the keyboard stays with the window the user
    // was working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* outer = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("PanelDecodeVirpass"));
    outer->addWidget(panel);
    // The fields in two columns and the map buttons in a row under them: the window fits a laptop screen.
    auto* grid = new QGridLayout(panel);
    QFormLayout* halves[2] = {new QFormLayout, new QFormLayout};
    grid->addLayout(halves[0], 0, 0);
    grid->addLayout(halves[1], 0, 1);
    const int fields = static_cast<int>(std::size(kFields));
    for (int i = 0; i < fields; ++i) {
        auto* e = new QLineEdit(panel);
        // findChild looks the edit up by this name, so a name changed in the table must also
        // change in the click handlers and in the pairs given to showFields.
        e->setObjectName(QLatin1String(kFields[i][0]));
        e->setReadOnly(true);
        // With 22 fields the split is (22 + 1) / 2 = 11: fields 0 to 10 go left and 11 to 21
        // right. An odd count would put the extra field on the left.
        halves[i < (fields + 1) / 2 ? 0 : 1]->addRow(QString::fromLatin1(kFields[i][1]), e);
    }
    auto* row = new QHBoxLayout;
    grid->addLayout(row, 1, 0, 1, 2);
    const struct {
        const char* name;
        const char* caption;
        void (TFormEditInfoVirpass::*click)();
    } buttons[] = {
        {"ButtonVpVisualizzaPartenza", "Visualizza sulla  mappa", &TFormEditInfoVirpass::buttonVpVisualizzaPartenzaClick},
        {"Button1", "Visualizza sulla  mappa", &TFormEditInfoVirpass::button1Click},
        {"Button2", "Visualizza sulla  mappa", &TFormEditInfoVirpass::button2Click},
        {"ButtonVpVisualizzaPercorso", "Visualizza percorso piu' breve",
         &TFormEditInfoVirpass::buttonVpVisualizzaPercorsoClick},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.caption), panel);
        button->setObjectName(QLatin1String(b.name));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
        // a map button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.click);
        row->addWidget(button);
    }
    platform::keysAsDesigned(*this);
}

void TFormEditInfoVirpass::showOnMap(const QString& text) {
    if (openMap) openMap(text);
}

void TFormEditInfoVirpass::buttonVpVisualizzaPartenzaClick() { showOnMap(fieldText(QStringLiteral("MaskEditVpPosIni"))); }

void TFormEditInfoVirpass::button1Click() { showOnMap(fieldText(QStringLiteral("MaskEditVpDestPiuDistante"))); }

void TFormEditInfoVirpass::button2Click() { showOnMap(fieldText(QStringLiteral("MaskEditVpUltimaPos"))); }

// Passes the start, the farthest and the refuelling position to routeText in that order. A
// position with no text is passed as an empty string.
void TFormEditInfoVirpass::buttonVpVisualizzaPercorsoClick() {
    showOnMap(cards::routeText(fieldText(QStringLiteral("MaskEditVpPosIni")),
                               fieldText(QStringLiteral("MaskEditVpDestPiuDistante")),
                               fieldText(QStringLiteral("MaskEditVpUltimaPos"))));
}

void TFormEditInfoVirpass::showFields(const QList<std::pair<QString, QString>>& fields) {
    // A name with no matching edit is skipped. An edit that is not named keeps its earlier text,
    // so the caller must list a field, with empty text if need be, to clear the previous record's
    // value.
    for (const auto& [name, text] : fields)
        if (auto* e = findChild<QLineEdit*>(name)) e->setText(text);
    show();
    update();
}

// An unknown name gives the same empty string as an empty field, so a misspelt name shows no
// error.
QString TFormEditInfoVirpass::fieldText(const QString& name) const {
    const auto* e = findChild<QLineEdit*>(name);
    return e ? e->text() : QString();
}
