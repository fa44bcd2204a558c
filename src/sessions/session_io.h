// What every reader and listing of the session importers reads through: the run's file system and
// environment, so tests run them on in-memory trees.
#pragma once

namespace tolv {
class Env;
class FileSystem;
}  // namespace tolv

namespace tolv::sessions {

struct SessionIo {
    const FileSystem& fs;
    const Env& env;
};

}  // namespace tolv::sessions
