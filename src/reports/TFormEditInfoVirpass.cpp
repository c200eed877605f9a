#include "reports/TFormEditInfoVirpass.h"

#include "cards/CardShow.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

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
};

// The map button beside each position field.
const char* const kPositionButtons[][2] = {
    {"MaskEditVpPosIni", "ButtonVpVisualizzaPartenza"},
    {"MaskEditVpDestPiuDistante", "Button1"},
    {"MaskEditVpUltimaPos", "Button2"},
};

}  // namespace

TFormEditInfoVirpass::TFormEditInfoVirpass(std::function<void(const QString&)> showOnMap, QWidget* parent)
    : QDialog(parent), m_showOnMap(std::move(showOnMap)) {
    setObjectName(QStringLiteral("FormEditInfoVirpass"));
    setWindowTitle(QStringLiteral("VirPass"));
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* outer = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("PanelDecodeVirpass"));
    outer->addWidget(panel);
    auto* grid = new QGridLayout(panel);
    int row = 0;
    for (const auto& f : kFields) {
        auto* e = new QLineEdit(panel);
        e->setObjectName(QLatin1String(f[0]));
        e->setReadOnly(true);
        grid->addWidget(new QLabel(QString::fromLatin1(f[1]), panel), row, 0);
        grid->addWidget(e, row, 1);
        for (const auto& b : kPositionButtons) {
            if (qstrcmp(b[0], f[0]) != 0) continue;
            auto* button = new QPushButton(QStringLiteral("Visualizza sulla  mappa"), panel);
            button->setObjectName(QLatin1String(b[1]));
            const char* field = b[0];
            connect(button, &QPushButton::clicked, this, [this, field] { showField(field); });
            grid->addWidget(button, row, 2);
        }
        ++row;
    }
    auto* route = new QPushButton(QStringLiteral("Visualizza percorso piu' breve"), panel);
    route->setObjectName(QStringLiteral("ButtonVpVisualizzaPercorso"));
    connect(route, &QPushButton::clicked, this, [this] { showRoute(); });
    grid->addWidget(route, row, 1, 1, 2);
    grid->setColumnStretch(1, 1);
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

void TFormEditInfoVirpass::showField(const char* name) {
    if (m_showOnMap) m_showOnMap(fieldText(QLatin1String(name)));
}

void TFormEditInfoVirpass::showRoute() {
    if (m_showOnMap)
        m_showOnMap(cards::routeText(fieldText(QStringLiteral("MaskEditVpPosIni")),
                                     fieldText(QStringLiteral("MaskEditVpDestPiuDistante")),
                                     fieldText(QStringLiteral("MaskEditVpUltimaPos"))));
}
