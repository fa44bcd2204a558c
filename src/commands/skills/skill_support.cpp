/*
 * Gives the changing verbs their common steps before a request: confirmation, the server path, the
 * content and the check list. Each step either returns normally or ends the command, by a refusal
 * through the context or by a thrown Error, so callers have no result to test. Content from a
 * stream or a file is read under one size cap.
 */
#include "commands/skills/skill_support.h"

#include <nlohmann/json.hpp>

#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// A SKILL.md or an asset is text of modest size; the cap keeps a wrong file (a disk image, a device
// behind a link) from filling memory before the server would refuse it anyway.
constexpr std::size_t kMaxContentBytes = 64u << 20;

std::string read_stdin(Context& context) {
    std::optional<std::string> text = read_stream_capped(context.in(), kMaxContentBytes);
    if (!text) {
        throw Error("File too large");
    }
    return std::move(*text);
}

}  // namespace

void require_confirmation(Context& context, std::string_view action, bool yes) {
    if (yes) {
        return;
    }
    context.refuse("confirmation_required", "Human confirmation required",
                   std::string(action) +
                       "  This changes your skills and expects a human to confirm; re-run with --yes if you intend "
                       "this.");
}

// Only the id is encoded. The suffix is appended as it stands, so it can carry a further segment
// or a query such as "/harden?max_rounds=3".
std::string skill_path(Context& context, std::string_view skill_id, std::string_view suffix) {
    context.refuse_blank_id(skill_id, "No skill ID provided");
    return "/skills/" + encode_path_segment(skill_id) + std::string(suffix);
}

std::string read_skill_content(Context& context, const std::optional<std::string>& body,
                               const std::optional<std::string>& file, bool stdin) {
    std::string text;
    if (stdin) {
        text = read_stdin(context);
    } else if (file) {
        text = read_named_file(context.fs(), *file, kMaxContentBytes);
    } else if (body) {
        // Text given as the body returns here, ahead of the UTF-8 check, which covers what was
        // read from stdin or a file.
        return *body;
    } else {
        return {};
    }
    if (!is_valid_utf8(text)) {
        throw Error("stream did not contain valid UTF-8");
    }
    return text;
}

Json parse_checks_json(std::string_view text) {
    Json checks;
    try {
        // A parse failure is rethrown with the option's name in front and the whole error chain
        // behind it, so the user sees which argument was wrong and why.
        checks = parse_outside_json(text);
    } catch (const Error& error) {
        throw Error("--checks-json must be a JSON array: " + error.chain());
    }
    if (!checks.is_array()) {
        throw Error("--checks-json must be a JSON array");
    }
    return checks;
}

}  // namespace tolv
