#pragma once

#include "platform/Clock.h"
#include "platform/System.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>

namespace shell {

// The program's written record of what happened: VIREO.LOG, and GIACENZE.LOG for stock texts that begin
// with "*". Every line is opened, appended and closed on its own, since other programs and other PCs append
// to the same files. Writing a log line never fails towards its caller.
class EventLog {
public:
    enum Category { General = 0, SerialPort = 1, TankStock = 2, Commands = 3, DataChanges = 4, Errors = 5, TagLimit = 6 };

    EventLog(const platform::WorkFolder& folder, const platform::Clock& clock, const platform::SystemInfo& system,
             bool companion = false);

    void logEvent(int category, const QString& text) const;
    // One dated line appended to the named file of the working folder.
    void appendLogLine(const QString& fileName, const QString& text) const;

    static constexpr const char* kLogFile = "VIREO.LOG";
    static constexpr const char* kStockLogFile = "GIACENZE.LOG";

    // The date and time as every log line of the program shows them.
    QString dateTime() const;

private:
    void appendDated(const QString& path, const QString& text) const;

    const platform::WorkFolder& m_folder;
    const platform::Clock& m_clock;
    const platform::SystemInfo& m_system;
    bool m_companion;
};

}  // namespace shell
