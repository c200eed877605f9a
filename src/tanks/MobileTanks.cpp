/*
 * Loads the mobile tank list from the work folder and searches such lines, by fixed columns, for
 * the pump belonging to a vehicle number.
 */
#include "tanks/MobileTanks.h"

#include "platform/TextFile.h"

#include <QtCore/QFileInfo>

namespace tanks {

namespace {
int numberOr0(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}
}  // namespace

std::optional<int> findMobileTank(const QStringList& mobileTankList, int vehicle) {
    // numberOr0() turns an unreadable vehicle field into 0, so without this check vehicle 0 would
    // match the first blank or damaged line.
    if (vehicle == 0) return std::nullopt;
    for (const QString& line : mobileTankList)
        if (numberOr0(line.left(4)) == vehicle) return numberOr0(line.mid(5, 2));
    return std::nullopt;
}

platform::Result<std::optional<QStringList>> readMobileTankList(const platform::WorkFolder& folder) {
    const QString path = folder.find(QStringLiteral("cistmobili.txt"));
    if (!QFileInfo(path).isFile()) return std::optional<QStringList>();
    auto lines = platform::text::readLines(path, kMobileTankListLargestFile);
    if (!lines.ok()) return lines.error();
    return std::optional<QStringList>(lines.value());
}

}  // namespace tanks
