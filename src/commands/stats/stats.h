// `stats`: the counts of the server's store.
#pragma once

namespace tolv {

class Context;

// "Database Statistics" and the five counts (memories, threads, entities, labels, communities), or
// their JSON object.
void stats_show(Context& ctx);

}  // namespace tolv
