/*
 * Collects one controller reply, a character at a time from the serial line or in blocks from TCP,
 * and drops what exceeds the limit of each path.
 */
#include "link/ReceiveBuffer.h"

#include <algorithm>

namespace comlink {

bool ReceiveBuffer::appendSerial(char c) {
    if (m_bytes.size() >= kSerialLimit) return false;
    m_bytes.append(c);
    return true;
}

void ReceiveBuffer::closeReply() {
    if (m_bytes.size() < kTcpLimit) m_bytes.append('*');
}

qsizetype ReceiveBuffer::appendTcp(QByteArrayView bytes) {
    // With 199,990 bytes held, room is 9: a 20-byte block stores 9 and returns 9.
    const qsizetype room = std::max<qsizetype>(0, kTcpLimit - m_bytes.size());
    const qsizetype n = std::min(room, bytes.size());
    m_bytes.append(bytes.first(n));
    return n;
}

bool ReceiveBuffer::endsWithStar() const {
    qsizetype end = m_bytes.size();
    while (end > 0 && (m_bytes[end - 1] == '\r' || m_bytes[end - 1] == '\n')) --end;
    return end > 0 && m_bytes[end - 1] == '*';
}

void ReceiveBuffer::stripLineEnds() {
    m_bytes.removeIf([](char c) { return c == '\r' || c == '\n'; });
}

}  // namespace comlink
