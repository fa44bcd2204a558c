// Whole command lines run as the program runs them, on an in-memory machine, for the targets whose
// outside input reaches a command through a file, standard input or the replies of a server. The
// input after the first byte is split at kSeparator into pieces; the scenario takes what it needs
// (a file, standard input) from the front and the rest answer the requests in turn, the last one
// answering every request after it. A reply piece's first byte picks its status and content type;
// the rest is its body. No child process is started and nothing reaches the network.
#pragma once

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "commands/families.h"
#include "core/context.h"
#include "core/env.h"
#include "core/http/http_transport.h"
#include "core/streams.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"
#include "support/recording_process_runner.h"
#include "process_folder.h"

namespace tolv::fuzz {

inline constexpr std::string_view kSeparator = "\n\x1e\x1e\n";
inline constexpr std::string_view kApiUrl = "http://127.0.0.1:9";

inline std::vector<std::string_view> split_pieces(std::string_view rest) {
    std::vector<std::string_view> pieces;
    while (!rest.empty()) {
        const auto at = rest.find(kSeparator);
        pieces.push_back(rest.substr(0, at));
        if (at == std::string_view::npos)
            break;
        rest.remove_prefix(at + kSeparator.size());
    }
    return pieces;
}

// Answers request n with piece n (the last piece for every later one; a success with "{}" without
// any), and reads every streamed body through as the real transport sends it.
class PiecesTransport final : public http::HttpTransport {
public:
    explicit PiecesTransport(std::vector<std::string_view> pieces) : m_pieces(std::move(pieces)) {}

    http::HttpReply send(const http::HttpRequest& request) override {
        drain(request.body_source);
        for (const auto& part : request.parts)
            drain(part.source);
        // A command that keeps asking (pages, polls) ends on its own bounds; this one stops it sooner.
        if (++m_sent > kMaxRequests)
            throw http::TransportError("too many requests");
        // TOLV_FUZZ_SHOW=1 (see WholeRun::run) also lists the requests, to lay out a seed's replies.
        if (std::getenv("TOLV_FUZZ_SHOW") != nullptr)
            std::fprintf(stderr, "request %zu: %s %s\n", m_sent, request.method.c_str(), request.url.c_str());
        http::HttpReply reply;
        if (m_pieces.empty()) {
            reply.status = 200;
            reply.headers = {{"Content-Type", "application/json"}};
            reply.body = "{}";
            return reply;
        }
        std::string_view piece = m_pieces[std::min(m_next, m_pieces.size() - 1)];
        ++m_next;
        const std::uint8_t head = piece.empty() ? 0 : static_cast<std::uint8_t>(piece.front());
        if (!piece.empty())
            piece.remove_prefix(1);
        static constexpr std::array<int, 16> kStatuses = {200, 200, 200, 200, 200, 200, 201, 204,
                                                          400, 401, 403, 404, 409, 422, 500, 503};
        reply.status = kStatuses[head % kStatuses.size()];
        reply.headers = {{"Content-Type", (head & 0x10) != 0 ? "text/plain; charset=latin1" : "application/json"}};
        reply.body = std::string(piece);
        if ((head & 0x20) != 0)
            reply.body_error = "connection reset";
        return reply;
    }

    http::HttpReply send_streamed(const http::HttpRequest& request, const http::StreamCallbacks& callbacks) override {
        http::HttpReply reply = send(request);
        if (!callbacks.on_head || !callbacks.on_head(reply))
            return reply;
        // Handed over in two pieces, split inside the body, as a network delivers it.
        const std::string body = std::move(reply.body);
        reply.body.clear();
        const std::size_t half = body.size() / 2;
        if (callbacks.on_body && callbacks.on_body(std::string_view(body).substr(0, half))) {
            (void)callbacks.on_body(std::string_view(body).substr(half));
        }
        return reply;
    }

private:
    static constexpr std::size_t kMaxRequests = 64;

    static void drain(const std::optional<http::PartSource>& source) {
        if (!source)
            return;
        char buffer[65536];
        std::uint64_t left = source->size;
        while (left > 0) {
            const std::size_t got = source->read(buffer, sizeof buffer);
            if (got == 0 || got > left)
                std::abort();
            left -= got;
        }
    }

    std::vector<std::string_view> m_pieces;
    std::size_t m_next = 0;
    std::size_t m_sent = 0;
};

// The folder for what the program keeps on disk whatever the file system (config.json).
inline const std::string& config_folder() {
    return process_folder();
}

struct WholeRun {
    test::MemoryFileSystem fs;
    std::map<std::string, std::string, std::less<>> env{{"HOME", "/home/ann"},
                                                        {"TOLV_API_URL", std::string(kApiUrl)},
                                                        {"TOLV_API_KEY", "tvk_fuzz00000000"},
                                                        {"TOLV_CLI_CONFIG_DIR", config_folder()}};
    std::string stdin_text;
    // Whether stderr is a terminal: the update notice runs only for a person.
    bool err_terminal = false;

    WholeRun() { fs.set_current_dir("/home/ann"); }

    // Runs `tolv` with the words up to the first empty one; any exit code but 0, 1 or 2 is a fault.
    // The update notice runs only for a person at a terminal.
    void run(const cli::Families& families, std::span<const std::string_view> words,
             std::vector<std::string_view> replies) {
        std::vector<std::string> argv{"tolv"};
        for (const std::string_view word : words) {
            if (word.empty())
                break;
            argv.emplace_back(word);
        }
        if (!err_terminal)
            env["TOLV_NO_UPDATE_NOTICE"] = "1";
        // config.json is left by an earlier run's `connect`: each input starts from none.
        (void)::unlink((config_folder() + "/config.json").c_str());
        std::ostringstream out;
        std::ostringstream err;
        std::istringstream in(stdin_text);
        Streams io{out, err, in, false, false, 0, err_terminal};
        const MapEnv map_env(env);
        test::ManualClock clock;
        test::RecordingProcessRunner runner;
        RunParts parts;
        parts.io = &io;
        parts.env = &map_env;
        parts.clock = &clock;
        parts.fs = &fs;
        parts.transport = std::make_shared<PiecesTransport>(std::move(replies));
        parts.program_path = "/usr/local/bin/tolv";
        parts.runner = &runner;
        const int code = run_command_line(families, argv, parts);
        // TOLV_FUZZ_SHOW=1 shows what a run did, to check that a seed reaches its reader.
        if (std::getenv("TOLV_FUZZ_SHOW") != nullptr) {
            std::fprintf(stderr, "exit %d\n--- out\n%s--- err\n%s\n", code, out.str().c_str(), err.str().c_str());
        }
        if (code < 0 || code > 2)
            std::abort();
    }
};

}  // namespace tolv::fuzz
