#include "tanks/MobileTanks.h"

namespace tanks {

namespace {
int numberOr0(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}
}  // namespace

std::optional<int> findMobileTank(const QStringList& mobileTankList, int vehicle) {
    if (vehicle == 0) return std::nullopt;
    for (const QString& line : mobileTankList)
        if (numberOr0(line.left(4)) == vehicle) return numberOr0(line.mid(5, 2));
    return std::nullopt;
}

}  // namespace tanks
