/*
 * Builds the whole list in memory and opens the file only once each card has its PIN, so a refusal
 * at any card leaves the existing file as it was.
 */
#include "cards/PinList.h"

#include "platform/AtomicFile.h"

namespace cards::pins {

// Zero doubles as "not a number": " 0042 " gives 42, while "12a", "-3" and a value too large for
// an int give 0.
int machineCodeNumber(const QString& machineCode) {
    bool ok = false;
    const int v = machineCode.trimmed().toInt(&ok);
    return ok && v > 0 ? v : 0;
}

std::optional<int> cardPin(int, int) { return std::nullopt; }

platform::Status writePinList(const platform::WorkFolder& folder, int machineCode) {
    QByteArray lines;
    for (int card = 1; card <= kCards; ++card) {
        const std::optional<int> pin = cardPin(machineCode, card);
        if (!pin)
            return platform::failure(platform::Fault::Refused,
                                     QStringLiteral("PIN.CSV non scritto: la regola dei PIN delle carte non e' nota"));
        lines += QStringLiteral("%1;%2\n").arg(card, 5, 10, QLatin1Char('0')).arg(*pin, 5, 10, QLatin1Char('0')).toLatin1();
    }
    platform::AtomicFile out(folder.find(QString::fromLatin1(kFileName)));
    out.write(lines);
    return out.commit();
}

}  // namespace cards::pins
