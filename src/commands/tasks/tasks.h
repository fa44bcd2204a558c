// Entry point of `tasks`: the run's client, the --json flag and the run's streams.
#pragma once

namespace tolv {

class ApiClient;
struct Streams;

void tasks_overview(const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
