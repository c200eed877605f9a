/*
 * Answers export calls from the stored lines, in the order add() received them. The handler keeps
 * a pointer to this object, so the object must outlive the handler's use. Asked ids and problems
 * are recorded before the checks that can end the answer at the header.
 */
#include "RefuellingExport.h"

#include <algorithm>

namespace peers {

FakeOnlineService::PageHandler RefuellingExport::handler() {
    return [this](const FakeOnlineService::Call& call) {
        if (call.query(QStringLiteral("cmd")) != QLatin1String("PAG") ||
            call.query(QStringLiteral("datiVirpass")) != QLatin1String("1"))
            m_problems << QStringLiteral("export asked without cmd=PAG&datiVirpass=1: ") + QString::fromLatin1(call.target);
        const QString id = call.query(QStringLiteral("ultimoID"));
        m_asked << id;
        bool ok = false;
        const qint64 after = id.toLongLong(&ok);
        if (!ok) m_problems << QStringLiteral("ultimoID is not a number: ") + id;
        QByteArray reply = header + lineEnd;
        if (call.query(QStringLiteral("codiceMacchina")) != installation) return reply;
        if (mostCalls >= 0 && m_asked.size() > mostCalls) return reply;
        QByteArrayList page;
        for (const QByteArray& line : m_lines) {
            if (page.size() >= pageSize) break;
            // With `after` 10 and `sentAgain` 2, ids up to 8 are skipped, so 9 and 10 come again.
            if (line.left(8).toLongLong() <= after - sentAgain) continue;
            page.append(line);
        }
        // Reversed after the page is cut, so the same records are sent either way.
        if (newestFirst) std::reverse(page.begin(), page.end());
        for (const QByteArray& line : page) reply += line + lineEnd;
        if (!lastLineEnded && !page.isEmpty()) reply.chop(lineEnd.size());
        return reply;
    };
}

}  // namespace peers
