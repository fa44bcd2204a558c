#include "commands/memories/add_content.h"

#include <istream>
#include <iterator>

#include "core/error.h"
#include "core/output/unicode_text.h"

namespace tolv {

std::string read_add_content(const cli::MemAddArgs& args, std::istream& in) {
    if (args.stdin) {
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad()) {
            throw Error("reading stdin: the input could not be read");
        }
        if (!is_valid_utf8(text)) {
            throw Error("reading stdin: the input is not valid UTF-8");
        }
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }
    if (args.content) {
        return *args.content;
    }
    throw Error("provide content as an argument or use --stdin");
}

}  // namespace tolv
