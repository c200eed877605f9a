#pragma once

#include "platform/Result.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {

// Prints lines of fixed-width text, as the report window does. With `pdfPath` set, the pages go to that PDF
// file; otherwise the user chooses a printer (cancel gives Fault::Cancelled).
Status printLines(const QStringList& lines, const QString& title, const QString& pdfPath = {});

}  // namespace platform
