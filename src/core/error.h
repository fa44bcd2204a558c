// The general error of a failed command: one value carrying a chain of context messages, outermost
// first. `main` prints the chain on one line joined by ": ".
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace tolv {

class Error : public std::exception {
public:
    explicit Error(std::string message);

    // Wraps the error in an outer context message ("connecting to http://...").
    Error& context(std::string outer);

    // Messages, outermost first.
    const std::vector<std::string>& messages() const { return m_messages; }
    // The whole chain on one line: "outer: inner: root cause".
    std::string chain() const;
    // The innermost message (the root cause).
    const std::string& root_cause() const { return m_messages.back(); }

    const char* what() const noexcept override;

private:
    std::vector<std::string> m_messages;
    mutable std::string m_what;
};

// Thrown by a handler (or the dispatcher) that has already printed its own message, or has nothing
// more to say, and must end the run with this exit code, without the "error:" line and without the
// update notice. The end of the run still fails a code of 0 whose output could not be written.
struct Exit {
    int code = 1;
};

// Runs `body`; an `Error` escaping it gets the context made by `make_context`, which runs only on
// failure.
template <class Body, class MakeContext>
auto with_context(MakeContext&& make_context, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (Error& error) {
        error.context(make_context());
        throw;
    }
}

}  // namespace tolv
