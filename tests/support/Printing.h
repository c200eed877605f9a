#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <ostream>

// Readable failures: byte arrays with control characters escaped, strings as UTF-8.
QT_BEGIN_NAMESPACE
void PrintTo(const QByteArray& bytes, std::ostream* os);
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QStringList& list, std::ostream* os);
QT_END_NAMESPACE
