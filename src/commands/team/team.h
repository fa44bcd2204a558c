// Entry point of `team whoami`: the run's client, the --json flag and the run's streams.
#pragma once

namespace tolv {

class ApiClient;
struct Streams;

void team_whoami(const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
