#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <utility>

// What the pass viewer shows of a line of vireo.sap: the archive fields and the pass-device values behind them.
namespace reports::pass {

// `ParseCardCode`: the last 10 characters of a longer text; a text of exactly 10 characters whose first four
// read as a number above 4290 gives 4294967295; otherwise the text as a signed 32-bit number, 0 when it is not.
double parseCardCode(QStringView text);

// The viewer's controls (objectName) and their texts for one extended line (at most 298 characters read).
// Scaled values use `decimalSeparator`; positions always use a point.
QList<std::pair<QString, QString>> viewerFields(QStringView line, const QString& decimalSeparator);

}  // namespace reports::pass
