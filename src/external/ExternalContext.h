#pragma once

#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QString>

#include <functional>

namespace external {

// What the external-refuelling windows borrow from the program.
struct ExternalContext {
    shell::Services& services;
    const messages::MessageTable& messages;
    std::function<QString()> esterniDalNum;  // settings key, as loaded at start
};

}  // namespace external
