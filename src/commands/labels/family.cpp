// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/labels.h"
#include "commands/labels/labels.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

void labels_run(cli::ArgMatches& matches, Context& context) {
    const cli::LabelsCommand record = cli::labels_from_arg_matches(matches);
    const ApiClient& c = context.client();
    std::visit(Overloaded{
                   [&](const cli::LabelMergeArgs& a) { labels_merge(a, c, context.json(), context.streams()); },
                   [&](const cli::LabelDeleteArgs& a) { labels_delete(a, c, context.json(), context.streams()); },
               },
               record.command);
}

}  // namespace

extern const cli::Family labels_family;
const cli::Family labels_family{"labels", {}, "Label lifecycle operations with preview-bound apply guards", "", cli::SubcommandNeed::Required, cli::labels_augment, cli::Road::Client, labels_run};

}  // namespace tolv
