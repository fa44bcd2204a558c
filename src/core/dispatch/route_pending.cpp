// Routes of the families whose handler entry points are not declared yet.
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_labels(cli::Commands&, DispatchContext& context) {
    context.not_built();
}

}  // namespace tolv
