// Arguments of `threads list`, `threads search` and `threads show`: the commands that read stored
// threads back from the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"

namespace tolv::cli {

struct ThreadListArgs {
    std::uint32_t limit = 0;
    std::uint32_t offset = 0;
    std::optional<std::string> source{};
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    bool operator==(const ThreadListArgs&) const = default;
};

struct ThreadSearchArgs {
    // The words as typed, one element each; the handler joins them into one query.
    std::vector<std::string> query{};
    std::uint32_t limit = 0;
    std::optional<std::string> source{};
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    bool operator==(const ThreadSearchArgs&) const = default;
};

struct ThreadShowArgs {
    std::string id{};
    std::uint32_t limit = 0;
    std::optional<std::uint32_t> content_limit{};
    std::uint32_t offset = 0;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    bool operator==(const ThreadShowArgs&) const = default;
};

void declare_thread_list(Fields<ThreadListArgs>& f);
void declare_thread_search(Fields<ThreadSearchArgs>& f);
void declare_thread_show(Fields<ThreadShowArgs>& f);

}  // namespace tolv::cli
