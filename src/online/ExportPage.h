#pragma once

#include "online/ReceivedRecords.h"
#include "platform/Result.h"
#include "platform/TextFile.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace online {

// One record of a download's reply as the page judgement takes it: its archive line (ArchiveRecordLine::bytes(),
// whatever its width) and whether it may have been taken before (SentAgain).
struct PageRecord {
    QByteArray line;
    bool mayBeHeld = false;
    size_t pageLine = 0;  // its line's index in ExportPage::lines()
    // The other lines the record may have been stored as when it came before: a pump-1 record read by the other
    // meter factor (the factor of a call depends on the records the call saw before it).
    std::vector<QByteArray> alsoAs;
    // Kept out of the archive by a filter (a pump left out, another pump's records only) or refused (an empty record,
    // litres or a day the archive line cannot hold): taken, only the lines beside the archive are written (a mobile
    // tank's hand-over, the reply kept for VIREO.CSV) and the refusal told. The archive never holds it, so one that
    // may have been taken before is judged by its id alone: not taken again.
    bool filtered = false;
    // The source's id of the record: a record the reply gives again under the same id is the same refuelling, one
    // under another id a refuelling of its own, however equal its line.
    QByteArray id;
    // The record as the source gave it (the online service's reply line), when the source gives one: two records of
    // one id are the same refuelling when these are equal, however the download read them.
    QByteArray received = {};
};

// Which records of a download's reply may have been taken before, by their ids: the one page judgement of the
// online downloads (the main program's and the companion's). A reply is whole (the
// client fails a cut one, replyCutByClose), and a download moves its id only past the records of a page it
// stored, so a record past the ids taken and not given before in the same reply is new, and is stored whatever
// the archive holds (two fills of a preset quantity in one minute give equal archive lines). A record at or below
// the ids taken, or one the reply gives again, may have been taken before: judgeRecords judges it, before any
// filter, by what the service gave where the files still know it, else by the archive.
class SentAgain {
public:
    // `firstNew`: the lowest id a record not taken before carries (nothing: every id). A number of one to
    // nineteen digits: an id that is no number is never below it.
    explicit SentAgain(std::optional<quint64> firstNew) : m_firstNew(firstNew) {}
    bool mayBeHeld(QByteArrayView recordId);
    // The id as a number: one to nineteen digits, nothing else.
    static std::optional<quint64> number(QByteArrayView id);

private:
    std::optional<quint64> m_firstNew;
    QSet<QByteArray> m_seen;  // the ids given so far in this reply
};

// What a download takes of one page of the service's refuelling export (listaRifornimentiExport.asp): one reading
// for the main program's download and the companion's, so the two cannot drift apart.
//
// - The reply is whole (the client fails one the close cut, replyCutByClose): every line is read, the last one
//   with its end or without. Lines end as the folder's files do: CR LF, LF or a CR alone.
// - The id only grows: it ends at the highest id taken, whatever order the page lists its records in.
// - A record at or below the id asked, or whose id came before in the same reply, may have been taken before
//   (SentAgain): the caller stores it only when it was not taken before (judgeOnlinePage).
class ExportPage {
public:
    static constexpr int kLineLimit = 249;  // the reply is read back as lines of at most 249 characters

    // `asked`: the id the page was asked from (empty: from the service's first record).
    explicit ExportPage(const QString& asked);

    // Reads the page back from its file. The first line that is not empty is the header, passed over. False at a
    // read error (the reader's status tells it): then no line of the page may be taken for its end.
    bool read(platform::TextReader& reader);
    // The lines after the header, in the reply's order, without their ends.
    const std::vector<QByteArray>& lines() const { return m_lines; }
    // The last line read.
    const QByteArray& lastLine() const { return m_last; }

    // A line the download accepts, by its record id: the page's id moves to it when it is higher, and the answer
    // tells whether the record may have been taken before. While the last id taken is no number it is the page's
    // id, so the caller's check of the page's id refuses the page.
    bool take(QByteArrayView recordId);
    // The id the next page is asked from: the highest taken, or the one asked when none was higher.
    QString lastId() const;

    // The reply as the replies file (rifoonline.dat, the CSV export's input) keeps it once `keep` (keptInReplies of
    // the page's judgement for `records`) is known: every line as the service sent it, the header and the lines the
    // download passes over included, but for the lines of the records the reply repeated or the files hold already,
    // which went to VIREO.CSV when they were first taken: kept, VIREO.CSV would list the refuelling twice.
    QByteArray replyKept(const QByteArray& reply, const std::vector<PageRecord>& records,
                         const std::vector<bool>& keep) const;

private:
    QString m_askedText;
    std::optional<quint64> m_asked;
    std::optional<quint64> m_highest;
    QByteArray m_highestText;
    bool m_badId = false;  // the last id taken is no number
    QByteArray m_badText;
    SentAgain m_sentAgain;
    std::vector<QByteArray> m_lines;
    std::vector<qint64> m_starts;  // where each line of m_lines begins in the reply
    QByteArray m_last;
};

// Which of a page's records the reply gives again: one whose id and one of whose lines a record before it in the
// reply has (the same refuelling listed twice). One flag per record, in the page's order.
std::vector<bool> repeatedInReply(const std::vector<PageRecord>& records);

// What becomes of one record of a page.
enum class Fate {
    Take,      // stored (a record a filter or a refusal keeps out: its side lines written, its refusal told)
    Repeated,  // the reply gave it before (repeatedInReply)
    Received,  // the online downloads received it before (receivedBefore)
    Held,      // the archive holds it (or, kept out by a filter or refused, its id came before)
};

// Which of a page's records to take, in the page's order. A record the reply gives again (repeatedInReply) is not
// taken again. Another that may have been taken before is judged by `received` when the source keeps what it gave
// (one answer per record): one received before is not taken, one the files know as never received is. The rest
// fall on the archive: taken only when the archive
// (`archivePath`, VIREO.SAV) holds none of its lines; the archive's lines are counted, one record each (heldRecords),
// the lines of the page's records received before counted first, so of two records of one line under two ids (a
// twin) the archive that has the line once holds one, and the other is taken. A filtered or refused record the
// archive would judge is not taken again: the archive never holds it, and its side lines and its refusal went out
// when it first came. Any other record is always taken. The archive is read once, only when a record asks for it; a
// failed read fails (the path and the system's reason): the caller stores nothing and moves no id.
platform::Result<std::vector<Fate>> judgeRecords(const QString& archivePath, const std::vector<PageRecord>& records,
                                                 const std::vector<Received>& received);

// Where the online downloads keep what they took: the archive (VIREO.SAV), the replies file (rifoonline.dat) and
// VIREO.CSV.
struct ReceivedFiles {
    QString archive;
    QString replies;
    QString csv;
};

// The online downloads' judgement of a page: receivedBefore over the replies file and VIREO.CSV for the records that
// may have been taken before, judgeRecords with its answers. A file that cannot be read fails, as the archive does.
platform::Result<std::vector<Fate>> judgeOnlinePage(const ReceivedFiles& files, const std::vector<PageRecord>& records);

// The log line of a record of a page not taken (fate other than Take), saying what became of it. `keptOut`: how the
// download names a record a filter or a refusal keeps out of the archive ("filtrato", "non memorizzato"), empty for
// one it would store.
QString notTakenLogLine(Fate fate, const QString& keptOut, QByteArrayView id);

// Which reply lines the replies file keeps, one flag per record: all but the ones the reply repeated or the files
// hold already (a record the archive judged goes in, so that from then on the files know it).
std::vector<bool> keptInReplies(const std::vector<Fate>& fates);

}  // namespace online
