#include "external/TFormConvertiEsterni.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QShowEvent>
#include <QtGui/QHideEvent>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using external::LayoutInput;

namespace {

const char* const kValueNames[] = {"Giorno", "Mese", "Anno", "Ore", "Minuti", "Km", "Targa", "Litri", "Decimi"};
const char* const kFieldLabels[] = {"Giorno", "Mese", "Anno ", "Ore", "Minuti", "Km", "Targa ", "Litri", "Dec."};
const char* const kPositionLabels[] = {"Giorno", "Mese", "Anno", "Ore", "Minuti", "Km", "Targa", "Litri",
                                       "Decimi di litro"};
const char* const kMasks[] = {"giornoMask", "meseMask", "annoMask", "oreMask", "minutiMask"};

QValidator* validatorFor(LayoutInput input, QObject* parent) {
    const char* pattern = nullptr;
    switch (input) {
    case LayoutInput::ThreeDigits: pattern = "\\d{0,3}"; break;
    case LayoutInput::OneDigit: pattern = "\\d?"; break;
    case LayoutInput::TwoDigits: pattern = "\\d{0,2}"; break;
    case LayoutInput::PumpNumber: pattern = "9\\d?"; break;
    default: return nullptr;
    }
    return new QRegularExpressionValidator(QRegularExpression(QLatin1String(pattern)), parent);
}

}  // namespace

TFormConvertiEsterni::TFormConvertiEsterni(external::ExternalContext ctx, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), m_ctx(std::move(ctx)) {
    setObjectName(QStringLiteral("FormConvertiEsterni"));
    setWindowTitle(QStringLiteral("Regole importazione rifornimenti esterni"));
    buildControls();
    setImportLayout(external::ImportLayout::defaults());
}

void TFormConvertiEsterni::buildControls() {
    resize(1280, 740);
    const auto& keys = external::importLayoutKeys();
    for (size_t i = 1; i < keys.size(); ++i) {
        const auto& k = keys[i];
        auto* e = new QLineEdit(this);
        e->setObjectName(k.field);
        if (QValidator* v = validatorFor(k.input, e)) e->setValidator(v);
        if (k.input == LayoutInput::ReadOnly) e->setReadOnly(true);
        if (k.input == LayoutInput::ThreeDigits || k.input == LayoutInput::OneDigit ||
            k.input == LayoutInput::TwoDigits || k.input == LayoutInput::PumpNumber)
            e->setMaximumWidth(48);
        if (k.mustNot) e->setStyleSheet(QStringLiteral("QLineEdit { background-color: #ffa500; }"));
        m_fields.insert(k.key, e);
        // Leaving a setting refreshes the preview; the name, the file mask and the sample line do not.
        if (k.key != QLatin1String("Nome") && k.key != QLatin1String("EstensioneDefault") &&
            k.key != QLatin1String("RigaEsempio"))
            connect(e, &QLineEdit::editingFinished, this, &TFormConvertiEsterni::DecodeExternalLine);
    }
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    field(QStringLiteral("RigaEsempio"))->setFont(mono);

    const auto label = [&](const QString& text) { return new QLabel(text, this); };
    auto* layout = new QVBoxLayout(this);

    auto* sample = new QHBoxLayout;
    sample->addWidget(label(QStringLiteral("Riga di esempio da importare")));
    auto* clear = new QToolButton(this);
    clear->setObjectName(QStringLiteral("SpeedButton1"));
    clear->setText(QStringLiteral("X"));
    connect(clear, &QToolButton::clicked, this, &TFormConvertiEsterni::SpeedButton1Click);
    sample->addWidget(clear);
    sample->addWidget(field(QStringLiteral("RigaEsempio")), 1);
    layout->addLayout(sample);

    auto* general = new QHBoxLayout;
    general->addWidget(label(QStringLiteral("Importa su num. pompa: ")));
    general->addWidget(field(QStringLiteral("NumeroPompa")));
    general->addWidget(label(QStringLiteral("(99 da Mask Pompa)")));
    general->addWidget(label(QStringLiteral("Nome del tracciato:")));
    general->addWidget(field(QStringLiteral("Nome")));
    general->addWidget(label(QStringLiteral("File Mask")));
    general->addWidget(field(QStringLiteral("EstensioneDefault")));
    m_separated = new QRadioButton(QStringLiteral("Tracciato con campi variabili"), this);
    m_separated->setObjectName(QStringLiteral("RadioButtonCampi"));
    m_fixed = new QRadioButton(QStringLiteral("Tracciato a lunghezza fissa"), this);
    m_fixed->setObjectName(QStringLiteral("RadioButtonLunghezzaFissa"));
    general->addWidget(m_separated);
    general->addWidget(m_fixed);
    general->addWidget(label(QStringLiteral("Separatore\nCampi")));
    general->addWidget(field(QStringLiteral("Separatore")));
    general->addWidget(label(QStringLiteral("Separatore\n1000")));
    general->addWidget(field(QStringLiteral("Separatore1000")));
    general->addWidget(label(QStringLiteral("Num. Campi")));
    general->addWidget(field(QStringLiteral("NumeroCampi")));
    general->addWidget(label(QStringLiteral("Numero  di caratteri")));
    general->addWidget(field(QStringLiteral("NumCaratteri")));
    for (const char* narrow : {"Separatore", "Separatore1000", "NumeroCampi", "NumCaratteri"})
        field(QLatin1String(narrow))->setMaximumWidth(48);
    layout->addLayout(general);
    connect(m_fixed, &QRadioButton::toggled, this, [this](bool on) {
        showGroupFor(on);
        DecodeExternalLine();
    });

    auto* groups = new QHBoxLayout;
    m_fieldSettings = new QGroupBox(QStringLiteral("Tracciato con campi variabili"), this);
    m_fieldSettings->setObjectName(QStringLiteral("GroupBoxCampi"));
    auto* fg = new QGridLayout(m_fieldSettings);
    int col = 1;
    for (const char* h : {"  Dal \ncampo", "Pos. nel\n campo", "  Num \nCaratteri", "Mask\nposiz."}) fg->addWidget(label(QLatin1String(h)), 0, col++);
    for (int v = 0; v < 9; ++v) {
        const QString name = QStringLiteral("campo") + QLatin1String(kValueNames[v]);
        fg->addWidget(label(QLatin1String(kFieldLabels[v])), v + 1, 0);
        fg->addWidget(field(name), v + 1, 1);
        fg->addWidget(field(name + QStringLiteral("Dal")), v + 1, 2);
        fg->addWidget(field(name + QStringLiteral("Num")), v + 1, 3);
        if (v < 5) fg->addWidget(field(QLatin1String(kMasks[v])), v + 1, 4);
    }
    fg->addWidget(label(QStringLiteral("Caratteri Fissi")), 10, 0);
    int c = 1;
    for (const char* k : {"campoCaratteri", "campoCaratteriDal", "campoCaratteriFix", "campoCaratteriNo",
                          "campoCaratteriDalNo", "campoCaratteriFixNo"})
        fg->addWidget(field(QLatin1String(k)), 10, c++);
    for (int p = 90; p <= 98; ++p) {
        const int row = 11 + p - 90;
        const QString n = QString::number(p);
        fg->addWidget(label(QStringLiteral("Pompa ") + n), row, 0);
        fg->addWidget(field(QStringLiteral("campoPompa") + n), row, 1);
        fg->addWidget(field(QStringLiteral("campoPompa") + n + QStringLiteral("Dal")), row, 2);
        fg->addWidget(field(QStringLiteral("pompa") + n + QStringLiteral("Fix")), row, 3);
        fg->addWidget(field(QStringLiteral("pompa") + n + QStringLiteral("noFix")), row, 4);
        fg->addWidget(label(QStringLiteral("n.P")), row, 5);
        fg->addWidget(field(QStringLiteral("edit") + n), row, 6);
    }
    groups->addWidget(m_fieldSettings, 1);

    m_positionalSettings = new QGroupBox(QStringLiteral("Tracciato a lunghezza fissa"), this);
    m_positionalSettings->setObjectName(QStringLiteral("GroupBoxPosizione"));
    auto* pg = new QGridLayout(m_positionalSettings);
    pg->addWidget(label(QStringLiteral("   Dal \ncarattere")), 0, 1);
    pg->addWidget(label(QStringLiteral("Numero\ncaratteri")), 0, 2);
    for (int v = 0; v < 9; ++v) {
        pg->addWidget(label(QLatin1String(kPositionLabels[v])), v + 1, 0);
        pg->addWidget(field(QStringLiteral("dal") + QLatin1String(kValueNames[v])), v + 1, 1);
        pg->addWidget(field(QStringLiteral("al") + QLatin1String(kValueNames[v])), v + 1, 2);
    }
    pg->addWidget(label(QStringLiteral("Caratteri Fissi")), 10, 0);
    c = 1;
    for (const char* k : {"dalCaratteriFissi", "caratteriFissi", "dalCaratteriFissiNo", "caratteriFissiNo"})
        pg->addWidget(field(QLatin1String(k)), 10, c++);
    for (int p = 90; p <= 98; ++p) {
        const int row = 11 + p - 90;
        const QString n = QString::number(p);
        pg->addWidget(label(QStringLiteral("Pompa ") + n), row, 0);
        pg->addWidget(field(QStringLiteral("dalPompa") + n), row, 1);
        pg->addWidget(field(QStringLiteral("maskP") + n), row, 2);
        pg->addWidget(field(QStringLiteral("maskNoP") + n), row, 3);
        pg->addWidget(label(QStringLiteral("n.P")), row, 4);
        pg->addWidget(field(QStringLiteral("edit") + n + QStringLiteral("Fix")), row, 5);
    }
    groups->addWidget(m_positionalSettings, 1);
    layout->addLayout(groups, 1);

    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("Salva Tracciato"), this);
    save->setObjectName(QStringLiteral("ButtonSalvaTracciato"));
    auto* load = new QPushButton(QStringLiteral("CaricaTracciato"), this);
    load->setObjectName(QStringLiteral("ButtonCaricaTracciato"));
    connect(save, &QPushButton::clicked, this, &TFormConvertiEsterni::ButtonSalvaTracciatoClick);
    connect(load, &QPushButton::clicked, this, &TFormConvertiEsterni::ButtonCaricaTracciatoClick);
    buttons->addWidget(save);
    buttons->addWidget(load);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

QLineEdit* TFormConvertiEsterni::field(const QString& key) const {
    if (QLineEdit* e = m_fields.value(key)) return e;
    return findChild<QLineEdit*>(key);
}

external::ImportLayout TFormConvertiEsterni::importLayout() const {
    external::ImportLayout l;
    l.fixed = m_fixed->isChecked();
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) l.values.insert(it.key(), it.value()->text());
    return l;
}

void TFormConvertiEsterni::setImportLayout(const external::ImportLayout& l) {
    m_fixed->setChecked(l.fixed);
    m_separated->setChecked(!l.fixed);
    showGroupFor(l.fixed);
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) it.value()->setText(l.value(it.key()));
}

void TFormConvertiEsterni::showGroupFor(bool fixed) {
    m_positionalSettings->setVisible(fixed);
    m_fieldSettings->setVisible(!fixed);
}

QString TFormConvertiEsterni::pathOf(const QString& fileName, bool inProgramFolder) const {
    return inProgramFolder ? m_ctx.services.folder.find(fileName) : fileName;
}

void TFormConvertiEsterni::LoadImportLayout(const QString& fileName, bool inProgramFolder) {
    setImportLayout(external::loadImportLayout(pathOf(fileName, inProgramFolder)));
    DecodeExternalLine();
}

bool TFormConvertiEsterni::SaveImportLayout(const QString& fileName, bool inProgramFolder) {
    const QString path = pathOf(fileName, inProgramFolder);
    if (auto st = external::saveImportLayout(path, importLayout()); !st.ok()) {
        m_ctx.services.log.logEvent(shell::EventLog::Errors, path + QStringLiteral(": ") + st.error().detail);
        m_ctx.services.dialogs.showMessage(QStringLiteral("Try - Catch WriteIniFile"));
        return false;
    }
    return true;
}

void TFormConvertiEsterni::DecodeExternalLine() {}

void TFormConvertiEsterni::FormCreate() { LoadImportLayout(external::kLayoutStateFile, true); }

void TFormConvertiEsterni::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    QLineEdit* sample = field(QStringLiteral("RigaEsempio"));
    sample->deselect();
    sample->setCursorPosition(0);
    DecodeExternalLine();
}

void TFormConvertiEsterni::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) SaveImportLayout(external::kLayoutStateFile, true);
}

void TFormConvertiEsterni::ButtonSalvaTracciatoClick() {
    const QString name = field(QStringLiteral("Nome"))->text();
    // The name becomes a file name of the working folder: nothing that leads elsewhere.
    if (!external::isValidLayoutName(name)) {
        m_ctx.services.dialogs.showMessage(QStringLiteral("Nome del tracciato non valido: \"%1\"").arg(name));
        return;
    }
    if (SaveImportLayout(name + external::kLayoutExtension, true))
        m_ctx.services.dialogs.showMessage(QStringLiteral("Salvato il file:") + name + external::kLayoutExtension);
}

void TFormConvertiEsterni::ButtonCaricaTracciatoClick() {
    const QString path = m_ctx.services.dialogs.openFileName(QString(), m_ctx.services.folder.root(),
                                                             QStringLiteral("File tracciati (*.trc)"));
    if (!path.isEmpty()) LoadImportLayout(path, false);
}

void TFormConvertiEsterni::SpeedButton1Click() { field(QStringLiteral("RigaEsempio"))->clear(); }
