#pragma once

#include "cards/CardImage.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace app {

// What each watched field of the card editor held when the user began editing it: its text and its bytes in both
// images of the desk. The fields store at every keystroke, so when a field refuses a value with a message the card
// would otherwise keep the keystroke before it while the field shows the refused text; the refusal puts the text
// and the bytes back as they were before the edit, and the next write puts on the card what the field shows.
// An edit begins with the first event that can change the field's text (focus, key, mouse, drop, input method)
// and ends when the field loses the focus, when the program sets the field, or at a refusal.
class FieldEditOrigins : public QObject {
public:
    using BytesOf = std::function<std::optional<cards::ByteSpan>()>;

    FieldEditOrigins(cards::CardDesk& desk, QObject* parent);

    // Watches `field`, whose value goes into the bytes `bytesOf` names as the edit begins.
    void watch(QLineEdit* field, BytesOf bytesOf);
    // The user's change has reached the field and is about to be stored: the edit's beginning, if nothing began it.
    void changing(QLineEdit* field);
    // A refused value: the field's text and bytes as before the edit; the next change begins a new edit.
    void putBack(QLineEdit* field);
    // The program set the field (a showing, an order or a reset of its own): what it now holds is its new start.
    void forget(QLineEdit* field);
    void forgetAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Origin {
        QString text;
        cards::ByteSpan span;
        QByteArray read, edit;
    };
    void begin(QLineEdit* field);

    cards::CardDesk& m_desk;
    QHash<QLineEdit*, BytesOf> m_bytesOf;
    QHash<QLineEdit*, Origin> m_origins;  // the edits under way
};

}  // namespace app
