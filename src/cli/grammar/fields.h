// Declaring a verb's arguments bound to the fields of its record, so that each argument is stated
// once, beside the field it fills, and the parser fills the record.
//
// A record declares its own arguments:
//
//     struct MemShowArgs {
//         std::string id;
//         std::uint32_t limit = 0;
//         bool dry_run = false;
//
//         static void declare(auto& f) {
//             f.positional(&MemShowArgs::id, "id").required().help("Memory id");
//             f.option(&MemShowArgs::limit, "limit").short_name('n').default_value("10");
//             f.flag(&MemShowArgs::dry_run, "dry_run");  // --dry-run
//         }
//     };
//
// `f` is the record's `Fields<MemShowArgs>`; the declaration is a template only so that a file which
// merely uses the record compiles none of it. In the verb table `handler<memories_show>`
// (cli/family.h) declares the record of the handler and runs the handler with the filled record.
// The field's type says how the value is read, and gives the argument its kind and action where the
// declaration leaves the default:
//   std::string                    one text (a value set when the declaration gives `choices`)
//   std::optional<T>               none when not given
//   std::vector<T>                 every value in order (the option is repeatable)
//   std::optional<std::vector<T>>  none when not given, else every value
//   bool                           a flag
//   std::uint8_t .. std::uint64_t, std::int64_t, float, double: the number kind of that width; a
//                                  declared `range` or narrower kind holds
//   an enum with `value_names(E)`  the value set of its names, in declaration order
// A field that is not given and has no default keeps its initial value. Any other member type does
// not compile.
//
// A value that is not a plain copy (split lists, values drawn from two arguments) comes from a
// converter given with the declaration: `f.option(&R::field, "id", convert)` where `convert` is
// `M (*)(const ArgMatches&, std::string_view id)`; it is called whether or not the argument was given.
// Shared options are templates over `Fields<R>&` naming R's members; a sub-record member declares
// its own fields through `f.record(&R::member)`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

// One address per record type: what a binding names its record by.
template <class R>
inline constexpr char record_type_tag = 0;

template <class R>
const void* record_type() {
    return &record_type_tag<R>;
}

// The field types that read the matches directly.
const FieldType& field_type(std::string*);
const FieldType& field_type(std::optional<std::string>*);
const FieldType& field_type(std::vector<std::string>*);
const FieldType& field_type(std::optional<std::vector<std::string>>*);
const FieldType& field_type(bool*);
const FieldType& field_type(std::vector<std::int64_t>*);

// Numbers: each of these field types reads the value kind of its width.
template <class T>
inline constexpr ValueKind number_kind = ValueKind::Text;  // not a number field
template <> inline constexpr ValueKind number_kind<std::uint8_t> = ValueKind::U8;
template <> inline constexpr ValueKind number_kind<std::uint16_t> = ValueKind::U16;
template <> inline constexpr ValueKind number_kind<std::uint32_t> = ValueKind::U32;
template <> inline constexpr ValueKind number_kind<std::uint64_t> = ValueKind::U64;
template <> inline constexpr ValueKind number_kind<std::int64_t> = ValueKind::I64;
template <> inline constexpr ValueKind number_kind<float> = ValueKind::F32;
template <> inline constexpr ValueKind number_kind<double> = ValueKind::F64;

// The type of a number field of `kind`, or of an optional one.
const FieldType& number_type(ValueKind kind, bool optional);

template <class T>
requires(number_kind<T> != ValueKind::Text)
const FieldType& field_type(T*) {
    return number_type(number_kind<T>, false);
}
template <class T>
requires(number_kind<T> != ValueKind::Text)
const FieldType& field_type(std::optional<T>*) {
    return number_type(number_kind<T>, true);
}

// Value sets: an enum whose names `value_names(E)` (found by argument-dependent lookup) lists in
// declaration order, the position of a name being its value.
namespace enum_fields {

// The ordinal of each value of `id` among `names`; a text not among them means the declarations
// drifted from the names: std::logic_error.
std::vector<std::uint8_t> ordinals(const ArgMatches& matches, std::string_view id,
                                   std::span<const std::string_view> names);
// The names as `choices` (and repeatable for a list).
void shape(Arg& arg, std::span<const std::string_view> names, bool list);

template <class E>
struct Of {
    static std::span<const std::string_view> names() { return value_names(E{}); }
    static void shape_one(Arg& arg) { shape(arg, names(), false); }
    static void shape_list(Arg& arg) { shape(arg, names(), true); }
    static void fill_one(void* field, const ArgMatches& matches, std::string_view id, void (*)()) {
        const auto found = ordinals(matches, id, names());
        if (!found.empty()) {
            *static_cast<E*>(field) = static_cast<E>(found.front());
        }
    }
    static void fill_optional(void* field, const ArgMatches& matches, std::string_view id, void (*)()) {
        const auto found = ordinals(matches, id, names());
        if (!found.empty()) {
            *static_cast<std::optional<E>*>(field) = static_cast<E>(found.front());
        }
    }
    static void fill_list(void* field, const ArgMatches& matches, std::string_view id, void (*)()) {
        auto& values = *static_cast<std::vector<E>*>(field);
        for (const std::uint8_t ordinal : ordinals(matches, id, names())) {
            values.push_back(static_cast<E>(ordinal));
        }
    }
    static constexpr FieldType one{shape_one, fill_one};
    static constexpr FieldType optional{shape_one, fill_optional};
    static constexpr FieldType list{shape_list, fill_list};
};

}  // namespace enum_fields

template <class E>
requires std::is_enum_v<E>
const FieldType& field_type(E*) {
    return enum_fields::Of<E>::one;
}
template <class E>
requires std::is_enum_v<E>
const FieldType& field_type(std::optional<E>*) {
    return enum_fields::Of<E>::optional;
}
template <class E>
requires std::is_enum_v<E>
const FieldType& field_type(std::vector<E>*) {
    return enum_fields::Of<E>::list;
}

// A field filled by a converter: `convert` has the type `M (*)(const ArgMatches&, std::string_view)`.
template <class M>
struct Converted {
    using Convert = M (*)(const ArgMatches& matches, std::string_view id);
    static void shape(Arg&) {}
    static void fill(void* field, const ArgMatches& matches, std::string_view id, void (*convert)()) {
        *static_cast<M*>(field) = reinterpret_cast<Convert>(convert)(matches, id);
    }
    static constexpr FieldType type{shape, fill};
};

// An option or flag whose long name is its id with "_" as "-" (`long_name` declares another one, an
// empty one none).
Arg named_option(std::string id);
Arg named_flag(std::string id);

// Adds `arg` to `command`, shaped by and bound to the field `binding` describes; the added argument,
// for further declaration.
Arg& add_bound_arg(Command& command, Arg arg, const Binding& binding);

template <class R>
class Fields {
public:
    explicit Fields(Command& command) : m_command(command), m_owned(new R{}), m_probe(m_owned.get()) {}

    template <class M>
    Arg& option(M R::*member, std::string id) {
        return arg(member, named_option(std::move(id)));
    }
    Arg& flag(bool R::*member, std::string id) { return arg(member, named_flag(std::move(id))); }
    template <class M>
    Arg& positional(M R::*member, std::string id) {
        return arg(member, Arg::positional(std::move(id)));
    }
    // An argument declared elsewhere (a shared option), bound to `member`.
    template <class M>
    Arg& arg(M R::*member, Arg declared) {
        return add_bound_arg(m_command, std::move(declared),
                             Binding{m_record, offset_of(member), &field_type(static_cast<M*>(nullptr)), nullptr});
    }
    // An option whose field a converter fills.
    template <class M>
    Arg& option(M R::*member, std::string id, typename Converted<M>::Convert convert) {
        return add_bound_arg(
            m_command, named_option(std::move(id)),
            Binding{m_record, offset_of(member), &Converted<M>::type, reinterpret_cast<void (*)()>(convert)});
    }

    // The sub-record `member`, declared by its own `S::declare` like the record's own fields.
    template <class S>
    void record(S R::*member) {
        Fields<S> sub(m_command, m_record, offset_of(member), &(m_probe->*member));
        S::declare(sub);
    }

    Command& command() { return m_command; }

private:
    template <class>
    friend class Fields;

    Fields(Command& command, const void* record, std::size_t base, R* probe)
        : m_command(command), m_record(record), m_base(base), m_probe(probe) {}

    template <class M>
    std::size_t offset_of(M R::*member) const {
        return m_base + static_cast<std::size_t>(reinterpret_cast<const char*>(&(m_probe->*member)) -
                                                 reinterpret_cast<const char*>(m_probe));
    }

    Command& m_command;
    const void* m_record = record_type<R>();
    std::size_t m_base = 0;
    std::unique_ptr<R> m_owned;  // the record whose field addresses give the offsets; none when nested
    R* m_probe = nullptr;
};

// The declaration of a command whose arguments are the fields of `R`, as `R::declare` states them.
template <class R>
void declare_record(Command& command) {
    Fields<R> f{command};
    R::declare(f);
}

// The record the bound arguments of `matches` fill.
template <class R>
R read_record(const ArgMatches& matches) {
    R record{};
    matches.fill_record(&record, record_type<R>());
    return record;
}

}  // namespace tolv::cli
