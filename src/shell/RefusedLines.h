#pragma once

#include "shell/EventLog.h"

#include <QtCore/QString>

#include <limits>

namespace shell {

// The lines a reader refuses from one file, told in VIREO.LOG: the first few each on a line of their own (each cut
// to a bounded length), the rest only counted, in one line at the end. A file full of bad lines, planted or
// damaged, so costs the log a few lines, not one line each.
class RefusedLines {
public:
    static constexpr int kShown = 5;           // lines told one by one
    static constexpr int kShownCharacters = 200;  // of each told line

    // `what` opens every line it logs: the file and what happened to the line ("giacenze_sospese.txt: riga non
    // valida").
    RefusedLines(const EventLog& log, int category, QString what);
    ~RefusedLines();
    RefusedLines(const RefusedLines&) = delete;
    RefusedLines& operator=(const RefusedLines&) = delete;

    void refuse(const QString& line);
    // Counts `n` more refused lines that the caller did not keep (it kept the first `kShown` to tell).
    void refuseUntold(qsizetype n) { m_count += int(qMin<qsizetype>(n, std::numeric_limits<int>::max() - m_count)); }
    // Logs the count of the lines not told one by one, once; the destructor calls it.
    void end();
    int count() const { return m_count; }

private:
    const EventLog& m_log;
    int m_category;
    QString m_what;
    int m_count = 0;
    bool m_ended = false;
};

}  // namespace shell
