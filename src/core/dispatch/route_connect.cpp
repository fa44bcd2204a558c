// `connect` and `doctor` run before any client exists: each builds its own from what it is given or
// finds, so they work while the run's connection settings are broken.
#include "commands/connect/connect.h"
#include "commands/doctor/doctor.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_connect(cli::Commands& command, DispatchContext& context) {
    connect(std::get<cli::ConnectArgs>(command), context.json, context.io, context.env);
}

void route_doctor(cli::Commands&, DispatchContext& context) {
    doctor(context.api_override, context.json, context.io, context.env);
}

}  // namespace tolv
