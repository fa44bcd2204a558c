// Streams held in memory, for calling a handler or a printer inside the test process.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <sstream>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/streams.h"

namespace tolv::test {

// Output that takes `room` bytes, then fails every write with `error` (ENOSPC: a full disk, EPIPE: a
// reader that went away), keeping why as the process's standard output does.
class FailingOutput final : public CheckedStreambuf {
public:
    FailingOutput(std::size_t room, int error) : m_room(room), m_error(error) {}
    // What it took before it failed.
    const std::string& taken() const { return m_taken; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize size) override {
        const std::size_t wanted = static_cast<std::size_t>(size);
        const std::size_t fits = std::min(wanted, m_room - std::min(m_room, m_taken.size()));
        m_taken.append(text, fits);
        if (fits < wanted) {
            record_failure(m_error);
        }
        return static_cast<std::streamsize>(fits);
    }

private:
    std::size_t m_room;
    int m_error;
    std::string m_taken;
};

// Input that gives `text`, then fails every read with `error` (EBADF: a stream closed at start,
// EISDIR: a folder), keeping why as the process's standard input does.
class FailingInput final : public CheckedStreambuf {
public:
    FailingInput(std::string text, int error) : m_text(std::move(text)), m_error(error) {
        setg(m_text.data(), m_text.data(), m_text.data() + m_text.size());
    }

protected:
    int_type underflow() override {
        record_failure(m_error);
        return traits_type::eof();
    }

private:
    std::string m_text;
    int m_error;
};

struct CapturedStreams {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    Streams io{out, err, in};
};

// What a handler run in the test process left behind: its output, the exit code it ended with (1
// for an `Error`, whose chain is kept) and nothing else.
struct InProcessRun {
    std::string out;
    std::string err;
    int code = 0;
    std::string error;  // the chain of an `Error`, "" when none
};

template <class Body>
InProcessRun run_in_process(Body&& body) {
    CapturedStreams captured;
    InProcessRun run;
    try {
        body(captured.io);
    } catch (const Exit& exit) {
        run.code = exit.code;
    } catch (const Error& error) {
        run.code = 1;
        run.error = error.chain();
    }
    run.out = captured.out.str();
    run.err = captured.err.str();
    return run;
}

}  // namespace tolv::test
