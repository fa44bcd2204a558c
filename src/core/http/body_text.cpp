#include "core/http/body_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/http/curl_transport.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"

namespace tolv::http {
namespace {


std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

[[noreturn]] void refuse_converted_size() {
    throw Error("reply body larger than " + std::to_string(kMaxReplyBodyBytes / (1024 * 1024)) +
                " MiB once decoded to UTF-8");
}

// Runs the conversion, handing each piece of output to `sink`. Undecodable bytes become U+FFFD.
template <class Sink>
void run_conversion(iconv_t converter, std::string_view body, Sink&& sink) {
    char buffer[16384];
    char* in = const_cast<char*>(body.data());
    size_t in_left = body.size();
    while (in_left > 0) {
        char* out_ptr = buffer;
        size_t out_left = sizeof buffer;
        const size_t result = iconv(converter, &in, &in_left, &out_ptr, &out_left);
        sink(std::string_view(buffer, sizeof buffer - out_left));
        if (result == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL: one undecodable byte.
            sink(kReplacementText);
            ++in;
            --in_left;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
}

// Converts with iconv; none when the charset is unknown. The text can be several times the body:
// its size is counted first, refused past the reply cap, and the text written into a buffer of that
// size (growing it as it fills would hold it about twice).
std::optional<std::string> convert(std::string_view body, const std::string& charset) {
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    struct Closer {
        iconv_t converter;
        ~Closer() { iconv_close(converter); }
    } closer{converter};
    std::size_t size = 0;
    run_conversion(converter, body, [&](std::string_view piece) {
        size += piece.size();
        if (size > kMaxReplyBodyBytes) {
            refuse_converted_size();
        }
    });
    std::string out;
    out.reserve(size);
    run_conversion(converter, body, [&](std::string_view piece) { out.append(piece); });
    return out;
}

}  // namespace

namespace {

// Hands `bytes` to `sink` as UTF-8 in pieces, every maximal ill-formed subsequence as one U+FFFD.
template <class Sink>
void decode_lossy(std::string_view bytes, Sink&& sink) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        std::size_t run = i;
        while (run < n && static_cast<unsigned char>(bytes[run]) < 0x80) {
            ++run;
        }
        if (run > i) {
            sink(bytes.substr(i, run - i));
            i = run;
            continue;
        }
        std::size_t skip = 0;
        const std::size_t length = utf8_sequence_length(bytes, i, skip);
        if (length == 0) {
            sink(kReplacementText);
            i += skip;
        } else {
            sink(bytes.substr(i, length));
            i += length;
        }
    }
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::size_t size = 0;
    decode_lossy(bytes, [&](std::string_view piece) { size += piece.size(); });
    std::string out;
    out.reserve(size);
    decode_lossy(bytes, [&](std::string_view piece) { out.append(piece); });
    return out;
}

void decode_utf8_lossy_in_place(std::string& text) {
    std::size_t size = 0;
    decode_lossy(text, [&](std::string_view piece) { size += piece.size(); });
    const std::size_t bytes = text.size();
    // The bytes move to the end of the grown buffer and are decoded from there to its start. No piece
    // is shorter decoded than it came, so what is written never reaches bytes still to be read.
    text.resize(size);
    char* data = text.data();
    std::memmove(data + (size - bytes), data, bytes);
    std::size_t written = 0;
    decode_lossy(std::string_view(data + (size - bytes), bytes), [&](std::string_view piece) {
        std::memmove(data + written, piece.data(), piece.size());
        written += piece.size();
    });
}

std::optional<std::string> content_type_charset(std::string_view content_type) {
    std::size_t pos = content_type.find(';');
    while (pos != std::string_view::npos) {
        const std::size_t next = content_type.find(';', pos + 1);
        std::string_view parameter =
            trim_blanks(content_type.substr(pos + 1, next == std::string_view::npos ? next : next - pos - 1));
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos) {
            std::string name;
            for (char c : trim_blanks(parameter.substr(0, equals))) {
                name.push_back(ascii_lower(c));
            }
            if (name == "charset") {
                std::string_view value = trim_blanks(parameter.substr(equals + 1));
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                    value = value.substr(1, value.size() - 2);
                }
                std::string lower;
                for (char c : value) {
                    lower.push_back(ascii_lower(c));
                }
                return lower;
            }
        }
        pos = next;
    }
    return std::nullopt;
}

std::string body_text(std::string_view body, const std::optional<std::string>& content_type) {
    std::string storage;
    const std::string_view text = body_text_view(body, content_type, storage);
    return text.data() == body.data() ? std::string(body) : std::move(storage);
}

namespace {

// `body` in the charset of `content_type` converted to UTF-8; none when it names UTF-8, none or a
// charset unknown here.
std::optional<std::string> converted_from_charset(std::string_view body, const std::optional<std::string>& content_type) {
    const auto charset = content_type ? content_type_charset(*content_type) : std::nullopt;
    if (!charset || *charset == "utf-8" || *charset == "utf8") {
        return std::nullopt;
    }
    auto converted = convert(body, *charset);
    if (converted && !is_valid_utf8(*converted)) {
        decode_utf8_lossy_in_place(*converted);
    }
    return converted;
}

}  // namespace

void decode_body_text(std::string& body, const std::optional<std::string>& content_type) {
    if (auto converted = converted_from_charset(body, content_type)) {
        body = std::move(*converted);
    } else if (!is_valid_utf8(body)) {
        decode_utf8_lossy_in_place(body);
    }
}

std::string_view body_text_view(std::string_view body, const std::optional<std::string>& content_type,
                                std::string& storage) {
    if (auto converted = converted_from_charset(body, content_type)) {
        storage = std::move(*converted);
        return storage;
    }
    if (is_valid_utf8(body)) {
        return body;
    }
    storage = decode_utf8_lossy(body);
    return storage;
}

std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t seen = 0; seen < count && pos < text.size(); ++seen) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
            ++pos;
        }
    }
    return std::string(text.substr(0, pos));
}

}  // namespace tolv::http
