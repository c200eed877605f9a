#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace comlink {

// The receiver's log on screen (MemoAbilitazioni): at most 100 lines, the oldest going first.
class ReceiverMemo {
public:
    static constexpr int kMaxLines = 100;

    void add(const QString& line) {
        m_lines.append(line);
        while (m_lines.size() > kMaxLines) m_lines.removeFirst();
        if (onChanged) onChanged();
    }
    void clear() {
        m_lines.clear();
        if (onChanged) onChanged();
    }
    const QStringList& lines() const { return m_lines; }

    // Told after every change; the window shows lines().
    std::function<void()> onChanged;

private:
    QStringList m_lines;
};

}  // namespace comlink
