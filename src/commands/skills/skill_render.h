// Renderings of skill documents that several verbs share. None fails: a missing member or one of
// another type falls back as each says.
#pragma once

#include <string>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

class TextOut;

// The one-word trust state of a skill: verification.state (else .status) with its first character
// upper-cased, else "Proven" / "Checked" by verification.proven, else "—".
std::string skill_trust_label(const Json& skill);

// proof, run, the distinct measurements of the cases (byte order) and the message, each when given.
std::vector<std::string> eval_summary_lines(const Json& report);

// The outcome of an import: one line for a skill the server already had, else three lines leading to
// review and publication.
void print_skill_import_result(TextOut& out, const Json& reply);

}  // namespace tolv
