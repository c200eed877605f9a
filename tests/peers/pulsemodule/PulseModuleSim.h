#pragma once

#include "platform/Clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

namespace peers {

// Pulse I/O modules ("ZB i-o") on one serial line, as the office program meets them: the program opens
// deviceName() as its serial port; each module answers to its own number.
//
// A request is "<ZBI" + module number (one digit) + command + ">"; bytes outside a frame are ignored. Number 0
// reaches every module on the line, so with several modules their answers meet on the line. Commands:
// - "RPR1": the module's record: its number as one hexadecimal digit, "PR", the ten fields as two upper-case
//   hexadecimal digits each, ">" (24 characters);
// - "CLR1": clears a pending error and answers the record the same way;
// - "WPR1" + 20 hexadecimal digits: stores the ten fields and answers the stored record; anything but 20
//   hexadecimal digits answers number + "ERR2>" and stores nothing;
// - "NUM" + one digit 1-9: answers the old number + "OK>", then answers to the new number; any other digit
//   answers number + "ERR3>";
// - "BRO" (the search, always to number 0): every module answers number + "BRO>", staggered by its number
//   (number x 300 ms), so the answers come one after another;
// - anything else: number + "ERR1>".
// A module with a pending error (setError) answers every command but "CLR1" and "NUM" with number + "ERR4>".
//
// The record's fields: pump number, impulses per litre x 10 as (value div 10, value mod 10), start and end of
// refuelling in seconds, nozzle contact, level probe and calibration in the probe (1/0), company and product
// filters.
//
// Speed: the modules answer only while the program's end of the line is set to their speed (setBaud; 2400 by
// default, 0 for any): at another speed what the program sends is noise to them. Answers leave from the event
// loop after setReplyDelay() of program time (0 by default), never inside the program's own write.
class PulseModuleSim : public QObject {
    Q_OBJECT
public:
    struct Record {
        int pump = 1;
        int impulses = 100;  // impulses per litre x 10
        int startSeconds = 3;
        int endSeconds = 10;
        bool nozzle = false;
        bool probe = false;
        bool calibrationInProbe = false;
        int company = 0;
        int product = 0;
        bool operator==(const Record&) const = default;
    };
    // The 20 hexadecimal digits of a record as the line carries it.
    static QByteArray fields(const Record& r);

    explicit PulseModuleSim(const platform::Clock& clock, QObject* parent = nullptr);
    ~PulseModuleSim() override;

    bool isValid() const;
    QString deviceName() const;

    void setBaud(int baud);
    int lineBaud() const;
    void setReplyDelay(int ms);

    void addModule(int number);
    void addModule(int number, const Record& record);
    bool hasModule(int number) const;
    Record record(int number) const;
    // The module answers "ERR4" until it is sent "CLR1".
    void setError(int number, bool on);
    // No module answers anything.
    void setSilent(bool on);
    // The next answer of the line is these bytes instead of what the modules would say (a wrong length, a
    // field that is not hexadecimal); several queue up in order.
    void queueRawAnswer(const QByteArray& bytes);

    // Every whole frame received, "<ZBI...>" included, in order.
    const QList<QByteArray>& frames() const;
    // Every byte received from the program.
    const QByteArray& received() const;
    // The speed the line was set to when each frame arrived.
    const QList<int>& frameBauds() const;

signals:
    void frameReceived(const QByteArray& frame);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace peers
