// Reading only the members a reader uses out of JSON text from outside, fast. Session transcripts are
// mostly tool output the importers never look at: a record is parsed whole (with the same acceptance
// and the same depth bound as `parse_outside_json`), and only the members its shape names are built
// into a `Json`, so reading costs little more than scanning the text.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

// The members of an object a reader keeps. A member with no shape is kept whole; one with a shape is
// cut by it. An array met where a shape applies is cut element by element; other values are kept as
// they are. An object whose "type" is one of `whole_types` is kept whole (blocks a reader hands on
// unchanged). Kept members keep their order; a key given twice keeps its first place and last value.
struct JsonShape {
    struct Member {
        std::string_view key;
        const JsonShape* shape = nullptr;
    };
    std::span<const Member> members;
    std::span<const std::string_view> whole_types = {};
};

// One kept member of an object read straight from the parse, for readers that take its texts as they
// lie: a text is a view (valid while the reader hands the object over); any other value is built (cut
// by the member's shape). An absent member has neither.
struct ShapedField {
    std::optional<std::string_view> text;
    const Json* value = nullptr;
    bool present() const { return text.has_value() || value != nullptr; }
};

// The fields of `object`'s members named by `shape`, indexed like them, viewing into `object` (the
// members themselves, not cut by their shapes: for shapes whose members have none).
void shaped_fields_of(const Json& object, const JsonShape& shape, std::span<ShapedField> fields);

// `value` cut to `shape`.
Json apply_json_shape(const Json& value, const JsonShape& shape);

// Readable bytes a text must be followed by for `read_object` to parse it where it lies.
inline constexpr std::size_t kJsonTextPadding = 64;

// Makes room in `text` for `size` bytes followed by `kJsonTextPadding`, growing it as appending does
// (at least doubling), for a text gathered piece by piece and then parsed where it lies.
void reserve_padded(std::string& text, std::size_t size);

// Whether `text` is well-formed UTF-8 (the answer of `is_valid_utf8`), checked many bytes at a time
// by the fast parser's kernels where they are at hand: every line of a transcript is checked.
bool is_valid_utf8_fast(std::string_view text);

// The value of JSON text that is known to be well-formed (text this program wrote, say), read by the
// fast parser where it can; the same value `Json::parse` gives, which throws as that does.
Json parse_json_text(std::string_view text);

// Parses one text after another; keep one per file read, so its buffers are reused.
class ShapedJsonReader {
public:
    ShapedJsonReader();
    ShapedJsonReader(const ShapedJsonReader&) = delete;
    ShapedJsonReader& operator=(const ShapedJsonReader&) = delete;
    ~ShapedJsonReader();

    // The text's value cut to `shape`, when it is an object; none when it is anything else or no JSON
    // (nested deeper than the bound included).
    // With `padded`, `text` is followed by at least `kJsonTextPadding` readable bytes (of any value)
    // and is parsed in place rather than copied first. `release`, when given, is called once the parse
    // no longer needs the text and before the value is built of it (never when no value comes): a
    // caller that holds a long text only to have it read gives its memory up there.
    std::optional<Json> read_object(std::string_view text, const JsonShape& shape, bool padded = false,
                                    const std::function<void()>* release = nullptr);
    // Reads `text`, an object whose member `list_key` is an array of `count` elements, and hands each
    // element that is an object to `on_element` as its fields (indexed like `element_shape`'s members;
    // a key given twice gives its last value). False, before anything is handed over, when the fast
    // parser refuses the text or it is not such an object: the bounded reader then decides.
    bool read_object_list(std::string_view text, std::string_view list_key, std::size_t count,
                          const JsonShape& element_shape,
                          const std::function<void(std::span<const ShapedField>)>& on_element, bool padded = false);
    // Reads `text`, one object, and hands it to `on_object` as its fields, as `read_object_list` hands
    // each element; `release` as for `read_object`. False, before anything is handed over or released,
    // when the fast parser refuses the text or it is no object: the bounded reader then decides.
    bool read_object_fields(std::string_view text, const JsonShape& shape,
                            const std::function<void(std::span<const ShapedField>)>& on_object, bool padded = false,
                            const std::function<void()>* release = nullptr);
    // Whether `text` is one JSON value, as `try_parse_outside_json` would find, without building it
    // where the fast parser can tell.
    bool is_json(std::string_view text, bool padded = false);
    // Whether the last text read was found to be valid UTF-8 on the way (when not, it may still be).
    bool last_text_valid_utf8() const { return m_last_valid_utf8; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_last_valid_utf8 = false;
};

}  // namespace tolv
