/*
 * Answers the kit's commands from a card image in memory. Both command calls log the text first,
 * refuse while the kit is not active, and report errors as Refused. Reading needs no PIN; writing
 * needs an earlier MemVerifyPin, whose outcome is kept in m_pinVerified.
 */
#include "FakeSmartCardKit.h"

namespace peers {

namespace {
platform::Error kitError(const QString& what) { return platform::failure(platform::Fault::Refused, what); }
}  // namespace

QStringList FakeSmartCardKit::cardInfo() {
    ++cardQueries;
    if (cardScript.isEmpty()) return {QStringLiteral("Status=error")};
    // The last entry is never taken out: a script of A, B answers A, B, B.
    return cardScript.size() > 1 ? cardScript.takeFirst() : cardScript.first();
}

platform::Result<QByteArray> FakeSmartCardKit::command(const QString& text, const QByteArray& data, int outLength) {
    commands.append(text);
    if (!active) return kitError(QStringLiteral("card server not connected"));
    const QStringList parts = text.split(QLatin1Char(','));
    if (text == QLatin1String("Card,MemRead")) return memory.left(outLength);
    if (parts.size() == 3 && parts[0] == QLatin1String("Card") && parts[1] == QLatin1String("MemVerifyPin")) {
        // A wrong PIN also withdraws an earlier verification.
        m_pinVerified = parts[2] == pin;
        if (!m_pinVerified) return kitError(QStringLiteral("wrong PIN"));
        return QByteArray();
    }
    if (parts.size() == 4 && parts[0] == QLatin1String("Card") && parts[1] == QLatin1String("MemWrite")) {
        bool okAt = false, okCount = false;
        const int at = parts[2].toInt(&okAt);
        const int count = parts[3].toInt(&okCount);
        // Two bytes at 1020 end exactly at 1022 and pass; at 1021 they are refused. This comes
        // before the PIN check, so a bad address is reported even on a protected card.
        if (!okAt || !okCount || at < 0 || count < 0 || at + count > kCardBytes || data.size() != count)
            return kitError(QStringLiteral("bad address"));
        if (!m_pinVerified) return kitError(QStringLiteral("card protected"));
        memory.replace(at, count, data);
        return QByteArray();
    }
    return kitError(QStringLiteral("unknown command"));
}

platform::Status FakeSmartCardKit::textCommand(const QString& text, const QString&) {
    commands.append(text);
    if (!active) return kitError(QStringLiteral("card server not connected"));
    if (text != QLatin1String("Device,SearchComPort")) return kitError(QStringLiteral("unknown command"));
    // Progress is reported inside the call, as 25, 50, 75 and 100 for ports 1 to 4, before
    // deviceLines turns valid.
    for (int port = 1; port <= 4; ++port)
        if (onDeviceSearch) onDeviceSearch(port, port * 25);
    deviceLines = {QStringLiteral("Status=valid")};
    return platform::success();
}

}  // namespace peers
