/*
 * Edits an import layout in a window, shows at once how a sample line decodes with it, and
 * converts files with it. There is one line edit for each key of the layout table, and these edits
 * are the working copy: loading fills them, while decoding, converting and saving read them all.
 * Beside them the window remembers the file the layout came from and the values read there, which
 * a later save compares with. Two flags steer the flow: one marks changes made by the user, which
 * a conversion with a named layout must not overwrite, the other stops a decoding from starting
 * itself again.
 */
#include "external/TFormConvertiEsterni.h"

#include "platform/SharedFileEdit.h"
#include "platform/WindowKeys.h"
#include "platform/WindowPlacement.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QShowEvent>
#include <QtGui/QHideEvent>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using external::LayoutInput;

namespace {

// These names and the two label lists are read with the same index, so their order must agree. The
// names are also parts of the setting keys and have to be spelled as in the key table.
const char* const kValueNames[] = {"Giorno", "Mese", "Anno", "Ore", "Minuti", "Km", "Targa", "Litri", "Decimi"};
const char* const kFieldLabels[] = {"Giorno", "Mese", "Anno ", "Ore", "Minuti", "Km", "Targa ", "Litri", "Dec."};
const char* const kPositionLabels[] = {"Giorno", "Mese", "Anno", "Ore", "Minuti", "Km", "Targa", "Litri",
                                       "Decimi di litro"};
// Masks for the first five values, in the same order; the loop over the rows stops using them
// after index 4.
const char* const kMasks[] = {"giornoMask", "meseMask", "annoMask", "oreMask", "minutiMask"};

// The patterns also match an empty field, except for the pump number, which must start with 9.
// Validators hold back typing but not setText(), so a loaded layout may put other texts into the
// fields. A null answer means free input or a field that is read-only.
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
    // Has to come before the defaults are set, since these go straight into the fields and the
    // kind buttons.
    buildControls();
    platform::keysAsDesigned(*this);
    setImportLayout(external::ImportLayout::defaults());
    // Opens no larger than its controls need with one kind's settings showing: the sample line and the file's
    // line may be long.
    resize(minimumSizeHint().expandedTo(QSize(1100, 600)));
    platform::centreWhenShown(*this);
}

// First makes an edit for every key, then places the edits in the layouts by key. A key added to
// the table needs a place here as well: without one its edit would lie at the window's corner on
// top of other controls.
void TFormConvertiEsterni::buildControls() {
    const auto& keys = external::importLayoutKeys();
    // Starts at 1 because the layout type is shown by the two radio buttons and not by an edit.
    for (size_t i = 1; i < keys.size(); ++i) {
        const auto& k = keys[i];
        auto* e = new QLineEdit(this);
        e->setObjectName(k.field);
        if (QValidator* v = validatorFor(k.input, e)) e->setValidator(v);
        if (k.input == LayoutInput::ReadOnly) e->setReadOnly(true);
        // The layout's settings are short: each field is as wide as a few characters, so the pump rows fit
        // beside the value rows on a laptop screen.
        const QFontMetrics fm = e->fontMetrics();
        const bool wide = k.key == QLatin1String("Nome") || k.key == QLatin1String("EstensioneDefault") ||
                          k.key == QLatin1String("RigaEsempio");
        if (!wide) {
            e->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("0000")) + 16);
            e->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("0000000000")) + 16);
        }
        if (k.mustNot) e->setStyleSheet(QStringLiteral("QLineEdit { background-color: #ffa500; }"));
        m_fields.insert(k.key, e);
        // textEdited comes from typing alone, not from setText(), so loading a layout or writing
        // back decoded settings does not count as a change by the user.
        connect(e, &QLineEdit::textEdited, this, [this] { m_changedByUser = true; });
        // Leaving a setting refreshes the preview; the name, the file mask and the sample line do not.
        if (k.key != QLatin1String("Nome") && k.key != QLatin1String("EstensioneDefault") &&
            k.key != QLatin1String("RigaEsempio"))
            connect(e, &QLineEdit::editingFinished, this, [this] { DecodeExternalLine(); });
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
    general->addWidget(field(QStringLiteral("Nome")), 1);
    general->addWidget(label(QStringLiteral("File Mask")));
    general->addWidget(field(QStringLiteral("EstensioneDefault")));
    // A name and a file mask of usual length show whole.
    const QFontMetrics fm = fontMetrics();
    field(QStringLiteral("Nome"))->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('M')) * 16);
    field(QStringLiteral("EstensioneDefault"))->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("*.txt")) * 3);
    layout->addLayout(general);
    auto* kind = new QHBoxLayout;
    m_separated = new QRadioButton(QStringLiteral("Tracciato con campi variabili"), this);
    m_separated->setObjectName(QStringLiteral("RadioButtonCampi"));
    m_fixed = new QRadioButton(QStringLiteral("Tracciato a lunghezza fissa"), this);
    m_fixed->setObjectName(QStringLiteral("RadioButtonLunghezzaFissa"));
    kind->addWidget(m_separated);
    kind->addWidget(m_fixed);
    kind->addWidget(label(QStringLiteral("Separatore\nCampi")));
    kind->addWidget(field(QStringLiteral("Separatore")));
    kind->addWidget(label(QStringLiteral("Separatore\n1000")));
    kind->addWidget(field(QStringLiteral("Separatore1000")));
    kind->addWidget(label(QStringLiteral("Num. Campi")));
    kind->addWidget(field(QStringLiteral("NumeroCampi")));
    kind->addWidget(label(QStringLiteral("Numero  di caratteri")));
    kind->addWidget(field(QStringLiteral("NumCaratteri")));
    kind->addStretch(1);
    layout->addLayout(kind);
    auto* preview = new QHBoxLayout;
    m_test = new QPushButton(QStringLiteral("Test Decodifica"), this);
    m_test->setObjectName(QStringLiteral("ButtonTest"));
    connect(m_test, &QPushButton::clicked, this, [this] { DecodeExternalLine(); });
    preview->addWidget(m_test);
    for (const char* name : {"LabelData", "LabelOra", "LabelPompa", "LabelTarga", "LabelKm", "LabelLitri"}) {
        auto* l = label(QStringLiteral("<campo non valido>"));
        l->setObjectName(QLatin1String(name));
        // showDecoded finds the labels under these names and uses them without a test, so both
        // places must keep the same spelling.
        m_preview.insert(QLatin1String(name), l);
        preview->addWidget(l);
    }
    auto* cursor = label(QStringLiteral("(posizione:000)"));
    cursor->setObjectName(QStringLiteral("LabelCursore"));
    m_preview.insert(QStringLiteral("LabelCursore"), cursor);
    preview->addWidget(cursor);
    preview->addStretch(1);
    layout->addLayout(preview);
    auto* rigaFile = label(QString());
    rigaFile->setObjectName(QStringLiteral("LabelRigaFile"));
    m_preview.insert(QStringLiteral("LabelRigaFile"), rigaFile);
    layout->addWidget(rigaFile);
    QLineEdit* sampleLine = field(QStringLiteral("RigaEsempio"));
    // textChanged also fires when the program sets the text, so a loaded sample line is decoded
    // without further ado. The guard in DecodeExternalLine stops the repetition when decoding
    // itself writes the line.
    connect(sampleLine, &QLineEdit::textChanged, this, [this] { DecodeExternalLine(); });
    connect(sampleLine, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
        // The edit counts positions from 0, the label from 1: a cursor before the first character
        // shows 1.
        m_preview.value(QStringLiteral("LabelCursore"))->setText(QStringLiteral("(posizione:%1)").arg(now + 1));
    });
    // One connection is enough: the buttons share a parent and exclude each other, so choosing the
    // other kind toggles this one too.
    connect(m_fixed, &QRadioButton::toggled, this, [this](bool on) {
        showGroupFor(on);
        DecodeExternalLine();
    });
    // clicked, unlike toggled, is not sent by setChecked(), so this marks a choice of the user and
    // not a layout being loaded.
    for (QRadioButton* kindButton : {m_fixed, m_separated})
        connect(kindButton, &QRadioButton::clicked, this, [this] { m_changedByUser = true; });

    auto* groups = new QHBoxLayout;
    m_fieldSettings = new QGroupBox(QStringLiteral("Tracciato con campi variabili"), this);
    m_fieldSettings->setObjectName(QStringLiteral("GroupBoxCampi"));
    auto* fg = new QGridLayout(m_fieldSettings);
    int col = 1;
    for (const char* h : {"  Dal \ncampo", "Pos. nel\n campo", "  Num \nCaratteri", "Mask\nposiz."}) fg->addWidget(label(QLatin1String(h)), 0, col++);
    // Row 0 holds the headings, so value v stands in row v + 1 and the nine values fill rows 1 to
    // 9.
    for (int v = 0; v < 9; ++v) {
        const QString name = QStringLiteral("campo") + QLatin1String(kValueNames[v]);
        fg->addWidget(label(QLatin1String(kFieldLabels[v])), v + 1, 0);
        fg->addWidget(field(name), v + 1, 1);
        fg->addWidget(field(name + QStringLiteral("Dal")), v + 1, 2);
        fg->addWidget(field(name + QStringLiteral("Num")), v + 1, 3);
        if (v < 5) fg->addWidget(field(QLatin1String(kMasks[v])), v + 1, 4);
    }
    fg->addWidget(label(QStringLiteral("Caratteri Fissi")), 10, 0);
    // The six fields fill columns 1 to 6 of row 10; column 7 stays free as the gap before the pump
    // rows.
    int c = 1;
    for (const char* k : {"campoCaratteri", "campoCaratteriDal", "campoCaratteriFix", "campoCaratteriNo",
                          "campoCaratteriDalNo", "campoCaratteriFixNo"})
        fg->addWidget(field(QLatin1String(k)), 10, c++);
    // The pump rows beside the value rows, so the window fits a laptop screen.
    fg->setColumnMinimumWidth(7, 16);
    for (int p = 90; p <= 98; ++p) {
        // Pump 90 goes to row 1 and pump 98 to row 9, level with the nine values.
        const int row = 1 + p - 90;
        const QString n = QString::number(p);
        fg->addWidget(label(QStringLiteral("Pompa ") + n), row, 8);
        fg->addWidget(field(QStringLiteral("campoPompa") + n), row, 9);
        fg->addWidget(field(QStringLiteral("campoPompa") + n + QStringLiteral("Dal")), row, 10);
        fg->addWidget(field(QStringLiteral("pompa") + n + QStringLiteral("Fix")), row, 11);
        fg->addWidget(field(QStringLiteral("pompa") + n + QStringLiteral("noFix")), row, 12);
        fg->addWidget(label(QStringLiteral("n.P")), row, 13);
        fg->addWidget(field(QStringLiteral("edit") + n), row, 14);
    }
    // The empty row below takes all spare height, so the rows above stay close together.
    fg->setRowStretch(11, 1);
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
    // Four fields here, in columns 1 to 4. The gap is therefore column 5, and the pump rows start
    // at column 6.
    c = 1;
    for (const char* k : {"dalCaratteriFissi", "caratteriFissi", "dalCaratteriFissiNo", "caratteriFissiNo"})
        pg->addWidget(field(QLatin1String(k)), 10, c++);
    pg->setColumnMinimumWidth(5, 16);
    for (int p = 90; p <= 98; ++p) {
        const int row = 1 + p - 90;
        const QString n = QString::number(p);
        pg->addWidget(label(QStringLiteral("Pompa ") + n), row, 6);
        pg->addWidget(field(QStringLiteral("dalPompa") + n), row, 7);
        pg->addWidget(field(QStringLiteral("maskP") + n), row, 8);
        pg->addWidget(field(QStringLiteral("maskNoP") + n), row, 9);
        pg->addWidget(label(QStringLiteral("n.P")), row, 10);
        // This kind has pump numbers of its own: edit93Fix belongs here, edit93 to the group with
        // separated fields.
        pg->addWidget(field(QStringLiteral("edit") + n + QStringLiteral("Fix")), row, 11);
    }
    pg->setRowStretch(11, 1);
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
    auto* go = new QPushButton(QStringLiteral("GO!"), this);
    go->setObjectName(QStringLiteral("ButtonGo"));
    connect(go, &QPushButton::clicked, this, &TFormConvertiEsterni::ButtonGoClick);
    buttons->addWidget(go);
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("RichEditLog"));
    m_log->setReadOnly(true);
    // About five lines of text; the rest is reached by scrolling.
    m_log->setMaximumHeight(m_log->fontMetrics().lineSpacing() * 5 + 12);
    layout->addWidget(m_log);
    layout->addLayout(buttons);
}

// Looks the text up as a setting key first, then as the object name of an edit. A text that is
// neither gives null, and the callers use the answer unchecked, so a key here must be spelled as
// in the table.
QLineEdit* TFormConvertiEsterni::field(const QString& key) const {
    if (QLineEdit* e = m_fields.value(key)) return e;
    return findChild<QLineEdit*>(key);
}

// Takes every field as it stands, also those of the group that is hidden, so the settings of the
// other kind survive a save.
external::ImportLayout TFormConvertiEsterni::importLayout() const {
    external::ImportLayout l;
    l.fixed = m_fixed->isChecked();
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) l.values.insert(it.key(), it.value()->text());
    return l;
}

// Sets the buttons, the visible group and all fields. If the sample line changes, it is decoded in
// the middle of the loop, when some fields may still hold the old layout; LoadImportLayout
// therefore decodes once more afterwards.
void TFormConvertiEsterni::setImportLayout(const external::ImportLayout& l) {
    m_fixed->setChecked(l.fixed);
    m_separated->setChecked(!l.fixed);
    // Called directly because the toggled signal stays away when the kind is already the right
    // one.
    showGroupFor(l.fixed);
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) it.value()->setText(l.value(it.key()));
}

void TFormConvertiEsterni::showGroupFor(bool fixed) {
    m_positionalSettings->setVisible(fixed);
    m_fieldSettings->setVisible(!fixed);
}

// A bare name is looked up in the working folder; a path from a file box is used as it is.
QString TFormConvertiEsterni::pathOf(const QString& fileName, bool inProgramFolder) const {
    return inProgramFolder ? m_ctx.services.folder.find(fileName) : fileName;
}

void TFormConvertiEsterni::LoadImportLayout(const QString& fileName, bool inProgramFolder) {
    // Made absolute so that a save can compare the two paths as plain text.
    m_layoutFile = QFileInfo(pathOf(fileName, inProgramFolder)).absoluteFilePath();
    // Kept apart from the fields as the base for the next save. Decoding may rewrite fields
    // afterwards, and whatever it alters counts as changed against this copy.
    m_layoutRead = external::loadImportLayout(m_layoutFile);
    setImportLayout(m_layoutRead);
    DecodeExternalLine();
    // The window now shows the file's layout, so there are no user changes left to protect.
    m_changedByUser = false;
}

bool TFormConvertiEsterni::SaveImportLayout(const QString& fileName, bool inProgramFolder) {
    const QString path = QFileInfo(pathOf(fileName, inProgramFolder)).absoluteFilePath();
    // Onto the file the layout came from, only the settings changed here go (another station may have saved
    // others meanwhile); onto another file the whole layout, as the user saves it under that name.
    const bool sameFile = path == m_layoutFile;
    const auto saved =
        external::saveImportLayout(m_ctx.services.folder.root(), path, importLayout(), sameFile ? &m_layoutRead : nullptr);
    // On a failure the remembered file and values stay as they were, so a second attempt compares
    // with the same base.
    if (!saved.ok()) {
        m_ctx.services.log.logEvent(shell::EventLog::Errors, path + QStringLiteral(": ") + saved.error().detail);
        m_ctx.services.dialogs.showMessage(QStringLiteral("Try - Catch WriteIniFile"));
        return false;
    }
    // The window shows the layout as saved, with what another station saved meanwhile, and is told which of its
    // own settings another station's change kept.
    m_layoutFile = path;
    // Read back from the file, which makes the merged result the new base. Without this the next
    // save would take another station's values for changes made meanwhile.
    m_layoutRead = external::loadImportLayout(path);
    // The flag for user changes is left alone here; the save button clears it itself, and the
    // automatic save at closing keeps it.
    setImportLayout(m_layoutRead);
    if (!saved.value().isEmpty())
        m_ctx.services.dialogs.showMessage(platform::keptElsewhereMessage(QFileInfo(path).fileName(), saved.value()));
    return true;
}

// Decodes the sample line with the settings now in the window and shows the result. A call from
// within itself returns an empty record and does nothing.
QString TFormConvertiEsterni::DecodeExternalLine() {
    // Writing the cleaned line back changes the sample line again; that change decodes the same line.
    if (m_decoding) return {};
    m_decoding = true;
    external::DecoderSettings settings{m_separated->isChecked(), importLayout().values};
    QLineEdit* sample = field(QStringLiteral("RigaEsempio"));
    const auto r = external::decodeExternalLine(sample->text(), settings);
    // With separated fields the decoder's settings and the cleaned line go back into the window.
    // With fixed positions the fields stay untouched.
    if (settings.separated) {
        settings.values.insert(QStringLiteral("RigaEsempio"), r.line);
        showSettings(settings);
    }
    showDecoded(r);
    // The guard must stay up until all writing back is done, and there is no return in between
    // that could leave it set.
    m_decoding = false;
    return r.record;
}

// Writes just the texts that differ: setText() moves the cursor to the end and drops the undo
// history, which would disturb a user typing in the sample line. Settings without a field are
// passed over.
void TFormConvertiEsterni::showSettings(const external::DecoderSettings& settings) {
    for (auto it = settings.values.begin(); it != settings.values.end(); ++it)
        if (QLineEdit* e = m_fields.value(it.key()); e && e->text() != it.value()) e->setText(it.value());
}

// Replaces only what the decoded line provides. Labels, record and status otherwise keep the text
// of an earlier line. The status appears as the caption of the test button.
void TFormConvertiEsterni::showDecoded(const external::DecodedLine& r) {
    if (r.labelsWritten) {
        m_preview.value(QStringLiteral("LabelData"))->setText(r.date);
        m_preview.value(QStringLiteral("LabelOra"))->setText(r.time);
        m_preview.value(QStringLiteral("LabelPompa"))->setText(r.pump);
        m_preview.value(QStringLiteral("LabelTarga"))->setText(r.plate);
        m_preview.value(QStringLiteral("LabelKm"))->setText(r.km);
        m_preview.value(QStringLiteral("LabelLitri"))->setText(r.litres);
    }
    if (!r.record.isEmpty()) m_preview.value(QStringLiteral("LabelRigaFile"))->setText(r.record);
    if (!r.status.isEmpty()) m_test->setText(r.status);
}

// Converts with the settings in the window, changed or not, previews the lines as they are
// decoded, and leaves the settings in the window as the conversion ended with them.
external::Conversion TFormConvertiEsterni::ConvertExternalFile(const QString& path) {
    external::DecoderSettings settings{m_separated->isChecked(), importLayout().values};
    const auto written = convert(path, settings, true);
    // The fields as the last decoded line left them; its preview is showing already.
    m_decoding = true;
    showSettings(settings);
    m_decoding = false;
    return written;
}

// Without user changes the named layout is loaded into the window and the conversion shows there.
// With changes the layout is read aside and used without a preview, so the user's work in the
// window stays as it is. The name is a bare file name in the working folder in both cases.
external::Conversion TFormConvertiEsterni::ConvertWithLayout(const QString& layoutName, const QString& path) {
    if (!m_changedByUser) {
        LoadImportLayout(layoutName, true);
        return ConvertExternalFile(path);
    }
    const external::ImportLayout layout = external::loadImportLayout(pathOf(layoutName, true));
    // The decoder asks whether fields are separated, the layout whether they are fixed, hence the
    // negation: a "FISSO" layout gives false.
    external::DecoderSettings settings{!layout.fixed, layout.values};
    return convert(path, settings, false);
}

external::Conversion TFormConvertiEsterni::convert(const QString& path, external::DecoderSettings& settings, bool preview) {
    // Cleared for each conversion, also for one that leaves the settings alone.
    m_log->clear();
    external::ConversionHooks hooks;
    hooks.log = [this](const QString& text) {
        m_log->appendPlainText(text);
        // Painted at once, since the conversion holds the thread and a normal update would not
        // show until it ends.
        m_log->repaint();
    };
    // Without a preview the hook stays empty and the labels keep showing the user's own sample
    // line.
    if (preview) hooks.decoded = [this](const external::DecodedLine& decoded) { showDecoded(decoded); };
    return external::convertExternalFile(path, settings, hooks);
}

void TFormConvertiEsterni::ButtonGoClick() {
    // The layout's name and mask become the file type in the box; the defaults give "Tracciato1
    // (*.*)".
    const QString mask = field(QStringLiteral("EstensioneDefault"))->text();
    const QString filter = field(QStringLiteral("Nome"))->text() + QStringLiteral(" (") + mask + u')';
    const QString path = m_ctx.services.dialogs.openFileName(QString(), m_ctx.services.folder.root(), filter);
    if (path.isEmpty()) return;
    if (const auto converted = ConvertExternalFile(path); converted.records)
        m_ctx.services.dialogs.showMessage(QStringLiteral("Importazione terminata, creato file:") + converted.file);
}

// Brings back the settings the window had when it was last closed. If the state file is missing,
// the defaults come up.
void TFormConvertiEsterni::FormCreate() { LoadImportLayout(external::kLayoutStateFile, true); }

void TFormConvertiEsterni::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window. Then
    // the cursor stays where the user left it.
    if (event->spontaneous()) return;
    QLineEdit* sample = field(QStringLiteral("RigaEsempio"));
    sample->deselect();
    sample->setCursorPosition(0);
    DecodeExternalLine();
}

void TFormConvertiEsterni::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising is spontaneous and saves nothing; closing the window does. After a layout was
    // loaded from another file, the state file is written whole; when it was itself the last file
    // read or saved, just the changes go in.
    if (!event->spontaneous()) SaveImportLayout(external::kLayoutStateFile, true);
}

void TFormConvertiEsterni::ButtonSalvaTracciatoClick() {
    const QString name = field(QStringLiteral("Nome"))->text();
    // The name becomes a file name of the working folder: nothing that leads elsewhere.
    if (!external::isValidLayoutName(name)) {
        m_ctx.services.dialogs.showMessage(QStringLiteral("Nome del tracciato non valido: \"%1\"").arg(name));
        return;
    }
    // The name "Rete" is saved as "Rete.trc" in the working folder, where the import finds its
    // list of layouts. From then on this file is the base for further saves.
    if (!SaveImportLayout(name + external::kLayoutExtension, true)) return;
    // The changes are in a named file now, so a conversion may load another layout over them.
    m_changedByUser = false;
    m_ctx.services.dialogs.showMessage(QStringLiteral("Salvato il file:") + name + external::kLayoutExtension);
}

void TFormConvertiEsterni::ButtonCaricaTracciatoClick() {
    const QString path = m_ctx.services.dialogs.openFileName(QString(), m_ctx.services.folder.root(),
                                                             QStringLiteral("File tracciati (*.trc)"));
    // The box returns a full path, so it is not looked up in the working folder. Loading replaces
    // the settings in the window, unsaved ones included.
    if (!path.isEmpty()) LoadImportLayout(path, false);
}

void TFormConvertiEsterni::SpeedButton1Click() {
    // Set by hand because clear() sends no textEdited signal. It does send textChanged when there
    // was text, so the preview is decoded again.
    m_changedByUser = true;
    field(QStringLiteral("RigaEsempio"))->clear();
}
