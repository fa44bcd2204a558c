// The capture queues as `doctor` reads them, on an in-memory tree built from the input: one entry per
// line, "{kind}{queue}{age} TEXT", `queue` a digit that picks one of ten queue folders, `age` a
// letter whose distance from 'a' is the entry's age in minutes (ahead of the clock for upper case), and
// `kind` one of "j" (a job file named by TEXT's first word, holding the rest), "l" (the lease), "n" (the
// worker's note, holding TEXT), "d" (a folder named TEXT in the queue), "s" (a link named TEXT to the
// queue's folder, in the root). Whatever the tree, the look ends, reports only queues that hold a job
// past the bound, the oldest first, and a note as one line.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "capture/capture_queue_report.h"
#include "core/env.h"
#include "support/memory_file_system.h"

namespace {

constexpr std::int64_t kNow = 1'768'471'200 * tolv::kSecond;
constexpr std::int64_t kMinute = 60 * tolv::kSecond;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    tolv::test::MemoryFileSystem fs;
    const std::string root = "/q";
    fs.add_dir(root);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.size() < 4 || line[1] < '0' || line[1] > '9' || line[3] != ' ') {
            continue;
        }
        const char age = line[2];
        const std::int64_t minutes = age >= 'a' && age <= 'z' ? age - 'a' : age >= 'A' && age <= 'Z' ? -(age - 'A') : 0;
        const std::int64_t at = kNow - minutes * kMinute;
        const std::string queue = root + "/" + std::string(64, line[1]);
        const std::string_view text = line.substr(4);
        const std::size_t blank = text.find(' ');
        const std::string name(text.substr(0, blank));
        const std::string rest(blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1));
        try {
            switch (line[0]) {
                case 'j':
                    if (!name.empty() && name.find('/') == std::string::npos) {
                        fs.add_file(queue + "/" + name, rest, at);
                    }
                    break;
                case 'l': fs.add_file(queue + "/worker.lock", std::string(text), at); break;
                case 'n': fs.add_file(queue + ".failure", std::string(text), at); break;
                case 'd':
                    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
                        fs.add_dir(queue + "/" + name);
                    }
                    break;
                case 's':
                    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
                        fs.add_symlink(root + "/" + name, queue);
                    }
                    break;
                default: break;
            }
        } catch (const std::exception&) {
            // A path the tree cannot hold (a file standing where a folder should be) is left out.
        }
    }
    tolv::MapEnv env{{"TOLV_SESSION_CAPTURE_QUEUE_DIR", root}};
    const auto report = tolv::report_stranded_capture_queues(
        fs, env, std::chrono::system_clock::time_point(std::chrono::nanoseconds(kNow)));
    for (std::size_t i = 0; i < report.stranded.size(); ++i) {
        const auto& queue = report.stranded[i];
        if (queue.jobs == 0 || (i > 0 && report.stranded[i - 1].oldest_ns > queue.oldest_ns)) {
            std::abort();
        }
        if (queue.failure && (queue.failure->empty() || queue.failure->find('\n') != std::string::npos)) {
            std::abort();
        }
    }
    return 0;
}
