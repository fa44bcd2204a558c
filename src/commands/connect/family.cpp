// The command families of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/connect.h"
#include "commands/connect/connect.h"
#include "commands/doctor/doctor.h"
#include "core/context.h"

namespace tolv {
namespace {

void connect_run(cli::ArgMatches& matches, Context& context) {
    const cli::ConnectArgs record = cli::connect_from_arg_matches(matches);
    connect(record, context.json(), context.streams(), context.env());
}

void doctor_run(cli::ArgMatches&, Context& context) {
    doctor(context.api_override(), context.json(), context.streams(), context.env());
}

}  // namespace

extern const cli::Family connect_family;
const cli::Family connect_family{"connect", {}, "One command from \"has a connect link\" to \"AI tools have memory\": save the server credential, then wire up "
     "installed AI tools (#1210)", "", cli::SubcommandNeed::None, cli::connect_augment, cli::Road::ClientLess, connect_run};

extern const cli::Family doctor_family;
const cli::Family doctor_family{"doctor", {}, "Check the Orvane connection end to end: credential home, server reachability, API key validity, and per-tool "
     "registration (#1210)", "", cli::SubcommandNeed::None, nullptr, cli::Road::ClientLess, doctor_run};

}  // namespace tolv
