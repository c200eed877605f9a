#pragma once

#include "platform/ChangeJournal.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>
#include <vector>

namespace online {

// The records the cloud downloads have taken, as the box sent them: zuboxscaricati.txt. The box gives no other
// witness of what it sent before (the archive's lines are the office's to correct, and two fills of one preset
// quantity in one minute give equal lines), so a record it sends again is known by its id and fields as received,
// whatever the office did to its archive line since.
//
// A line is a record's key (`key`: the SHA-256 of its 17 fields as received, the id among them, in 64 hexadecimal
// digits), ";" and the record itself, cut to kShownRecord characters for the reader's eye (the key alone judges).
// A line "ARCHIVIO;<id>" marks where the ledger's knowledge begins: the cloud downloads before the ledger took only
// records below the id they were asked from when the ledger was begun (the next id only grows past the records
// taken), so a record below the highest mark that the ledger lacks may have come before it, and only the archive
// line can tell. The file is changed only as a step of a download's change, under the folder's writer lock, so a
// record's archive lines and its ledger line go in together and a kill leaves both or neither.
class CloudLedger {
public:
    static constexpr const char* kFileName = "zuboxscaricati.txt";
    static constexpr qsizetype kKeyLength = 64;
    static constexpr qsizetype kShownRecord = 160;
    static constexpr qsizetype kLongestLine = kKeyLength + 1 + kShownRecord;
    // A line a record (about 130 bytes for a box's usual record, 227 at most): some 60,000 records, a year and more
    // of a busy station. Past it the oldest lines go, down to kKeptAtBound, and the mark rises past their ids: a
    // record of theirs the box sends again is judged by the archive line, as before the ledger, and the drop is
    // logged.
    static constexpr qint64 kLargestFile = 8 << 20;
    static constexpr qint64 kKeptAtBound = 6 << 20;

    explicit CloudLedger(const platform::WorkFolder& folder) : m_folder(folder) {}
    QString path() const;

    // A record's key from its 17 fields as received, joined by commas.
    static QByteArray key(QStringView received);

    // What the ledger says of the records of `keys`: which of them it holds, and its mark (nothing when it has
    // none: no ledger yet, or an empty one a kill left). A missing file holds nothing; a file past kLargestFile, a
    // link or anything but a regular file at the name, or a read that fails is an error naming the file and the
    // reason: the caller then stores nothing and moves no id. A line that is none of the ledger's is passed over.
    struct Reading {
        std::vector<bool> taken;
        std::optional<qint64> archiveBelow;
        qint64 length = 0;  // the file's length as read
    };
    platform::Result<Reading> read(const std::vector<QByteArray>& keys) const;

    // The records taken by a download (`received`: each one's 17 fields, in the order taken), with the mark
    // `archiveBelow` written first when `markMissing`, as a step of `journal`'s change: appended, or, when that
    // would take the file past kLargestFile (`length`: Reading::length), the file rewritten with the newest lines,
    // the new ones among them, that fit kKeptAtBound and the mark raised past the ids of the lines that went.
    struct Added {
        qsizetype dropped = 0;     // lines that went at the bound
        qint64 archiveBelow = 0;   // the mark after the change
    };
    platform::Result<Added> add(platform::ChangeJournal& journal, const std::vector<QString>& received, qint64 archiveBelow,
                                bool markMissing, qint64 length) const;

private:
    const platform::WorkFolder& m_folder;
};

}  // namespace online
