#pragma once

#include "reports/ReportRun.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QFile>
#include <QtCore/QStringView>

namespace reports {

// What the report passes share about refuellings that repeat: the litres that are never taken for a copy, the
// records as stored that a copy is judged by, and the box that asks the user to look at two refuellings of the
// same minute.

// "0655.35" and "1310.70": the limit values a controller writes as litres (65535 and twice that, in hundredths).
// Records carrying them repeat without being copies, so they are neither removed as duplicates nor warned about.
bool isMeterLimitLitres(QStringView litres);
bool isMeterLimitLitres(QByteArrayView litres);

// The archive's records as stored, read back by their offset. While the litres correction is on, a report lists
// corrected litres: two stored values can share one, and a meter-limit value does not keep its form. A copy is
// one refuelling stored twice, so the copy test and the meter-limit exemption look at the litres as stored then:
// a rebuilt report removes nothing the plain report over the same records would keep.
class StoredRecords {
public:
    explicit StoredRecords(const ReportRun& run) : m_correcting(run.correcting()), m_file(run.archivePath) {}

    // The archive line at `offset` without its line end; empty when it cannot be read (never the part a read
    // error left).
    QString line(qint64 offset);
    // Whether the refuelling at `offset`, listed with the litres `listed`, carries a meter-limit value.
    bool meterLimit(QStringView listed, qint64 offset) { return m_correcting ? storedLimit(offset) : isMeterLimitLitres(listed); }
    bool meterLimit(QByteArrayView listed, qint64 offset) { return m_correcting ? storedLimit(offset) : isMeterLimitLitres(listed); }
    // Whether the refuelling at `offset` is a copy of the one at `previous`, whose listing it repeats (the litres
    // `listed` included): the same litres as stored, and no meter-limit value.
    bool copy(QStringView listed, qint64 offset, qint64 previous) {
        return m_correcting ? storedCopy(offset, previous) : !isMeterLimitLitres(listed);
    }
    bool copy(QByteArrayView listed, qint64 offset, qint64 previous) {
        return m_correcting ? storedCopy(offset, previous) : !isMeterLimitLitres(listed);
    }

private:
    QString storedLitres(qint64 offset);
    bool storedLimit(qint64 offset);
    bool storedCopy(qint64 offset, qint64 previous);

    const bool m_correcting;
    QFile m_file;
};

// Shows the same-minute box (message 647, the current line, a line feed, the previous line) when the settings
// ask for it (`doppiWarning` "SI"), the report is not an export and the pump is one of the site's own (below 90).
// The caller has already compared the two refuellings.
void warnSameMinute(ReportRun& run, int pump, QStringView current, QStringView previous);

}  // namespace reports
