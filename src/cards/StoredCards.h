#pragma once

#include "cards/CardImage.h"

#include "platform/ChangeJournal.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace cards {

// The data cards whose refuellings are in the archive and the stock but which were not seen cleared (the reader
// refused the clearing write, or the card left before it was read again): carte_da_azzerare.txt, one line a card,
// its records' fingerprint first, then its customer code and card number, when its records were stored, the card's
// own identity and a short mark of each record the card held then (every one stored or kept apart by that
// download). A card shown again with the same records has them stored already: its download only clears it. A card
// of the line shown with other records (the controller went on writing it, or wrote it again from its start) holds
// some records that download took beside new ones: its download takes each record the line does not mark, as many
// times as the card holds it past the line's count, whatever the office did to the archive lines since.
// The card editor numbers every data card 1, so a customer with two controllers has two data cards of one name: a
// line that carries the identity of its card is that card's alone, and another card of the same name neither reads
// it as its own nor replaces or removes it. A line without one (an earlier version's) is the card's by its
// fingerprint or its name; a line without the records' marks (an earlier version's) says only that records of the
// card were stored. The file is changed only as a step of a change of the folder, under its writer lock, so a card's
// records and its line go in together and a kill leaves both or neither.
class StoredCards {
public:
    static constexpr const char* kFileName = "carte_da_azzerare.txt";
    // A line is a fingerprint, a short label (some 90 bytes) and 17 bytes a record (a card holds some 140 at most);
    // lines go when their card is seen cleared, and past kMostEntries or kLargestFile the oldest go.
    static constexpr qint64 kLargestFile = 1 << 20;
    static constexpr int kMostEntries = 1000;

    explicit StoredCards(const platform::WorkFolder& folder) : m_folder(folder) {}

    // A card as its line names it.
    struct Card {
        QString print;     // fingerprint()
        QString name;      // cardName()
        QString identity;  // identity(); empty when the reader gave none
        QStringList records;  // recordMark() of each record the card holds, in its order
    };
    // `sources`: every record of the card as the card gave it (datacard::Decoded::sources()).
    static Card of(const CardImage& card, bool mifare, const QList<QByteArray>& sources = {});
    // What the line keeps of a record: a mark of its bytes, 16 hexadecimal digits.
    static QString recordMark(const QByteArray& source);

    // The card's records as its image holds them: the header and every byte from 39 to the meter decimals (765-766
    // on the Mifare readers, 1017-1018 on the others), without the bytes a clearing write changes (the header
    // check, the download state 44, the card state 60) or stamps. The same card before and after its clear gives
    // the same fingerprint; a card the controller wrote again gives another.
    static QString fingerprint(const CardImage& card, bool mifare);

    // The card as the line names it: customer code and card number, "cccc,nnnn".
    static QString cardName(const CardImage& card);
    // What tells the card from every other, which no write changes: the UID of a Mifare card (image bytes 0 to 3),
    // the maker's area of a memory card (0 to 31), in upper-case hexadecimal. Empty when the reader left them zero.
    static QString identity(const CardImage& card, bool mifare);

    QString path() const;
    // What the file says of the card shown: `notCleared`, a line of this card stands there (its name or its very
    // records, of its own identity), so records of it may be stored already; `sameRecords`, that line names the
    // records the card holds now, every one of them stored; `taken`, how many times the line's download took each
    // record (by its mark), when every line of the card marks them (`marked`). Read under the writer lock (a left
    // change ended first).
    struct Standing {
        bool notCleared = false;
        bool sameRecords = false;
        bool marked = false;
        QHash<QString, int> taken;
    };
    platform::Result<Standing> standing(const Card& card) const;
    // The card's line ("print,cccc,nnnn,when,identity,marks", the identity empty when the card has none, the marks
    // parted by blanks) in place of any line of the same card, as a step of `journal`'s change.
    platform::Status add(platform::ChangeJournal& journal, const Card& card, const QString& when) const;
    // The card's lines taken out, as a step of `journal`'s change; nothing is written when there is none.
    platform::Status remove(platform::ChangeJournal& journal, const Card& card) const;

private:
    platform::Result<QStringList> lines() const;
    const platform::WorkFolder& m_folder;
};

}  // namespace cards
