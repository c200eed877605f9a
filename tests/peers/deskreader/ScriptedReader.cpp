/*
 * Answers each request with the next step of a queue, or with the default step once the queue is
 * empty. Tests fill the queue from their own thread while the line's thread takes from it, so a
 * mutex guards the script.
 */
#include "ScriptedReader.h"

namespace peers {

// The line is the last member, so its thread starts after the script exists and stops before it
// goes.
ScriptedReader::ScriptedReader() : m_line([this](const ReaderLine::Request& r) { return answer(r); }) {}

ScriptedReader::Step ScriptedReader::reply(quint8 status, const QByteArray& data, int delayMs) {
    return [=](quint8 seq, quint8 addr, const ReaderLine::Request&) {
        ReaderLine::Answer a;
        a.bytes = ReaderLine::replyFrame(seq, addr, status, data);
        a.delayMs = delayMs;
        return a;
    };
}

ScriptedReader::Step ScriptedReader::replyOff(quint8 status, const QByteArray& data, int seqDelta, int addrDelta) {
    return [=](quint8 seq, quint8 addr, const ReaderLine::Request&) {
        ReaderLine::Answer a;
        // The sums wrap at a byte (SEQ FF plus 1 is 00), and the BCC is computed over the shifted
        // values, so it still matches.
        a.bytes = ReaderLine::replyFrame(quint8(seq + seqDelta), quint8(addr + addrDelta), status, data);
        return a;
    };
}

ScriptedReader::Step ScriptedReader::raw(const QByteArray& bytes) {
    return [=](quint8, quint8, const ReaderLine::Request&) {
        ReaderLine::Answer a;
        a.bytes = bytes;
        return a;
    };
}

ScriptedReader::Step ScriptedReader::silence() {
    return [](quint8, quint8, const ReaderLine::Request&) { return ReaderLine::Answer{}; };
}

void ScriptedReader::queue(Step step) {
    QMutexLocker lock(&m_mutex);
    m_steps.push_back(std::move(step));
}

void ScriptedReader::queue(int times, const Step& step) {
    for (int i = 0; i < times; ++i) queue(step);
}

void ScriptedReader::setDefault(Step step) {
    QMutexLocker lock(&m_mutex);
    m_default = std::move(step);
}

ReaderLine::Answer ScriptedReader::answer(const ReaderLine::Request& r) {
    Step step;
    quint8 addr = r.addr();
    {
        QMutexLocker lock(&m_mutex);
        // A resynchronisation block carries no ADDR, so the last frame's is used.
        if (r.resync)
            addr = m_lastAddr;
        else
            m_lastAddr = r.addr();
        if (!m_steps.empty()) {
            step = std::move(m_steps.front());
            m_steps.pop_front();
        } else {
            step = m_default;
        }
    }
    // The step runs with the mutex released, so it may itself queue further steps.
    return step ? step(r.seq(), addr, r) : ReaderLine::Answer{};
}

}  // namespace peers
