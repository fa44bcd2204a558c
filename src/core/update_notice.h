// The once-a-day notice of a newer client version, run after a successful command.
#pragma once

namespace tolv {

class Env;
struct Streams;

void maybe_print_update_notice(Streams& io, const Env& env, bool json, bool is_status);

}  // namespace tolv
