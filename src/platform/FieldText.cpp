#include "platform/FieldText.h"

#include <QtCore/QPointer>
#include <QtGui/QValidator>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace platform {

namespace {

bool isLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

// The rule in front of whatever rule the field had: the text is made one line, then the field's own rule judges it.
class OneLineValidator final : public QValidator {
public:
    OneLineValidator(const QValidator* own, QObject* parent) : QValidator(parent), m_own(own) {}

    State validate(QString& input, int& pos) const override {
        if (std::any_of(input.cbegin(), input.cend(), isLineEnd)) input = oneLine(input, &pos);
        return m_own ? m_own->validate(input, pos) : Acceptable;
    }
    void fixup(QString& input) const override {
        if (m_own) m_own->fixup(input);
    }

private:
    QPointer<const QValidator> m_own;
};

void guard(QLineEdit* edit) {
    // A spin box's field takes only its numbers already, through the box's own rule.
    if (qobject_cast<QAbstractSpinBox*>(edit->parent())) return;
    const QValidator* own = edit->validator();
    if (dynamic_cast<const OneLineValidator*>(own)) return;
    edit->setValidator(new OneLineValidator(own, edit));
}

// Looks at each field as it is first shown, as it takes the focus and as something is dragged over it: a rule the
// field's code sets later is put behind this one again before anything can be typed, pasted or dropped.
class FieldWatch final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::FocusIn:
        case QEvent::DragEnter:
            if (auto* edit = qobject_cast<QLineEdit*>(watched)) guard(edit);
            break;
        default:
            break;
        }
        return false;
    }
};

}  // namespace

QString oneLine(QString text, int* cursor) {
    QString out;
    out.reserve(text.size());
    const qsizetype first = std::find_if_not(text.cbegin(), text.cend(), isLineEnd) - text.cbegin();
    qsizetype last = text.size();
    while (last > first && isLineEnd(text[last - 1])) --last;
    int moved = cursor ? *cursor : 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool keep = i >= first && i < last;
        if (keep && !isLineEnd(text[i])) {
            out += text[i];
            continue;
        }
        // A run of line ends inside the text is one blank, at the run's first character.
        const bool blank = keep && !isLineEnd(text[i - 1]);
        if (blank) out += u' ';
        if (cursor && i < *cursor && !blank) --moved;
    }
    if (cursor) *cursor = std::clamp(moved, 0, int(out.size()));
    return out;
}

void keepFieldsOnOneLine() {
    static QPointer<FieldWatch> watch;
    if (watch || !qApp) return;
    watch = new FieldWatch(qApp);
    qApp->installEventFilter(watch);
}

}  // namespace platform
