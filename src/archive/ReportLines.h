#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace archive {

// The text of the report window, one row per line, and the archive positions of the records that the
// report engines listed. Report engines add fixed-width lines with addReportLine(); other code adds
// free text with appendText(). Report lines are gathered and handed to the views in batches (one row insertion
// per batch, at the latest when the event loop next runs), so a report of a million lines does not pay a model
// notification per line; every reader of the text (lines(), size()) sees the lines added so far.
class ReportLines : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;          // every report-engine line, cut or padded
    static constexpr int kMaxPositions = 10000; // lines whose record position is remembered

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // A row that is still gathered is handed to the views first, so asking for it always gives a valid index.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A report line: 200 characters; for the first 10,000 lines since resetLineCount() the record's
    // position (-1 for headings and totals) is kept. Past them the line is shown without a position,
    // or left out while a report is being exported to a file. Always true.
    bool addReportLine(const QString& text, qint32 recordOffset);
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
    const QStringList& lines() const {
        flush();
        return m_lines;
    }
    int size() const { return static_cast<int>(m_lines.size() + m_pending.size()); }

signals:
    // Every change of the text: the window shows itself.
    void changed();

private:
    static constexpr qsizetype kBatch = 4096;  // report lines per row insertion
    QStringList m_lines;
    mutable QStringList m_pending;
    mutable bool m_flushQueued = false;
    mutable bool m_flushing = false;
    std::vector<qint32> m_offsets = std::vector<qint32>(kMaxPositions, -1);
    int m_lineCount = 0;
    bool m_exporting = false;
};

}  // namespace archive
