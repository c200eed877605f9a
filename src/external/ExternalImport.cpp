#include "external/ExternalImport.h"

#include <QtCore/QFileInfo>

#include <cmath>

namespace external {

QString importBatchPath(const QString& chosenPath) {
    const QFileInfo info(chosenPath);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? chosenPath : chosenPath.left(chosenPath.size() - suffix.size() - 1);
    return stem + QStringLiteral(".vir");
}

ConvertedLineResult parseConvertedLine(const QString& text) {
    ConvertedLineResult r;
    QString line = text;
    // An empty field keeps its place.
    while (line.contains(QLatin1String(";;"))) line.replace(QLatin1String(";;"), QLatin1String("; ;"));
    r.shownLine = line;
    const QStringList f = line.split(u';');
    if (f.size() != 6) {
        r.fault = ConvertedLineFault::NotSixFields;
        return r;
    }
    ConvertedLine& c = r.line;
    c.date = f[0].trimmed();
    c.time = f[1].trimmed();
    c.pump = f[2].trimmed();
    c.plate = f[3];
    c.km = f[4].trimmed();
    const QString litres = f[5].trimmed();
    bool ok = false;
    const int pump = c.pump.toInt(&ok);
    if (c.pump.size() != 2 || !ok || pump < 90 || pump > 99) {
        r.fault = ConvertedLineFault::BadPump;
        return r;
    }
    if (c.plate.size() > 14) {
        r.fault = ConvertedLineFault::PlateTooLong;
        return r;
    }
    c.plate = c.plate.leftJustified(7);
    while (c.km.size() > 6) c.km = c.km.mid(1, 10);
    c.km = c.km.rightJustified(6, u'0');
    // Litres with their hundredths: only 0.00 is no refuelling.
    const double value = QString(litres).replace(u',', u'.').toDouble(&ok);
    c.hundredths = ok ? qint64(std::floor(value * 100 + 0.5)) : 0;
    if (c.hundredths <= 0) {
        r.fault = ConvertedLineFault::ZeroLitres;
        return r;
    }
    const QString digits = QString::number(c.hundredths + 1000000);
    c.litres = digits.mid(1, 4) + u'.' + digits.mid(5, 2);
    return r;
}

QString importedRecordLine(const ConvertedLine& c, const QString& vehicle) {
    return QStringLiteral("0000,%1,%2,%3,%4,%5,%6,%7%8%9,000")
        .arg(vehicle, c.km, c.pump, c.litres, c.time.mid(0, 2), c.time.mid(3, 2), c.date.mid(6, 4), c.date.mid(3, 2),
             c.date.mid(0, 2));
}

QString externalVehicleLine(int number, const QString& plate) {
    return QStringLiteral("%1,%2%3 < EXTERN >               ,%4,0000, , ")
        .arg(number, 4, 10, QLatin1Char('0'))
        .arg(plate, QString(std::max<qsizetype>(0, 14 - plate.size()), u' '), QString(50, u' '));
}

}  // namespace external
