#pragma once

#include "ReaderLine.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace peers {

// A desk RFID reader of the family with a MIFARE Classic 1K card in its field, as the reader's frame protocol
// and command set describe them, served on a pseudo-terminal (RS232) and a Unix-domain socket (USB) at once.
//
// The reader keeps the key of its last key load and authenticates each sector a block command touches with it
// against the sector's key A; the high-level block commands find the card themselves and answer with its UID.
// Block 0 (UID and maker's data) cannot be written; a trailer (the fourth block of a sector) reads with key A
// hidden as zeros. Whatever the UID in a request, the reader answers for the card that is in its field.
class DeskReaderSim {
public:
    // The reader's own STATUS values (none of them is one of the library's result codes).
    static constexpr quint8 kNoCard = 0x83;
    static constexpr quint8 kAuthFailed = 0x84;
    static constexpr quint8 kBadBlock = 0x85;   // no such block, block 0 written, or not a value block
    static constexpr quint8 kUnknownCommand = 0x86;
    static constexpr quint8 kFailure = 0x8F;    // the default of failNext()

    // A 1K card: 64 blocks of 16 bytes.
    struct Card {
        QByteArray uid;      // 4 bytes
        QByteArray blocks;   // 1024 bytes
        // A card as it leaves the factory: block 0 with the UID, its check byte and maker's bytes; every trailer
        // with key A FF FF FF FF FF FF, access bits FF 07 80 69 and key B FF FF FF FF FF FF; other blocks zero.
        static Card blank(const QByteArray& uid);
        // A card from a 1024-byte image (its UID is the image's first four bytes); nullopt for another size.
        static std::optional<Card> fromImage(const QByteArray& image);
        QByteArray block(int n) const { return blocks.mid(n * 16, 16); }
    };

    // A LED or buzzer command as the reader took it: its command byte and request data.
    struct Signal {
        quint8 cmd = 0;
        QByteArray data;
    };

    DeskReaderSim();
    // `usbSocketPath`: where the USB socket listens (empty: a path of its own).
    explicit DeskReaderSim(const Card& card, const QString& usbSocketPath = {});

    bool isValid() const { return m_line.isValid(); }
    ReaderLine& line() { return m_line; }
    QString deviceName() const { return m_line.deviceName(); }
    // The library's USB setting for this reader ("socket:" + the socket's path).
    QString usbSpec() const { return QStringLiteral("socket:") + m_line.socketPath(); }

    // ---- The field ---------------------------------------------------------------------------------------------
    void setCard(std::optional<Card> card);
    std::optional<Card> card() const;
    void takeCardAway() { setCard(std::nullopt); }
    // After `requests` more answered requests, `second` lies in the field in place of the card.
    void swapCardAfter(int requests, const Card& second);
    // The card leaves the field once a write that reaches `block` has been made and answered.
    void takeCardAwayAfterWriting(int block);

    // Command bytes 0x70 and 0x72 mean two things in the family: a reader with a secure access module takes them
    // as its answer to reset and its pass-through (the default); a vicinity reader as ISO 15693 inventory and read.
    enum class Personality { Sam, Vicinity };
    void setPersonality(Personality p);
    // The module's answer to reset (Sam personality); the pass-through answers every command with its bytes
    // followed by the status word 90 00.
    void setSamAnswerToReset(const QByteArray& atr);

    // ISO 15693 cards in the field (UIDs of 8 bytes, least significant first). A 16-slot sweep (0x7E: flags,
    // AFI, mask length in bits, 8 mask bytes) is answered by every card whose low mask-length UID bits equal the
    // mask's (bits beyond are ignored); its slot is its next four UID bits. A card alone in its slot is reported
    // (flags, DSFID, UID); two or more in one slot collide.
    void setVicinityCards(const QList<QByteArray>& uids);

    // ---- Device data -------------------------------------------------------------------------------------------
    void setVersionText(const QByteArray& text);
    void setSerialNumber(const QByteArray& eightBytes, quint16 number);
    QByteArray loadedKey() const;
    QByteArray userInfo() const;

    // ---- Misbehaviour, each for the next `times` requests ---------------------------------------------------
    void failNext(int times, quint8 status = kFailure);  // that STATUS, nothing done
    void silentNext(int times);                          // no answer
    void wrongSeqNext(int times);                        // SEQ 0x10 above the request's
    void wrongAddrNext(int times);                       // ADDR one above
    void badBccNext(int times);                          // BCC off by 0x01
    void lateTailNext(int times, int ms);                // serial: five bytes, the rest `ms` later
    // Answers this command byte with this STATUS and data from now on, in place of the reader's own handling.
    void setReply(quint8 cmd, quint8 status, const QByteArray& data);
    void clearReply(quint8 cmd);

    // ---- What the reader saw -----------------------------------------------------------------------------------
    QList<quint8> commands() const;     // the command byte of every request frame, in order
    // Forgets what the reader saw (commands, signals, the line's records) and any misbehaviour still pending.
    void clearLog();
    QList<Signal> signalLog() const;    // LED (0x24, 0x25) and buzzer (0x26) commands
    int ledCount() const;
    int buzzerCount() const;
    // Called on the reader's thread with a line of text for each request and its answer (the program's log).
    void setObserver(std::function<void(const QString&)> observer);
    // Called on the reader's thread after each change of the card's blocks.
    void setCardObserver(std::function<void(const Card&)> observer);

private:
    struct Reply {
        quint8 status = 0;
        QByteArray data;
    };
    ReaderLine::Answer answer(const ReaderLine::Request& r);
    Reply execute(quint8 cmd, const QByteArray& data);
    Reply highLevel(quint8 cmd, const QByteArray& data);
    Reply stepByStep(quint8 cmd, const QByteArray& data);
    Reply device(quint8 cmd, const QByteArray& data);
    Reply sam(quint8 cmd, const QByteArray& data);
    Reply vicinity(quint8 cmd, const QByteArray& data);
    bool authenticate(int block) const;
    void cardChanged();

    mutable QMutex m_mutex;
    std::optional<Card> m_card;
    std::optional<Card> m_next;
    int m_swapAfter = -1;
    int m_leaveAfterBlock = -1;
    QByteArray m_key;                         // the last key load (empty: none)
    QMap<int, QByteArray> m_storedKeys;       // key memory: mode * 256 + sector
    int m_authSector = -1;                    // the sector of the last step-by-step authentication
    std::optional<qint32> m_transfer;         // the value waiting for a transfer
    QByteArray m_version = "DRSIM V1.07 1K";
    QByteArray m_serial = QByteArray::fromHex("5344520000001234");
    quint16 m_serialNumber = 0x0102;
    QByteArray m_userInfo = QByteArray(32, '\0');
    quint8 m_baudCode = 0;
    quint8 m_port = 0;
    quint8 m_deviceAddress = 0;
    QMap<quint8, Reply> m_replies;
    Personality m_personality = Personality::Sam;
    QList<QByteArray> m_vicinityCards;
    QByteArray m_atr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");
    int m_fail = 0;
    quint8 m_failStatus = kFailure;
    int m_silent = 0, m_wrongSeq = 0, m_wrongAddr = 0, m_badBcc = 0, m_lateTail = 0, m_lateMs = 0;
    QByteArray m_lastReply;                   // for a resynchronisation
    QList<quint8> m_commands;
    QList<Signal> m_signals;
    std::function<void(const QString&)> m_observer;
    std::function<void(const Card&)> m_cardObserver;
    ReaderLine m_line;                        // last: its thread stops before the state above goes
};

}  // namespace peers
