/*
 * Judges by the litres in the archive whether a refuelling repeats another, and shows the
 * same-minute box. Both stored tests reach the file through storedLitres() and line(), which seeks
 * afresh each time, so offsets may come in any order.
 */
#include "reports/RepeatedRefuellings.h"

#include "platform/AppendFile.h"
#include "platform/Codec.h"

#include <cstring>

namespace reports {

bool isMeterLimitLitres(QStringView litres) {
    return litres == QLatin1String("0655.35") || litres == QLatin1String("1310.70");
}

bool isMeterLimitLitres(QByteArrayView litres) {
    // The size test comes first, so memcmp never reads past the end of a shorter view.
    return litres.size() == 7 &&
           (std::memcmp(litres.data(), "0655.35", 7) == 0 || std::memcmp(litres.data(), "1310.70", 7) == 0);
}

QString StoredRecords::line(qint64 offset) {
    // The file is opened at the first call and stays open for later ones.
    if (!m_file.isOpen() && !platform::openForReading(m_file).ok()) return QString();
    if (!m_file.seek(offset)) return QString();
    QByteArray line = m_file.read(100);
    if (m_file.error() != QFileDevice::NoError) return QString();
    // The line ends at CR LF, LF or a CR alone, as the archive's reader takes it.
    if (const char* end = platform::findLineEnd(line.constData(), line.constData() + line.size())) line.truncate(end - line.constData());
    return platform::cp1252::decode(line);
}

// Columns 21-27 of the stored line; empty when it cannot be read.
QString StoredRecords::storedLitres(qint64 offset) { return line(offset).mid(20, 7); }

bool StoredRecords::storedLimit(qint64 offset) { return isMeterLimitLitres(QStringView(storedLitres(offset))); }

bool StoredRecords::storedCopy(qint64 offset, qint64 previous) {
    const QString litres = storedLitres(offset);
    // Without the length test two unreadable lines, both empty, would match and pass for copies.
    return litres.size() == 7 && !isMeterLimitLitres(QStringView(litres)) && litres == storedLitres(previous);
}

void warnSameMinute(ReportRun& run, int pump, QStringView current, QStringView previous) {
    // Pump 89 can still bring up the box, pump 90 cannot.
    if (run.env.settings.doppiWarning != QLatin1String("SI") || run.exporting() || pump >= 90) return;
    run.env.services.dialogs.showMessage(run.message(647) + current.toString() + QLatin1Char('\n') + previous.toString());
}

}  // namespace reports
