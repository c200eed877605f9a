#pragma once

#include "archive/ReportNumbers.h"

namespace reports {
namespace numbers = archive::numbers;
}  // namespace reports
