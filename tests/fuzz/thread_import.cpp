// `threads import` of one conversation, run whole as the program runs it, on the input as the
// conversation: a JSON file, a Markdown file, standard input, the --messages value or a chat export
// (first byte, low three bits). Bit 3 asks for --json. The server answers every request with a
// success, so what is tested is the reading of the conversation and what is built from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "cli/family.h"
#include "core/context.h"
#include "core/env.h"
#include "core/http/http_transport.h"
#include "core/streams.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace {

// Reads every streamed body through (a file upload among them) and answers by path.
class AnsweringTransport final : public tolv::http::HttpTransport {
public:
    tolv::http::HttpReply send(const tolv::http::HttpRequest& request) override {
        drain(request.body_source);
        for (const auto& part : request.parts) drain(part.source);
        tolv::http::HttpReply reply;
        reply.status = 200;
        reply.headers = {{"Content-Type", "application/json"}};
        reply.body = answer(request.url);
        return reply;
    }
    tolv::http::HttpReply send_streamed(const tolv::http::HttpRequest& request,
                                        const tolv::http::StreamCallbacks&) override {
        return send(request);
    }

private:
    static void drain(const std::optional<tolv::http::PartSource>& source) {
        if (!source) return;
        char buffer[65536];
        std::uint64_t left = source->size;
        while (left > 0) {
            const std::size_t got = source->read(buffer, sizeof buffer);
            if (got == 0 || got > left) std::abort();
            left -= got;
        }
    }
    static std::string answer(std::string_view url) {
        if (url.find("/threads/parse-bulk-upload") != std::string_view::npos) {
            return R"({"success":true,"format_id":"f","total_threads":2,"upload_id":"u"})";
        }
        if (url.ends_with("/status")) return R"({"status":"completed","imported_count":2})";
        if (url.find("/threads/import-bulk") != std::string_view::npos) return R"({"success":true,"job_id":"j"})";
        return R"({"results":[{"success":true,"thread_id":"t","title":"x","message_count":1}],"imported_count":1})";
    }
};

}  // namespace

namespace tolv {
extern const cli::Family threads_family;
}  // namespace tolv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The threads family alone: the others play no part in an import.
    static const tolv::cli::Family* const only_threads[] = {&tolv::threads_family};
    static const tolv::cli::Families families = only_threads;
    if (size == 0) return 0;
    const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> argv{"tolv", "threads", "import"};
    std::string stdin_text;
    tolv::test::MemoryFileSystem fs;
    fs.set_current_dir("/home/ann");
    switch (data[0] & 7) {
    case 0: fs.add_file("/home/ann/c.json", content); argv.insert(argv.end(), {"--file", "c.json"}); break;
    case 1: fs.add_file("/home/ann/c.md", content); argv.insert(argv.end(), {"--file", "c.md"}); break;
    case 2: stdin_text = content; argv.emplace_back("--stdin"); break;
    case 3: argv.insert(argv.end(), {"--messages", content}); break;
    case 4: fs.add_file("/home/ann/chat.html", content); argv.insert(argv.end(), {"--file", "chat.html"}); break;
    default: fs.add_file("/home/ann/C.JSON", content); argv.insert(argv.end(), {"--file", "C.JSON", "--title", "t"});
    }
    if ((data[0] & 8) != 0) argv.emplace_back("--json");

    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(stdin_text);
    tolv::Streams io{out, err, in, false, false, 0, false};
    const tolv::MapEnv env{{"HOME", "/home/ann"}, {"TOLV_NO_UPDATE_NOTICE", "1"},
                           {"TOLV_API_URL", "http://127.0.0.1:9"}};
    tolv::test::ManualClock clock;
    tolv::RunParts parts;
    parts.io = &io;
    parts.env = &env;
    parts.clock = &clock;
    parts.fs = &fs;
    parts.transport = std::make_shared<AnsweringTransport>();
    const int code = tolv::run_command_line(families, argv, parts);
    if (code < 0 || code > 2) std::abort();
    return 0;
}
