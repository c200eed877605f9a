#include "shell/LinkChoices.h"

#include "platform/TextFile.h"

namespace shell {

namespace {

// The first line of a small choice file, or nothing when there is none (the file's default applies). A file there
// that cannot be read is not a missing one: it changes nothing of the values in force, and its reason is noted for
// the user (`known` false then).
std::optional<QString> firstLine(const platform::WorkFolder& folder, const char* name, int n, LinkChoices& choices,
                                 bool& known) {
    const auto line = platform::readFirstLineLimited(folder.find(QString::fromLatin1(name)), n);
    known = line.ok() || line.fault() == platform::Fault::FileMissing;
    if (!known) choices.unread.append(platform::unreadMessage(line.error()));
    if (!line.ok()) return std::nullopt;
    return line.value();
}

void takeTcpAddress(const QString& line, LinkChoices& choices) {
    if (!line.startsWith(QLatin1String("TCP"))) return;
    choices.connectionString = line.left(24);
    choices.linkPanelText = choices.connectionString;
}

}  // namespace

void readLinkChoice(const platform::WorkFolder& folder, LinkChoices& choices) {
    platform::TextReader ser;
    const auto opened = ser.open(folder.find(QStringLiteral("vireo.ser")));
    if (opened.ok()) {
        const QString first = ser.readLineLimited(29);
        QString second = ser.readLineLimited(8);
        // The link wizard ends the port line with CR CR LF (a CR LF written through a text stream), which reads as
        // a CR alone and an empty line: the speed is on the line after it.
        if (first.endsWith(u'\n') && second == QLatin1String("\n")) second = ser.readLineLimited(8);
        if (!ser.status().ok()) {
            // Read in part, the port and the speed could be wrong: the link stays as it is.
            choices.unread.append(platform::unreadMessage(ser.status().error()));
        } else {
            choices.linkSpeed = second == QLatin1String("br19200") ? kSpeed19200 : kSpeed2400;
            if (first.startsWith(QLatin1String("COM"))) {
                choices.serialDeviceName = first.left(4);
                choices.connectionString = choices.serialDeviceName;
                choices.linkPanelText = choices.serialDeviceName;
            } else {
                takeTcpAddress(first, choices);
            }
        }
    } else if (opened.fault() == platform::Fault::FileMissing) {
        choices.connectionString = QStringLiteral("0");
    } else {
        choices.unread.append(platform::unreadMessage(opened.error()));
    }
    bool known = true;
    if (const auto tcp = firstLine(folder, "server.tcp", 29, choices, known)) takeTcpAddress(*tcp, choices);
}

void readDeskReaderKind(const platform::WorkFolder& folder, LinkChoices& choices) {
    bool known = true;
    const auto kind = firstLine(folder, "virdesk.ser", 9, choices, known);
    if (!kind) {
        if (known) choices.deskReaderKind = QStringLiteral("0");
        return;
    }
    choices.deskReaderKind = *kind;
    if (*kind != QLatin1String("CHIPDRIVE")) choices.serialDeviceName = *kind;
    choices.deskReaderPanelText = *kind;
}

void readModemChoice(const platform::WorkFolder& folder, const EventLog& log, LinkChoices& choices) {
    // Both files are read before anything changes: either one unread leaves the modem as it is.
    bool serKnown = true, bpsKnown = true;
    const auto ser = firstLine(folder, "modem.ser", 99, choices, serKnown);
    const auto bps = firstLine(folder, "modem.bps", 99, choices, bpsKnown);
    if (!serKnown || !bpsKnown) return;
    if (ser) {
        choices.modemPort = ser->left(4);
        choices.modemInitString = ser->mid(4);
    } else {
        choices.modemPort = QStringLiteral("0");
        choices.modemInitString = QStringLiteral("0");
    }
    if (!bps) {
        choices.modemPort = QStringLiteral("0");
        choices.modemInitString = QStringLiteral("0");
        choices.modemSpeed = kSpeed2400;
        return;
    }
    bool ok = false;
    const int speed = bps->trimmed().toInt(&ok);
    if (ok) {
        choices.modemSpeed = speed;
    } else {
        choices.modemSpeed = kSpeed2400;
        log.logEvent(EventLog::Errors, QStringLiteral("modem.bps: velocita' non valida \"%1\"").arg(bps->trimmed()));
    }
}

}  // namespace shell
