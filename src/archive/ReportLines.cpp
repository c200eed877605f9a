#include "archive/ReportLines.h"

namespace archive {

int ReportLines::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : size(); }

QVariant ReportLines::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= size()) return {};
    return m_lines[index.row()];
}

bool ReportLines::addReportLine(const QString& text, qint32 recordOffset) {
    if (m_lineCount < kMaxPositions) {
        m_offsets[size_t(m_lineCount)] = recordOffset;
        ++m_lineCount;
    } else if (m_exporting) {
        return true;
    }
    QString line = text.left(kWidth);
    line = line.leftJustified(kWidth, QLatin1Char(' '));
    appendLines({line});
    return true;
}

qint32 ReportLines::recordOffset(int k) const {
    return k >= 0 && k < m_lineCount ? m_offsets[size_t(k)] : -1;
}

void ReportLines::appendText(const QString& text) { appendLines(text.split(QLatin1Char('\n'))); }

void ReportLines::appendLines(const QStringList& lines) {
    if (lines.isEmpty()) return;
    beginInsertRows(QModelIndex(), size(), size() + int(lines.size()) - 1);
    m_lines.append(lines);
    endInsertRows();
    emit changed();
}

void ReportLines::setLines(const QStringList& lines) {
    beginResetModel();
    m_lines = lines;
    endResetModel();
    emit changed();
}

void ReportLines::clear() { setLines({}); }

}  // namespace archive
