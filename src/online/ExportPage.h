#pragma once

#include "platform/Result.h"
#include "platform/TextFile.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace online {

// One record a download means to store from a page: its archive line (ArchiveRecordLine::bytes()) and whether it may
// have been taken before (ExportPage::take).
struct PageRecord {
    QByteArray line;
    bool mayBeHeld = false;
    size_t pageLine = 0;  // its line's index in ExportPage::lines()
};

// What a download takes of one page of the service's refuelling export (listaRifornimentiExport.asp): one reading
// for the main program's download and the companion's, so the two cannot drift apart.
//
// - The reply's lines end with LF. A last line without its LF is a line the close of the connection cut (a reply
//   whose length was not announced ends where the connection does): it is no record. Nothing of it is decoded, and
//   no record at or above its id is taken either, so the id never moves past the cut record, whatever order the page
//   lists its records in; the next run asks again and gets it whole. A cut inside the id itself takes no record.
// - The id only grows: it ends at the highest id taken, whatever order the page lists its records in.
// - A record at or below the id asked, or whose id came before in the same reply, may have been taken before: the
//   caller stores it only when the archive does not hold it already (recordsToStore).
class ExportPage {
public:
    static constexpr int kLineLimit = 249;  // the reply is read back as lines of at most 249 characters

    // `asked`: the id the page was asked from (empty: from the service's first record).
    explicit ExportPage(const QString& asked);

    // Reads the page back from its file. The first line that is not empty is the header, passed over. False at a
    // read error (the reader's status tells it): then no line of the page may be taken for its end.
    bool read(platform::TextReader& reader);
    // The lines after the header, in the reply's order, without their ends; a cut last line is not among them.
    const std::vector<QByteArray>& lines() const { return m_lines; }
    // The last line read, a cut one included.
    const QByteArray& lastLine() const { return m_last; }
    bool cut() const { return m_cut; }

    // A line the download accepts (`line`, its index in lines()), by its record id: nothing when its record is not
    // taken (at or past a cut line); otherwise the page's id moves to it when it is higher, and the answer tells
    // whether the record may have been taken before. While the last id taken is no number it is the page's id, so
    // the caller's check of the page's id refuses the page.
    std::optional<bool> take(size_t line, QByteArrayView recordId);
    // The id the next page is asked from: the highest taken, or the one asked when none was higher.
    QString lastId() const;

    // The reply as the replies file (rifoonline.dat, the CSV export's input) keeps it once `store` (recordsToStore's
    // answer for `records`) is known: every line as the service sent it, the header and the lines the download
    // passes over included, but for the lines of records not taken. Those are a cut last line and the records past
    // it, which come again with the next page, and the records the archive held already or the reply repeated,
    // which went to VIREO.CSV when they were stored: kept, VIREO.CSV would list the refuelling twice.
    QByteArray replyKept(const QByteArray& reply, const std::vector<PageRecord>& records,
                         const std::vector<bool>& store) const;

private:
    QString m_askedText;
    std::optional<quint64> m_asked;
    std::optional<quint64> m_highest;
    QByteArray m_highestText;
    bool m_badId = false;  // the last id taken is no number
    QByteArray m_badText;
    QSet<QByteArray> m_seen;  // the ids taken so far in this reply
    std::vector<QByteArray> m_lines;
    std::vector<qint64> m_starts;  // where each line of m_lines begins in the reply
    std::vector<size_t> m_notTaken;  // the lines take() refused
    QByteArray m_last;
    bool m_cut = false;
    qint64 m_cutAt = 0;  // the bytes of the reply before the cut line
    std::optional<quint64> m_cutId;  // the cut line's id, when it came whole
};

// Which of a page's records to store, one flag per record in the page's order. A record that may have been taken
// before is stored only when the archive (`archivePath`, VIREO.SAV) does not hold its line, nor a record stored
// before it from the same page; any other is always stored. The archive is read once, only when a record asks for it;
// a failed read fails (the path and the system's reason): the caller stores nothing and moves no id.
platform::Result<std::vector<bool>> recordsToStore(const QString& archivePath, const std::vector<PageRecord>& records);

}  // namespace online
