#include "tanks/TankStock.h"

#include "platform/AppendFile.h"
#include "platform/ChangeJournal.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"
#include "shell/RefusedLines.h"
#include "tanks/FixedField.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtCore/qnumeric.h>

#include <limits>

namespace tanks {
namespace {

// A refused value may be the most negative one: the exact form keeps its digits.
QString litres(qint64 hundredths) { return QString::fromLatin1(platform::number::fixedHundredths(hundredths, 0)); }

}  // namespace

QString TankStock::formatLine(qint64 held) { return QString::asprintf("%06lld.%02lld", held / 100, held % 100); }

std::optional<qint64> TankStock::parseLine(const QString& line) {
    QString l = line;
    if (l.size() == 8) l.prepend(QLatin1Char('0'));
    // Whole litres in columns 1-6, hundredths in 8-9; column 7 is not looked at.
    const QString digits = l.left(6) + l.mid(7, 2);
    if (digits.size() != 8 || !allDigits(digits)) return std::nullopt;
    return digits.toLongLong();
}

platform::Status TankStock::readInto(Table& held, Unknown& unknown) {
    // What is read replaces the table: changes it held are no longer in it.
    m_pendingInTable = false;
    const QString path = m_folder.find(QLatin1String(kFileName));
    const auto lines = platform::text::readLines(path, kLargestFile);
    const platform::Status st = lines.ok() ? platform::success() : platform::Status(lines.error());
    if (lines.ok()) {
        for (int tank = 1; tank <= 99 && tank <= lines.value().size(); ++tank) {
            const QString& line = lines.value()[tank - 1];
            const auto value = parseLine(line);
            held[tank] = value.value_or(0);
            if (!value) unknown[tank] = line;
        }
    }
    // A file that is there but gave only part of its lines: the stock of the tanks after the error is not known.
    if (st.fault() != platform::Fault::FileMissing) m_readable = st;
    return st;
}

platform::Status TankStock::load() {
    m_held.fill(0);
    m_unknown.fill(std::nullopt);
    Table held{};
    Unknown unknown{};
    const auto st = readInto(held, unknown);
    if (st.fault() == platform::Fault::FileMissing) {
        m_readable = platform::success();
        return save();
    }
    if (st.ok()) {
        m_held = held;
        m_unknown = unknown;
    }
    return st;
}

platform::Status TankStock::reload() {
    Table held{};
    Unknown unknown{};
    const auto st = readInto(held, unknown);
    if (st.ok()) {
        m_held = held;
        m_unknown = unknown;
        m_logical.clear();
    }
    return st;
}

platform::Status TankStock::reloadForChange() {
    const auto logical = m_logical;
    const auto st = reload();
    for (const auto& [tank, hundredths] : logical)
        if (!m_unknown[tank]) setStock(tank, hundredths);
    m_logical = logical;
    return st;
}

platform::Status TankStock::takeLogicalStock(int tank, qint64 hundredths) {
    // A stock the file cannot give is not replaced by one the user did not enter.
    if (const auto line = unknownLine(tank)) {
        const QString why = QStringLiteral("*Giacenza cisterna %1 dal box non registrata (%2): riga %3 di %4 senza numero: \"%5\"")
                                .arg(tank, 2, 10, QLatin1Char('0'))
                                .arg(litres(hundredths))
                                .arg(tank)
                                .arg(QLatin1String(kFileName), *line);
        m_log.logEvent(shell::EventLog::TankStock, why);
        return platform::failure(platform::Fault::Refused, why);
    }
    auto st = setStock(tank, hundredths);
    if (st.ok()) m_logical[tank] = hundredths;
    return st;
}

platform::Status TankStock::refusedWrite() const {
    return platform::refusedRewrite(m_readable.error());
}

QString TankStock::unreadableMessage(const platform::Error& why) {
    return QStringLiteral("ATTENZIONE!!! Giacenze non lette: %1.\nLe giacenze delle cisterne non saranno modificate "
                          "finché il file non si potrà leggere.")
        .arg(why.detail);
}

QString TankStock::unknownTankMessage(int tank, const QString& line) {
    return QStringLiteral("ATTENZIONE!!! Giacenza della cisterna %1 non nota: la riga %2 di %3 non contiene un numero "
                          "(\"%4\").\nCorreggere la riga o impostare la giacenza misurata con la rettifica.")
        .arg(tank, 2, 10, QLatin1Char('0'))
        .arg(tank)
        .arg(QLatin1String(kFileName), line.left(shell::RefusedLines::kShownCharacters));
}

QString TankStock::unknownMessage() const {
    // The first few with their text, the others by number: a file of 99 planted lines makes a box of some lines.
    QStringList tanks, others;
    for (int tank = 1; tank <= 99; ++tank) {
        if (!m_unknown[tank]) continue;
        if (tanks.size() < shell::RefusedLines::kShown)
            tanks.append(QStringLiteral("%1 (riga %2: \"%3\")")
                             .arg(tank, 2, 10, QLatin1Char('0'))
                             .arg(tank)
                             .arg(m_unknown[tank]->left(shell::RefusedLines::kShownCharacters)));
        else
            others.append(QStringLiteral("%1").arg(tank, 2, 10, QLatin1Char('0')));
    }
    if (!others.isEmpty()) tanks.append(QStringLiteral("e le cisterne ") + others.join(QStringLiteral(", ")));
    if (tanks.isEmpty() && m_pendingUntaken.isEmpty()) return {};
    QString text = QStringLiteral("ATTENZIONE!!! %1: righe senza un numero, giacenza non nota per le cisterne:\n%2\n"
                                  "Queste righe restano come sono finché non vengono corrette a mano o con la rettifica "
                                  "della giacenza; gli scarichi non le aggiornano.")
                       .arg(QLatin1String(kFileName), tanks.join(QLatin1Char('\n')));
    if (!m_pendingUntaken.isEmpty())
        text += QStringLiteral("\nVariazioni sospese in %1 non applicate, da riportare a mano:\n%2")
                    .arg(QLatin1String(kPendingFileName), m_pendingUntaken.join(QLatin1Char('\n')));
    return text;
}

QStringList TankStock::fileLines(Table& held, const Unknown& unknown) const {
    QStringList lines;
    for (int tank = 1; tank <= 99; ++tank) {
        held[tank] = heldFromStock(held[tank]);
        lines.append(unknown[tank] ? *unknown[tank] : formatLine(held[tank]));
    }
    return lines;
}

QStringList TankStock::untakenSince(const Table& before) const {
    QStringList untaken;
    for (int tank = 1; tank <= 99; ++tank) {
        const qint64 change = stock(tank) - stockFromHeld(before[tank]);
        if (change == 0 || !m_unknown[tank]) continue;
        untaken.append(QStringLiteral("%1: %2 (riga %3: \"%4\")")
                           .arg(tank, 2, 10, QLatin1Char('0'))
                           .arg(litres(change))
                           .arg(tank)
                           .arg(m_unknown[tank]->left(shell::RefusedLines::kShownCharacters)));
    }
    return untaken;
}

void TankStock::logUntaken(const QStringList& untaken) const {
    for (const QString& u : untaken)
        m_log.logEvent(shell::EventLog::TankStock,
                       QStringLiteral("*Giacenza non aggiornata, riga di %1 senza numero lasciata com'e', da correggere a "
                                      "mano: cisterna %2")
                           .arg(QLatin1String(kFileName), u));
}

void TankStock::noteUntaken(Kept& kept, const Table& before) const {
    kept.untaken = untakenSince(before);
    logUntaken(kept.untaken);
}

platform::Status TankStock::save() {
    if (!m_readable.ok()) return refusedWrite();
    if (!m_pendingInTable) {
        auto st = platform::text::rewriteLines(m_folder.find(QLatin1String(kFileName)), fileLines(m_held, m_unknown));
        if (st.ok()) m_logical.clear();
        return st;
    }
    // The table holds the changes this run could only keep in the pending file: written into giacenze.txt they
    // must leave the pending file at the same time, or the next start would apply them a second time.
    QByteArray bytes;
    for (const QString& line : fileLines(m_held, m_unknown)) bytes += platform::text::toDisk(line) + "\r\n";
    auto st = platform::rewriteTogether(
        {{m_folder.find(QLatin1String(kFileName)), bytes}, {m_folder.find(QLatin1String(kPendingFileName)), QByteArray()}});
    if (st.ok()) m_pendingInTable = false;
    return st;
}

platform::Status TankStock::prepareStock(int tank, qint64 hundredths) {
    dropPrepared();
    const Table kept = m_held;
    if (auto st = setStock(tank, hundredths); !st.ok()) return st;
    m_preparedHeld = m_held;
    m_held = kept;
    // The stock typed for the tank replaces its line, whatever the line held.
    m_preparedUnknown = m_unknown;
    m_preparedUnknown[tank].reset();
    return prepareHeld();
}

platform::Status TankStock::prepareCurrent() {
    dropPrepared();
    m_preparedHeld = m_held;
    m_preparedUnknown = m_unknown;
    return prepareHeld();
}

platform::Status TankStock::prepareHeld() {
    if (!m_readable.ok()) return refusedWrite();
    m_prepared = std::make_unique<platform::AtomicFile>(m_folder.find(QLatin1String(kFileName)));
    for (const QString& line : fileLines(m_preparedHeld, m_preparedUnknown)) m_prepared->write(platform::text::toDisk(line) + "\r\n");
    if (auto st = m_prepared->sync(); !st.ok()) {
        m_prepared.reset();
        return st;
    }
    return platform::success();
}

platform::Status TankStock::commitPrepared() {
    if (!m_prepared) return platform::failure(platform::Fault::NotConfigured, QLatin1String(kFileName));
    if (m_pendingInTable) {
        // As in save(): the pending file is emptied together with the new stock file.
        const QString stockPath = m_folder.find(QLatin1String(kFileName));
        const QString pendingPath = m_folder.find(QLatin1String(kPendingFileName));
        platform::AtomicFile emptied(pendingPath);
        platform::ChangeJournal journal(m_folder.root(), QLatin1String(kFileName));
        auto st = emptied.sync();
        if (st.ok()) st = journal.begin();
        if (st.ok()) st = journal.replacing(m_prepared->tempPath(), stockPath);
        if (st.ok()) st = journal.replacing(emptied.tempPath(), pendingPath);
        if (st.ok()) st = journal.decide();
        if (st.ok()) st = m_prepared->commit();
        if (!st.ok()) {
            journal.undo();
            m_prepared.reset();
            return st;
        }
        m_prepared.reset();
        m_held = m_preparedHeld;
        m_unknown = m_preparedUnknown;
        m_logical.clear();
        if (st = emptied.commit(); st.ok()) st = journal.finish();
        if (st.ok()) m_pendingInTable = false;
        return st;
    }
    const auto st = m_prepared->commit();
    m_prepared.reset();
    if (st.ok()) {
        m_held = m_preparedHeld;
        m_unknown = m_preparedUnknown;
        m_logical.clear();
    }
    return st;
}

void TankStock::dropPrepared() {
    m_prepared.reset();
    m_preparedPending.reset();
}

TankStock::Kept TankStock::stage(const Table& before, platform::ChangeJournal& journal) {
    Kept kept = stageChange(before, journal);
    // Told in the log once the change is made.
    kept.untaken = m_stagedUntaken = untakenSince(before);
    return kept;
}

TankStock::Kept TankStock::stageChange(const Table& before, platform::ChangeJournal& journal) {
    m_pendingBeforeStage = m_pendingInTable;
    const QString stockPath = m_folder.find(QLatin1String(kFileName));
    const QString pendingPath = m_folder.find(QLatin1String(kPendingFileName));
    auto ready = prepareCurrent();
    if (ready.ok()) ready = journal.replacing(m_prepared->tempPath(), stockPath);
    if (ready.ok() && m_pendingInTable) {
        // The changes the table took from the pending file leave it together with the new stock file.
        m_preparedPending = std::make_unique<platform::AtomicFile>(pendingPath);
        ready = m_preparedPending->sync();
        if (ready.ok()) ready = journal.replacing(m_preparedPending->tempPath(), pendingPath);
    }
    if (ready.ok()) return {};
    dropPrepared();
    return keepPending(before, ready, &journal);
}

void TankStock::staged(bool finished) {
    if (finished) logUntaken(m_stagedUntaken);
    m_stagedUntaken.clear();
    if (finished && m_prepared) {
        m_held = m_preparedHeld;
        m_unknown = m_preparedUnknown;
        m_logical.clear();
        if (m_preparedPending) m_pendingInTable = false;
    }
    if (!finished) m_pendingInTable = m_pendingBeforeStage;
    // The journal has put the new versions in place or removed them: nothing is left to drop.
    dropPrepared();
}

platform::Status TankStock::setStock(int tank, qint64 hundredths) {
    if (!valid(tank)) return platform::failure(platform::Fault::Refused, QStringLiteral("tank %1").arg(tank));
    if (hundredths < kMinStock || hundredths > kMaxStock) {
        const QString why = QStringLiteral("Giacenza cisterna %1 fuori dai limiti del file: %2 non registrata, resta %3")
                                .arg(tank, 2, 10, QLatin1Char('0'))
                                .arg(litres(hundredths), litres(stock(tank)));
        m_log.logEvent(shell::EventLog::TankStock, why);
        return platform::failure(platform::Fault::Refused, why);
    }
    m_held[tank] = hundredths;
    return platform::success();
}

platform::Status TankStock::add(int tank, qint64 hundredths) {
    if (!valid(tank)) return platform::failure(platform::Fault::Refused, QStringLiteral("tank %1").arg(tank));
    // A change that would take the sum past what the value holds is past the file's limits all the same.
    qint64 sum = 0;
    if (qAddOverflow(stock(tank), hundredths, &sum))
        sum = hundredths < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return setStock(tank, sum);
}

namespace {

// Appends kept changes within the pending file's bound: changes the next start would refuse unread are not kept as
// if it would apply them, but told as changes to make by hand. All or nothing, measured through the open file.
platform::Status appendPending(const QString& path, const QByteArray& bytes, platform::ChangeJournal* journal) {
    platform::AppendStart start;
    QFile f(path);
    if (auto opened = journal ? journal->openAppending(f, &start) : platform::openForAppend(f, &start); !opened.ok())
        return opened;
    if (const qint64 after = f.size() + bytes.size(); after > TankStock::kPendingLargestFile) {
        start.cutBack(f);
        return platform::failure(platform::Fault::WriteFailed,
                                 QStringLiteral("%1: file troppo grande (%2 byte con queste righe, al massimo %3), non scritto")
                                     .arg(path)
                                     .arg(after)
                                     .arg(TankStock::kPendingLargestFile));
    }
    if (journal) {
        if (auto written = journal->write(f, bytes); !written.ok()) {
            start.cutBack(f);
            return written;
        }
        return platform::success();
    }
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        const QString why = platform::failureReason(f);
        start.cutBack(f);
        return platform::failure(platform::Fault::WriteFailed, path + QLatin1String(": ") + why);
    }
    return platform::success();
}

}  // namespace

TankStock::Kept TankStock::saveOrKeep(const Table& before) {
    Kept kept = keepPending(before, save());
    noteUntaken(kept, before);
    return kept;
}

TankStock::Kept TankStock::keepPending(const Table& before, const platform::Status& saved, platform::ChangeJournal* journal) {
    Kept kept;
    QStringList pending;
    for (int tank = 1; tank <= 99; ++tank) {
        const qint64 change = stock(tank) - stockFromHeld(before[tank]);
        // A tank whose stock is unknown keeps its line: its change is told as untaken, never kept for a later
        // start, which could not make it either.
        if (change == 0 || m_unknown[tank]) continue;
        kept.changes.append(QStringLiteral("%1: %2").arg(tank, 2, 10, QLatin1Char('0')).arg(litres(change)));
        pending.append(QStringLiteral("%1;%2").arg(tank, 2, 10, QLatin1Char('0')).arg(change));
    }
    kept.saved = saved;
    if (kept.saved.ok() || pending.isEmpty()) return kept;
    m_log.logEvent(shell::EventLog::Errors, kept.saved.error().detail);
    kept.pending = appendPending(m_folder.find(QLatin1String(kPendingFileName)),
                                 platform::text::toDisk(pending.join(QLatin1Char('\n')) + QLatin1Char('\n')), journal);
    if (kept.pending.ok()) m_pendingInTable = true;
    m_log.logEvent(shell::EventLog::Errors,
                   (kept.pending.ok() ? QStringLiteral("Variazioni giacenze sospese in %1: ").arg(QLatin1String(kPendingFileName))
                                      : QStringLiteral("Variazioni giacenze perse (%1): ").arg(kept.pending.error().detail)) +
                       kept.changes.join(QStringLiteral(", ")));
    return kept;
}

QString TankStock::Kept::message() const {
    QString untakenText;
    if (!untaken.isEmpty())
        untakenText = QStringLiteral("ATTENZIONE!!! Giacenze non aggiornate: le righe di %1 di queste cisterne non "
                                     "contengono un numero e restano come sono.\nCorreggere a mano le giacenze di:\n%2")
                          .arg(QLatin1String(kFileName), untaken.join(QLatin1Char('\n')));
    if (saved.ok()) return untakenText;
    if (!untakenText.isEmpty()) untakenText.prepend(QLatin1Char('\n'));
    QString text = QStringLiteral("ATTENZIONE!!! Giacenze non aggiornate: impossibile scrivere %1.\n").arg(saved.error().detail);
    if (pending.ok())
        text += QStringLiteral("Le variazioni sono conservate in %1 e saranno applicate al prossimo avvio del programma:\n")
                    .arg(QLatin1String(kPendingFileName));
    else
        text += QStringLiteral("Impossibile conservare le variazioni (%1).\nCorreggere a mano le giacenze delle cisterne:\n")
                    .arg(pending.error().detail);
    return text + changes.join(QLatin1Char('\n')) + untakenText;
}

platform::Result<QStringList> TankStock::applyPending() {
    const QString path = m_folder.find(QLatin1String(kPendingFileName));
    if (!QFileInfo::exists(path)) return QStringList{};
    // A change of the stock like any other: under the writer lock, onto the stock as the file holds it then.
    platform::WriterLock lock;
    if (auto st = lock.take(m_folder.root()); !st.ok()) return st.error();
    reloadForChange();
    auto lines = platform::text::readLines(path, kPendingLargestFile);
    if (!lines.ok()) {
        if (lines.error().fault == platform::Fault::FileMissing) return QStringList{};
        return lines.error();
    }
    const Table before = m_held;
    QStringList applied;
    shell::RefusedLines refused(m_log, shell::EventLog::Errors, QStringLiteral("%1: riga non valida").arg(QLatin1String(kPendingFileName)));
    for (const QString& line : lines.value()) {
        bool okTank = false, okChange = false;
        const int tank = line.section(QLatin1Char(';'), 0, 0).toInt(&okTank);
        const qint64 change = line.section(QLatin1Char(';'), 1, 1).trimmed().toLongLong(&okChange);
        if (!okTank || !okChange || !valid(tank)) {
            if (!line.trimmed().isEmpty()) refused.refuse(line);
            continue;
        }
        if (add(tank, change).ok() && !m_unknown[tank])
            applied.append(QStringLiteral("%1: %2").arg(tank, 2, 10, QLatin1Char('0')).arg(litres(change)));
    }
    refused.end();
    // The new stock and the emptied pending file go in place together: a kill between the two would otherwise
    // apply the changes again at the next start.
    m_pendingInTable = true;
    if (auto st = save(); !st.ok()) {
        m_pendingInTable = false;
        m_held = before;
        return st.error();
    }
    if (!QFile::remove(path)) {
        // The stock already holds the changes: a pending file left as it was would apply them again at the next
        // start. Emptied it applies nothing; when even that fails the stock goes back to what it was, so the
        // changes are applied once, now or later.
        QFile left(path);
        if (!left.resize(0)) {
            const QString why = left.errorString();
            m_held = before;
            if (auto back = save(); !back.ok())
                return platform::failure(platform::Fault::WriteFailed,
                                         path + QStringLiteral(": non rimosso (%1), variazioni già applicate").arg(why));
            return platform::failure(platform::Fault::WriteFailed, path + QStringLiteral(": non rimosso (%1)").arg(why));
        }
    }
    m_log.logEvent(shell::EventLog::TankStock,
                   QStringLiteral("Variazioni giacenze sospese applicate: ") + applied.join(QStringLiteral(", ")));
    m_pendingUntaken = untakenSince(before);
    logUntaken(m_pendingUntaken);
    return applied;
}

}  // namespace tanks
