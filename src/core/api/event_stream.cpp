#include "core/api/event_stream.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/api/api_client.h"
#include "core/error.h"
#include "core/json/json_document.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace http {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void too_large() {
    throw Error("a server-sent event is larger than 64 MiB");
}

}  // namespace

std::vector<std::string> SseReader::feed(std::string_view bytes) {
    std::vector<std::string> events;
    while (!m_started && !bytes.empty()) {
        if (bytes.front() != kByteOrderMark[m_bom_seen]) {
            // Not a mark after all: what was taken for its beginning is text.
            m_line.append(kByteOrderMark.substr(0, m_bom_seen));
            m_started = true;
            break;
        }
        bytes.remove_prefix(1);
        m_started = ++m_bom_seen == kByteOrderMark.size();
    }
    while (!bytes.empty()) {
        if (m_after_cr && bytes.front() == '\n') {
            bytes.remove_prefix(1);
        }
        m_after_cr = false;
        const std::size_t end = bytes.find_first_of("\r\n");
        const std::string_view piece = bytes.substr(0, end);
        if (piece.size() > kMaxEventBytes - m_line.size()) {
            too_large();
        }
        m_line.append(piece);
        if (end == std::string_view::npos) {
            break;
        }
        m_after_cr = bytes[end] == '\r';
        bytes.remove_prefix(end + 1);
        take_line(events);
    }
    return events;
}

void SseReader::take_line(std::vector<std::string>& events) {
    const std::string_view line = m_line;
    if (line.empty()) {
        if (!m_data.empty()) {
            // The data fields were each followed by "\n"; the last one is not part of the data.
            m_data.pop_back();
            events.push_back(std::move(m_data));
        }
        m_data.clear();
    } else if (line.front() != ':') {
        const std::size_t colon = line.find(':');
        if (line.substr(0, colon) == "data") {
            std::size_t start = colon == std::string_view::npos ? line.size() : colon + 1;
            if (start < line.size() && line[start] == ' ') {
                ++start;
            }
            if (line.size() - start + 1 > kMaxEventBytes - m_data.size()) {
                too_large();
            }
            if (m_data.empty()) {
                // The event's first data line becomes its data where it lies: a large event is not
                // held twice.
                m_line.erase(0, start);
                m_line.push_back('\n');
                m_data.swap(m_line);
            } else {
                m_data.append(line.substr(start));
                m_data.push_back('\n');
            }
        }
    }
    m_line.clear();
}

void SseReader::finish() {
    m_line.clear();
    m_data.clear();
    m_after_cr = false;
}

}  // namespace http

namespace {

// The client's own context over a reply body that broke off while it was read.
constexpr std::string_view kBodyReadContext = "reading response body from ";

}  // namespace

void post_json_events(const ApiClient& client, std::string_view path, const Json& body, unsigned timeout_seconds,
                      std::string_view reading_context, std::string_view frame_context,
                      const std::function<void(JsonDocument& frame)>& on_frame) {
    http::SseReader reader;
    // An event is held to the budget of a whole reply, and refused as one would be.
    const std::string budget_context = std::string(kBodyReadContext) + std::string(path);
    bool raised_here = false;  // what the chunk handler throws is final, whatever its words
    const auto handle_chunk = [&](std::string_view chunk) {
        try {
            std::vector<std::string> events;
            try {
                events = reader.feed(chunk);
            } catch (Error& failure) {
                failure.context(std::string(reading_context));
                throw;
            }
            for (std::string& data : events) {
                if (is_blank(data)) {
                    continue;
                }
                std::optional<JsonDocument> frame;
                try {
                    frame.emplace(std::move(data), client.reply_budget(), budget_context);
                } catch (const JsonBudgetError&) {
                    throw;
                } catch (Error& failure) {
                    failure.context(std::string(frame_context));
                    throw;
                }
                on_frame(*frame);
            }
        } catch (...) {
            raised_here = true;
            throw;
        }
        return true;
    };
    try {
        client.post_json_stream(path, body, timeout_seconds, handle_chunk);
    } catch (const Error& failure) {
        const auto& messages = failure.messages();
        if (raised_here || messages.size() < 2 || !messages.front().starts_with(kBodyReadContext)) {
            throw;
        }
        // The stream broke off: the transport's reason under the caller's own context.
        Error broken(messages.back());
        for (std::size_t i = messages.size() - 1; i-- > 1;) {
            broken.context(messages[i]);
        }
        broken.context(std::string(reading_context));
        throw broken;
    }
    reader.finish();
}

}  // namespace tolv
