// The program's command families, in the order of help and of the top-level command list.
#pragma once

#include "cli/family.h"

namespace tolv {

cli::Families all_families();

}  // namespace tolv
