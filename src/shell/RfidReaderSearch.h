#pragma once

#include "shell/ProgramSettings.h"
#include "shell/Services.h"

#include <QtCore/QString>

namespace shell {

// The RF desk reader as the start-up search needs it: load the reader library and find the reader on a port.
// The desk-reader layer provides the real one.
class RfDeskReaderProbe {
public:
    virtual ~RfDeskReaderProbe() = default;
    // True when an RF desk reader answered; reports its own failures.
    virtual bool openRfDeskLibrary() = 0;
};

// The reader search of the cloud-box editions at start, guarded by the marker NOINIRFID.TXT: a marker left by a
// search that never finished asks (`askText`, message 640) whether to search again and stores the answer in
// `ricercaRfid`. A run that nobody attends leaves the question to the next start with a user: the marker stays,
// `ricercaRfid` is kept and no search runs. Returns whether the data-card and desk buttons stay shown: false only
// when a search ran and found no reader.
bool searchRfidReaderAtStart(const Services& services, const QString& askText, ProgramSettings& settings,
                             RfDeskReaderProbe& probe);
inline constexpr const char* kRfidSearchMarker = "NOINIRFID.TXT";

}  // namespace shell
