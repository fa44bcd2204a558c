// A variable of the test process's own environment set (or removed) while the object lives, then put
// back as it was: for what the program reads of the environment that started it, not of a run's.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tolv::test {

class ProcessVariable {
public:
    // `value` none: the variable is removed.
    ProcessVariable(std::string name, const std::optional<std::string>& value) : m_name(std::move(name)) {
        if (const char* before = std::getenv(m_name.c_str())) {
            m_before = before;
        }
        put(value);
    }
    ~ProcessVariable() { put(m_before); }
    ProcessVariable(const ProcessVariable&) = delete;
    ProcessVariable& operator=(const ProcessVariable&) = delete;

private:
    void put(const std::optional<std::string>& value) const {
        if (value) {
            ::setenv(m_name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

    std::string m_name;
    std::optional<std::string> m_before;
};

}  // namespace tolv::test
