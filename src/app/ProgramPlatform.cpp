#include "app/ProgramPlatform.h"

namespace app {

namespace {
// Only the first argument counts; the rest are never looked at.
QString firstArgument(const QStringList& arguments) {
    return arguments.size() > 1 ? arguments.at(1) : QString();
}
}  // namespace

ProgramPlatform::ProgramPlatform(const QStringList& arguments)
    : folder(platform::WorkFolder::current()),
      system(platform::SystemInfo::fromSystem()),
      log(folder, clock, system),
      services{folder, clock, dialogs, system, log, end, urls, ports, firstArgument(arguments)} {}

}  // namespace app
