#pragma once

#include "platform/AtomicFile.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"
#include "shell/EventLog.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <map>
#include <memory>
#include <optional>

namespace platform {
class ChangeJournal;
}

namespace tanks {

// The stock of tanks 1 to 99 in hundredths of a litre, and its file giacenze.txt: 99 lines "LLLLLL.CC", line n
// for tank n. The file holds a negative stock s as s + 100,000,000 (the held form), so a held value of
// 50,000,000 or more stands for a negative stock and the representable stocks are -500,000.00 to +499,999.99
// litres. In memory an entry holds the value as the file gave it or, after a change, the signed stock; every
// reader goes through `stock`, and `save` writes the held form.
class TankStock {
public:
    static constexpr const char* kFileName = "giacenze.txt";
    static constexpr qint64 kOffset = 100'000'000;
    static constexpr qint64 kMinStock = -kOffset / 2;     // -500,000.00 litres
    static constexpr qint64 kMaxStock = kOffset / 2 - 1;  // +499,999.99 litres

    TankStock(const platform::WorkFolder& folder, const shell::EventLog& log) : m_folder(folder), m_log(log) {}

    static qint64 stockFromHeld(qint64 held) { return held >= kOffset / 2 ? held - kOffset : held; }
    static qint64 heldFromStock(qint64 stock) { return stock < 0 ? stock + kOffset : stock; }
    // The file line of a held value, without its line end ("000123.45").
    static QString formatLine(qint64 held);
    // The held value of a file line (its end not included); the older five-digit form "12345.67" reads as
    // "012345.67". Nothing when the line gives no number.
    static std::optional<qint64> parseLine(const QString& line);

    // Fills the table from the file; lines past the end of a short file leave their tank at 0. A missing file is
    // created with 99 lines of zero stock.
    // A line that gives no number leaves its tank's stock unknown (0 in the table): every write of the file keeps
    // that line as it stands, so nothing the user did not enter takes its place; a download's change to the tank is
    // not written but told (Kept::untaken, GIACENZE.LOG) for the user to make by hand; a delivery is refused; only a
    // correction, the stock the user typed, replaces the line.
    // A file that is there but cannot be opened or read to its end (a disk error) makes the stock unreadable:
    // the tanks past the error are not known, so every write of giacenze.txt is refused (save, prepareStock;
    // saveOrKeep keeps its change in the pending file) until a later load or reload reads the whole file.
    platform::Status load();
    // Reads the file again for the tank window: the same lines, but a missing file leaves the table as it is and
    // creates nothing; one that cannot be opened or read leaves the table as it is and makes the stock unreadable.
    platform::Status reload();
    // The stock as a change of it starts, under the folder's writer lock: the file read again (another run may have
    // changed it since this one read it), and the logical stocks the cloud box gave since the last read or write
    // (`takeLogicalStock`) set again on it, as the next write of the file takes them.
    platform::Status reloadForChange();
    // A cloud box's logical stock for `tank`, into the table only: the next change of the stock writes it.
    platform::Status takeLogicalStock(int tank, qint64 hundredths);
    // Writes the 99 lines of the held form, replacing negative entries by their held form in the table too.
    platform::Status save();
    // Success, or the failed read that makes the stock unreadable.
    const platform::Status& readable() const { return m_readable; }
    // The box that tells a stock file that cannot be read.
    static QString unreadableMessage(const platform::Error& why);

    // The text of the line of a tank whose stock is unknown; nothing for a tank whose line gave a number.
    std::optional<QString> unknownLine(int tank) const { return valid(tank) ? m_unknown[tank] : std::nullopt; }
    // What the start tells of the unknown stocks: each tank with its line and the text there, and the changes of
    // the pending file that could not be made to them (empty when every line gave a number).
    QString unknownMessage() const;
    // The box of a delivery to a tank whose stock is unknown.
    static QString unknownTankMessage(int tank, const QString& line);

    // The entry as held (possibly in file form) and the signed stock it stands for.
    qint64 held(int tank) const { return valid(tank) ? m_held[tank] : 0; }
    qint64 stock(int tank) const { return stockFromHeld(held(tank)); }

    // Changes refused when the result would leave the range the file can hold: the entry keeps its value and a
    // log line says why (a wrapped value would read back as a wholly different stock).
    platform::Status setStock(int tank, qint64 hundredths);
    platform::Status add(int tank, qint64 hundredths);

    // One tank's new stock written beside giacenze.txt and synced, not yet in place: a change that also writes
    // another file readies this first and puts it in place last (commitPrepared), or drops it (dropPrepared),
    // so either both files change or neither does. The table in memory changes only at the commit.
    platform::Status prepareStock(int tank, qint64 hundredths);
    // The table as it stands now, made ready the same way (a download's lowered stock).
    platform::Status prepareCurrent();
    // Where the new stock file waits until the commit (empty when none does).
    QString preparedPath() const { return m_prepared ? m_prepared->tempPath() : QString(); }
    platform::Status commitPrepared();
    void dropPrepared();

    // The stock change of a download whose records the source has already let go of (a cleared controller, an
    // acknowledged page): it cannot be taken back, so it must not be lost when giacenze.txt cannot be written.
    static constexpr const char* kPendingFileName = "giacenze_sospese.txt";
    // A pending line is a tank and its change in hundredths ("05;-4550", at most 24 bytes); a failed save adds one
    // for each of 99 tanks at most, and the next start applies them: 256 KiB holds some ten thousand.
    static constexpr qint64 kPendingLargestFile = 256 << 10;
    // giacenze.txt: one short line a tank, 99 tanks.
    static constexpr qint64 kLargestFile = 64 << 10;
    using Table = std::array<qint64, 100>;
    Table table() const { return m_held; }
    void restoreTable(const Table& t) { m_held = t; }
    struct Kept {
        platform::Status saved = platform::success();    // giacenze.txt
        platform::Status pending = platform::success();  // the pending file, when giacenze.txt failed
        QStringList changes;                             // "05: -45.50" for each tank changed
        // The changes to tanks whose stock is unknown, not written: "05: -45.50 (riga 5: ...)".
        QStringList untaken;
        // The box that says what happened to the change (empty when giacenze.txt took all of it).
        QString message() const;
        bool toTell() const { return !saved.ok() || !untaken.isEmpty(); }
    };
    // Saves; when giacenze.txt cannot be written, the change of each tank since `before` is appended to the
    // pending file ("05;-4550", hundredths) that the next start applies.
    Kept saveOrKeep(const Table& before);
    // The same for a giacenze.txt that could not be written (`saved`, its failure): the change goes to the
    // pending file, as a step of `journal`'s change when one is given (its length noted before it writes).
    Kept keepPending(const Table& before, const platform::Status& saved, platform::ChangeJournal* journal = nullptr);
    // At the start, after load(): applies the pending changes, saves and removes the pending file; the changes
    // applied, for the log. On a failure the pending file stays for the next start and nothing is applied twice.
    platform::Result<QStringList> applyPending();

    // The table's change since `before` made part of `journal`'s change: the new giacenze.txt (and, when the
    // table holds changes kept in the pending file, that file emptied) ready beside its file for the journal to
    // put in place; when giacenze.txt cannot be written, the change appended to the pending file, which an undo
    // of the journal cuts back. `saved` and `pending` as in saveOrKeep; both failed: nothing is ready, and the
    // change must not go on. After the journal ends, `staged` says how.
    Kept stage(const Table& before, platform::ChangeJournal& journal);
    void staged(bool finished);
    // Puts into `kept` the changes since `before` to tanks whose stock is unknown and logs each in GIACENZE.LOG:
    // for a change made without stage (saveOrKeep does it itself).
    void noteUntaken(Kept& kept, const Table& before) const;

private:
    using Unknown = std::array<std::optional<QString>, 100>;
    QStringList fileLines(Table& held, const Unknown& unknown) const;
    QStringList untakenSince(const Table& before) const;
    void logUntaken(const QStringList& untaken) const;
    // m_preparedHeld written beside giacenze.txt and synced.
    platform::Status prepareHeld();
    // Reads the whole file into `held`: a missing file, one that cannot be opened or a read error fail.
    platform::Status readInto(Table& held, Unknown& unknown);
    Kept stageChange(const Table& before, platform::ChangeJournal& journal);
    platform::Status refusedWrite() const;
    static bool valid(int tank) { return tank >= 1 && tank <= 99; }

    const platform::WorkFolder& m_folder;
    const shell::EventLog& m_log;
    std::array<qint64, 100> m_held{};
    platform::Status m_readable = platform::success();
    std::unique_ptr<platform::AtomicFile> m_prepared;
    std::unique_ptr<platform::AtomicFile> m_preparedPending;  // the pending file emptied, with a staged stock
    bool m_pendingBeforeStage = false;
    // The table holds changes that this run also put in the pending file (giacenze.txt could not take them).
    bool m_pendingInTable = false;
    Table m_preparedHeld{};
    Unknown m_unknown{};
    Unknown m_preparedUnknown{};
    QStringList m_stagedUntaken;  // told once the staged change is finished
    QStringList m_pendingUntaken; // the pending file's changes to unknown tanks at the start
    std::map<int, qint64> m_logical;  // logical stocks taken since the file was last read or written
};

}  // namespace tanks
