#pragma once

#include "ReaderLine.h"

#include <QtCore/QMutex>

#include <deque>
#include <functional>

namespace peers {

// A reader endpoint that answers each request (or resynchronisation block) with the next step of a script:
// a reply built for that request, bytes as given, or silence. An empty script answers nothing.
class ScriptedReader {
public:
    // seq and addr of the request being answered (for a resynchronisation block: the SEQ it asks for and the
    // ADDR of the frame before it).
    using Step = std::function<ReaderLine::Answer(quint8 seq, quint8 addr, const ReaderLine::Request& request)>;

    ScriptedReader();

    static Step reply(quint8 status, const QByteArray& data = {}, int delayMs = 0);
    // A reply whose SEQ is `seqDelta` above the request's and whose ADDR is `addrDelta` above.
    static Step replyOff(quint8 status, const QByteArray& data, int seqDelta, int addrDelta);
    static Step raw(const QByteArray& bytes);
    static Step silence();

    void queue(Step step);
    void queue(int times, const Step& step);
    // Answers every request with this once the script is used up (none: silence).
    void setDefault(Step step);
    ReaderLine& line() { return m_line; }

private:
    ReaderLine::Answer answer(const ReaderLine::Request& r);
    QMutex m_mutex;
    std::deque<Step> m_steps;
    Step m_default;
    quint8 m_lastAddr = 0;
    ReaderLine m_line;
};

}  // namespace peers
