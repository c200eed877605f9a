#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace messages {

// The numbered message texts of the program: the text of message n is entry n, empty where the number
// has no text. 1..752 are messages, 1001..1469 control captions.
class MessageTable {
public:
    QString text(int n) const { return n >= 0 && n < m_texts.size() ? m_texts[n] : QString(); }
    void set(int n, const QString& text) {
        if (n < 0) return;
        if (n >= m_texts.size()) m_texts.resize(n + 1);
        m_texts[n] = text;
    }
    int size() const { return static_cast<int>(m_texts.size()); }
    void clear() { m_texts.clear(); }

private:
    QStringList m_texts;
};

}  // namespace messages
