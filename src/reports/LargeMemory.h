#pragma once

#include <cstddef>

namespace reports::large {

// Room for the big arrays a report fills once and drops at its end (a million-record list, the entry keys): taken
// straight from the system and, where it offers them, in huge pages. Every page of fresh memory costs a fault when
// first written; in pages of 2 MiB a million-entry list takes a dozen faults instead of six thousand. The room
// goes back to the system whole when released, so a finished report leaves nothing of it in the process.
// allocate() and resize() give nullptr when the system has no room (the old block then stays as it was).
void* allocate(std::size_t bytes);
void* resize(void* block, std::size_t oldBytes, std::size_t newBytes);
void release(void* block, std::size_t bytes);

}  // namespace reports::large
