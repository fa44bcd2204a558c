// What every reader and listing of the session importers reads through: the run's file system,
// environment and clock, so tests run them on in-memory trees and wait on no real time.
#pragma once

namespace tolv {
class Clock;
class Env;
class FileSystem;
}  // namespace tolv

namespace tolv::sessions {

struct SessionIo {
    const FileSystem& fs;
    const Env& env;
    // The waits between attempts on a busy database; none: the system clock.
    Clock* clock = nullptr;
};

}  // namespace tolv::sessions
