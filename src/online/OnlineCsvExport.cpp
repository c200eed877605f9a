#include "online/OnlineCsvExport.h"

#include "platform/AppendFile.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"

#include <QtCore/QFile>

namespace online {

namespace {

constexpr int kLineLimit = 249;  // the reply lines are read as the downloads store them: 249 characters at most

}  // namespace

CsvExportOptions OnlineCsvExport::mainProgram(const QString& message729, platform::Dialogs& dialogs) {
    CsvExportOptions o;
    o.warningText = message729;
    o.warn = [&dialogs](const QString& text) {
        dialogs.messageBox(text, QString(), platform::Dialogs::OkOnly, platform::Dialogs::Warning);
    };
    return o;
}

int OnlineCsvExport::run(const CsvExportOptions& options) {
    const auto& log = m_services.log;
    const QString inputPath = m_services.folder.find(kInput);
    QFile out(m_services.folder.find(kOutput));
    platform::AppendStart outStart;  // measured and cut back through the open file
    if (const auto opened = platform::openForAppend(out, &outStart); !opened.ok()) {
        log.logEvent(shell::EventLog::Errors, QStringLiteral("VIREO.CSV: cannot open for appending, ") +
                                                  kInput + QStringLiteral(" kept: ") + opened.error().detail);
        return 0;
    }
    platform::TextReader reader;
    if (!QFile::exists(inputPath) || !reader.open(inputPath).ok()) return 0;

    std::array<qint64, 100> lastTotal{};
    int resets = 0;
    QString pumps;
    int written = 0;
    bool writeFailed = false;
    for (;;) {
        const QString read = reader.readLineLimited(kLineLimit);
        if (read.isEmpty()) break;
        const OnlineRecordLine line(platform::cp1252::encode(read));
        const auto converted = toVireoCsvLine(line, options.rules);
        if (!converted.ok()) {
            log.logEvent(shell::EventLog::Errors, converted.error().detail);
            continue;
        }
        if (!converted.value()) continue;
        const VireoCsvLine& csv = *converted.value();
        // Pumps beyond the per-pump table are written without the check.
        if (csv.pump <= 99) {
            if (double(lastTotal[csv.pump]) > csv.meterTotal && csv.meterTotal < 1500.0 &&
                csv.driver + csv.vehicle > 0) {
                ++resets;
                const QString entry = QStringLiteral(" %1").arg(csv.pump);
                if (!(pumps + QLatin1Char(' ')).contains(entry + QLatin1Char(' '))) pumps += entry;
            }
            lastTotal[csv.pump] = qint64(csv.meterTotal);
        }
        const QByteArray bytes = csv.format() + "\r\n";
        if (out.write(bytes) != bytes.size()) writeFailed = true;
        ++written;
    }
    if (!out.flush()) writeFailed = true;

    if (!reader.status().ok()) {
        // Part of the file is not exported as the whole of it: its lines come out of VIREO.CSV again and it is kept
        // for the next export.
        const auto cut = outStart.cutBack(out);
        log.logEvent(shell::EventLog::Errors, platform::unreadMessage(reader.status().error()) + QStringLiteral(", ") +
                                                  kInput + QStringLiteral(" kept") +
                                                  (cut.ok() ? QString() : QStringLiteral(": ") + cut.error().detail));
        return 0;
    }
    if (writeFailed) {
        // The lines that did go out come back out: the kept file gives them again at the next export.
        const auto cut = outStart.cutBack(out);
        log.logEvent(shell::EventLog::Errors, QStringLiteral("VIREO.CSV: write failed, ") + kInput +
                                                  QStringLiteral(" kept: ") + out.errorString() +
                                                  (cut.ok() ? QString() : QStringLiteral("; ") + cut.error().detail));
    } else if (!QFile::remove(inputPath)) {
        log.logEvent(shell::EventLog::Errors, QStringLiteral("%1: cannot delete").arg(kInput));
    }
    if (resets > 0 && options.warn)
        options.warn(QStringLiteral("(%1) P:").arg(resets) + pumps + QLatin1Char(' ') + options.warningText);
    return written;
}

}  // namespace online
