#include "RefuellingExport.h"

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
        QByteArray reply = header + "\n";
        if (call.query(QStringLiteral("codiceMacchina")) != installation) return reply;
        int sent = 0;
        for (const QByteArray& line : m_lines) {
            if (sent >= pageSize) break;
            if (line.left(8).toLongLong() <= after) continue;
            reply += line + "\n";
            ++sent;
        }
        return reply;
    };
}

}  // namespace peers
