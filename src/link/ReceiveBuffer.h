#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

namespace comlink {

// The reply of the last controller exchange, read by every reply parser. It holds at most 200,000 bytes
// counting the closing "*" and the terminating zero of the stored text; the limits below keep every path
// inside them, so the buffer never grows past its size whatever the controller sends.
class ReceiveBuffer {
public:
    static constexpr int kCapacity = 200000;
    // Reply characters the serial path stores before "*" and the zero.
    static constexpr int kSerialLimit = kCapacity - 2;
    // Bytes the TCP path stores before the zero.
    static constexpr int kTcpLimit = kCapacity - 1;
    // Past this many bytes the TCP text is dropped as a runaway stream.
    static constexpr int kTcpFullMark = 199744;

    ReceiveBuffer() { m_bytes.reserve(kCapacity); }

    int size() const { return static_cast<int>(m_bytes.size()); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    const QByteArray& bytes() const { return m_bytes; }
    void clear() { m_bytes.clear(); }

    // Serial path: one reply character; false (nothing stored) when kSerialLimit characters are held.
    bool appendSerial(char c);
    // Closes a serial reply with "*" (counted in the length).
    void closeReply();
    // TCP path: stores what fits below kTcpLimit and answers how many bytes it took.
    qsizetype appendTcp(QByteArrayView bytes);
    // Serial-reader code of other subsystems that fills the buffer itself.
    void assign(QByteArrayView bytes) { m_bytes = bytes.first(qMin<qsizetype>(bytes.size(), kTcpLimit)).toByteArray(); }

    void stripLineEnds();
    // The reply holds its closing "*" as the last character, line ends after it aside: the controller's whole
    // answer.
    bool endsWithStar() const;
    // The controller's refusal: "/?" as the second and third characters.
    bool isRefusal() const { return m_bytes.size() >= 3 && m_bytes[1] == '/' && m_bytes[2] == '?'; }

private:
    QByteArray m_bytes;
};

}  // namespace comlink
