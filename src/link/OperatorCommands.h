#pragma once

#include "link/ControllerProtocol.h"

#include "messages/MessageTable.h"
#include "platform/Result.h"
#include "shell/Services.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace comlink {

struct TagCommand;

// ---- What the operator types, and what goes on the wire ------------------------------------------------------

// "/D" + ddmmyyhhnn of `now` (seconds are not sent).
QByteArray clockCommand(const QDateTime& now);
// A tag field: its text without blanks as a whole number from 1 up; nothing for a blank, zero or non-numeric
// field.
std::optional<int> tagNumber(const QString& field);
// The tag of a km unlock, always four digits ("12" -> "0012"): a shorter text would read as the fleet-wide
// km-block commands "/AK0".."/AK3".
std::optional<QByteArray> kmUnlockTag(const QString& field);
// A litres field: its text without blanks as a whole number from 0 up; nothing when blank or not a number.
std::optional<qint64> litresNumber(const QString& field);
// The tag numbers (columns 98-101 of each line) of the vehicles of `group` in auto.txt order: a line belongs
// when its column 105 is not "X" and its columns 47-96 trimmed equal the group trimmed.
QStringList groupTags(const QStringList& vehicleList, const QString& group);

// The reply to "/S1" or "/S2": 60 characters with the closing "*", fixed positions.
struct ProbeReply {
    static constexpr int kLength = 60;
    QString level, levelTenths, litres, degrees, degreesTenths, water, waterTenths;

    // Nothing unless the reply begins with "$/S<tank><" and is exactly 60 characters long.
    static std::optional<ProbeReply> parse(int tank, QByteArrayView reply);
    // The three lines of the stock panel's notes.
    QStringList lines(int tank) const;
};

// The two tank stocks as the controller's "/I" reply states them, whole litres.
struct TankStocks {
    qint64 tank1 = 0;
    qint64 tank2 = 0;
};

// ---- The exchanges --------------------------------------------------------------------------------------------

// The operator's one-off commands to the connected controller: clock, tag disable and re-enable (vehicle and
// driver), stocks and probes, stock changes, km unlock and km-block modes, litre limits. Each sends one command
// on the link the caller opened, compares the reply with the acknowledgement the controller gives, tells the
// user and logs what the controller acknowledged. Only the event log changes: the state lives in the controller.
class OperatorCommands : public QObject {
    Q_OBJECT
public:
    enum class Card { Vehicle, Driver };
    // The fleet-wide km-block modes, "/AK0".."/AK3".
    enum class KmBlock { Standard = 0, BlockAll = 1, UnblockAll = 2, UnblockNext = 3 };

    OperatorCommands(shell::Services& services, const messages::MessageTable& messages, ControllerProtocol& protocol,
                     QObject* parent = nullptr);

    // Opens the link for a command. A serial port that cannot be opened shows message 2 (with OK and Cancel,
    // or OK alone for the stock button) and asks for the set-up wizard; a TCP failure and the first-run notice
    // have been shown by the link already.
    platform::Status open(bool okOnlyBox);
    // Releases the link and empties the message panel.
    void close();

    // Sets the controller's clock to `now`; true when a reply came.
    bool setClock(const QDateTime& now);
    // "/AD" or "/Ad" + n, acknowledged by "$/KD" or "$/Kd" + n + "*". `fieldText` is the tag field as shown,
    // for the log line.
    bool disable(Card card, int n, const QString& fieldText);
    // "/AR" or "/Ar" + n, acknowledged by "$/KR" or "$/Kr" + n + "*".
    bool reenable(Card card, int n, const QString& fieldText);
    // "/I": the stocks, or nothing when no reply came (shown by the link) or the reply holds no stocks
    // (message 22).
    std::optional<TankStocks> readStocks();
    // "/S1" or "/S2": the probe's lines, or nothing when it gave no proper 60-character reply.
    std::optional<QStringList> readProbe(int tank);

    struct StockChange {
        bool tank1 = false;  // acknowledged by the controller
        bool tank2 = false;
        bool done() const { return tank1 && tank2; }
    };
    // Adds the deliveries to the stocks read: "/AG1" then, only when tank 1 was acknowledged, "/AG2".
    StockChange delivery(const TankStocks& read, const TankStocks& delivered);
    // Sets the stocks to `correct`, both tanks always: "/AG1" then, when acknowledged, "/AG2".
    StockChange correction(const TankStocks& read, const TankStocks& correct);
    // "/AK" + the four-digit tag, acknowledged by "$/KK" + tag + "*".
    bool kmUnlock(const QByteArray& tag);
    // "/AK0".."/AK3", acknowledged by "$/K*" exactly; `caption` is the button's text, shown and logged.
    bool kmBlock(KmBlock mode, const QString& caption);
    // "/AL" + tag + "-" + litres (texts as typed, trimmed); any reply beginning "$/KL" acknowledges it.
    bool setLimit(const QString& tagText, const QString& litresText);

signals:
    void messagePanel(const QString& text);
    void setupLinkRequested();

private:
    // One exchange: the reply when SendCommand reported one, else nothing.
    std::optional<QByteArray> exchange(const QByteArray& command);
    bool acknowledged(const QByteArray& command, const QByteArray& expected);
    bool tagCommand(const TagCommand& c, int n, const QString& fieldText);
    bool setStock(int tank, qint64 litres);
    void box(int text, int caption, platform::Dialogs::Icon icon = platform::Dialogs::Information);
    void log(int category, const QString& text) const { m_services.log.logEvent(category, text); }
    QString msg(int n) const { return m_messages.text(n); }

    shell::Services& m_services;
    const messages::MessageTable& m_messages;
    ControllerProtocol& m_protocol;
};

}  // namespace comlink
