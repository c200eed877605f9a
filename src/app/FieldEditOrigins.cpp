#include "app/FieldEditOrigins.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace app {

namespace {

QByteArray bytesAt(const cards::CardImage& image, cards::ByteSpan span) {
    return QByteArray(reinterpret_cast<const char*>(image.data() + span.at), span.count);
}

void putBytes(cards::CardImage& image, cards::ByteSpan span, const QByteArray& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.bytes.begin() + span.at);
}

}  // namespace

FieldEditOrigins::FieldEditOrigins(cards::CardDesk& desk, QObject* parent) : QObject(parent), m_desk(desk) {}

void FieldEditOrigins::watch(QLineEdit* field, BytesOf bytesOf) {
    m_bytesOf.insert(field, std::move(bytesOf));
    field->installEventFilter(this);
    // A field that goes leaves nothing behind: another one made at its address is not taken for it.
    connect(field, &QObject::destroyed, this, [this, field] {
        m_bytesOf.remove(field);
        m_origins.remove(field);
    });
}

void FieldEditOrigins::begin(QLineEdit* field) {
    if (m_origins.contains(field)) return;
    const BytesOf bytesOf = m_bytesOf.value(field);
    const auto span = bytesOf ? bytesOf() : std::nullopt;
    if (!span) return;
    m_origins.insert(field, {field->text(), *span, bytesAt(m_desk.readImage, *span), bytesAt(m_desk.editImage, *span)});
}

void FieldEditOrigins::changing(QLineEdit* field) {
    // Every way of typing passes the events watched below first; a change without one starts from the bytes the
    // card holds now, which are still those of before the change.
    begin(field);
}

void FieldEditOrigins::putBack(QLineEdit* field) {
    const auto it = m_origins.constFind(field);
    if (it == m_origins.cend()) return;
    putBytes(m_desk.readImage, it->span, it->read);
    putBytes(m_desk.editImage, it->span, it->edit);
    {
        const QSignalBlocker block(field);
        field->setText(it->text);
    }
    m_origins.erase(it);
}

void FieldEditOrigins::forget(QLineEdit* field) { m_origins.remove(field); }

void FieldEditOrigins::forgetAll() { m_origins.clear(); }

bool FieldEditOrigins::eventFilter(QObject* watched, QEvent* event) {
    // A field being destroyed still sends events (its focus, its hiding) once it is no line edit any more.
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::DragEnter:
    case QEvent::InputMethod:
        begin(field);
        break;
    case QEvent::FocusOut:
        // A context menu takes the focus within the edit (its paste is a change of the field like a key).
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) forget(field);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app
