#pragma once

#include <span>

namespace messages {

// One line of the built-in message file. `label` is the translators' note before "=" of a caption line
// (numbers 1001 and above); messages below 1000 have none.
struct BuiltInMessage {
    int number;
    const char16_t* label;
    const char16_t* text;
};

// Every built-in line in ascending number order; numbers that have no line are absent.
std::span<const BuiltInMessage> builtInMessages();

}  // namespace messages
