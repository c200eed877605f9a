#pragma once

#include <QtCore/QStringList>

class QTableView;

namespace platform {

// Keeps every column of the grid at least as wide as its heading and as the usual content given for it (one text
// a column, empty for none), measured with the grid's own fonts; kept so when the headings change later.
void keepColumnsWideEnough(QTableView& grid, const QStringList& usualContent = {});

}  // namespace platform
