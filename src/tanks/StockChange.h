#pragma once

#include "tanks/TankWindowContext.h"

#include <QtCore/QString>

namespace tanks {

// A delivery into a tank or a correction of its stock to a measured level, as the tank window records it:
// the register line, the cloud box's copy of the stock (cloud-box editions), the event-log line, the memo line
// and the stock file. Either the whole change is made, or nothing of it stays.
class StockChange {
public:
    struct Texts {
        QString windowCaption;  // the tank window's caption
        QString buttonCaption;  // the delivery or correction button's caption
        QString tankText;       // the tank list's text ("05")
    };
    struct Outcome {
        bool done = false;
        QString memoLine;       // the line the window shows after a change
        QString hiddenText;     // the new stock in whole litres, as the hidden stock field holds it
    };

    explicit StockChange(TankWindowContext& ctx) : m_ctx(ctx) {}

    // `answer` is the text typed (nothing: the box was cancelled). Boxes for every refusal.
    Outcome delivery(int tank, const std::optional<QString>& answer, const Texts& texts);
    Outcome correction(int tank, const std::optional<QString>& answer, const Texts& texts);

    // The signed stock as the window shows it: "+1234,56", "-500,00", "+0,00".
    static QString visibleStock(qint64 held);
    // Whether the cloud box keeps its own copy of the stock in this edition.
    bool cloudKeepsStock() const;

private:
    Outcome change(int tank, qint64 prev, qint64 newStock, qint64 quantity, bool isDelivery, const QString& answer,
                   const Texts& texts);

    TankWindowContext& m_ctx;
};

}  // namespace tanks
