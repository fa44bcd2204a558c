// The thirteen flags of `StoreExclusions` as command-line arguments: one table keeps the declarations
// of `export` and `import` and their readers in step.
#pragma once

#include <string>
#include <vector>

#include "cli/grammar/export/store_exclusions.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

// The group members of a record: `leading` ids, then the thirteen exclusion ids.
std::vector<std::string> with_exclusion_ids(std::vector<std::string> leading);

// Declares the thirteen flags, without help texts, in declaration order; each option is "--" and the
// id with "_" as "-".
void add_exclusion_flags(Command& command);

// Reads the thirteen flags into `record`; an absent flag raises the missing-argument error.
void read_exclusion_flags(const ArgMatches& matches, StoreExclusions& record);

}  // namespace tolv::cli
