// A long text streamed in is neutralised piece by piece; what reaches the stream is what neutralising
// it whole gives, wherever the pieces end.
#include "core/output/text_out.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/output/terminal_text.h"

namespace tolv {
namespace {

TEST(TextOutTest, ALongTextIsPrintedAsItWouldBeWhole) {
    // Characters of one to four bytes, controls, ill-formed bytes and a long run of stray continuation
    // bytes, at every offset around the 64 KiB pieces.
    const std::string unit = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x1B[1m\xFF\xE2\x82\n\t\xC2\x9B";
    std::string text;
    while (text.size() < 300 * 1024) {
        text += unit;
    }
    text += std::string(70 * 1024, '\x80') + "\xF0\x9F\x98\x80 end";
    for (std::size_t shift = 0; shift < unit.size(); ++shift) {
        const std::string shifted = text.substr(shift);
        std::ostringstream stream;
        TextOut out(stream, false, 0);
        out << shifted;
        ASSERT_EQ(stream.str(), sanitize_for_terminal(shifted)) << "shifted by " << shift;
    }
}

}  // namespace
}  // namespace tolv
