/*
 * Adds nothing to the command; the record keeps its initial values, such as 7 days.
 */
#include "cli/grammar/feed.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void feed_augment(Command&) {}

FeedArgs feed_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
