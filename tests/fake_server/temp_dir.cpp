#include "fake_server/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace tolv::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolv-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace tolv::test
