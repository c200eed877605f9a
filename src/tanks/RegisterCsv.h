#pragma once

#include "platform/Result.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace tanks::registerCsv {

// The register's shown movements as the lines of its CSV export. Each row holds the six cells of the register
// grid (tank, note, "dd/MM/yyyy hh:mm", kind, quantity, cost); a row whose first cell is blank is left out. A line
// is date; time; note; kind; quantity with the user's decimal separator; the tank's number and name from the tank
// list's text, each field followed by ";". The heading, when there is one, comes first.
QStringList lines(const QList<QStringList>& rows, const QString& tankListText, const QString& separator,
                  const std::optional<QString>& heading);

// Those lines written to `path` (report.csv of the local temporary folder).
platform::Status write(const QString& path, const QList<QStringList>& rows, const QString& tankListText,
                       const QString& separator, const std::optional<QString>& heading);

}  // namespace tanks::registerCsv
