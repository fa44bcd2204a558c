// Two values of outside JSON compared by what they mean rather than by how they are written: one
// server (or a cache or a replica in front of it) may write the same identity one way in one reply
// and another way in the next.
#pragma once

#include <string_view>

namespace tolv {

// Whether `a` and `b`, each one JSON value as written without white space around it (a text the one
// reader accepts, bounded_json.h, as `JsonView::raw` gives it), mean the same:
// - two numbers of one value, each read exactly at any length, its exponent too (2, 2.0 and 20e-1 are
//   one; two integers that differ in their 23rd digit are two, and so are 1e-1000000000000001 and
//   1e-1000000000000002);
// - a number and a string that holds a JSON number of the same value (2 and "2");
// - two strings of the same text, or two hexadecimal digests that differ only in letter case
//   ("ABCDEF12" and "abcdef12"; "sha256:AB12" and "SHA256:ab12");
// - any other two values that the reader builds equal.
// Two strings are never compared as numbers: "1.10" and "1.1" are two versions.
bool same_json_meaning(std::string_view a, std::string_view b);

}  // namespace tolv
