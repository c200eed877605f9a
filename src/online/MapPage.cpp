/*
 * Builds the map page's address, with the text after "q=" and the whole passed through wireText.
 */
#include "online/MapPage.h"

#include "online/OnlineUrl.h"

namespace online {

QString mapPageAddress(const QString& onlineServiceHost, const QString& text) {
    return QString::fromLatin1(
        wireText(QStringLiteral("https://") + onlineServiceHost + QStringLiteral("/vol/maps.asp?q=") + text));
}

}  // namespace online
