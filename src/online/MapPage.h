#pragma once

#include <QtCore/QString>

namespace online {

// The online service's map page showing `text`: a position ("latitude,longitude") or a route
// ("from:" position "+to:" position ...). The text goes on the wire as written: its "+", ":" and "," are the
// page's own syntax and stay as they are.
QString mapPageAddress(const QString& onlineServiceHost, const QString& text);

}  // namespace online
