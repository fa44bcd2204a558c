// Entry point of `plugins` and `plugins check`. It talks to the public integrations registry, not to
// the memory server, so it is handed no client: the --json flag, the run's streams and its
// environment (for the folder of its cache).
#pragma once

namespace tolv {

class Env;
struct Streams;

void plugins_check(bool json, Streams& io, const Env& env);

}  // namespace tolv
