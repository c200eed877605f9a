#pragma once

#include "platform/Clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

namespace peers {

// A tank-level gauge on a serial line (a pseudo-terminal: the program opens deviceName() as its port), as the
// office program meets it. The program always asks first: "<ZUS" + gauge number (one digit) + payload + ">"; the
// gauge answers frames numbered with its own number or with 0, and ignores the others. Every answer starts
// "<SND" + its own number and ends at ">":
// - "V": "V:" + the firmware text (8 characters);
// - "R": "R" + the 24 entries of the parameter block (addresses 1000-1023, each ":" + address (4 digits) + "," +
//   value (3 digits)): 223 characters in all;
// - "" (empty payload): the live status, 55 characters: ":" tracciato (2) "," probe type (2) "," sensor state
//   (1 digit) "," probe serial (5) "," level in mm (sign + 4) "," volume (5) "," temperature (sign + 2 digits,
//   then the tenth as one digit) "," water (4) "," sensor value (8) ",000" ">"; a value not available reads
//   99999, +9999, 99999, 9999 and 99999999;
// - "D": "DUMP:" then one 10-character slot per table row from 1 up, ":" + row (3 digits) + "," + litres (5);
// - "U": "U>"; then the table's rows follow on the line without a frame, ":CCC,LLLLL" each with nothing between,
//   from the highest row down to row 000; after row 000 "UOK>" and the table is the one sent (state 6); a row that
//   does not read so, or 2 s without a byte, ends the upload with "UERR>" and the table kept;
// - "W:" + address (4 digits) + "," + value (3 digits): stores the value and answers the payload; addresses
//   1000 and 1023, a value above 255, a gauge number outside 1-9 or a write refused on purpose answer "ERR>";
// - "A:L" + level in mm (0000-4999) and "A:T" + temperature in tenths of a degree (0000-0500): set the present
//   level (also the last millimetres and last litres entered, 1007-1010) or temperature, answer the payload;
// - " REBOOT": no answer; the gauge is deaf for setRebootTime() and then answers to the number in 1015.
// Volume is the table's litres at the present level, interpolated between whole centimetres.
//
// Speed: it answers only while the program's end of the line is set to its own speed (setBaud, 9600 by
// default). Faults on demand: silence, replies without ">" or cut short, bytes after ">", a reply replaced outright.
// Answers leave from the event loop setReplyDelay() of program time after the frame (20 ms by default).
class GaugeSim : public QObject {
    Q_OBJECT
public:
    explicit GaugeSim(const platform::Clock& clock, QObject* parent = nullptr);
    ~GaugeSim() override;

    bool isValid() const;
    QString deviceName() const;

    // ---- The gauge -----------------------------------------------------------------------------------------
    void setBaud(int baud);
    int lineBaud() const;
    // The number it answers to now (and address 1015).
    void setNumber(int n);
    int number() const;
    void setFirmware(const QByteArray& eightCharacters);
    void setParameter(int address, int value);
    int parameter(int address) const;
    // Live values; -1 stands for "not available".
    void setLevel(int mm);
    int level() const;
    void setTemperature(int tenths);
    int temperature() const;
    void setWater(int mm);
    void setSensorState(int digit);
    void setSensorValue(qint64 value);
    void setTrackAndType(const QByteArray& track, const QByteArray& type);
    // Litres by centimetre from row 0 up (row 0 is 0 litres).
    void setTable(const QList<int>& litres);
    const QList<int>& table() const;
    void setRebootTime(int ms);
    int reboots() const;

    // ---- Faults --------------------------------------------------------------------------------------------
    void setReplyDelay(int ms);
    void setSilent(bool on);
    // Replies go out without their closing ">".
    void setCutReplies(bool on);
    // These bytes follow every reply's ">".
    void setTrailingBytes(const QByteArray& bytes);
    // The reply to this payload is these bytes, as long as it is set.
    void setReplyOverride(const QByteArray& payload, const QByteArray& bytes);
    void clearReplyOverrides();
    // The reply to this payload goes out as its first `characters` characters and never with its closing ">", as
    // a line that drops the rest: a dump cut after row n is "D" with 10 + 10 x n. Below 0 the reply is whole again.
    void setReplyCut(const QByteArray& payload, int characters);
    // A write to this address answers "ERR>" and stores nothing (-1 refuses "A:L", -2 "A:T").
    void refuseWrite(int address);
    // A whole table uploaded is answered "UERR>" and the table kept, as a gauge that cannot take it.
    void setUploadRefused(bool on);

    // ---- What it would answer and what it saw --------------------------------------------------------------
    QByteArray parameterReply() const;
    QByteArray statusReply() const;
    const QList<QByteArray>& frames() const;
    // The payloads of the frames, in order ("V", "R", "W:1015,005", " REBOOT").
    QList<QByteArray> payloads() const;
    const QList<QByteArray>& uploadRows() const;
    const QByteArray& received() const;

signals:
    void frameReceived(const QByteArray& frame);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace peers
