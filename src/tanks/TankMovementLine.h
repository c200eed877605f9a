#pragma once

#include "platform/Result.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTime>

namespace tanks {

// A movement as the register window's entry fields hold it, filled by every caller that adds one: the
// register and tank windows, the report launch, the litres-correction wizard and the hand-over import.
struct TankMovementInput {
    QString tank;      // text of a number ("3", "03")
    QDate date;
    QTime time;
    QString quantity;  // litres, "." or "," as the decimal separator
    QString note;
};

// One line of the tank register storicomovimenti.txt:
//   TT,YYYYMMDD,HH,MM,K,QQQQQQ.QQ,CCCCC,NOTE
// tank, date, hour, minute, kind ("A" delivery, "S" level check, "N" a delivery the probe saw, shown in reports
// only), litres with two decimals, unit cost in ten-thousandths ("00000" from this system) and a free note.
namespace movement {

inline constexpr int kKeyLength = 35;   // tank to cost: what identifies a movement
inline constexpr int kNoteColumn = 36;  // 0-based start of the note
inline constexpr int kNoteShown = 50;   // the grid and the duplicate test use this much of the note
inline constexpr qint64 kMaxHundredths = 99'999'999;  // 999,999.99 litres: six integer digits

// Builds the line; refuses (message 641) a quantity that is not a number, is negative or needs more than six
// integer digits.
platform::Result<QString> build(const TankMovementInput& in, bool isDelivery);

int tank(const QString& line);       // columns 1-2; 1 when not a number
int date(const QString& line);       // columns 4-11 as YYYYMMDD; 0 when not a number
QChar kind(const QString& line);     // column 19
int cost(const QString& line);       // columns 31-35, ten-thousandths; 0 when not a number
QString note(const QString& line);   // the shown part of the note (columns 37-86)
// A line the register keeps: not empty, a comma in column 3, not a probe note.
bool isKept(const QString& line);

// The register's order: the lines as text, letters compared without regard to case, ASCII only (so the same
// on every machine): by tank, then date, time, kind, quantity, cost and note.
bool less(const QString& a, const QString& b);
void sort(QStringList& lines);

}  // namespace movement
}  // namespace tanks
