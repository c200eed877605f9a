#include "shell/LinkChoices.h"

#include "platform/TextFile.h"

namespace shell {

namespace {

std::optional<QString> firstLine(const platform::WorkFolder& folder, const char* name, int n) {
    const auto line = platform::readFirstLineLimited(folder.find(QString::fromLatin1(name)), n);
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
    if (ser.open(folder.find(QStringLiteral("vireo.ser"))).ok()) {
        const QString first = ser.readLineLimited(29);
        const QString second = ser.readLineLimited(8);
        choices.linkSpeed = second == QLatin1String("br19200") ? kSpeed19200 : kSpeed2400;
        if (first.startsWith(QLatin1String("COM"))) {
            choices.serialDeviceName = first.left(4);
            choices.connectionString = choices.serialDeviceName;
            choices.linkPanelText = choices.serialDeviceName;
        } else {
            takeTcpAddress(first, choices);
        }
    } else {
        choices.connectionString = QStringLiteral("0");
    }
    if (const auto tcp = firstLine(folder, "server.tcp", 29)) takeTcpAddress(*tcp, choices);
}

void readDeskReaderKind(const platform::WorkFolder& folder, LinkChoices& choices) {
    const auto kind = firstLine(folder, "virdesk.ser", 9);
    if (!kind) {
        choices.deskReaderKind = QStringLiteral("0");
        return;
    }
    choices.deskReaderKind = *kind;
    if (*kind != QLatin1String("CHIPDRIVE")) choices.serialDeviceName = *kind;
    choices.deskReaderPanelText = *kind;
}

void readModemChoice(const platform::WorkFolder& folder, const EventLog& log, LinkChoices& choices) {
    if (const auto ser = firstLine(folder, "modem.ser", 99)) {
        choices.modemPort = ser->left(4);
        choices.modemInitString = ser->mid(4);
    } else {
        choices.modemPort = QStringLiteral("0");
        choices.modemInitString = QStringLiteral("0");
    }
    const auto bps = firstLine(folder, "modem.bps", 99);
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
