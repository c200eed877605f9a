#include "archive/UnfitRecords.h"

#include "platform/TextFile.h"

namespace archive {

QString UnfitRecords::bytesText(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
}

QByteArray UnfitRecords::line(const QString& dateTime, const QString& source, const QString& bytes) {
    return platform::text::toDisk(dateTime + QLatin1Char(' ') + source + QStringLiteral(": ") + bytes +
                                  QLatin1Char('\n'));
}

}  // namespace archive
