#pragma once

#include "platform/Result.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

namespace archive {

// The text of the report window, one row per line, and the archive positions of the records that the
// report engines listed. Report engines add fixed-width lines with addReportLine(); other code adds
// free text with appendText(). Report lines are handed to the views in batches (one row insertion per batch, at
// the latest when the event loop next runs), so a report of a million lines does not pay a model notification
// per line; every reader of the text (line(), lines(), size()) sees the lines added so far.
//
// A report line is 200 characters wide, but most of it is padding: lines are held as UTF-8 in large blocks,
// without their trailing blanks, and widened back to 200 characters wherever the text is read (the view, the
// record editor, a save or a print). A line made mostly of digits, blanks and the marks between figures (as
// report rows are) is held two characters to a byte; the rest of its bytes stand whole after a marker. A
// million-line report of figures costs about half the size of its text.
class ReportLines : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;          // every report-engine line, cut or padded
    static constexpr int kMaxPositions = 10000; // lines whose record position is remembered

    explicit ReportLines(QObject* parent = nullptr);
    ~ReportLines() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // A row that is still gathered is handed to the views first, so asking for it always gives a valid index.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A report line: 200 characters; for the first 10,000 lines since resetLineCount() the record's
    // position (-1 for headings and totals) is kept. Past them the line is shown without a position,
    // or left out while a report is being exported to a file. Always true.
    bool addReportLine(const QString& text, qint32 recordOffset);
    // The same from valid UTF-8, for engines that build their lines from the archive's bytes.
    bool addReportLineUtf8(QByteArrayView text, qint32 recordOffset);
    // Lines whose position was recorded since the last reset (0 to 10,000).
    int lineCount() const { return m_lineCount; }
    void resetLineCount() { m_lineCount = 0; }
    // The position kept for the k-th report line, or -1.
    qint32 recordOffset(int k) const;
    // Set while the export-and-delete runs: lines past the 10,000th are then dropped.
    void setExporting(bool on) { m_exporting = on; }

    // Free text, one row per line ('\n' splits it).
    void appendText(const QString& text);
    void appendLines(const QStringList& lines);
    void setLines(const QStringList& lines);
    void clear();

    // Hands the report lines gathered so far to the views now (one row insertion and one `changed`).
    void flush() const;
    int size() const { return static_cast<int>(m_count); }
    bool isEmpty() const { return m_count == 0; }
    // Line i as the window shows it (report lines 200 characters wide); empty past the end.
    QString line(int i) const;
    // Every line, as line() gives them: for the small outputs (clipboard, printing, tests).
    QStringList lines() const;
    // Writes every line with CR LF in Windows-1252, replacing `path` in one rename; the text is streamed.
    platform::Status save(const QString& path) const;

signals:
    // Every change of the text: the window shows itself.
    void changed();

private:
    struct Entry {
        quint32 block;
        quint32 offset;
        quint32 size;    // bytes of UTF-8, or of half-bytes when packed
        bool padded;     // a report line: widened to kWidth when read
        bool packed;     // held two characters to a byte
    };
    bool takeReportLine(qint32 recordOffset);
    void reportLineStored();
    void store(QStringView text, bool padded);
    char* room(qsizetype bytes);
    // Takes the UTF-8 bytes just written at `start` (in the room of the last block) as the next line.
    void keep(char* start, char* end, bool padded);
    // The line's UTF-8 bytes into `out` (an unpacked line is returned in place); their count.
    QByteArrayView bytes(const Entry& e, QByteArray& out) const;
    void dropText();

    static constexpr qsizetype kBatch = 4096;       // report lines per row insertion
    static constexpr qsizetype kBlock = 1 << 20;    // bytes of text per block
    std::vector<std::unique_ptr<char[]>> m_blocks;
    qsizetype m_blockUsed = 0;                      // bytes used in the last block
    // The entries, in chunks of a fixed size: they never move or get copied as a report grows.
    static constexpr qsizetype kChunkEntries = 1 << 16;
    std::vector<std::unique_ptr<Entry[]>> m_entryChunks;
    qsizetype m_count = 0;
    const Entry& entry(qsizetype i) const {
        return m_entryChunks[size_t(i / kChunkEntries)][size_t(i % kChunkEntries)];
    }
    void addEntry(const Entry& e);
    mutable qsizetype m_shown = 0;                  // rows the views know of
    mutable bool m_flushQueued = false;
    mutable bool m_flushing = false;
    std::vector<qint32> m_offsets = std::vector<qint32>(kMaxPositions, -1);
    int m_lineCount = 0;
    bool m_exporting = false;
};

}  // namespace archive
