// The program's built-in Italian texts, by number: written out as italiano.lin at every start.
// Caption lines (1001 and above) carry a label for translators before the "=": nothing reads it.
// Numbers without a line here have no line in the file.

#include "messages/BuiltInMessages.h"

namespace messages {

namespace {

constexpr BuiltInMessage kMessages[] = {
#include "messages/BuiltInMessages0001.inc"
#include "messages/BuiltInMessages0500.inc"
#include "messages/BuiltInCaptions1001.inc"
#include "messages/BuiltInCaptions1250.inc"
};

}  // namespace

std::span<const BuiltInMessage> builtInMessages() { return kMessages; }

}  // namespace messages
