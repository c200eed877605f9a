#include "external/ExternalImport.h"

#include "archive/ArchiveFiles.h"
#include "archive/ArchiveRecordLine.h"
#include "archive/ArchiveWriter.h"
#include "archive/RegistryFile.h"
#include "external/ManualEntry.h"
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/ChangeJournal.h"
#include "platform/TextFile.h"
#include "tanks/HandOverImport.h"
#include "tanks/MobileTanks.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <cerrno>
#include <cmath>

#include <sys/stat.h>

namespace external {

QString importBatchPath(const QString& chosenPath) {
    const QFileInfo info(chosenPath);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? chosenPath : chosenPath.left(chosenPath.size() - suffix.size() - 1);
    return stem + QStringLiteral(".vir");
}

namespace {

// Whatever stands at the name counts, a link too (one leading nowhere included).
bool nameTaken(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

}  // namespace

namespace {

constexpr int kLastFreeTry = 999;
const QString kNoFreeName = QStringLiteral("esiste già, e nessun nome libero accanto");

}  // namespace

std::optional<QString> freeImportBatchPath(const QString& chosenPath) {
    const QString first = importBatchPath(chosenPath);
    const QString stem = first.chopped(4);
    QString path = first;
    for (int n = 2; nameTaken(path); ++n) {
        if (n > kLastFreeTry) return std::nullopt;
        path = stem + QStringLiteral("_%1.vir").arg(n);
    }
    return path;
}

QString convertedFilePath(const QString& chosenPath) { return chosenPath + u'_'; }

platform::Status createConvertedFile(const QString& chosenPath, QFile& file) {
    const QString first = convertedFilePath(chosenPath);
    for (int n = 1; n <= kLastFreeTry; ++n) {
        const QString path = n == 1 ? first : first + QString::number(n);
        if (nameTaken(path)) continue;
        file.setFileName(path);
        bool made = false;
        if (auto st = platform::openForWriting(file, QIODevice::ReadWrite, &made); !st.ok()) return st;
        if (made) return platform::success();
        // Put there since the name was found free: another program's file, left as it is, nothing written to it.
        file.close();
    }
    return platform::failure(platform::Fault::WriteFailed, first + QStringLiteral(": ") + kNoFreeName);
}

ConvertedLineResult parseConvertedLine(const QString& text) {
    ConvertedLineResult r;
    QString line = text;
    // An empty field keeps its place.
    while (line.contains(QLatin1String(";;"))) line.replace(QLatin1String(";;"), QLatin1String("; ;"));
    r.shownLine = line;
    const QStringList f = line.split(u';');
    if (f.size() != 6) {
        r.fault = ConvertedLineFault::NotSixFields;
        return r;
    }
    ConvertedLine& c = r.line;
    c.date = f[0].trimmed();
    c.time = f[1].trimmed();
    c.pump = f[2].trimmed();
    c.plate = f[3];
    c.km = f[4].trimmed();
    const QString litres = f[5].trimmed();
    bool ok = false;
    const int pump = c.pump.toInt(&ok);
    if (c.pump.size() != 2 || !ok || pump < 90 || pump > 99) {
        r.fault = ConvertedLineFault::BadPump;
        return r;
    }
    if (c.plate.size() > 14) {
        r.fault = ConvertedLineFault::PlateTooLong;
        return r;
    }
    c.plate = c.plate.leftJustified(7);
    while (c.km.size() > 6) c.km = c.km.mid(1, 10);
    c.km = c.km.rightJustified(6, u'0');
    // Litres with their hundredths: only 0.00 is no refuelling. Digits with one decimal comma or point and nothing
    // else: "-045,50" or "0030 5O" is no quantity, and reading it as none would drop the line untold.
    static const QRegularExpression kQuantity(QStringLiteral("^(?=.*[0-9])[0-9]*([,.][0-9]*)?\\z"));
    if (!kQuantity.match(litres).hasMatch()) {
        r.fault = ConvertedLineFault::LitresNotANumber;
        return r;
    }
    const double value = QString(litres).replace(u',', u'.').toDouble(&ok);
    // Past the four whole digits the line holds is no quantity to cut to another one (nor to turn into an integer).
    if (ok && !(value < 9999.995)) {
        r.fault = ConvertedLineFault::LitresPastRange;
        return r;
    }
    c.hundredths = ok && value > 0 ? qint64(std::floor(value * 100 + 0.5)) : 0;
    if (c.hundredths <= 0) {
        r.fault = ConvertedLineFault::ZeroLitres;
        return r;
    }
    const QString digits = QString::number(c.hundredths + 1000000);
    c.litres = digits.mid(1, 4) + u'.' + digits.mid(5, 2);
    return r;
}

QString importedRecordLine(const ConvertedLine& c, const QString& vehicle) {
    return QStringLiteral("0000,%1,%2,%3,%4,%5,%6,%7%8%9,000")
        .arg(vehicle, c.km, c.pump, c.litres, c.time.mid(0, 2), c.time.mid(3, 2), c.date.mid(6, 4), c.date.mid(3, 2),
             c.date.mid(0, 2));
}

QString externalVehicleLine(int number, const QString& plate) {
    return QStringLiteral("%1,%2%3 < EXTERN >               ,%4,0000, , ")
        .arg(number, 4, 10, QLatin1Char('0'))
        .arg(plate, QString(std::max<qsizetype>(0, 14 - plate.size()), u' '), QString(50, u' '));
}

VehicleLookup::VehicleLookup(const QStringList& registryLines) {
    for (const QString& line : registryLines) {
        if (line.size() < 5 || line[4] != u',') continue;
        m_entries.append({line.left(4), line.mid(5, 20)});
        bool ok = false;
        const int n = line.left(4).trimmed().toInt(&ok);
        if (ok) m_used.insert(n);
    }
}

std::optional<QString> VehicleLookup::find(const QString& plate) const {
    for (const Entry& e : m_entries)
        if (e.name.startsWith(plate)) return e.number;
    return std::nullopt;
}

std::optional<int> VehicleLookup::takeNewNumber() {
    while (m_used.contains(m_next)) ++m_next;
    if (m_next > 9999) return std::nullopt;
    m_used.insert(m_next);
    return m_next;
}

BatchResult makeImportBatch(const platform::WorkFolder& folder, const QString& chosenPath, const QString& convertedPath,
                            const BatchQuestions& q) {
    BatchResult r;
    const auto failed = [&r](const QString& file, const platform::Error& e) {
        r.outcome = BatchResult::Failed;
        r.file = file;
        r.detail = e.detail;
        return r;
    };
    platform::TextReader converted;
    if (auto st = converted.open(convertedPath); !st.ok()) return failed(convertedPath, st.error());
    // The batch file, the litres file, vireo.ult and the vehicles added to auto.txt are one change: a start
    // after a kill leaves all of them as they were or all of them new.
    platform::ChangeJournal journal(folder.root(), QStringLiteral("Importazione rifornimenti esterni"));
    if (auto st = journal.begin(); !st.ok()) return failed(st.error().detail.section(QStringLiteral(": "), 0, 0), st.error());
    // The registry as it is once the change holds the writer lock: which plates are new and the numbers they get
    // count what another station's import added until then.
    const archive::RegistryFile registry(folder, archive::RegistryKind::Vehicles);
    const auto registryLines = registry.fileLines();
    if (!registryLines.ok()) return failed(QStringLiteral("auto.txt"), registryLines.error());
    VehicleLookup lookup(registryLines.value());
    const auto freeBatch = freeImportBatchPath(chosenPath);
    const auto takenMeanwhile = [](const QString& path, const QString& why) {
        return platform::failure(platform::Fault::WriteFailed, path + QStringLiteral(": ") + why);
    };
    if (!freeBatch)
        return failed(importBatchPath(chosenPath),
                      takenMeanwhile(importBatchPath(chosenPath), kNoFreeName));
    const QString batchPath = *freeBatch;
    r.batch = batchPath;
    platform::AtomicFile batch(batchPath);
    if (auto st = batch.status(); !st.ok()) return failed(batchPath, st.error());
    const QString litresPath = folder.find(kImportLitresFile);
    platform::AtomicFile litres(litresPath);
    if (auto st = litres.status(); !st.ok()) return failed(kImportLitresFile, st.error());
    archive::ArchiveWriter lastBatch(folder);
    lastBatch.setJournal(&journal);
    if (auto st = lastBatch.open(archive::ArchiveWriter::LastBatch); !st.ok())
        return failed(archive::files::kLastBatch.toLower(), st.error());
    QByteArray newRegistryLines;  // the vehicles added to auto.txt, written at once with their length noted

    // Whatever ends the run, the lines written so far stay.
    const auto finish = [&](BatchResult::Outcome outcome) {
        r.outcome = outcome;
        if (auto st = lastBatch.close(); !st.ok() && r.outcome != BatchResult::Failed)
            failed(archive::files::kLastBatch.toLower(), st.error());
        // The vehicles the lines name go in with them, or nothing of the run stays.
        if (!newRegistryLines.isEmpty()) {
            if (auto st = journal.append(registry.path(), newRegistryLines); !st.ok()) {
                journal.undo();
                return failed(QStringLiteral("auto.txt"), st.error());
            }
        }
        // Both new files synced and noted before either goes in place; from the decision on, a start puts in
        // place what a kill left waiting.
        const bool batchReady = batch.sync().ok(), litresReady = litres.sync().ok();
        platform::Status noted = platform::success();
        // A file put at the batch's name since it was found free (another program's) is not replaced either.
        if (batchReady && nameTaken(batchPath)) noted = takenMeanwhile(batchPath, QStringLiteral("esiste già"));
        if (noted.ok() && batchReady) noted = journal.replacing(batch.tempPath(), batchPath);
        if (noted.ok() && litresReady) noted = journal.replacing(litres.tempPath(), litresPath);
        if (noted.ok()) noted = journal.decide();
        if (!noted.ok()) {
            // Nothing of the run stays: vireo.ult and auto.txt go back, the new files are not put in place.
            journal.undo();
            failed(noted.error().detail.section(QStringLiteral(": "), 0, 0), noted.error());
            return r;
        }
        if (auto st = batch.commit(); !st.ok() && r.outcome != BatchResult::Failed) failed(batchPath, st.error());
        if (auto st = litres.commit(); !st.ok() && r.outcome != BatchResult::Failed) failed(kImportLitresFile, st.error());
        journal.finish();
        return r;
    };

    int badPumps = 0;
    QSet<QString> missing;               // plates found missing, without regard to letter case
    QHash<QString, QString> newVehicles; // the number each of them got
    QString text;
    while (converted.readLine(text)) {
        const ConvertedLineResult parsed = parseConvertedLine(text);
        switch (parsed.fault) {
        case ConvertedLineFault::NotSixFields:
        case ConvertedLineFault::PlateTooLong:
        case ConvertedLineFault::LitresPastRange:
        case ConvertedLineFault::LitresNotANumber: q.badLine(parsed.shownLine); continue;
        case ConvertedLineFault::BadPump:
            if (badPumps++ > 0 && !q.skipBadPump(parsed.line.pump)) return finish(BatchResult::Aborted);
            continue;
        case ConvertedLineFault::ZeroLitres: continue;
        case ConvertedLineFault::None: break;
        }
        const ConvertedLine& line = parsed.line;
        const auto found = lookup.find(line.plate);
        QString vehicle = found.value_or(QString());
        if (!found || *found == QLatin1String("0000")) {
            const QString key = line.plate.toUpper();
            if (!missing.contains(key)) {
                missing.insert(key);
                ++r.missing;
                if (!found) {
                    const auto number = lookup.takeNewNumber();
                    if (!number) {
                        q.badLine(parsed.shownLine);
                        continue;
                    }
                    newRegistryLines += platform::text::toDisk(externalVehicleLine(*number, line.plate) + QLatin1Char('\n'));
                    vehicle = zeroPadded(*number, 4);
                    newVehicles.insert(key, vehicle);
                }
            } else if (!found) {
                // A plate that got no number (none was left) is refused on every line, not written without one.
                const auto made = newVehicles.constFind(key);
                if (made == newVehicles.cend()) {
                    q.badLine(parsed.shownLine);
                    continue;
                }
                vehicle = *made;
            }
        }
        const QString record = importedRecordLine(line, vehicle);
        batch.write(platform::text::toDisk(record) + "\r\n");
        if (auto st = lastBatch.appendLine(archive::ArchiveWriter::LastBatch, record); !st.ok()) {
            failed(archive::files::kLastBatch.toLower(), st.error());
            return finish(BatchResult::Failed);
        }
        litres.write(platform::text::toDisk(line.litres) + "\r\n");
        ++r.records;
    }
    // A converted file read only in part is not a smaller import: it fails as a file that cannot be written does.
    if (!converted.status().ok()) {
        failed(convertedPath, converted.status().error());
        return finish(BatchResult::Failed);
    }
    return finish(BatchResult::Made);
}

AppendResult appendBatchToArchive(const platform::WorkFolder& folder, const QString& batchPath,
                                  const QStringList& mobileTankList,
                                  const std::function<void(const QString& line)>& badLine) {
    AppendResult r;
    const auto failed = [&r](const QString& file, const platform::Error& e) {
        r.ok = false;
        r.file = file;
        r.detail = e.detail;
        return r;
    };
    const auto batch = platform::text::readLines(batchPath, kExternalLargestFile);
    if (!batch.ok()) return failed(batchPath, batch.error());

    QStringList records, handOver;
    for (const QString& read : batch.value()) {
        const QString line = archive::ArchiveRecordLine::applyDashRule(read);
        if (line.trimmed().isEmpty() || archive::ArchiveRecordLine::isDeleted(line)) continue;
        const auto record = line.size() == archive::ArchiveRecordLine::kLength
                                ? archive::ArchiveRecordLine::parse(line)
                                : platform::Result<archive::ArchiveRecordLine>(platform::failure(platform::Fault::BadLine));
        // A real date and a real time: an impossible time (25:70) would otherwise be taken as midnight.
        const QDate day = record.ok() ? QDate(record.value().year, record.value().month, record.value().day) : QDate();
        const QTime time = record.ok() ? QTime(record.value().hour, record.value().minute) : QTime();
        const QDateTime at = day.isValid() && time.isValid() ? QDateTime(day, time) : QDateTime();
        if (!at.isValid()) {
            badLine(line);
            continue;
        }
        // A refuelling of a vehicle with a mobile tank is a delivery into that tank, at the refuelling's time.
        if (const auto pump = tanks::findMobileTank(mobileTankList, record.value().vehicle)) {
            const auto delivery = tanks::handover::formatLine(at, *pump, true, record.value().centilitres(),
                                                              QStringLiteral("EXTERN"));
            if (!delivery.ok()) {
                badLine(line);
                continue;
            }
            handOver.append(delivery.value());
        }
        records.append(line);
    }

    // The hand-over lines and the archive lines are one change: when either file fails, neither keeps any, and a
    // start after a kill takes back both.
    platform::ChangeJournal journal(folder.root(), QStringLiteral("Importazione rifornimenti esterni in vireo.sav"));
    if (auto st = journal.begin(); !st.ok()) return failed(st.error().detail.section(QStringLiteral(": "), 0, 0), st.error());
    archive::ArchiveWriter archive(folder);
    archive.setJournal(&journal);
    if (auto st = archive.open(archive::ArchiveWriter::Cumulative); !st.ok())
        return failed(archive::files::kCumulative.toLower(), st.error());
    if (!handOver.isEmpty()) {
        const auto st = journal.append(folder.find(QLatin1String(tanks::handover::kDecimalFile)),
                                       platform::text::toDisk(handOver.join(QLatin1Char('\n')) + QLatin1Char('\n')));
        if (!st.ok()) {
            archive.abandon(st.error());
            archive.close();
            journal.undo();
            return failed(QLatin1String(tanks::handover::kDecimalFile), st.error());
        }
    }
    for (const QString& line : records) {
        if (auto st = archive.appendLine(archive::ArchiveWriter::Cumulative, line); !st.ok()) break;
        ++r.appended;
    }
    if (auto st = archive.close(); !st.ok()) {
        journal.undo();
        r.appended = 0;
        return failed(archive::files::kCumulative.toLower(), st.error());
    }
    journal.finish();
    return r;
}

}  // namespace external
