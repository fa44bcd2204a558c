// Where an incremental reader stands in a session file, and what it saw of the file there: the next
// read resumes after the last committed record, unless the file is no longer the one that was read.
// The reader's cursor and each batch it returns carry one, and a session checkpoint keeps it between
// runs. The digests and the identity are the reader's own texts, compared and never recomputed
// elsewhere.
#pragma once

#include <cstdint>
#include <string>

namespace tolv::sessions {

struct SessionReadPosition {
    std::string session_meta_digest;
    std::string anchor_digest;
    std::string source_identity;
    std::string head_digest;
    // Bytes of the file read and committed: the next read starts here.
    std::uint64_t committed_offset = 0;
    std::uint64_t line_ordinal = 0;
    std::uint64_t head_len = 0;
    std::uint64_t observed_file_len = 0;

    bool operator==(const SessionReadPosition&) const = default;
};

}  // namespace tolv::sessions
