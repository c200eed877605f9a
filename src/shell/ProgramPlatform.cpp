#include "shell/ProgramPlatform.h"

namespace shell {

namespace {
// Only the first argument counts; the rest are never looked at.
QString firstArgument(const QStringList& arguments) {
    return arguments.size() > 1 ? arguments.at(1) : QString();
}
}  // namespace

ProgramPlatform::ProgramPlatform(const QStringList& arguments, bool companion)
    : folder(platform::WorkFolder::current()),
      system(platform::SystemInfo::fromSystem()),
      log(folder, clock, system, companion),
      services{folder, clock, dialogs, system, log, end, urls, beeper, ports, firstArgument(arguments)} {}

}  // namespace shell
