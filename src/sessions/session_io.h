// What every reader and listing of the session importers reads through: the run's file system,
// environment and clock, so tests run them on in-memory trees and wait on no real time; and whom to
// tell of input a cap made a reader pass over.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolv {
class Clock;
class Env;
class FileSystem;
}  // namespace tolv

namespace tolv::sessions {

// Generous: one record of an agent transcript may carry several pasted images.
inline constexpr std::size_t kMaxSessionLineBytes = 64u << 20;

// Hears of each piece of input a reader passed over for a cap (a record longer than the line cap, a
// database row as long, a file larger than such a file may be); the reader goes on without it, and
// the command says so.
class SkippedInput {
public:
    // `warning` names the file (its path as it is: whoever shows it neutralises what cannot be shown)
    // and, for a record, its line or its row.
    virtual void skipped(std::string_view warning) = 0;

protected:
    ~SkippedInput() = default;
};

struct SessionIo {
    const FileSystem& fs;
    const Env& env;
    // The waits between attempts on a busy database; none: the system clock.
    Clock* clock = nullptr;
    // None: input passed over goes untold.
    SkippedInput* skipped = nullptr;
    // The longest line, or row of a database, a reader holds (tests make it small).
    std::size_t max_line_bytes = kMaxSessionLineBytes;
};

}  // namespace tolv::sessions
