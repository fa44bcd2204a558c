/*
 * Connects command arguments to record fields through pairs of type-erased functions: a shape
 * adjusts the argument while it is declared, and a fill later writes the parsed value into the
 * field. The `field_type` overloads pick the pair from the member's static type, and
 * `add_bound_arg` applies the shape and attaches the binding. A fill casts its `void*` back to the
 * type its overload was chosen for, so the overload and the fill must agree.
 */
#include "cli/grammar/fields.h"

#include <algorithm>
#include <stdexcept>

#include "cli/parser/data.h"

namespace tolv::cli {
namespace {

// Shapes: the kind and action a field type needs, where the declaration kept the defaults.
template <ValueKind Kind>
void shape_kind(Arg& arg) {
    // `Text` counts as the untouched default, so a kind chosen earlier survives: a U8 argument
    // bound to a 32-bit field stays U8.
    if (arg.data().kind == ValueKind::Text) {
        arg.kind(Kind);
    }
}

void shape_text(Arg&) {}

void shape_list(Arg& arg) {
    // Only a plain `Set` becomes an append; another action chosen in the declaration stands.
    if (arg.data().action == ArgAction::Set) {
        arg.append();
    }
}

void shape_flag(Arg& arg) {
    if (!arg.data().is_flag()) {
        arg.action(ArgAction::SetTrue);
    }
}

template <ValueKind Kind>
void shape_int_list(Arg& arg) {
    shape_kind<Kind>(arg);
    shape_list(arg);
}

// Fills: an absent argument leaves the field as it is. The declared kind and range keep integers
// within the field's width.
template <class T>
std::optional<T> value_of(const ArgMatches& matches, std::string_view id) {
    if constexpr (std::is_same_v<T, std::string>) {
        return matches.get_text(id);
    } else if constexpr (std::is_floating_point_v<T>) {
        const auto value = matches.get_float(id);
        return value ? std::optional<T>(static_cast<T>(*value)) : std::nullopt;
    } else {
        // Either integer kind may fill a field of any width: the declared kind and range say which
        // numbers are accepted.
        const auto* values = matches.raw(id);
        if (values == nullptr || values->empty()) {
            return std::nullopt;
        }
        // Both integer casts narrow without a check, so a declared range wider than `T` would
        // wrap: 300 in a `std::uint8_t` field becomes 44.
        if (const auto* wide = std::get_if<std::uint64_t>(&values->front())) {
            return static_cast<T>(*wide);
        }
        return static_cast<T>(*matches.get_int(id));
    }
}

// The unnamed last parameter is the converter slot of the common fill signature; only `Converted`
// uses it.
template <class T>
void fill_one(void* field, const ArgMatches& matches, std::string_view id, void (*)()) {
    if (auto value = value_of<T>(matches, id)) {
        *static_cast<T*>(field) = std::move(*value);
    }
}

template <class T>
void fill_optional(void* field, const ArgMatches& matches, std::string_view id, void (*)()) {
    if (auto value = value_of<T>(matches, id)) {
        *static_cast<std::optional<T>*>(field) = std::move(*value);
    }
}

void fill_texts(void* field, const ArgMatches& matches, std::string_view id, void (*)()) {
    // Without this check an absent argument could replace the field's initial list. A present one
    // replaces the whole list and does not append to it.
    if (matches.contains(id)) {
        *static_cast<std::vector<std::string>*>(field) = matches.get_texts(id);
    }
}

void fill_optional_texts(void* field, const ArgMatches& matches, std::string_view id, void (*)()) {
    if (matches.contains(id)) {
        *static_cast<std::optional<std::vector<std::string>>*>(field) = matches.get_texts(id);
    }
}

void fill_ints(void* field, const ArgMatches& matches, std::string_view id, void (*)()) {
    if (matches.contains(id)) {
        *static_cast<std::vector<std::int64_t>*>(field) = matches.get_ints(id);
    }
}

void fill_flag(void* field, const ArgMatches& matches, std::string_view id, void (*)()) {
    if (matches.contains(id)) {
        *static_cast<bool*>(field) = matches.get_flag(id);
    }
}

template <class T>
constexpr FieldType number{shape_kind<number_kind<T>>, fill_one<T>};
template <class T>
constexpr FieldType optional_number{shape_kind<number_kind<T>>, fill_optional<T>};

// Turns a run-time kind into a compile-time type by comparing it with each `T`: U16 with
// `optional` set yields `optional_number<std::uint16_t>`. The kind must belong to a listed type,
// or there is no address to dereference; the constraint on `field_type` in the header keeps text
// out.
template <class... T>
const FieldType& number_of(ValueKind kind, bool optional) {
    const FieldType* type = nullptr;
    ((type = kind == number_kind<T> ? (optional ? &optional_number<T> : &number<T>) : type), ...);
    return *type;
}

}  // namespace

// The pointer only selects the overload and is not read, so callers can pass null. The static
// object gives bindings an address that outlives them.
const FieldType& field_type(std::string*) {
    static constexpr FieldType type{shape_text, fill_one<std::string>};
    return type;
}
const FieldType& field_type(std::optional<std::string>*) {
    static constexpr FieldType type{shape_text, fill_optional<std::string>};
    return type;
}
const FieldType& field_type(std::vector<std::string>*) {
    static constexpr FieldType type{shape_list, fill_texts};
    return type;
}
const FieldType& field_type(std::optional<std::vector<std::string>>*) {
    static constexpr FieldType type{shape_list, fill_optional_texts};
    return type;
}
const FieldType& field_type(bool*) {
    static constexpr FieldType type{shape_flag, fill_flag};
    return type;
}
const FieldType& field_type(std::vector<std::int64_t>*) {
    static constexpr FieldType type{shape_int_list<ValueKind::I64>, fill_ints};
    return type;
}
// This list has to match the `number_kind` specialisations: a type added there needs its entry
// here.
const FieldType& number_type(ValueKind kind, bool optional) {
    return number_of<std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, std::int64_t, float, double>(
        kind, optional);
}

namespace enum_fields {

std::vector<std::uint8_t> ordinals(const ArgMatches& matches, std::string_view id,
                                   std::span<const std::string_view> names) {
    std::vector<std::uint8_t> found;
    for (const auto& text : matches.get_texts(id)) {
        std::size_t ordinal = 0;
        // A position in `names` is the enum value: with names a, b, c the text "c" stops at 2. The
        // result is stored in a byte, so a set can have at most 256 names.
        while (ordinal < names.size() && names[ordinal] != text) {
            ++ordinal;
        }
        if (ordinal == names.size()) {
            throw std::logic_error("'" + text + "' is not a declared value of " + std::string(id));
        }
        found.push_back(static_cast<std::uint8_t>(ordinal));
    }
    return found;
}

void shape(Arg& arg, std::span<const std::string_view> names, bool list) {
    // Choices given by the declaration are kept, but each must also be in `names`, or `ordinals`
    // throws once it is used.
    if (arg.data().kind != ValueKind::Choice) {
        arg.value_set(std::vector<std::string>(names.begin(), names.end()));
    }
    if (list) {
        shape_list(arg);
    }
}

}  // namespace enum_fields

namespace {

std::string dashed(std::string id) {
    std::replace(id.begin(), id.end(), '_', '-');
    return id;
}

}  // namespace

Arg named_option(std::string id) {
    // Built before `id` is moved from; "event_type" gives the long name "event-type".
    std::string long_name = dashed(id);
    return Arg::option(std::move(id)).long_name(std::move(long_name));
}

Arg named_flag(std::string id) {
    std::string long_name = dashed(id);
    return Arg::flag(std::move(id)).long_name(std::move(long_name));
}

// Shapes the argument before the caller chains further settings onto the result, so the shape sees
// only what `arg` already carried and later calls can override it. A binding without a type adds
// the argument unbound.
Arg& add_bound_arg(Command& command, Arg arg, const Binding& binding) {
    if (binding.type != nullptr) {
        binding.type->shape(arg);
        arg.bind(binding);
    }
    command.arg(std::move(arg));
    // `arg` has been moved from, so the caller gets the element now stored in the command.
    return command.data_mut().args.back();
}

}  // namespace tolv::cli
