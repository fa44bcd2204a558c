// For a family whose subcommands are declared by name only (their arguments come later): declaring
// the names and reading the chosen one back as the matching alternative of the family's variant.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

template <std::size_t N>
using SubcommandNames = std::array<std::string_view, N>;

template <std::size_t N>
void declare_named_subcommands(Command& command, const SubcommandNames<N>& names) {
    for (auto name : names) {
        command.subcommand(Command{std::string(name)});
    }
}

template <std::size_t N>
bool names_contain(const SubcommandNames<N>& names, std::string_view name) {
    for (auto known : names) {
        if (known == name) {
            return true;
        }
    }
    return false;
}

// The alternative of `Variant` at the position of `name` in `names` (which list the alternatives in
// order), default-constructed; none for another name.
template <class Variant, std::size_t N>
std::optional<Variant> variant_for_name(const SubcommandNames<N>& names, std::string_view name) {
    static_assert(std::variant_size_v<Variant> == N, "one name per alternative");
    std::optional<Variant> chosen;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((names[I] == name ? (void)chosen.emplace(std::in_place_index<I>) : (void)0), ...);
    }
    (std::make_index_sequence<N>{});
    return chosen;
}

// The reader of a verb declared by name only: it takes no arguments yet, so its record is empty.
template <class Args>
Args read_no_arguments(const ArgMatches&) {
    return Args{};
}

}  // namespace tolv::cli
