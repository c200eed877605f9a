/*
 * Builds the entries of a choice box from registry lines, filtered by the typed text and sorted,
 * and takes the number back out of the chosen entry.
 */
#include "archive/RegistryChoice.h"

#include "platform/TextFile.h"

#include "shell/StartupFiles.h"

namespace archive {

QStringList registryChoiceItems(const platform::Result<QStringList>& registry, const QStringList& current,
                                const QString& typed) {
    QStringList items;
    if (!registry.ok()) {
        items = current;
        items << QString();
        shell::sortByText(items);
        return items;
    }
    const QString filter = typed.toUpper();
    items << QString();
    for (const QString& line : registry.value()) {
        // Four digits, a comma and a 40-character name make 45, so text in the group or the later
        // columns never matches the filter.
        const QString item = line.left(45).trimmed();
        if (!filter.isEmpty() && !item.toUpper().contains(filter)) continue;
        items << item;
    }
    shell::sortByText(items);
    return items;
}

QString registryUnreadText(const platform::Result<QStringList>& registry) {
    if (registry.ok() || registry.fault() == platform::Fault::FileMissing) return {};
    return platform::unreadMessage(registry.error());
}

QString chosenNumber(const QString& item) { return item.left(4); }

}  // namespace archive
