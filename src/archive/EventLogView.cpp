#include "archive/EventLogView.h"

#include "platform/TextFile.h"
#include "shell/EventLog.h"

#include <QtCore/QFile>

namespace archive {

QString EventLogView::path() const { return m_folder.find(QLatin1String(shell::EventLog::kLogFile)); }

platform::Result<QStringList> EventLogView::lines(int item) const {
    if (item <= 0) return platform::text::readLines(path(), kLargestShownFile);
    platform::TextReader reader;
    // The log of one kind is filtered as it streams by, whatever the log's length; a line longer than the whole shown
    // log may be is none the program wrote, passed over.
    if (auto st = reader.open(path(), -1, kLargestShownFile); !st.ok()) return st.error();
    const QString prefix = QString::asprintf("[%02d]", item - 1);
    QStringList out;
    QString line;
    while (reader.readLine(line))
        if (!reader.lineRefused() && line.startsWith(prefix)) out.append(line.mid(5));
    if (!reader.status().ok()) return reader.status().error();  // part of the log is not shown as all of it
    return out;
}

platform::Status EventLogView::clear() const {
    QFile f(path());
    if (!f.exists()) return platform::failure(platform::Fault::FileMissing, f.fileName());
    if (!f.remove()) return platform::failure(platform::Fault::WriteFailed, f.fileName() + QLatin1String(": ") + f.errorString());
    return platform::success();
}

}  // namespace archive
