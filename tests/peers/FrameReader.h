#pragma once

#include <QtCore/QByteArray>

namespace peers {

// Picks the frames "<prefix ... >" out of the bytes a device receives, one byte at a time; whatever lies outside
// a frame is skipped, and a "<" that does not go on as the prefix starts the search again.
class FrameReader {
public:
    explicit FrameReader(QByteArray prefix) : m_prefix(std::move(prefix)) {}
    // True when `c` closed a frame, which is then in `frame`.
    bool take(char c, QByteArray& frame) {
        if (m_pending.isEmpty()) {
            if (c == '<') m_pending = "<";
            return false;
        }
        m_pending += c;
        if (m_pending.size() <= m_prefix.size() && !m_prefix.startsWith(m_pending)) {
            m_pending = c == '<' ? QByteArray("<") : QByteArray();
            return false;
        }
        if (c != '>') return false;
        frame = m_pending;
        m_pending.clear();
        return true;
    }
    void clear() { m_pending.clear(); }

private:
    QByteArray m_prefix;
    QByteArray m_pending;
};

}  // namespace peers
