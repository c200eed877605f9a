#include "archive/ReportLines.h"

#include <QtCore/QMetaObject>

namespace archive {

int ReportLines::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_lines.size()); }

QModelIndex ReportLines::index(int row, int column, const QModelIndex& parent) const {
    if (row >= m_lines.size() && !m_pending.isEmpty() && !parent.isValid()) flush();
    return QAbstractListModel::index(row, column, parent);
}

QVariant ReportLines::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_lines.size()) return {};
    return m_lines[index.row()];
}

bool ReportLines::addReportLine(const QString& text, qint32 recordOffset) {
    if (m_lineCount < kMaxPositions) {
        m_offsets[size_t(m_lineCount)] = recordOffset;
        ++m_lineCount;
    } else if (m_exporting) {
        return true;
    }
    QString line;
    line.reserve(kWidth);
    line.append(QStringView(text).left(kWidth));
    line.resize(kWidth, QLatin1Char(' '));
    m_pending.append(std::move(line));
    if (m_pending.size() == 1) emit changed();  // the window shows itself as soon as a report starts
    if (m_pending.size() >= kBatch) {
        flush();
    } else if (!m_flushQueued) {
        // The rest of a batch reaches the views as soon as the event loop runs again.
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
    }
    return true;
}

void ReportLines::flush() const {
    m_flushQueued = false;
    if (m_pending.isEmpty() || m_flushing) return;
    m_flushing = true;
    auto* self = const_cast<ReportLines*>(this);
    self->beginInsertRows(QModelIndex(), int(m_lines.size()), int(m_lines.size() + m_pending.size()) - 1);
    self->m_lines.append(std::move(m_pending));
    m_pending.clear();
    self->endInsertRows();
    m_flushing = false;
    emit self->changed();
}

qint32 ReportLines::recordOffset(int k) const {
    return k >= 0 && k < m_lineCount ? m_offsets[size_t(k)] : -1;
}

void ReportLines::appendText(const QString& text) { appendLines(text.split(QLatin1Char('\n'))); }

void ReportLines::appendLines(const QStringList& lines) {
    flush();
    if (lines.isEmpty()) return;
    beginInsertRows(QModelIndex(), size(), size() + int(lines.size()) - 1);
    m_lines.append(lines);
    endInsertRows();
    emit changed();
}

void ReportLines::setLines(const QStringList& lines) {
    m_pending.clear();
    beginResetModel();
    m_lines = lines;
    endResetModel();
    emit changed();
}

void ReportLines::clear() { setLines({}); }

}  // namespace archive
