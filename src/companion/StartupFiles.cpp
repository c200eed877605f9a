/*
 * Reads the small data files needed at start-up: the pumps' starting totals, the presence of the
 * main program and the customer code. A missing file is an ordinary case with its own default,
 * while a file that exists but cannot be read is reported and changes no stored value it did not
 * reach. The three functions do not depend on each other.
 */
#include "companion/StartupFiles.h"

#include "platform/AppendFile.h"
#include "platform/TextFile.h"
#include "shell/ProgramFile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace companion {

namespace {
constexpr int kStartTotalLineMax = 18;
}

platform::Status PumpStartTotals::load(const platform::WorkFolder& folder) {
    const QString path = folder.find(QLatin1String(kFileName));
    platform::TextReader in;
    // Cleared first, so that a failure of an earlier load does not outlast a good one.
    m_readable = platform::success();
    if (auto st = in.open(path, kLargestFile); !st.ok()) {
        if (st.fault() != platform::Fault::FileMissing) return m_readable = st;
        m_totals.fill(0);
        QStringList lines;
        for (int pump = 1; pump <= 99; ++pump) lines.append(QString::asprintf("%02d,00000000", pump));
        // The result of writing the new file goes to the caller only. readable() stays at success,
        // since no read failed.
        return platform::text::rewriteLines(path, lines);
    }
    for (int pump = 1; pump <= 99 && !in.atEnd(); ++pump) {
        const QString line = in.readLineLimited(kStartTotalLineMax);
        if (line.isEmpty()) break;
        bool ok = false;
        // The pump is given by the line's position; the number printed in the line is not checked.
        // In "05,00001234" the eight characters after the comma give 1234.
        const qint64 total = line.mid(3, 8).toLongLong(&ok);
        if (ok) m_totals[pump] = total;
    }
    return m_readable = in.status();
}

bool mainProgramPresent(const platform::WorkFolder& folder, const QString& programFolder) {
    return !shell::findProgramFile(folder, programFolder, QStringLiteral("winvirfree")).isEmpty() ||
           !shell::findProgramFile(folder, programFolder, QStringLiteral("fluvexa")).isEmpty();
}

std::optional<QString> machineCodeFromFiles(const platform::WorkFolder& folder, QStringList* unread) {
    // A file that cannot be read gives no code: the one in force stays rather than one made of part of it. A file
    // there that is refused (a link, not a regular file) is told the same way, never passed over in silence.
    const auto unreadable = [unread](const platform::Error& e) {
        if (unread) unread->append(platform::unreadMessage(e));
        return std::nullopt;
    };
    QFile desk(folder.find(QStringLiteral("virdesk.def")));
    const platform::Status deskOpened = platform::openForReading(desk);
    if (!deskOpened.ok() && deskOpened.fault() != platform::Fault::FileMissing) return unreadable(deskOpened.error());
    const auto first = platform::readFirstLineLimited(folder.find(QStringLiteral("vol.def")), 5);
    if (!first.ok() && first.fault() != platform::Fault::FileMissing) return unreadable(first.error());

    int b0 = 0;
    int b1 = 0;
    if (deskOpened.ok()) {
        const QByteArray head = desk.read(2);
        // Checked before the bytes are used, so that a failed read is not taken for a short file.
        if (const auto read = platform::readEnd(desk); !read.ok()) return unreadable(read.error());
        // The bytes are signed: 1 and 0xFF give 1 x 100 - 1 = 99.
        if (head.size() > 0) b0 = static_cast<qint8>(head[0]);
        if (head.size() > 1) b1 = static_cast<qint8>(head[1]);
    }
    if (first.ok()) {
        bool ok = false;
        const int number = first.value().left(4).trimmed().toInt(&ok);
        if (ok && number > 0) {
            // "1234" becomes 12 and 34, which the sum below joins again to 1234.
            b0 = number / 100;
            b1 = number % 100;
        }
    }
    const int code = b0 * 100 + b1;
    // Only the virdesk.def bytes can get here, for example 127 x 100; four digits from vol.def end
    // at 9999.
    if (code >= 10000) return std::nullopt;
    // Only zero is padded: 45 gives "45", and a negative code keeps its sign.
    return code == 0 ? QStringLiteral("0000") : QString::number(code);
}

}  // namespace companion
