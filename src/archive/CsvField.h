#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace archive {

// A text field of the program's CSV files, which have no quoting: a ";" inside a name, a group or a note would
// shift every later column, so it becomes ",". The field keeps its width.
inline QString csvField(QStringView text) {
    QString out = text.toString();
    out.replace(QLatin1Char(';'), QLatin1Char(','));
    return out;
}

}  // namespace archive
