#pragma once

#include "platform/Result.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace archive {

// The items of a vehicle or driver choice box on drop-down: the empty item first, then the registry lines cut to
// number, "," and name (45 characters) and trimmed, sorted; with a typed filter only the items whose upper-cased
// text contains it (the empty item stays). `registry` is nothing when the registry file could not be read: the
// box then keeps `current` and gets one more empty item, unfiltered.
QStringList registryChoiceItems(const platform::Result<QStringList>& registry, const QStringList& current,
                                const QString& typed);
// The user's text for a registry file that is there and could not be read: its path and the system's reason. Empty
// for a read that worked and for a missing file, which the boxes take quietly.
QString registryUnreadText(const platform::Result<QStringList>& registry);
// The number a chosen item puts into the range or driver box: its first four characters.
QString chosenNumber(const QString& item);

}  // namespace archive
