#pragma once

#include "FakeOnlineService.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>

namespace peers {

// The online service's refuelling export, as the service describes it:
//
//   GET /vol/listaRifornimentiExport.asp?cmd=PAG&datiVirpass=1&codiceMacchina=<code>&ultimoID=<id>  (signed)
//
// The reply is text, lines ended by LF: a header line, then the records of that installation whose record id
// (characters 1-8) is above `ultimoID`, in id order, at most one page of them. The client asks again with the
// id of the last record it took while a page was full.
//
//   peers::RefuellingExport export_;
//   export_.installation = "0042";
//   export_.add(builder.standardLine());           // lines from support::OnlineLineBuilder
//   service.setPage(peers::RefuellingExport::kPath, export_.handler());
class RefuellingExport {
public:
    static inline const QString kPath = QStringLiteral("/vol/listaRifornimentiExport.asp");

    QString installation = QStringLiteral("0042");
    int pageSize = 900;
    // Long enough that a header alone is an answer, not the short text of a failed request.
    QByteArray header = "IDRIF   DATASERV ORA RECORD CONTROLLORE (ESPORTAZIONE RIFORNIMENTI VIRPASS)";
    // What the service's text leaves open, played on demand: the page's records listed from the highest id down, and
    // the records of the `sentAgain` ids up to the one asked sent again with the page.
    bool newestFirst = false;
    int sentAgain = 0;
    // The end of each line (the folder's line rule reads a CR alone as one too), and whether the reply's last line
    // has it.
    QByteArray lineEnd = "\n";
    bool lastLineEnded = true;
    // Past this many calls the export answers its header alone: a client that would ask without end stops, and the
    // calls tell it (-1: no bound).
    int mostCalls = -1;

    void add(const QByteArray& line) { m_lines.append(line); }
    // Ids asked for, in order; calls that were not well formed are listed in problems().
    const QStringList& askedIds() const { return m_asked; }
    const QStringList& problems() const { return m_problems; }

    FakeOnlineService::PageHandler handler();

private:
    QList<QByteArray> m_lines;
    QStringList m_asked;
    QStringList m_problems;
};

}  // namespace peers
