#pragma once

#include "platform/WorkFolder.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTime>

namespace external {

inline const QString kPendingFile = QStringLiteral("rifest.tmp");  // the pending list as it was confirmed
// The pending list: archive lines a user typed in one session, written and read back at once.
inline constexpr qint64 kPendingLargestFile = 1 << 20;

// A number field's trimmed text as a whole number; 0 when it is no number.
int fieldNumber(const QString& text);
// `value` with leading zeros to `width` digits (the digits of value + 10^width without the first).
QString zeroPadded(int value, int width);

// The pump rule of the manual entry: pumps from `esterniDalNum` (90 when it is no number) up to 99.
struct PumpCheck {
    QString field;  // the two digits the field then shows
    bool refused = false;
};
PumpCheck checkPump(const QString& pumpText, const QString& esterniDalNum);

struct ManualRefuelling {
    QString driver, vehicle, km, pump, litres, hundredths;  // the fields' texts, normalised
    QDate date;
    QTime time;
};
// The archive line of a refuelling typed in by hand (record code "032").
QString pendingLine(const ManualRefuelling& r);

// Writes the pending lines (newest first, as shown) to rifest.tmp, then to vireo.sav, esterni.dat, vireo.ult (the
// batch only) and vireo.sap. Every file is opened and every line checked before anything is written, and
// vireo.ult is emptied only once the others have opened: a failure leaves the archive as it was.
struct ManualBatchResult {
    enum Outcome { Written, OpenFailed, BadLine, WriteFailed } outcome = Written;
    int count = 0;
    QString file;    // the file that failed, as the message names it
    QString detail;  // for the log
};
ManualBatchResult writeManualBatch(const platform::WorkFolder& folder, const QStringList& pending);

}  // namespace external
