/*
 * Links the pass-device fields of the card editor to the card desk. Typed text goes through the
 * store functions of cards::pass; a refused text is put back from the edit origins, and an
 * accepted one may tick a reprogramming box. Ticking a box, by the user or by tickReprogramming(),
 * leads to reprogrammingRequest(), which works out the write state from both boxes and shows it in
 * the combo box. Values the program sets itself are written with signals blocked, so those places
 * store the value and drop the field's edit origin on their own.
 */
#include "app/PassDevicePanel.h"

#include "app/AppContext.h"
#include "app/CardEditorPanel.h"
#include "cards/PassDevice.h"
#include "messages/ConversionError.h"
#include "online/OnlineUrl.h"

#include <QtCore/QEvent>
#include <QtCore/QSignalBlocker>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

namespace app {

namespace {

const char* const kCounters[] = {"MaskEditVpContaMetri", "MaskEditVpSalita",         "MaskEditVpDiscesa",
                                 "MaskEditVpMetriUltimoRif", "MaskEditVpContaMinuti", "MaskEditVpFermo",
                                 "MaskEditVpMinUltimoRif"};
// The order counts: speedFieldLeft() uses the first three names by index as the fields to be kept
// in order, so VMAX has to stay last.
const char* const kSpeeds[] = {"MaskEditVpV1", "MaskEditVpV2", "MaskEditVpV3", "MaskEditVpVMAX"};

}  // namespace

QString mapPageAddress(const QString& onlineHost, const QString& text) {
    // One URL rule for every request: the route's "+", ":" and "," stay as they are.
    return QString::fromLatin1(online::wireText(QStringLiteral("http://") + onlineHost + QStringLiteral("/vol/maps.asp?q=") + text));
}

PassDevicePanel::PassDevicePanel(AppContext& ctx, QWidget& window, CardEditorPanel& editor)
    : QObject(&window), m_ctx(ctx), m_window(window), m_editor(editor) {
    connectHandlers();
}

void PassDevicePanel::connectHandlers() {
    // The lookup gives null for a control the window does not have, and the handlers below check
    // for that, so a missing control only loses its own function.
    const auto child = [this](const char* name) { return m_window.findChild<QWidget*>(QLatin1String(name)); };
    cards::CardDesk& desk = m_ctx.cardDesk();
    FieldEditOrigins& origins = m_editor.editOrigins();
    // A field that does not take its text says so, and shows again what it held before the edit, which the card
    // keeps: the keystrokes before the refused one were stored as they came.
    const auto refused = [this, &origins](QLineEdit* field, const QString& message) {
        origins.putBack(field);
        m_ctx.services().dialogs.showMessage(message);
    };
    const auto noByte = [](const QString& text) {
        return QStringLiteral("'%1' non e' un valore valido: da 0 a 255").arg(text);
    };
    const auto watch = [&origins](QLineEdit* field) {
        // The control's name is copied into the callback, which asks for the stored bytes whenever
        // it is called.
        origins.watch(field, [control = field->objectName()] { return cards::pass::storedBytes(control); });
    };
    for (const char* name : kCounters)
        if (auto* field = qobject_cast<QLineEdit*>(child(name))) {
            watch(field);
            connect(field, &QLineEdit::textEdited, this, [this, &desk, &origins, field, refused](const QString& text) {
                // This comes before the attempt to store, because a refused text leads straight to
                // putBack(), which needs the state from before the edit.
                origins.changing(field);
                if (!cards::pass::storeCounter(desk, field->objectName(), text))
                    return refused(field, messages::notWholeNumberText(text));
                // Not every counter asks for reprogramming; the rule goes by the field's name. The
                // speed fields below tick the other box, CheckBoxVpProgParam, on each accepted
                // change.
                if (cards::pass::counterAsksReprogramming(field->objectName())) tickReprogramming("CheckBoxVpProgPerc");
            });
        }
    for (int i = 0; i < 4; ++i)
        if (auto* field = qobject_cast<QLineEdit*>(child(kSpeeds[i]))) {
            watch(field);
            connect(field, &QLineEdit::textEdited, this,
                    [this, &desk, &origins, field, refused, noByte](const QString& text) {
                        origins.changing(field);
                        if (!cards::pass::storeByteField(desk, field->objectName(), text))
                            return refused(field, noByte(text));
                        tickReprogramming("CheckBoxVpProgParam");
                    });
            field->installEventFilter(this);
        }
    for (const char* name : kCounters)
        if (QWidget* field = child(name)) field->installEventFilter(this);
    if (auto* debug = qobject_cast<QLineEdit*>(child("MaskEditVpDebug"))) {
        watch(debug);
        connect(debug, &QLineEdit::textEdited, this, [&desk, &origins, debug, refused, noByte](const QString& text) {
            origins.changing(debug);
            if (!cards::pass::storeByteField(desk, debug->objectName(), text)) refused(debug, noByte(text));
        });
    }

    const auto clicked = [&](const char* name, auto handler) {
        if (auto* b = qobject_cast<QAbstractButton*>(child(name))) connect(b, &QAbstractButton::clicked, this, handler);
    };
    clicked("ButtonVpEdit", [this] { buttonVpEditClick(); });
    clicked("CheckBoxVpProgPerc", [this] { reprogrammingRequest(); });
    clicked("CheckBoxVpProgParam", [this] { reprogrammingRequest(); });
    auto* logList = qobject_cast<QListWidget*>(child("CheckListBoxLog"));
    auto* closeLog = child("ButtonChiudiLog");
    // Reads the first four entries as ticks; a missing list or a shorter one leaves the rest
    // unticked.
    const auto logSum = [logList] {
        std::array<bool, 4> ticked{};
        for (int i = 0; i < 4 && logList && i < logList->count(); ++i)
            ticked[static_cast<std::size_t>(i)] = logList->item(i)->checkState() == Qt::Checked;
        return cards::pass::logValue(ticked);
    };
    clicked("SpeedButtonAdLog", [this, logList, closeLog, child] {
        auto* debug = qobject_cast<QLineEdit*>(child("MaskEditVpDebug"));
        const int value = debug ? debug->text().trimmed().toInt() : 0;
        if (logList) {
            QVector<bool> ticks(logList->count());
            // Bit i of the number is entry i of the list: 5 is binary 0101 and ticks the first and
            // third entries. Text that is not a number reads as 0 and ticks nothing.
            for (int i = 0; i < 4 && i < ticks.size(); ++i) ticks[i] = (value >> i) & 1;
            m_editor.setTicks(logList, ticks);
            logList->show();
        }
        if (closeLog) closeLog->show();
    });
    clicked("ButtonChiudiLog", [this, logList, closeLog, logSum] {
        // Closing writes the number again from the ticks, even if none was changed. The
        // reprogramming box is not touched here; the itemChanged handler does that when a tick
        // changes.
        setDebug(logSum());
        if (logList) logList->hide();
        if (closeLog) closeLog->hide();
    });
    if (logList)
        connect(logList, &QListWidget::itemChanged, this, [this, logList] {
            // itemChanged is sent for other changes of an item as well as for its tick, so an
            // empty result ends the handler.
            const auto change = m_editor.tickChange<4>(logList);
            if (!change) return;
            // The list and the number field are both set from the same reported ticks, so they
            // agree afterwards.
            m_editor.setTicks(logList, QVector<bool>(change->second.begin(), change->second.end()));
            setDebug(cards::pass::logValue(change->second));
            tickReprogramming("CheckBoxVpProgParam");
        });
    clicked("ButtonAzzeraUltimoRif", [this, &desk, child] {
        for (const char* name : {"MaskEditVpMetriUltimoRif", "MaskEditVpMinUltimoRif"})
            if (auto* field = qobject_cast<QLineEdit*>(child(name))) {
                const QSignalBlocker block(field);
                field->setText(QStringLiteral("0"));
                // The zero did not come from an edit, so the remembered origin is dropped;
                // otherwise a later refusal could bring back a text from before the reset.
                m_editor.editOrigins().forget(field);
            }
        // setText() sends no textEdited, so the typing handlers did not store the zeros; this one
        // call changes the card data for both fields.
        cards::pass::clearPrevious(desk);
    });
    clicked("SpeedButton1", [this, &desk] {
        // The desk is changed first, because the editor is then filled from it.
        cards::pass::showCarriedVehicle(desk);
        m_editor.fillCardEditor();
    });
    clicked("SpeedButton2", [this, child] {
        auto* route = qobject_cast<QLineEdit*>(child("MaskEditVpUltimaPos"));
        // Without the route field the page is asked for with an empty query text.
        m_ctx.services().urls.open(mapPageAddress(m_ctx.hosts().onlineService, route ? route->text() : QString()));
    });
}

bool PassDevicePanel::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field) return QObject::eventFilter(watched, event);
    // Selecting on release is deliberate: the press places the cursor and would drop a selection
    // made earlier. The event still goes on to the field.
    if (event->type() == QEvent::MouseButtonRelease && !field->isReadOnly()) field->selectAll();
    // Speeds are put in order on leaving the field and not while typing, since the "1" of a
    // half-typed "120" would be moved at once. VMAX has the filter only for the selection above.
    if (event->type() == QEvent::FocusOut)
        for (int i = 0; i < 3; ++i)
            if (field->objectName() == QLatin1String(kSpeeds[i])) speedFieldLeft(i);
    return QObject::eventFilter(watched, event);
}

void PassDevicePanel::buttonVpEditClick() {
    for (const char* name : {"MaskEditVpContaMetri", "MaskEditVpSalita", "MaskEditVpDiscesa", "MaskEditVpMetriUltimoRif",
                             "MaskEditVpContaMinuti", "MaskEditVpFermo", "MaskEditVpMinUltimoRif", "MaskEditVpV1",
                             "MaskEditVpV2", "MaskEditVpV3", "MaskEditVpVMAX"})
        if (auto* field = m_window.findChild<QLineEdit*>(QLatin1String(name))) {
            field->setReadOnly(false);
            QPalette palette = field->palette();
            palette.setColor(QPalette::Base, Qt::white);
            field->setPalette(palette);
        }
    if (auto* debug = m_window.findChild<QLineEdit*>(QStringLiteral("MaskEditVpDebug"))) debug->setReadOnly(false);
    // Enabling the two boxes also lets tickReprogramming() work, as it leaves a disabled box
    // alone.
    for (const char* name : {"CheckBoxVpProgPerc", "CheckBoxVpProgParam", "CheckListBoxLog"})
        if (auto* w = m_window.findChild<QWidget*>(QLatin1String(name))) w->setEnabled(true);
}

void PassDevicePanel::tickReprogramming(const char* name) {
    auto* box = m_window.findChild<QAbstractButton*>(QLatin1String(name));
    if (!box || !box->isEnabled()) return;
    {
        // setChecked() sends no clicked signal, so the handler of the box does not run and the
        // request is made by the call after this block.
        const QSignalBlocker block(box);
        box->setChecked(true);
    }
    reprogrammingRequest();
}

void PassDevicePanel::reprogrammingRequest() {
    const auto ticked = [this](const char* name) {
        auto* box = m_window.findChild<QAbstractButton*>(QLatin1String(name));
        return box && box->isChecked();
    };
    // Both boxes are passed together because the state depends on the pair; a missing box counts
    // as unticked. The result is used directly as the index in ComboBoxStatoWrite.
    const int state = cards::pass::reprogrammingRequest(m_ctx.cardDesk().editImage, ticked("CheckBoxVpProgPerc"),
                                                        ticked("CheckBoxVpProgParam"));
    if (auto* combo = m_window.findChild<QComboBox*>(QStringLiteral("ComboBoxStatoWrite"))) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(state);
    }
}

void PassDevicePanel::speedFieldLeft(int left) {
    QLineEdit* fields[3] = {};
    std::array<QString, 3> texts;
    for (int i = 0; i < 3; ++i) {
        fields[i] = m_window.findChild<QLineEdit*>(QLatin1String(kSpeeds[i]));
        // The order can be judged only with all three speeds at hand, so one missing field leaves
        // everything as it is.
        if (!fields[i]) return;
        texts[static_cast<std::size_t>(i)] = fields[i]->text();
    }
    const auto ordered = cards::pass::speedOrder(left, texts);
    for (int i = 0; i < 3; ++i) {
        const QString& text = ordered[static_cast<std::size_t>(i)];
        // Only a text that differs is written and stored, so leaving a field whose speeds are
        // already in order asks for no reprogramming.
        if (text == texts[static_cast<std::size_t>(i)]) continue;
        // A speed moved into order is a change like a typed one: stored, and the parameters to be reprogrammed.
        {
            const QSignalBlocker block(fields[i]);
            fields[i]->setText(text);
        }
        m_editor.editOrigins().forget(fields[i]);
        if (cards::pass::storeByteField(m_ctx.cardDesk(), fields[i]->objectName(), text))
            tickReprogramming("CheckBoxVpProgParam");
    }
}

void PassDevicePanel::setDebug(int value) {
    auto* debug = m_window.findChild<QLineEdit*>(QStringLiteral("MaskEditVpDebug"));
    if (debug) {
        const QSignalBlocker block(debug);
        debug->setText(QString::number(value));
        m_editor.editOrigins().forget(debug);
    }
    // Stored here because the blocked setText() reaches no typing handler; it is done even when
    // the window has no such field.
    cards::pass::storeByteField(m_ctx.cardDesk(), QStringLiteral("MaskEditVpDebug"), QString::number(value));
}

}  // namespace app
