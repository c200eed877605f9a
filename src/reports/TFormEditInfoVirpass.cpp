#include "reports/TFormEditInfoVirpass.h"

#include "cards/CardShow.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {
const char* const kFields[][2] = {
    {"MaskEditVpTagAuti", "Tag autista"},          {"MaskEditVpNumMezzo", "Automezzo"},
    {"MaskEditVpKmDigit", "Km digitati"},          {"MaskEditVpTracciato", "Tracciato"},
    {"MaskEditVpFirmwareVp", "Firmware VirPass"},  {"MaskEditVpFirmwareVireo", "Firmware Vireo"},
    {"MaskEditVpNumAuti", "Autista"},              {"MaskEditVpNumVirpass", "VirPass"},
    {"MaskEditVpMessaggio", "Messaggio"},          {"MaskEditVpContaMetri", "Km"},
    {"MaskEditVpContaMinuti", "Ore motore"},       {"MaskEditVpFermo", "Ore di fermo"},
    {"MaskEditVpSalita", "Km in salita"},          {"MaskEditVpDiscesa", "Km in discesa"},
    {"MaskEditVpMediaAcc", "Accelerazione media"}, {"MaskEditVpC1", "C1"},
    {"MaskEditVpC2", "C2"},                        {"MaskEditVpC3", "C3"},
    {"MaskEditVpC4", "C4"},                        {"MaskEditVpUltimaPos", "Ultima posizione"},
    {"MaskEditVpDestPiuDistante", "Destinazione piu' distante"},
    {"MaskEditVpPosIni", "Posizione iniziale"},
};
}  // namespace

TFormEditInfoVirpass::TFormEditInfoVirpass(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormEditInfoVirpass"));
    setWindowTitle(QStringLiteral("VirPass"));
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* form = new QFormLayout(this);
    for (const auto& f : kFields) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(f[0]));
        e->setReadOnly(true);
        form->addRow(QString::fromLatin1(f[1]), e);
    }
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
        auto* button = new QPushButton(QString::fromLatin1(b.caption), this);
        button->setObjectName(QLatin1String(b.name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.click);
        form->addRow(QString(), button);
    }
}

void TFormEditInfoVirpass::showOnMap(const QString& text) {
    if (openMap) openMap(text);
}

void TFormEditInfoVirpass::buttonVpVisualizzaPartenzaClick() { showOnMap(fieldText(QStringLiteral("MaskEditVpPosIni"))); }

void TFormEditInfoVirpass::button1Click() { showOnMap(fieldText(QStringLiteral("MaskEditVpDestPiuDistante"))); }

void TFormEditInfoVirpass::button2Click() { showOnMap(fieldText(QStringLiteral("MaskEditVpUltimaPos"))); }

void TFormEditInfoVirpass::buttonVpVisualizzaPercorsoClick() {
    showOnMap(cards::routeText(fieldText(QStringLiteral("MaskEditVpPosIni")),
                               fieldText(QStringLiteral("MaskEditVpDestPiuDistante")),
                               fieldText(QStringLiteral("MaskEditVpUltimaPos"))));
}

void TFormEditInfoVirpass::showFields(const QList<std::pair<QString, QString>>& fields) {
    for (const auto& [name, text] : fields)
        if (auto* e = findChild<QLineEdit*>(name)) e->setText(text);
    show();
    update();
}

QString TFormEditInfoVirpass::fieldText(const QString& name) const {
    const auto* e = findChild<QLineEdit*>(name);
    return e ? e->text() : QString();
}
