#pragma once

#include "archive/CsvField.h"

namespace reports {

using archive::csvField;

}  // namespace reports
