#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"
#include "shell/EventLog.h"

#include <QtCore/QStringList>

namespace archive {

// ultimadig.txt: the last counter of each vehicle, one "0345,123456" line per vehicle in ascending order.
class LastKmFile {
public:
    LastKmFile(const platform::WorkFolder& folder, const shell::EventLog& log) : m_folder(folder), m_log(log) {}

    // Rebuilds the entries of the vehicles of VIREO.ULT from its newest line per vehicle (the later line
    // wins among equal dates); other entries stay. A damaged line is logged and skipped. When VIREO.ULT
    // or an existing ultimadig.txt cannot be read, the file is left as it was.
    platform::Status update() const;

private:
    const platform::WorkFolder& m_folder;
    const shell::EventLog& m_log;
};

}  // namespace archive
