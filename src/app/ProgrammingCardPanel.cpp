/*
 * Turns clicks and typing on the programming-card controls into changes of the desk's edit image,
 * and then shows again what the image holds. connectHandlers() finds the controls by name and ties
 * them to functions of cards::prog. eventFilter() serves several kinds of control told apart by
 * object name: the panel backgrounds, the driver-code cell editor and the digit-only amount
 * fields. Driver codes take a longer path: leaving the grid stores them and gathers the messages
 * about repeated codes in m_repeatedCodes, which are shown at once or, if a mouse button is down,
 * after the click.
 */
#include "app/ProgrammingCardPanel.h"

#include "app/AppContext.h"
#include "app/CardEditorPanel.h"
#include "archive/TFormReport.h"
#include "cards/PinList.h"
#include "cards/ProgrammingCard.h"
#include "messages/ConversionError.h"

#include <QtCore/QEvent>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableWidget>

#include <functional>
#include <utility>

namespace app {

namespace {

// These open and close together, following the text of MaskEdit800Pw. The last one is a button, so
// they are looked up as plain widgets.
const char* const kReservedFields[] = {"MaskEdit800NumPompaWrite", "MaskEdit800NumImpHWrite", "MaskEdit800NumImpLWrite",
                                       "MaskEdit800SeconRifWrite", "MaskEdit800FineRifWrite", "SpeedButtonHelpImp"};

// Each row ties a tick box to its amount field and its correction. connectHandlers() and
// showCorrectionBoxes() both walk this table, so a row added here is wired and refreshed without
// more code.
const struct {
    const char* box;
    const char* field;
    cards::prog::Correction which;
} kCorrections[] = {{"CheckBox800AggiornaTot", "MaskEdit800Tot", cards::prog::Correction::Totaliser},
                    {"CheckBox800Storno", "MaskEdit800Storno", cards::prog::Correction::StockReversal},
                    {"CheckBox800Apporto", "MaskEdit800Apporto", cards::prog::Correction::TankDelivery}};

// Masked amount fields that take only digits (which overwrite) and the arrows that move between them.
const char* const kDigitFields[] = {"MaskEdit800Tot", "MaskEdit800Storno", "MaskEdit800Apporto",
                                    "MaskEdit800LitriErogati", "MaskEdit800LitriVireo"};

// Waits for the end of the click under way and then, once the click has reached its control, runs `done`.
class ClickEndWatch : public QObject {
public:
    ClickEndWatch(std::function<void()> done, QObject* parent) : QObject(parent), m_done(std::move(done)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The application filter sees the release first for the native window object, which is not
        // a widget. Waiting for the delivery to a widget keeps the watch from ending too early.
        if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()) {
            // Taken off at once, so that a further release, or the same one passed up to a parent
            // widget, does not run the callback twice.
            qApp->removeEventFilter(this);
            // A zero timer fires only when the event loop turns again, after the control has
            // handled the release. The callback is copied because this object may be deleted by
            // then, and the parent as context cancels the call if the parent is destroyed.
            QTimer::singleShot(0, parent(), [done = m_done] { done(); });
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_done;
};

// A driver code cell edits four upper-case letters or digits.
class CodeDelegate : public QStyledItemDelegate {
public:
    CodeDelegate(QObject* keyFilter, QObject* parent) : QStyledItemDelegate(parent), m_keyFilter(keyFilter) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* e = new QLineEdit(parent);
        // ProgrammingCardPanel::eventFilter() recognises the cell editor by this name, so the two
        // must change together.
        e->setObjectName(QStringLiteral("StringGrid800AutistiEditor"));
        e->setInputMask(QStringLiteral(">NNNN; "));
        e->installEventFilter(m_keyFilter);
        return e;
    }

private:
    QObject* m_keyFilter;
};

}  // namespace

ProgrammingCardPanel::ProgrammingCardPanel(AppContext& ctx, QWidget& window, CardEditorPanel& editor)
    : QObject(&window), m_ctx(ctx), m_window(window), m_editor(editor) {
    connectHandlers();
}

void ProgrammingCardPanel::connectHandlers() {
    const auto child = [this](const char* name) { return m_window.findChild<QWidget*>(QLatin1String(name)); };
    // The handlers keep this reference, so the desk must hold the same image object for as long as
    // they are connected.
    cards::CardImage& edit = m_ctx.cardDesk().editImage;
    const auto clicked = [&](const char* name, auto handler) {
        if (auto* b = qobject_cast<QAbstractButton*>(child(name))) connect(b, &QAbstractButton::clicked, this, handler);
    };
    clicked("CheckBox800ContattoPistolaWrite", [&edit](bool on) { cards::prog::nozzleContactClicked(edit, on); });
    clicked("CheckBox800SondaWrite", [&edit](bool on) { cards::prog::selfCalibrationClicked(edit, on); });
    for (const auto& c : kCorrections) {
        const auto which = c.which;
        // After the click the boxes are drawn from the image, so a tick that the image did not
        // take does not stay on screen.
        clicked(c.box, [this, &edit, which](bool on) {
            cards::prog::correctionClicked(edit, which, on);
            showCorrectionBoxes();
        });
        if (auto* field = qobject_cast<QLineEdit*>(child(c.field)))
            connect(field, &QLineEdit::textEdited, this, [this, &edit, which, field] {
                // With an input mask, text() leaves out the blanks while displayText() keeps them,
                // so each digit stays in its position.
                cards::prog::correctionAmountTyped(edit, which, field->displayText());
                showCorrectionBoxes();
            });
    }
    for (const char* name : kDigitFields)
        if (QWidget* field = child(name)) field->installEventFilter(this);
    clicked("CheckBox800Orologio", [this, &edit](bool on) {
        auto* date = m_window.findChild<QDateTimeEdit*>(QStringLiteral("DateTimePickerDataVireo"));
        auto* time = m_window.findChild<QDateTimeEdit*>(QStringLiteral("DateTimePickerOraVireo"));
        // With either picker missing the click ends before the image is touched, since the clock
        // value is joined from both.
        if (!date || !time) return;
        date->setEnabled(!on);
        time->setEnabled(!on);
        cards::prog::clockClicked(edit, on, QDateTime(date->date(), time->time()));
    });
    // textChanged is used and not textEdited, so that the reserved fields also follow when the
    // program clears or fills the password.
    if (auto* pw = qobject_cast<QLineEdit*>(child("MaskEdit800Pw")))
        connect(pw, &QLineEdit::textChanged, this, [this, &edit](const QString& text) {
            const bool open = cards::prog::reservedFieldsOpen(edit, text, m_ctx.settings().codiceServizio);
            for (const char* name : kReservedFields)
                if (auto* w = m_window.findChild<QWidget*>(QLatin1String(name))) w->setEnabled(open);
        });
    const auto showPanel = [this](const char* name, bool on) {
        if (auto* w = m_window.findChild<QWidget*>(QLatin1String(name))) w->setVisible(on);
    };
    clicked("SpeedButtonHelpImp", [showPanel] { showPanel("PanelCalcolaImp", true); });
    clicked("ButtonEsciTaratura", [showPanel] { showPanel("PanelCalcolaImp", false); });
    // The calibration closes as well when the user clicks the editor's background or moves on to another field
    // of the window (a message box of its own does not count).
    for (const char* name : {"PanelProg800", "PanelVirdesk"})
        if (QWidget* background = child(name)) background->installEventFilter(this);
    if (QWidget* calc = child("PanelCalcolaImp"))
        connect(qApp, &QApplication::focusChanged, this, [calc](QWidget* old, QWidget* now) {
            const auto inside = [calc](QWidget* w) { return w && calc->isAncestorOf(w); };
            // A null new focus, as when the whole application loses it, does not close the panel,
            // nor does a move into another window. Only a move to a control outside the panel in
            // the same window does.
            if (inside(old) && now && !inside(now) && now->window() == calc->window()) calc->hide();
        });
    clicked("Button800CalcolaImpulsi", [this] { button800CalcolaImpulsiClick(); });
    clicked("ButtonDisabilita", [showPanel] { showPanel("PanelDisabilitaAutomezzi", true); });
    clicked("BitBtnChiudiDisabiliazione", [showPanel] { showPanel("PanelDisabilitaAutomezzi", false); });
    if (auto* list = qobject_cast<QListWidget*>(child("CheckListBoxTessereDisabilitate")))
        connect(list, &QListWidget::itemChanged, this, [this] { disabledCardTicked(); });

    clicked("Button800CodiciDefault", [this, &edit] {
        if (!confirmed(105, 106)) return;
        cards::prog::factoryCodes(edit);
        m_editor.fillCardEditor();
    });
    clicked("Button800Vircard", [this, &edit] {
        if (!confirmed(115, 116)) return;
        cards::prog::tagCodes(edit);
        m_editor.fillCardEditor();
    });
    clicked("ButtonGeneraCodici", [this, &edit] {
        auto* countField = m_window.findChild<QLineEdit*>(QStringLiteral("MaskEditCodiciCasuali"));
        const QString text = countField ? countField->text().trimmed() : QString();
        bool ok = false;
        const int count = text.toInt(&ok);
        // Empty text fails here too. The number is checked before the question, so the user is not
        // asked to confirm an entry that cannot be used.
        if (!ok) {
            m_ctx.services().dialogs.showMessage(messages::notWholeNumberText(text));
            return;
        }
        if (!confirmed(109, 110)) return;
        // Every installation draws its own codes: the generator is the system's random source.
        cards::prog::randomCodes(edit, count, [](int below) { return int(QRandomGenerator::system()->bounded(below)); });
        m_editor.fillCardEditor();
    });
    clicked("ButtonStampaCodici", [this] { buttonStampaCodiciClick(); });

    if (auto* grid = qobject_cast<QTableWidget*>(child("StringGrid800Autisti"))) {
        grid->setItemDelegateForColumn(1, new CodeDelegate(this, grid));
        connect(qApp, &QApplication::focusChanged, this, [this, grid](QWidget* old, QWidget* now) {
            // The cell editor is a descendant of the grid, so focus going from the grid to an
            // editor and back is not a departure. Unlike the calibration panel above, a null new
            // focus does count as leaving, and the codes are stored then.
            const auto inside = [grid](QWidget* w) { return w && (w == grid || grid->isAncestorOf(w)); };
            if (inside(old) && !inside(now)) driverGridLeft();
        });
    }
}

bool ProgrammingCardPanel::eventFilter(QObject* watched, QEvent* event) {
    const QString name = watched->objectName();
    if (name == QLatin1String("PanelProg800") || name == QLatin1String("PanelVirdesk")) {
        // The press is only observed: returning false lets the panel and its controls handle it as
        // usual.
        if (event->type() == QEvent::MouseButtonPress)
            backgroundPressed(*static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    }
    if (name == QLatin1String("StringGrid800AutistiEditor")) {
        auto* cell = static_cast<QLineEdit*>(watched);
        if (event->type() == QEvent::KeyPress) {
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            // Keys without printable text, such as the arrows or Backspace, go through to the
            // editor; a printable character that codeKey() refuses is swallowed.
            if (!typed.isEmpty() && typed.at(0).isPrint() && !cards::prog::codeKey(typed.at(0))) return true;
        } else if (event->type() == QEvent::KeyRelease && cards::prog::firstCharacterRefused(cell->text())) {
            m_ctx.services().beeper.beep();
            m_ctx.services().dialogs.showMessage(m_ctx.messages().text(117));
            // The check runs on key release, when the cell already holds the new character. Only
            // the first place is replaced: if the A of "A123" is refused, "0123" remains.
            cell->setText(QLatin1Char('0') + cell->text().mid(1));
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Tab still moves on, so the focus is never held in the field.
        const bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Tab ||
                           key->key() == Qt::Key_Backtab;
        const bool digit = !key->text().isEmpty() && key->text().at(0).isDigit();
        // True swallows the key. Backspace, Delete and Enter are neither a digit nor one of the
        // four movement keys, so they do not reach the field.
        return !(arrow || digit);
    }
    if (event->type() == QEvent::MouseButtonDblClick && name != QLatin1String("MaskEdit800LitriErogati") &&
        name != QLatin1String("MaskEdit800LitriVireo")) {
        // A double click in one of the three correction amounts moves the focus to the exit button
        // and goes no further; the two litre fields keep the usual double click.
        if (auto* exit = m_window.findChild<QWidget*>(QStringLiteral("BitBtnVirdeskEsci"))) exit->setFocus();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ProgrammingCardPanel::backgroundPressed(QWidget& panel, QPoint at) {
    // A press that reached the panel from a control it holds (a label passes its clicks on) is not a click on
    // the panel; the unnamed boxes that only arrange the controls are part of the panel's background.
    QWidget* hit = panel.childAt(at);
    while (hit && hit != &panel && hit->objectName().isEmpty()) hit = hit->parentWidget();
    // childAt() gives null where the panel has no child at all, and that counts as background as
    // well.
    if (hit && hit != &panel) return;
    if (auto* calc = m_window.findChild<QWidget*>(QStringLiteral("PanelCalcolaImp"))) calc->hide();
}

void ProgrammingCardPanel::showCorrectionBoxes() {
    const cards::CardImage& edit = m_ctx.cardDesk().editImage;
    for (const auto& c : kCorrections)
        if (auto* box = m_window.findChild<QAbstractButton*>(QLatin1String(c.box))) {
            const QSignalBlocker block(box);
            box->setChecked(cards::prog::correctionTicked(edit, c.which));
        }
}

bool ProgrammingCardPanel::confirmed(int text, int caption) {
    // Only the OK answer is consent; whatever else the box returns leaves the card as it was.
    return m_ctx.services().dialogs.messageBox(m_ctx.messages().text(text), m_ctx.messages().text(caption),
                                               platform::Dialogs::OkCancel, platform::Dialogs::Question) ==
           platform::Dialogs::Ok;
}

void ProgrammingCardPanel::disabledCardTicked() {
    auto* list = m_window.findChild<QListWidget*>(QStringLiteral("CheckListBoxTessereDisabilitate"));
    const auto change = m_editor.tickChange<101>(list);
    if (!change) return;
    // The rule may ask its own questions through the callback, and it returns the ticks that hold
    // afterwards. These go back into the list, so the list shows the outcome and not just the
    // user's click.
    const auto t = cards::prog::disabledCardTicked(m_ctx.cardDesk().editImage, change->second, change->first,
                                                   [this](int text, int caption) { return confirmed(text, caption); });
    m_editor.setTicks(list, QVector<bool>(t.begin(), t.end()));
}

void ProgrammingCardPanel::driverGridLeft() {
    auto* grid = m_window.findChild<QTableWidget*>(QStringLiteral("StringGrid800Autisti"));
    if (!grid) return;
    QStringList codes;
    // A cell without an item adds an empty text, so that the position in the list stays the row
    // number: with only rows 0 and 2 filled, the list is code, empty, code.
    for (int row = 0; row < 99 && row < grid->rowCount(); ++row)
        codes << (grid->item(row, 1) ? grid->item(row, 1)->text() : QString());
    // Added to and not replaced, because the grid can be left again before the earlier messages
    // have been shown.
    m_repeatedCodes += cards::prog::storeDriverCodes(m_ctx.cardDesk().editImage, codes, m_ctx.messages());
    m_editor.fillCardEditor();
    // Left with a click: a box opened in the middle of it would take the click from the control the user
    // pressed ("Scrivi TAG" would need a second one), so the repeated codes are told once the click is done.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        // One watch is enough for a click; leaving the grid again meanwhile only adds to the
        // messages it will tell.
        if (!m_clickEnd) {
            m_clickEnd = new ClickEndWatch([this] {
                // The watch deletes itself, so the pointer is cleared first; a later departure
                // from the grid can then set up a new one.
                m_clickEnd = nullptr;
                tellRepeatedCodes();
            }, this);
            // Installed on the application, since the release may go to any control and not only
            // to the grid.
            qApp->installEventFilter(m_clickEnd);
        }
        return;
    }
    tellRepeatedCodes();
}

void ProgrammingCardPanel::tellRepeatedCodes() {
    // The member is emptied before the first box opens. Messages added while a box is on screen
    // stay in the member for the next call, and none is told twice.
    const QStringList repeated = std::exchange(m_repeatedCodes, {});
    for (const QString& message : repeated) {
        m_ctx.services().beeper.beep();
        m_ctx.services().dialogs.showMessage(message);
    }
}

void ProgrammingCardPanel::button800CalcolaImpulsiClick() {
    const auto text = [this](const char* name) {
        auto* e = m_window.findChild<QLineEdit*>(QLatin1String(name));
        return e ? e->displayText() : QString();
    };
    const cards::prog::Calibration result =
        cards::prog::calibrate(m_ctx.cardDesk().readImage, m_ctx.cardDesk().editImage, text("MaskEdit800LitriVireo"),
                               text("MaskEdit800LitriErogati"), m_ctx.state().editionName);
    m_ctx.services().beeper.beep();
    m_ctx.services().dialogs.showMessage(result.message);
    // The message is shown in either case, but without a stored result the panel stays open with
    // its entries, ready for another try.
    if (!result.stored) return;
    if (auto* panel = m_window.findChild<QWidget*>(QStringLiteral("PanelCalcolaImp"))) panel->hide();
    m_editor.fillCardEditor();
}

void ProgrammingCardPanel::buttonStampaCodiciClick() {
    const bool extended = m_ctx.services().folder.exists(QStringLiteral("codext.txt"));
    // The file's presence is looked up at each click, so adding or removing it takes effect
    // without a restart.
    const QStringList lines = cards::prog::codePrintout(m_ctx.cardDesk().editImage, extended,
                                                        m_ctx.state().reportTitleLine, m_ctx.messages());
    const int machineCode = cards::pins::machineCodeNumber(m_ctx.state().machineCode);
    // The PIN list is written only for a positive machine code. A failed write goes to the log and
    // does not stop the printout below.
    if (machineCode > 0) {
        const platform::Status written = cards::pins::writePinList(m_ctx.services().folder, machineCode);
        if (written.ok()) m_ctx.services().dialogs.showMessage(QStringLiteral("PIN.CSV update"));
        else m_ctx.services().log.logEvent(0, written.error().detail);
    }
    auto& report = m_ctx.reportState();
    // The lines of the last report are cleared first, so the window shows this printout alone.
    // They are set even if there is no report window to show.
    report.lines.clear();
    report.lines.setLines(lines);
    if (QWidget* window = m_ctx.windows().formReport) {
        window->show();
        window->raise();
    }
}

}  // namespace app
