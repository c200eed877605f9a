/*
 * Turns what the operator enters into short text commands for a controller, sends them and judges
 * the replies. The free functions at the top clean and check field texts and cut fixed columns out
 * of lists and replies. Each command then goes through exchange(), which needs the link opened
 * beforehand with open(); close() ends the session. Acknowledgements are mostly compared with text
 * built from the same values that were sent, so a reply to another tag or amount does not count.
 * Outcomes reach the user through numbered message texts, and acknowledged changes go to the event
 * log.
 */
#include "link/OperatorCommands.h"

#include "shell/EventLog.h"

namespace comlink {

namespace {

// The text without any blank, as the tag and litres fields are read.
QString withoutBlanks(const QString& field) {
    QString s = field;
    // Only the space character goes; a tab stays and makes the digit check fail.
    s.remove(QLatin1Char(' '));
    return s;
}

// Accepts ASCII digits only, so a sign, a decimal point or an empty text is refused before any
// conversion.
bool allDigits(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Characters `from`..`to` (counted from 1) of a reply, as text.
QString chars(QByteArrayView reply, int from, int to) {
    // Both ends are included: 26 to 28 becomes sliced(25, 3). The caller must have checked the
    // reply's length, because sliced() may not reach past the end.
    return QString::fromLatin1(reply.sliced(from - 1, to - from + 1));
}

}  // namespace

QByteArray clockCommand(const QDateTime& now) {
    // Day, month, the year's last two digits, hour and minute of "dd/mm/yyyy hh:nn:ss".
    return "/D" + now.toString(QStringLiteral("ddMMyyHHmm")).toLatin1();
}

std::optional<int> tagNumber(const QString& field) {
    const QString s = withoutBlanks(field);
    // A tag has four digit places; more digits than fit an int are no tag either.
    if (!allDigits(s) || s.size() > 9) return std::nullopt;
    // Nine digits give at most 999,999,999, which fits an int, so this conversion cannot overflow.
    // Leading zeros vanish: "0012" becomes 12.
    const int n = s.toInt();
    if (n <= 0) return std::nullopt;
    return n;
}

std::optional<QByteArray> kmUnlockTag(const QString& field) {
    const auto n = tagNumber(field);
    // rightJustified() pads but does not shorten, so a larger number would go out with five or
    // more digits.
    if (!n || *n > 9999) return std::nullopt;
    return QByteArray::number(*n).rightJustified(4, '0');
}

std::optional<qint64> litresNumber(const QString& field) {
    const QString s = withoutBlanks(field);
    // Zero is accepted here, unlike in a tag field; the nine-digit cap keeps the conversion within
    // range.
    if (!allDigits(s) || s.size() > 9) return std::nullopt;
    return s.toLongLong();
}

QStringList groupTags(const QStringList& vehicleList, const QString& group) {
    const QString wanted = group.trimmed();
    QStringList tags;
    for (const QString& line : vehicleList) {
        // Index 104 is column 105. The size check protects at(), and a line too short to have that
        // column counts as not marked.
        if (line.size() >= 105 && line.at(104) == u'X') continue;
        // mid() gives an empty text when the line ends before column 47, so such a line matches
        // only a blank group.
        if (line.mid(46, 50).trimmed() != wanted) continue;
        tags << line.mid(97, 4);
    }
    return tags;
}

std::optional<ProbeReply> ProbeReply::parse(int tank, QByteArrayView reply) {
    const QByteArray head = "$/S" + QByteArray::number(tank) + '<';
    // The length is tested before any field is cut, which keeps every position below inside the
    // reply. The head includes the tank number, so for tank 1 a reply starting "$/S2<" is refused.
    if (reply.size() != kLength || !reply.startsWith(head)) return std::nullopt;
    ProbeReply p;
    p.level = chars(reply, 26, 28);
    p.levelTenths = chars(reply, 29, 29);
    p.litres = chars(reply, 31, 35);
    p.degrees = chars(reply, 37, 39);
    p.degreesTenths = chars(reply, 40, 40);
    p.water = chars(reply, 42, 44);
    p.waterTenths = chars(reply, 45, 45);
    return p;
}

QStringList ProbeReply::lines(int tank) const {
    return {
        QStringLiteral("*** Sonda su cisterna %1 ***").arg(tank),
        QStringLiteral("Livello     Cm: ") + level + u'.' + levelTenths + QStringLiteral("   ") +
            QStringLiteral("Giacenza litri: ") + litres,
        QStringLiteral("Acqua       cm: ") + water + u'.' + waterTenths + QStringLiteral("   ") +
            QStringLiteral("Temperatura °c: ") + degrees + u'.' + degreesTenths,
    };
}

OperatorCommands::OperatorCommands(shell::Services& services, const messages::MessageTable& messages,
                                   ControllerProtocol& protocol, QObject* parent)
    : QObject(parent), m_services(services), m_messages(messages), m_protocol(protocol) {}

platform::Status OperatorCommands::open(bool okOnlyBox) {
    auto st = m_protocol.openLink();
    if (st.ok()) return st;
    // The link has told the user already of a TCP connection that failed and of the first-run notice (which
    // also started the wizard).
    if (st.error().fault == platform::Fault::LinkDropped || st.error().messageNo == 141) return st;
    m_services.dialogs.messageBox(msg(2), msg(3), okOnlyBox ? platform::Dialogs::OkOnly : platform::Dialogs::OkCancel,
                                  platform::Dialogs::Critical);
    emit setupLinkRequested();
    return st;
}

void OperatorCommands::close() { m_protocol.closeLink(); }

// Hands back the reply unjudged; an empty optional means that the send failed, and comparing the
// text is left to the caller.
std::optional<QByteArray> OperatorCommands::exchange(const QByteArray& command) {
    if (!m_protocol.sendCommand(command).ok()) return std::nullopt;
    return m_protocol.receiveBuffer().bytes();
}

bool OperatorCommands::acknowledged(const QByteArray& command, const QByteArray& expected) {
    const auto reply = exchange(command);
    // The panel is emptied whether or not the reply matches, before the caller shows its result
    // box.
    emit messagePanel(QString());
    return reply && *reply == expected;
}

void OperatorCommands::box(int text, int caption, platform::Dialogs::Icon icon) {
    m_services.dialogs.messageBox(msg(text), msg(caption), platform::Dialogs::OkOnly, icon);
}

bool OperatorCommands::setClock(const QDateTime& now) {
    // Any reply counts as success here; its text is not compared.
    if (!exchange(clockCommand(now))) return false;
    box(4, 5);
    log(shell::EventLog::SerialPort, QStringLiteral("Impostazione data"));
    return true;
}

// A tag command, its acknowledgement and the messages of its outcome.
struct TagCommand {
    const char* command;
    const char* ack;
    // Message table numbers, looked up only when shown or logged, which lets the tables below be
    // constants.
    int failText, failCaption, okText, okCaption, logText;
};

namespace {

// Entry 0 is for vehicle cards and entry 1 for driver cards, as disable() and reenable() index
// them. The two commands differ only in letter case, and the comparison of the reply respects
// case.
constexpr TagCommand kDisable[] = {{"/AD", "$/KD", 6, 7, 8, 9, 8}, {"/Ad", "$/Kd", 6, 7, 8, 9, 384}};
constexpr TagCommand kReenable[] = {{"/AR", "$/KR", 11, 12, 13, 14, 15}, {"/Ar", "$/Kr", 11, 12, 13, 14, 385}};

}  // namespace

bool OperatorCommands::tagCommand(const TagCommand& c, int n, const QString& fieldText) {
    const QByteArray number = QByteArray::number(n);
    // The number goes out without padding: disabling vehicle tag 12 sends "/AD12" and expects
    // "$/KD12*".
    if (!acknowledged(c.command + number, c.ack + number + '*')) {
        box(c.failText, c.failCaption, platform::Dialogs::Warning);
        return false;
    }
    box(c.okText, c.okCaption);
    log(shell::EventLog::Commands, msg(c.logText) + fieldText);
    return true;
}

bool OperatorCommands::disable(Card card, int n, const QString& fieldText) {
    return tagCommand(kDisable[card == Card::Vehicle ? 0 : 1], n, fieldText);
}

bool OperatorCommands::reenable(Card card, int n, const QString& fieldText) {
    return tagCommand(kReenable[card == Card::Vehicle ? 0 : 1], n, fieldText);
}

std::optional<TankStocks> OperatorCommands::readStocks() {
    const auto reply = exchange("/I");
    if (!reply) return std::nullopt;
    // Whole litres of each tank. A reply too short or garbled to hold both is refused: a stock taken as 0 would
    // become the base of the next delivery.
    const auto whole = [&](int from, int to) -> std::optional<qint64> {
        // Without this check a cut-off reply would make chars() read past its end; tank 2 needs at
        // least 22 characters.
        if (reply->size() < to) return std::nullopt;
        bool ok = false;
        // Padding blanks are allowed, but a field of blanks alone fails the conversion and is
        // refused.
        const qint64 v = chars(*reply, from, to).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    };
    const auto tank1 = whole(5, 11);
    const auto tank2 = whole(16, 22);
    if (!tank1 || !tank2) {
        m_services.dialogs.showMessage(msg(22));
        return std::nullopt;
    }
    return TankStocks{*tank1, *tank2};
}

std::optional<QStringList> OperatorCommands::readProbe(int tank) {
    const auto reply = exchange("/S" + QByteArray::number(tank));
    if (!reply) return std::nullopt;
    const auto probe = ProbeReply::parse(tank, *reply);
    if (!probe) return std::nullopt;
    return probe->lines(tank);
}

// Tank digit and litres follow each other without a separator: tank 1 with 500 litres sends
// "/AG1500" and expects "$/KG1500*". Nothing is shown or logged here; the callers do that.
bool OperatorCommands::setStock(int tank, qint64 litres) {
    const QByteArray head = QByteArray::number(tank) + QByteArray::number(litres);
    const auto reply = exchange("/AG" + head);
    return reply && *reply == "$/KG" + head + '*';
}

OperatorCommands::StockChange OperatorCommands::delivery(const TankStocks& read, const TankStocks& delivered) {
    // The command carries the new total, not the amount added: 3000 read plus 500 delivered sends
    // 3500. Repeating the call with the same `read` therefore sends the same totals, whereas
    // stocks read afresh would add the delivery again.
    const TankStocks target{read.tank1 + delivered.tank1, read.tank2 + delivered.tank2};
    StockChange done;
    done.tank1 = setStock(1, target.tank1);
    if (done.tank1) done.tank2 = setStock(2, target.tank2);
    // What the controller took is logged, even when the other tank failed.
    if (done.tank1 && delivered.tank1 != 0) {
        log(shell::EventLog::TankStock, msg(16) + QString::number(read.tank1));
        log(shell::EventLog::TankStock, msg(17) + QString::number(delivered.tank1));
    }
    if (done.tank2 && delivered.tank2 != 0) {
        log(shell::EventLog::TankStock, msg(18) + QString::number(read.tank2));
        log(shell::EventLog::TankStock, msg(19) + QString::number(delivered.tank2));
    }
    if (done.done()) {
        box(20, 21);
    } else {
        m_services.beeper.beep();
        m_services.dialogs.showMessage(msg(22));
    }
    return done;
}

OperatorCommands::StockChange OperatorCommands::correction(const TankStocks& read, const TankStocks& correct) {
    StockChange done;
    done.tank1 = setStock(1, correct.tank1);
    if (!done.tank1) return done;
    // Logged before tank 2 is tried, so the change to tank 1 stays on record if the second command
    // fails. The old value comes first, then the new one.
    log(shell::EventLog::TankStock, msg(23) + QString::number(read.tank1));
    log(shell::EventLog::TankStock, msg(24) + QString::number(correct.tank1));
    done.tank2 = setStock(2, correct.tank2);
    if (!done.tank2) {
        box(29, 28, platform::Dialogs::Warning);
        return done;
    }
    log(shell::EventLog::TankStock, msg(25) + QString::number(read.tank2));
    log(shell::EventLog::TankStock, msg(26) + QString::number(correct.tank2));
    box(27, 28);
    return done;
}

// Expects the padded text from kmUnlockTag(), since the tag is sent exactly as given.
bool OperatorCommands::kmUnlock(const QByteArray& tag) {
    if (!acknowledged("/AK" + tag, "$/KK" + tag + '*')) {
        box(30, 31, platform::Dialogs::Warning);
        return false;
    }
    log(shell::EventLog::Commands, QStringLiteral("Sblocco carta n.") + QString::fromLatin1(tag));
    box(32, 33);
    return true;
}

bool OperatorCommands::kmBlock(KmBlock mode, const QString& caption) {
    // The enum's value is the digit on the wire, so BlockAll sends "/AK1"; renumbering the enum
    // would change the commands. The acknowledgement does not name the mode.
    if (!acknowledged("/AK" + QByteArray::number(static_cast<int>(mode)), "$/K*")) {
        box(30, 31, platform::Dialogs::Warning);
        return false;
    }
    log(shell::EventLog::Commands, caption);
    m_services.dialogs.messageBox(caption, msg(33), platform::Dialogs::OkOnly, platform::Dialogs::Information);
    return true;
}

bool OperatorCommands::setLimit(const QString& tagText, const QString& litresText) {
    const QString tag = tagText.trimmed();
    const QString litres = litresText.trimmed();
    // Tag "12" and litres "300" send "/AL12-300". The texts are not checked for digits here.
    const auto reply = exchange("/AL" + tag.toLatin1() + '-' + litres.toLatin1());
    emit messagePanel(QString());
    if (!reply || !reply->startsWith("$/KL")) {
        box(34, 35, platform::Dialogs::Warning);
        return false;
    }
    log(shell::EventLog::Commands, msg(37) + withoutBlanks(tagText) + QStringLiteral("->") + litresText);
    box(37, 38);
    return true;
}

}  // namespace comlink
