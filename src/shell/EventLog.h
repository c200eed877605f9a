#pragma once

#include "platform/Clock.h"
#include "platform/System.h"
#include "platform/WorkFolder.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>

namespace shell {

// The program's written record of what happened: VIREO.LOG, and GIACENZE.LOG for stock texts that begin
// with "*". Every line is opened, appended and closed on its own, since other programs and other PCs append
// to the same files. Writing a log line never fails towards its caller; a line that cannot be appended (a file
// another account made and this one may not write, a full disk) is told once through `onAppendFailed`, and told
// again only after that file took a line again.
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

    // Told the file and the system's reason when a line could not be appended to VIREO.LOG or GIACENZE.LOG; without
    // it the failure goes to standard error.
    void onAppendFailed(std::function<void(const QString& why)> tell) { m_tellFailure = std::move(tell); }

private:
    QString dated(const QString& text) const;
    void append(const QString& path, const QString& line) const;

    const platform::WorkFolder& m_folder;
    const platform::Clock& m_clock;
    const platform::SystemInfo& m_system;
    bool m_companion;
    std::function<void(const QString&)> m_tellFailure;
    mutable QSet<QString> m_failing;  // log files whose last append failed and was told
};

}  // namespace shell
