#include "archive/TFormEditLista.h"

#include "messages/CaptionTranslator.h"
#include "platform/GridRows.h"
#include "platform/SharedFileEdit.h"
#include "platform/TextFile.h"
#include "platform/WindowKeys.h"

#include <QtCore/QFileInfo>

#include <QtGui/QValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

using platform::Dialogs;

namespace {

constexpr int kConfirmBlank = 295;
constexpr int kListHeading = 326;
constexpr int kVehicleGroups = 373, kDriverGroups = 644;

// What a group name may be: up to 50 characters of any kind, letters upper case as they are typed.
class GroupNameValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return input.size() <= archive::GroupList::kMaxName ? Acceptable : Invalid;
    }
};

}  // namespace

TFormEditLista::TFormEditLista(archive::RegistryContext ctx, TFormAnagrafica& registryEditor, QWidget* parent)
    : TFormAnagrafica(std::move(ctx), ListEditorTag{}, parent), m_registry(registryEditor) {
    setObjectName(QStringLiteral("FormEditLista"));
    resize(1107, 530);
    m_grid->setColumnCount(1);
    m_grid->setColumnWidth(0, 1097);
    m_grid->setMinimumHeight(273);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setHorizontalHeaderLabels({QString()});

    m_annulla = new QPushButton(QStringLiteral("Annulla"), this);
    m_annulla->setObjectName(QStringLiteral("BitBtnAnnullaMod"));
    m_buttonBar->addWidget(m_annulla);
    m_esci->setText(QStringLiteral("Ok"));
    // "Ok" is the list editor's default button: Enter presses it, also from a name being typed in its cell.
    platform::keysAsDesigned(*this, {.enter = m_esci});

    for (QWidget* w : std::initializer_list<QWidget*>{m_salva, m_importCsv, m_serverSinc, m_messaggi, m_bevel}) w->hide();
    m_tipoKm->move(-1000, -1000);

    static constexpr messages::CaptionAssignment captions[] = {
        {"", messages::CaptionProperty::Caption, 1260},
        {"BitBtnAnnullaModifiche", messages::CaptionProperty::Caption, 1261},
        {"BitBtnAnnullaMod", messages::CaptionProperty::Caption, 1262},
        {"BitBtnAnnullaMod", messages::CaptionProperty::Caption, 1375},
        {"BitBtnAnnullaModifiche", messages::CaptionProperty::Caption, 1376},
        {"BitBtnCancella", messages::CaptionProperty::Caption, 1377},
        {"BitBtnElenca", messages::CaptionProperty::Caption, 1378},
        {"BitBtnNuovo", messages::CaptionProperty::Caption, 1379},
        {"BitBtnSalvaModifiche", messages::CaptionProperty::Caption, 1380},
    };
    messages::translateCaptions(*this, m_ctx.messages, captions);

    connect(m_annulla, &QPushButton::clicked, this, &TFormEditLista::BitBtnAnnullaModClick);
    registryEditor.setGroupChooser(
        [this](const QString& caption, const QString& heading) { openFor(caption, heading); });
}

archive::GroupList TFormEditLista::list() const {
    const QString caption = windowTitle();
    if (caption == m_ctx.messages.text(kVehicleGroups)) return archive::GroupList::vehicleGroups(m_ctx.services.folder);
    if (caption == m_ctx.messages.text(kDriverGroups)) return archive::GroupList::driverGroups(m_ctx.services.folder);
    return archive::GroupList(m_ctx.services.folder, caption + QStringLiteral(".txt"));
}

QString TFormEditLista::selectedName() const { return cell(m_grid->currentRow(), 0); }

void TFormEditLista::openFor(const QString& caption, const QString& heading) {
    if (isVisible() && caption != windowTitle()) {
        // Shown already on another list: its changes are saved there, as closing would, and the list the caption
        // names is read; a save that fails keeps the window as it is.
        if (!windowTitle().isEmpty() && hasUnsavedChanges() && !saveList()) {
            raise();
            return;
        }
        setWindowTitle(caption);
        FormShow();
    } else {
        setWindowTitle(caption);
        show();
    }
    m_grid->setHorizontalHeaderLabels({heading});
    update();
}

void TFormEditLista::FormShow() { loadList(); }

void TFormEditLista::loadList() {
    // A list read in part is not shown as a shorter one, nor saved: the names past the error would be lost.
    const auto read = list().load();
    m_listRead = read.ok();
    for (QWidget* w : std::initializer_list<QWidget*>{m_nuovo, m_cancella, m_grid}) w->setEnabled(m_listRead);
    if (!read.ok()) {
        setSaveEnabled(false);
        showError(platform::unreadMessage(read.error()));
    }
    m_listBase = read.ok() ? read.value() : QStringList();
    showNames(m_listBase, m_registry.currentGroup());
    m_grid->setFocus();
}

void TFormEditLista::showNames(const QStringList& names, const QString& selected) {
    m_grid->setRowCount(1);
    setCell(0, 0, QString());  // a fresh first row, whatever the last showing left there
    for (int i = 0; i < names.size(); ++i) {
        m_grid->setRowCount(i + 1);
        setCell(i, 0, names[i]);
    }
    platform::setRowsRead(*m_grid, names.size());
    const QString wanted = selected.trimmed();
    int row = 0;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].trimmed() == wanted) {
            row = i;
            break;
        }
    }
    m_grid->setCurrentCell(row, 0);
}

bool TFormEditLista::saveList() {
    if (!m_listRead) return false;
    QStringList rows;
    for (int r = 0; r < m_grid->rowCount(); ++r) rows.append(cell(r, 0));
    // The window's own changes go onto the list as the file holds it now (each name read as the row that shows it
    // has it, a row that shows none a new name); then it shows the list as saved.
    const auto saved = list().save(m_listBase, platform::entriesOfRows(m_listBase.size(), platform::rowEntries(*m_grid), rows));
    if (!saved.ok()) {
        showError(saved.error().detail);
        return false;
    }
    m_listBase = saved.value().names;
    showNames(m_listBase, selectedName());
    setSaveEnabled(false);
    if (!saved.value().conflicts.isEmpty())
        m_ctx.services.dialogs.showMessage(
            platform::keptElsewhereMessage(QFileInfo(list().path()).fileName(), saved.value().conflicts));
    return true;
}

QWidget* TFormEditLista::StringGridAutoMezziGetEditMask(QWidget* parent, int, int) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(archive::GroupList::kMaxName);
    edit->setValidator(new GroupNameValidator(edit));
    return edit;
}

void TFormEditLista::StringGridAutoMezziDblClick() { close(); }

void TFormEditLista::BitBtnNuovoClick() {
    const int row = m_grid->rowCount();
    m_grid->setRowCount(row + 1);
    setCell(row, 0, QString());
    m_grid->setCurrentCell(row, 0);
    setSaveEnabled(true);
    m_grid->setFocus();
}

void TFormEditLista::BitBtnCancellaClick() {
    const QString text = m_ctx.messages.text(kConfirmBlank);
    if (m_ctx.services.dialogs.messageBox(text, text, Dialogs::OkCancel, Dialogs::Question) != Dialogs::Ok) return;
    if (m_grid->currentRow() < 0) return;
    setCell(m_grid->currentRow(), 0, QString());
    platform::setRowEntry(*m_grid, m_grid->currentRow(), -1);  // its name goes: what is typed there later is a new one
    setSaveEnabled(true);
}

void TFormEditLista::BitBtnSalvaModificheClick() { saveList(); }

void TFormEditLista::BitBtnElencaClick() {
    if (hasUnsavedChanges() && !saveList()) return;
    auto names = list().readNames();
    QStringList lines = {QString(), m_ctx.program().reportTitleLine, QString(),
                         m_ctx.messages.text(kListHeading) + windowTitle(), QString()};
    if (names.ok()) lines += names.value();
    m_ctx.report.lines.setLines(lines);
}

void TFormEditLista::BitBtnAnnullaModificheClick() { close(); }

void TFormEditLista::BitBtnAnnullaModClick() {
    setWindowTitle(QString());
    close();
}

bool TFormEditLista::FormClose() {
    const QString caption = windowTitle();
    if (!caption.isEmpty() && hasUnsavedChanges() && !saveList()) return false;
    if (caption == m_ctx.messages.text(kVehicleGroups) || caption == m_ctx.messages.text(kDriverGroups))
        m_registry.setChosenGroup(selectedName());
    else if (caption.isEmpty())
        m_registry.setChosenGroup(QString());
    m_registry.moveToNameColumn();
    return true;
}
