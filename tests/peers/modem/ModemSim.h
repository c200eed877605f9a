#pragma once

#include "platform/Clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace peers {

class ControllerSim;

// The PC's dial-up modem as the office program meets it: a Hayes / V.250 command set on a pseudo-terminal (the
// program opens deviceName() as the modem's serial port) and, once a number is dialled, a data call bridged to
// a simulated controller.
//
// Command mode: a command line is "AT" (any case) + commands, ended by CR; bytes before "AT" and the LF after
// the CR are ignored, backspace edits the line. With echo on (E1, the reset state) every byte received in
// command mode goes back as it came, so after "ATZ\r\n" the LF's echo follows the result. Result codes follow
// V1/V0 and Q: verbose "\r\nOK\r\n", numeric "0\r" (OK 0, CONNECT 1, NO CARRIER 3, ERROR 4, BUSY 7,
// NO ANSWER 8); Q1 sends none. A line with an unknown command or a value out of range answers ERROR and none of
// its later commands run.
// Commands understood: E V Q X Z I H O D L M S<n>=<v> S<n>? &C &D &F &K &W. Z (and &F) restore E1 V1 Q0 X4
// &C1 &D2 S0=0 S7=50 S12=50; Z hangs up a call first. In (n 0-9) answers the identification text set for n
// (0-2 have defaults), ERROR for the others.
//
// Dialling: "D" takes the rest of the line as the dial string (a leading T or P is the dialling method, blanks,
// "-", "(", ")", ",", "W" and further T/P are ignored when the number is looked up). After setDialDelay() of
// program time the call's outcome is reported; a byte other than CR or LF received while dialling aborts the
// call with NO CARRIER. With X0 (basic result codes, as the program's set-up string asks) CONNECT comes without
// a speed and BUSY / NO ANSWER are reported as NO CARRIER; with X1-X4 the modem answers "CONNECT <speed>",
// "BUSY" and "NO ANSWER". An unanswered call gives up after S7 seconds (50 by default).
//
// Online: every byte goes both ways between the program and the controller of the dialled number (over the
// controller simulator's loopback TCP port, which serves one client at a time). "+++" with S12/50 s of silence
// before and after returns to command mode with OK, the call kept (ATO goes back online with CONNECT, ATH or ATZ
// hangs up). The far end dropping (dropCall(), or the controller simulator closing its connection) sends
// NO CARRIER and returns to command mode.
//
// DTR: a pseudo-terminal has no modem lines, so the program closing the port counts as DTR dropping: with &D2
// (the reset state, and the program's set-up string) the call is hung up, &D1 returns to command mode keeping
// the call, &D3 also resets the modem, &D0 ignores it. Nothing is sent to the closed port.
//
// Speed: a pseudo-terminal carries no bit timing, but the speed the program sets on its end of the line can be
// read back (lineBaud()). setBaud() makes the modem answer only at that speed: at any other speed what the
// program sends is taken as noise and ignored (no echo, no answer), as a modem that does not sense the speed
// would garble it. setAnswers(false) makes a modem that is switched off.
//
// Everything runs from the event loop; delays are program time of the clock given (a scaled test clock runs
// them fast). Replies never come inside the program's own write call.
class ModemSim : public QObject {
    Q_OBJECT
public:
    enum class State { Command, Dialling, Online, OnlineCommand };
    // What dialling a number gives. NoAnswer rings until S7 runs out.
    enum class Outcome { Connect, NoCarrier, Busy, NoAnswer };

    explicit ModemSim(QObject* parent = nullptr);
    explicit ModemSim(const platform::Clock& clock, QObject* parent = nullptr);
    ~ModemSim() override;

    // The pseudo-terminal opened and is watched for the program's opens and closes.
    bool isValid() const;
    // The serial device the program opens ("/dev/pts/N").
    QString deviceName() const;

    // ---- The modem itself ------------------------------------------------------------------------------------

    // The only speed the modem understands (2400, 19200, ...); 0 (the default): any speed.
    void setBaud(int baud);
    int baud() const;
    // The speed the program has set on its end of the line now; 0 when it cannot be read.
    int lineBaud() const;
    // false: switched off; it takes every byte and answers nothing (a call in progress is dropped).
    void setAnswers(bool on);
    // Every answer in command mode (echo aside) leaves this late, in program time (0 by default).
    void setReplyDelay(int ms);
    // The text that "ATI<n>" answers (n 0-9); an empty text makes ATI<n> answer ERROR.
    void setIdentification(int n, const QByteArray& text);
    // Called with each complete command line ("ATZ", "ATDT0551234") before it runs: a test may change the
    // modem's behaviour between two commands (setAnswers(false) here leaves this line unanswered too).
    using CommandHook = std::function<void(const QByteArray& line)>;
    void setCommandHook(CommandHook hook);

    // ---- The telephone network -------------------------------------------------------------------------------

    // Dialling this number reaches that controller: CONNECT and a bridged call. The controller must outlive
    // the calls to it.
    void addSite(const QString& number, ControllerSim* controller);
    // Dialling this number gives this outcome (Connect needs a site added for the number; without one it
    // gives NO CARRIER). Numbers never named give NO CARRIER.
    void setOutcome(const QString& number, Outcome outcome);
    // Program time from the dial command to CONNECT, NO CARRIER or BUSY (2000 ms by default).
    void setDialDelay(int ms);
    // The speed named in "CONNECT <speed>" under X1-X4 (9600 by default).
    void setCarrierSpeed(int bps);
    // The far end hangs up: NO CARRIER to the program, back to command mode. Nothing happens without a call.
    void dropCall();

    // ---- What the modem saw and did ---------------------------------------------------------------------------

    State state() const;
    bool inCall() const;  // Online or OnlineCommand
    // Every byte received from the program, in order (also those ignored at a wrong speed or switched off).
    const QByteArray& received() const;
    // Every command line as received, from "AT" to before the CR, whether it ran or not.
    const QList<QByteArray>& commands() const;
    // Every dial string, without "ATD" and its T or P ("0551234").
    const QList<QString>& dialled() const;
    int callsConnected() const;
    // Times the program opened and closed the port (DTR raised and dropped).
    int portOpens() const;
    int portCloses() const;
    bool isPortOpen() const;
    // Current settings, as the commands left them.
    bool echo() const;
    bool verbose() const;
    bool quiet() const;
    int resultLevel() const;  // X
    int dtrMode() const;      // &D
    int sRegister(int n) const;

signals:
    void commandReceived(const QByteArray& line);
    void callConnected(const QString& number);
    void callEnded();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace peers
