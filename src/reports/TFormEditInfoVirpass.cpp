#include "reports/TFormEditInfoVirpass.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>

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
