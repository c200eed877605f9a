#include "archive/RecordReader.h"

namespace archive {

bool RecordReader::next(Line& line) {
    line.offset = m_reader.pos();
    QString part = m_reader.readLineLimited(kLineLimit);
    if (part.isEmpty()) return false;
    line.ended = part.endsWith(QLatin1Char('\n'));
    if (line.ended) {
        part.chop(1);
    } else if (part.size() == kLineLimit) {
        // Over-long: the rest up to the line end belongs to this line.
        for (QString more = m_reader.readLineLimited(kLineLimit); !more.isEmpty();
             more = m_reader.readLineLimited(kLineLimit)) {
            if (more.endsWith(QLatin1Char('\n'))) {
                more.chop(1);
                part += more;
                line.ended = true;
                break;
            }
            part += more;
        }
    }
    line.text = std::move(part);
    return true;
}

}  // namespace archive
