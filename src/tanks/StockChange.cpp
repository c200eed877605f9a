#include "tanks/StockChange.h"

#include "platform/ChangeJournal.h"
#include "platform/Http.h"
#include "shell/Notices.h"
#include "tanks/DecimalText.h"
#include "tanks/TankMovementLine.h"

namespace tanks {
namespace {

constexpr int kError = 3, kWriteFailed = 137, kPrevious = 304, kNow = 305, kNotWhole = 641, kOutOfRange = 642, kTooBig = 643;
constexpr int kTankButton = 1060;
constexpr qint64 kLimit = 50'000'000;  // 500,000.00 litres in hundredths

// A whole number of litres typed, in hundredths; nothing when the text is not one.
std::optional<qint64> wholeLitres(const std::optional<QString>& answer) {
    if (!answer) return std::nullopt;
    const QString t = answer->trimmed();
    if (t.isEmpty() || t.size() > 12) return std::nullopt;
    for (int i = 0; i < t.size(); ++i)
        if (!(t[i].isDigit() && t[i].unicode() < 128) && !(i == 0 && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))))
            return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v * 100) : std::nullopt;
}

}  // namespace

QString StockChange::visibleStock(qint64 held) {
    const qint64 h = TankStock::heldFromStock(held);
    const bool negative = h >= kLimit;
    const qint64 m = negative ? TankStock::kOffset - h : h;
    return QString::fromLatin1(negative ? "-" : "+") + QString::number(m / 100) + QLatin1Char(',') +
           QString::asprintf("%02lld", m % 100);
}

bool StockChange::cloudKeepsStock() const {
    const QString edition = m_ctx.editionName();
    return (edition == QLatin1String("ZUBOX") && m_ctx.settings.fluvexCM == QLatin1String("0000")) ||
           edition == QLatin1String("ZUBOX KDX");
}

StockChange::Outcome StockChange::delivery(int tank, const std::optional<QString>& answer, const Texts& texts) {
    auto& dialogs = m_ctx.services.dialogs;
    // Litres added to a stock nobody knows would give one nobody entered.
    if (const auto line = m_ctx.stock.unknownLine(tank)) {
        dialogs.showMessage(TankStock::unknownTankMessage(tank, *line));
        return {};
    }
    const qint64 prev = m_ctx.stock.stock(tank);
    const auto g = wholeLitres(answer);
    if (!g) {
        dialogs.showMessage(m_ctx.messages.text(kNotWhole));
        return {};
    }
    if (*g < 0 || *g >= kLimit) {
        dialogs.showMessage(m_ctx.messages.text(kOutOfRange));
        return {};
    }
    if (*g == 0) return {};
    if (prev > 0 && prev + *g > kLimit - 1) {
        dialogs.showMessage(m_ctx.messages.text(kTooBig));
        return {};
    }
    return change(tank, prev, prev + *g, *g, true, answer->trimmed(), texts);
}

StockChange::Outcome StockChange::correction(int tank, const std::optional<QString>& answer, const Texts& texts) {
    auto& dialogs = m_ctx.services.dialogs;
    if (!answer) return {};  // Cancel ends the correction silently
    const qint64 prev = m_ctx.stock.stock(tank);
    const auto c = wholeLitres(answer);
    if (!c) {
        dialogs.showMessage(m_ctx.messages.text(kNotWhole));
        return {};
    }
    if (*c < 0 || *c >= kLimit) {
        dialogs.showMessage(m_ctx.messages.text(kOutOfRange));
        return {};
    }
    return change(tank, prev, *c, *c, false, answer->trimmed(), texts);
}

StockChange::Outcome StockChange::change(int tank, qint64 prev, qint64 newStock, qint64 quantity, bool isDelivery,
                                         const QString& answer, const Texts& texts) {
    const auto& s = m_ctx.services;
    // The register line first; the one-shot entry may refuse it, and then nothing else changes.
    TankMovementInput in;
    in.tank = QString::number(tank);
    const QDateTime now = s.clock.now();
    in.date = now.date();
    in.time = QTime(now.time().hour(), now.time().minute());
    in.quantity = answer;
    in.note = m_ctx.messages.text(kTankButton) + QStringLiteral("->") + texts.windowCaption + QStringLiteral("->") +
              texts.buttonCaption;
    const bool oneShot = s.programArgument.toUpper() == QLatin1String("STORCIST");
    // Both files or neither: the new stock file is written and synced beside giacenze.txt before the register
    // line goes in, and put in place after it; a failure of either takes the other back.
    // A kill between the two renames is undone by the next start until the stock file is about to go in place,
    // and finished by it from then on.
    platform::ChangeJournal journal(s.folder.root(), texts.buttonCaption + QLatin1Char(' ') + texts.tankText);
    const QString stockPath = s.folder.find(QLatin1String(TankStock::kFileName));
    bool wasUnknown = m_ctx.stock.unknownLine(tank).has_value();
    const auto prepared = [&]() -> platform::Status {
        if (!journal.active()) {
            if (auto st = journal.begin(); !st.ok()) return st;
            // Under the writer lock, the stock as the file holds it now: another station's delivery since this
            // window read it is kept, and a delivery adds its litres to that.
            m_ctx.stock.reloadForChange();
            const auto line = m_ctx.stock.unknownLine(tank);
            wasUnknown = line.has_value();
            if (isDelivery && line)
                return platform::failure(platform::Fault::Refused, TankStock::unknownTankMessage(tank, *line));
            if (isDelivery) {
                prev = m_ctx.stock.stock(tank);
                newStock = prev + quantity;
            }
        }
        auto st = m_ctx.stock.prepareStock(tank, newStock);
        if (st.ok()) st = journal.replacing(m_ctx.stock.preparedPath(), stockPath);
        return st;
    };
    auto ready = prepared();
    if (ready.ok()) ready = journal.keeping(m_ctx.reg.path());
    if (!ready.ok()) {
        m_ctx.stock.dropPrepared();
        s.log.logEvent(shell::EventLog::Errors, ready.error().detail);
        s.dialogs.showMessage(m_ctx.messages.text(kWriteFailed) + QLatin1Char(' ') + ready.error().detail);
        return {};
    }
    const auto added = m_ctx.reg.add(in, isDelivery, oneShot);
    if (!added.ok()) {
        m_ctx.stock.dropPrepared();
        return {};
    }
    const auto takeLineBack = [&] {
        // The register's kept version goes back in place (a rename, nothing written: a disk that just failed the
        // stock cannot fail it a second time, nor leave the line in the file without its stock), and the list is
        // read again from it.
        if (const auto st = journal.undo(); !st.ok()) s.log.logEvent(shell::EventLog::Errors, st.error().detail);
        m_ctx.reg.load();
    };

    if (cloudKeepsStock()) {
        const QStringList p = {QString::number(tank), QString::number(isDelivery ? 0 : newStock),
                               QString::number(isDelivery ? quantity : 0), QString::number(prev)};
        const QString reply = m_ctx.cloudCommand ? m_ctx.cloudCommand(QStringLiteral("12006"), p) : QString();
        if (reply != QLatin1String("12006\n")) {
            // The service did not take the change: the register line goes again and the stock stays.
            m_ctx.stock.dropPrepared();
            takeLineBack();
            s.dialogs.showMessage(platform::withFailureReason(
                m_ctx.messages.text(kError), m_ctx.requestFailure ? m_ctx.requestFailure() : QString()));
            return {};
        }
        // Other tanks may have changed while the request waited: the new file is made again from the table now.
        if (auto st = prepared(); !st.ok()) {
            s.log.logEvent(shell::EventLog::Errors, st.error().detail);
            takeLineBack();
            s.dialogs.showMessage(m_ctx.messages.text(kWriteFailed) + QLatin1Char(' ') + st.error().detail);
            return {};
        }
    }
    auto decided = journal.decide();
    if (!decided.ok()) m_ctx.stock.dropPrepared();
    if (auto st = decided.ok() ? m_ctx.stock.commitPrepared() : decided; !st.ok()) {
        s.log.logEvent(shell::EventLog::Errors, st.error().detail);
        takeLineBack();
        s.dialogs.showMessage(m_ctx.messages.text(kWriteFailed) + QLatin1Char(' ') + st.error().detail);
        return {};
    }

    shell::tellFileFailure(s, journal.finish());
    Outcome out;
    out.hiddenText = QString::number(newStock / 100);
    const QString previous = wasUnknown ? QStringLiteral("non nota") : generalHundredths(prev, m_ctx.decimalSeparator());
    const QString prevNow = m_ctx.messages.text(kPrevious) + previous + QLatin1Char(')') + m_ctx.messages.text(kNow) +
                            out.hiddenText + QLatin1Char(')');
    if (isDelivery) {
        const QString delivered = QString::number(quantity / 100);
        s.log.logEvent(shell::EventLog::TankStock, texts.buttonCaption + QLatin1Char(' ') + texts.tankText + QStringLiteral(" (") +
                                                       delivered + QStringLiteral(") ") + prevNow + QStringLiteral(" Cx:0"));
        out.memoLine = texts.buttonCaption + texts.tankText + QLatin1Char('(') + delivered + QStringLiteral(") ") + prevNow;
    } else {
        out.memoLine = texts.buttonCaption + QLatin1Char(' ') + texts.tankText + QLatin1Char(' ') + prevNow;
        s.log.logEvent(shell::EventLog::TankStock, out.memoLine);
    }
    out.done = true;
    return out;
}

}  // namespace tanks
