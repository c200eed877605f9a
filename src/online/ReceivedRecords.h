#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <vector>

namespace online {

// Whether the online downloads (the main program's and the companion's, which share the working folder) took a
// record of the service before: the one answer both give before storing a record the service may be sending again.
// It asks what the service gave, never what the archive holds now: the office corrects archive lines after they are
// stored (the record editor, the litres-correction wizard, export-and-delete), and a later download can read one
// record as another line (the date rule of an old record, the companion's km setting, pump 1's meter factor), so an
// archive line says neither that a record came nor that it did not.
//
// Each record taken is kept as received with its id: its reply line in the replies file (rifoonline.dat) until the
// CSV export, then its VIREO.CSV line (its last field the id) for good. A record was received before when its id
// with its record is in either file: the replies file's line the same as received, or VIREO.CSV's line the one the
// export makes of it, but for the fields the export's settings change (driver, km, meter total: the companion's
// settings may change between downloads). The same id with another record is another refuelling (the service's ids
// started again).
//
// The files remember every id from the lowest they hold to the highest: a record in neither file whose id lies
// within them, and that VIREO.CSV would list, was never taken (a record arriving late, a twin of one stored: two
// equal fills in one minute), and is new. Outside that span the files cannot tell: VIREO.CSV moved aside or started
// again by hand, an archive older than it, the service's ids started again below them; nor can they for a record the
// export passes over (a short line, a pass or extended record) once rifoonline.dat was exported. Such a record is
// Unknown, and the caller falls back on the archive (judgeRecords), keeping its reply line whatever the archive
// says, so the files know it from then on and the same resend is judged by them next time.
enum class Received {
    Before,     // its id with its record is in rifoonline.dat or VIREO.CSV: taken before
    New,        // within the ids the files hold, and in neither: never taken
    Unknown,    // the files cannot tell
};

// `lines`: the records as the service gave them (its reply lines, without their ends), one answer each. Both files are
// read once, a line at a time, keeping only what concerns the records asked about; a missing file holds nothing. A file
// that cannot be read (or VIREO.CSV past the bound its readers keep) fails with the file and the system's reason: the
// caller then stores nothing and moves no id.
platform::Result<std::vector<Received>> receivedBefore(const QString& repliesPath, const QString& csvPath,
                                                       const std::vector<QByteArray>& lines);

}  // namespace online
