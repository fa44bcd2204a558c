// A test tool that prints what the session importers make of real files, before anything pushes
// sessions anywhere:
//
//     session_probe parse <client> <path> [--full] [--truncate] [--session-id ID]
//     session_probe list <client> <project> [--mode M] [--session-id ID] [--session-dir D]...
//     session_probe preview <client> <project> [--session-dir D]...
//
// `preview` lists every session, imports each and prints one entry per session (thread, title,
// message count, or the error), as a sync preview would. The session, the listing or the error is
// printed as JSON with the model's keys in order (exit 0,
// or 1 for an error object); a malformed command line gives a usage line on stderr and exit 2.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"

namespace tolv {
class Env;
class FileSystem;
}  // namespace tolv

namespace tolv::test {

Json session_json(const sessions::ImportedSession& session);
// Prints `session_json` of the session as the probe prints any value, one message at a time: a session
// of hundreds of thousands of messages held a second time as a tree would measure the printing, not
// the reading.
void write_session_json(std::ostream& out, const sessions::ImportedSession& session);
Json listing_json(const std::vector<sessions::DiscoveredSession>& listing);
Json session_error_json(const sessions::SessionError& error);

struct ProbeIo {
    const FileSystem& fs;
    const Env& env;
    std::ostream& out;
    std::ostream& err;
};

// argv without the program name; gives the exit code.
int run_session_probe(const std::vector<std::string>& args, ProbeIo& io);

}  // namespace tolv::test
