#include "app/PassDevicePanel.h"

#include "app/AppContext.h"
#include "cards/PassDevice.h"
#include "online/MapPage.h"

#include <QtCore/QEvent>
#include <QtCore/QSignalBlocker>
#include <QtGui/QFocusEvent>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QWidget>

#include <utility>

namespace app {

namespace {

// The fields that "EDIT" opens; a click into any of them selects its whole text.
const char* const kEditable[] = {"MaskEditVpContaMetri", "MaskEditVpSalita",     "MaskEditVpDiscesa",
                                 "MaskEditVpMetriUltimoRif", "MaskEditVpContaMinuti", "MaskEditVpFermo",
                                 "MaskEditVpMinUltimoRif", "MaskEditVpV1",         "MaskEditVpV2",
                                 "MaskEditVpV3",         "MaskEditVpVMAX"};
const char* const kSpeeds[] = {"MaskEditVpV1", "MaskEditVpV2", "MaskEditVpV3"};
const char* const kLogField = "MaskEditVpDebug";

void whiteBackground(QWidget* w) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);
}

}  // namespace

PassDevicePanel::PassDevicePanel(AppContext& ctx, QWidget& window, std::function<void()> fillCardEditor)
    : QObject(&window), m_ctx(ctx), m_window(window), m_fillCardEditor(std::move(fillCardEditor)) {
    for (const char* name : kEditable)
        if (auto* field = child<QLineEdit>(name)) {
            connect(field, &QLineEdit::textChanged, this, [this, field] { fieldChanged(field); });
            field->installEventFilter(this);
        }
    if (auto* log = child<QLineEdit>(kLogField))
        connect(log, &QLineEdit::textChanged, this, [this, log] { fieldChanged(log); });
    const auto clicked = [&](const char* name, auto handler) {
        if (auto* b = child<QAbstractButton>(name)) connect(b, &QAbstractButton::clicked, this, handler);
    };
    clicked("ButtonVpEdit", [this] { editClicked(); });
    clicked("CheckBoxVpProgPerc", [this] { requestReprogramming(); });
    clicked("CheckBoxVpProgParam", [this] { requestReprogramming(); });
    clicked("SpeedButtonAdLog", [this] { showLogList(); });
    clicked("ButtonChiudiLog", [this] { closeLogList(); });
    clicked("ButtonAzzeraUltimoRif", [this] { clearPreviousClicked(); });
    clicked("SpeedButton1", [this] { carriedVehicleClicked(); });
    clicked("SpeedButton2", [this] {
        if (auto* route = child<QLineEdit>("MaskEditVpUltimaPos")) showOnMap(m_ctx, route->text());
    });
    if (auto* list = child<QListWidget>("CheckListBoxLog"))
        connect(list, &QListWidget::itemChanged, this, [this] { logTicksChanged(); });
}

void PassDevicePanel::showOnMap(AppContext& ctx, const QString& text) {
    // Opened as an address by the desktop, never through a command interpreter.
    ctx.services().urls.open(online::mapPageAddress(ctx.hosts().onlineService, text));
}

template <class W>
W* PassDevicePanel::child(const char* name) const {
    return m_window.findChild<W*>(QLatin1String(name));
}

bool PassDevicePanel::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && event->type() == QEvent::MouseButtonRelease) field->selectAll();
    if (field && event->type() == QEvent::FocusOut) {
        // Leaving the field for another control, not the window losing the focus.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            for (int i = 0; i < 3; ++i)
                if (field->objectName() == QLatin1String(kSpeeds[i])) leftSpeed(i);
    }
    return QObject::eventFilter(watched, event);
}

void PassDevicePanel::editClicked() {
    for (const char* name : kEditable)
        if (auto* field = child<QLineEdit>(name)) {
            field->setReadOnly(false);
            whiteBackground(field);
        }
    if (auto* log = child<QLineEdit>(kLogField)) log->setReadOnly(false);
    for (const char* name : {"CheckBoxVpProgPerc", "CheckBoxVpProgParam"})
        if (auto* box = child(name)) {
            box->setEnabled(true);
            box->setAutoFillBackground(true);
            whiteBackground(box);
        }
    if (auto* list = child("CheckListBoxLog")) list->setEnabled(true);
}

void PassDevicePanel::fieldChanged(QLineEdit* field) {
    const QString name = field->objectName();
    // Nothing stored (a counter that is no number, a value its bytes cannot hold): the text stays as typed.
    if (cards::pass::storeField(m_ctx.cardDesk(), name, field->text()) != cards::pass::Stored::Yes) return;
    if (cards::pass::isCounterField(name)) tickRequest("CheckBoxVpProgPerc");
    else if (cards::pass::isSpeedField(name)) tickRequest("CheckBoxVpProgParam");
}

void PassDevicePanel::tickRequest(const char* box) {
    auto* b = child<QAbstractButton>(box);
    if (!b || !b->isEnabled() || b->isChecked()) return;
    b->setChecked(true);
    requestReprogramming();
}

void PassDevicePanel::requestReprogramming() {
    const auto ticked = [this](const char* name) {
        auto* b = child<QAbstractButton>(name);
        return b && b->isChecked();
    };
    const int state = cards::pass::requestReprogramming(m_ctx.cardDesk().editImage, ticked("CheckBoxVpProgPerc"),
                                                        ticked("CheckBoxVpProgParam"));
    if (auto* combo = child<QComboBox>("ComboBoxStatoWrite")) combo->setCurrentIndex(state);
}

void PassDevicePanel::leftSpeed(int which) {
    QLineEdit* speeds[3];
    std::array<QString, 3> texts;
    for (int i = 0; i < 3; ++i) {
        speeds[i] = child<QLineEdit>(kSpeeds[i]);
        if (!speeds[i]) return;
        texts[static_cast<std::size_t>(i)] = speeds[i]->text();
    }
    // Each field that takes another's text stores it through its own change.
    for (const cards::pass::SpeedCopy& c : cards::pass::speedOrder(which, texts))
        speeds[c.to]->setText(speeds[c.from]->text());
}

void PassDevicePanel::showLogList() {
    auto* log = child<QLineEdit>(kLogField);
    auto* list = child<QListWidget>("CheckListBoxLog");
    if (!log || !list) return;
    const auto ticks = cards::pass::logTicks(int(cards::pass::wholeNumber(log->text()).value_or(0)));
    {
        const QSignalBlocker block(list);
        for (int i = 0; i < 4 && i < list->count(); ++i)
            list->item(i)->setCheckState(ticks[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    }
    list->show();
    if (auto* close = child("ButtonChiudiLog")) close->show();
}

std::optional<std::array<bool, 4>> PassDevicePanel::logListTicks() const {
    auto* list = child<QListWidget>("CheckListBoxLog");
    if (!list || list->count() < 4) return std::nullopt;
    std::array<bool, 4> ticks{};
    for (int i = 0; i < 4; ++i) ticks[static_cast<std::size_t>(i)] = list->item(i)->checkState() == Qt::Checked;
    return ticks;
}

void PassDevicePanel::setLogOptionsFromList() {
    auto* log = child<QLineEdit>(kLogField);
    const auto ticks = logListTicks();
    if (log && ticks) log->setText(QString::number(cards::pass::logOptions(*ticks)));
}

void PassDevicePanel::logTicksChanged() {
    auto* log = child<QLineEdit>(kLogField);
    const auto ticks = logListTicks();
    if (!log || !ticks) return;
    // The list's ticks always mirror the log field; when they still do, an item's text changed, not a tick.
    if (cards::pass::logOptions(*ticks) == (cards::pass::wholeNumber(log->text()).value_or(0) & 15)) return;
    setLogOptionsFromList();
    tickRequest("CheckBoxVpProgParam");
}

void PassDevicePanel::closeLogList() {
    setLogOptionsFromList();
    if (auto* list = child("CheckListBoxLog")) list->hide();
    if (auto* close = child("ButtonChiudiLog")) close->hide();
}

void PassDevicePanel::clearPreviousClicked() {
    for (const char* name : {"MaskEditVpMetriUltimoRif", "MaskEditVpMinUltimoRif"})
        if (auto* field = child<QLineEdit>(name)) field->setText(QStringLiteral("0"));
    cards::pass::clearPreviousEnabling(m_ctx.cardDesk());
}

void PassDevicePanel::carriedVehicleClicked() {
    cards::pass::showCarriedVehicle(m_ctx.cardDesk());
    if (m_fillCardEditor) m_fillCardEditor();
}

}  // namespace app
