// The strict reader of session checkpoint files: whatever it accepts must write back to a text it
// reads as the same record, and writing that record again must give the same bytes. The same bytes
// as a name in the checkpoint folder: whether a save takes it for a leftover temporary file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "capture/checkpoint_store.h"
#include "capture/session_checkpoint.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)tolv::checkpoint_temp_name_pid(text);
    tolv::SessionCheckpoint record;
    try {
        record = tolv::parse_session_checkpoint(text);
    } catch (const tolv::Error&) {
        return 0;
    }
    std::string written;
    try {
        written = tolv::serialize_session_checkpoint(record);
    } catch (const tolv::Error&) {
        return 0;  // a text that is not UTF-8 cannot be written back
    }
    if (!(tolv::parse_session_checkpoint(written) == record)) std::abort();
    if (tolv::serialize_session_checkpoint(tolv::parse_session_checkpoint(written)) != written) std::abort();
    return 0;
}
