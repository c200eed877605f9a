#include "tanks/HandOverImport.h"

#include "platform/ChangeJournal.h"
#include "platform/TextFile.h"
#include "shell/RefusedLines.h"
#include "tanks/DecimalText.h"
#include "tanks/FixedField.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankRegister.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tanks::handover {
namespace {

// Where the note starts: in tostoricocist.txt at column 28, where the programs that write it put it (the column
// between the separator after the quantity and the note is theirs and is not read); in tostoricocistdec.txt right
// after the separator that follows the quantity. A line that reaches the note's column has a note, however short.
struct Layout {
    const char* name;
    int quantityWidth;   // from column 21
    int noteFrom;        // 0-based column of the note
};
constexpr Layout kLayouts[] = {
    {kWholeFile, 5, 27},
    {kDecimalFile, 8, 29},
};
constexpr int kNoteLength = 50;
constexpr const char* kImportingSuffix = ".import";

// The register line of a hand-over line, or nothing when the line is not taken.
std::optional<QString> registerLine(const QString& l, const Layout& layout, int thisYear, const PumpAssignment& pumps) {
    for (int c : {8, 11, 14, 17, 19})
        if (c >= l.size() || l[c] != QLatin1Char(',')) return std::nullopt;
    const QString y = l.left(4), mo = l.mid(4, 2), d = l.mid(6, 2), h = l.mid(9, 2), mi = l.mid(12, 2), p = l.mid(15, 2);
    for (const QString* f : {&y, &mo, &d, &h, &mi, &p})
        if (f->size() != f->trimmed().size() || !allDigits(*f)) return std::nullopt;
    if (y.toInt() < thisYear - 1) return std::nullopt;
    const QDate date(y.toInt(), mo.toInt(), d.toInt());
    const QTime time(h.toInt(), mi.toInt());
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const auto q = parseHundredths(l.mid(20, layout.quantityWidth));
    if (!q || *q < 0) return std::nullopt;

    TankMovementInput in;
    in.tank = QString::number(pumps.tank(p.toInt()));
    in.date = date;
    in.time = time;
    in.quantity = generalHundredths(*q);
    in.note = l.size() > layout.noteFrom ? l.mid(layout.noteFrom, kNoteLength) : QString::fromLatin1(kDefaultNote);
    auto line = movement::build(in, l.size() > 18 && l[18] == QLatin1Char('A'));
    if (!line.ok()) return std::nullopt;
    return line.value();
}

// Takes one renamed file in and deletes it. Its lines and its removal are one change: a kill between the register's
// save and the removal would otherwise bring the same lines in again at the next import.
int importRenamed(const QString& path, const Layout& layout, TankRegister& reg, const PumpAssignment& pumps,
                  const shell::Services& services) {
    auto read = platform::text::readLines(path, kLargestFile);
    if (!read.ok()) {
        // Kept for the next import: a file read in part would give only some of its movements.
        services.log.logEvent(shell::EventLog::TankStock, QStringLiteral("%1 non letto: %2").arg(path, read.error().detail));
        services.dialogs.showMessage(platform::unreadMessage(read.error()));
        return 0;
    }
    const int thisYear = services.clock.now().date().year();
    QStringList taken;
    shell::RefusedLines refused(services.log, shell::EventLog::TankStock,
                                QStringLiteral("Riga di %1 non importata nello storico cisterne").arg(QLatin1String(layout.name)));
    for (const QString& l : read.value()) {
        if (l.isEmpty()) continue;
        if (auto line = registerLine(l, layout, thisYear, pumps)) {
            taken.append(*line);
            continue;
        }
        refused.refuse(l);
    }
    refused.end();
    platform::ChangeJournal journal(services.folder.root(),
                                    QStringLiteral("Importazione %1 nello storico cisterne").arg(QLatin1String(layout.name)));
    auto ready = journal.begin();
    if (ready.ok()) ready = journal.keeping(reg.path());
    if (ready.ok()) ready = journal.keeping(path);
    if (ready.ok()) {
        QFile file(path);
        if (!file.remove()) ready = platform::failure(platform::Fault::WriteFailed, path + QStringLiteral(": ") + file.errorString());
    }
    // Kept for the next import when the register could not be written (the register tells that itself).
    bool toldByRegister = false;
    if (ready.ok()) {
        ready = reg.addLines(taken, true);
        toldByRegister = !ready.ok();
    }
    const bool added = ready.ok();
    if (added) ready = journal.decide();
    if (!ready.ok()) {
        journal.undo();
        // The register file is back as it was: so must the list be, or its next save would bring the lines in.
        if (added) reg.load();
        services.log.logEvent(shell::EventLog::Errors, ready.error().detail);
        if (!toldByRegister) services.dialogs.showMessage(QStringLiteral("Impossibile scrivere il file ") + ready.error().detail);
        return 0;
    }
    if (const auto st = journal.finish(); !st.ok()) services.log.logEvent(shell::EventLog::Errors, st.error().detail);
    return static_cast<int>(taken.size());
}

}  // namespace

platform::Result<QString> formatLine(const QDateTime& at, int pump, bool isDelivery, qint64 hundredths,
                                     const QString& note) {
    if (hundredths < 0 || hundredths > 9'999'999 || pump < 0 || pump > 99)
        return platform::failure(platform::Fault::Refused, QStringLiteral("riga di passaggio allo storico cisterne: pompa %1, %2 centesimi")
                                                               .arg(pump)
                                                               .arg(hundredths));
    // A note comes back as written only when the register takes all of it, on the same line.
    if (note.size() > kNoteLength || note.contains(u'\n') || note.contains(u'\r'))
        return platform::failure(platform::Fault::Refused, QStringLiteral("riga di passaggio allo storico cisterne: nota \"%1\"").arg(note));
    QString line = at.toString(QStringLiteral("yyyyMMdd,hh,mm,")) + QString::asprintf("%02d,", pump) +
                   (isDelivery ? QStringLiteral("A,") : QStringLiteral("S,")) +
                   QString::asprintf("%05lld.%02lld", hundredths / 100, hundredths % 100);
    if (!note.isEmpty()) line += QLatin1Char(',') + note;
    return line;
}

platform::Status append(const platform::WorkFolder& folder, const QString& line) {
    return platform::text::appendLine(folder.find(QLatin1String(kDecimalFile)), line);
}

int importFiles(TankRegister& reg, const PumpAssignment& pumps, const shell::Services& services) {
    int taken = 0;
    for (const Layout& layout : kLayouts) {
        const QString path = services.folder.find(QLatin1String(layout.name));
        const QString importing = services.folder.find(QLatin1String(layout.name) + QLatin1String(kImportingSuffix));
        // A renamed file left by a crash or by a register that could not be written goes first. Its lines
        // enter the register in one save, and the file goes right after it.
        if (QFile::exists(importing)) {
            taken += importRenamed(importing, layout, reg, pumps, services);
            // Still there: its failure was told, and the new lines wait behind it rather than be renamed over it.
            if (QFile::exists(importing)) continue;
        }
        if (!QFile::exists(path)) continue;
        // A plain rename: a copy in its place could leave the lines in both files.
        if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(importing).constData()) != 0) {
            const QString why = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            services.log.logEvent(shell::EventLog::Errors, QStringLiteral("%1 non rinominato").arg(why));
            services.dialogs.showMessage(QStringLiteral("Impossibile scrivere il file ") + why);
            continue;
        }
        taken += importRenamed(importing, layout, reg, pumps, services);
    }
    return taken;
}

}  // namespace tanks::handover
