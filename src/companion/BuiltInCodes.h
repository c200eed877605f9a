#pragma once

#include "platform/WorkFolder.h"

#include <QtCore/QString>

namespace companion {

// The fixed values the companion shares with the service and its service people, each in this one place. An
// installation may set any of them in section [Data] of vironline.ini (read only, never written back):
//   CodiceServizio       the service access code that unlocks the proxy fields     (default 583946)
//   CodiceVistaNascosta  the first argument that opens the hidden view               (default 5286)
//   TokenCodice          the customer code of the day token when the field is none  (default 1000)
//   TokenMoltiplicatore  the multiplier of the day token                              (default 7)
struct BuiltInCodes {
    QString serviceAccessCode = QStringLiteral("583946");
    QString hiddenViewArgument = QStringLiteral("5286");
    qint64 tokenFallbackCode = 1000;
    qint64 tokenMultiplier = 7;

    static BuiltInCodes load(const platform::WorkFolder& folder);
};

}  // namespace companion
