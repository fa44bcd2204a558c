// The `key` family: three flags, then the key shown or rotated.
#include "cli/family.h"

#include "commands/key/key.h"

namespace tolv {
extern const cli::Family key_family;
const cli::Family key_family{
    .name = "key",
    .about = "Show or rotate the Farlink API key",
    .need = cli::SubcommandNeed::None,
    .declare = cli::declare_record<cli::KeyArgs>,
    .road = cli::Road::Client,
    .run = cli::read_and_run<key_command>,
};

}  // namespace tolv
