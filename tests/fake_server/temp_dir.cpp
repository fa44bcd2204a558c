/*
 * Ties a folder tree to an object's lifetime, discarding filesystem errors at removal.
 */
#include "fake_server/temp_dir.h"

#include <filesystem>

#include "support/run_tolv.h"

namespace tolv::test {

TempDir::TempDir() : m_path(create_temp_dir()) {}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace tolv::test
