// Typed access to what the matcher found. A reader asking for a kind of value that the argument
// does not hold is a fault of the grammar, not of the user, so it throws std::logic_error.
#include <stdexcept>

#include "cli/parser/parser.h"

namespace tolv::cli {
namespace {

// The stored type must match exactly, with no conversion: a value held as std::uint64_t throws
// when read as std::int64_t. The returned reference points into the given value.
template <class T>
const T& value_as(const Value& value, std::string_view id) {
    if (const T* typed = std::get_if<T>(&value)) {
        return *typed;
    }
    throw std::logic_error("argument '" + std::string(id) + "' is read as another kind of value than declared");
}

}  // namespace

ArgMatches::ArgMatches() = default;

// The nested matches sit behind a unique_ptr, so they are cloned here. The copy recurses through
// all deeper subcommands, and a null pointer stays null.
ArgMatches::ArgMatches(const ArgMatches& other)
    : m_args(other.m_args),
      m_bindings(other.m_bindings),
      m_subcommand_name(other.m_subcommand_name),
      m_subcommand(other.m_subcommand ? std::make_unique<ArgMatches>(*other.m_subcommand) : nullptr) {}

ArgMatches& ArgMatches::operator=(const ArgMatches& other) {
    if (this != &other) {
        // Copying first means that a throw leaves the target unchanged. It also allows assignment
        // from the object's own nested matches, which are released only after they were copied.
        ArgMatches copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ArgMatches::ArgMatches(ArgMatches&&) noexcept = default;
ArgMatches& ArgMatches::operator=(ArgMatches&&) noexcept = default;
ArgMatches::~ArgMatches() = default;

// An id that was never stored is simply absent, so a misspelled one gives false here and not an
// exception.
bool ArgMatches::contains(std::string_view id) const {
    const auto* values = raw(id);
    return values != nullptr && !values->empty();
}

std::optional<ValueSource> ArgMatches::source(std::string_view id) const {
    const auto found = m_args.find(id);
    if (found == m_args.end() || found->second.values.empty()) {
        return std::nullopt;
    }
    return found->second.source;
}

// Reads only the first value; get_texts returns them all.
std::optional<std::string> ArgMatches::get_text(std::string_view id) const {
    const auto* values = raw(id);
    if (values == nullptr || values->empty()) {
        return std::nullopt;
    }
    return value_as<std::string>(values->front(), id);
}

// An absent id gives an empty vector. One value of another type makes the whole call throw.
std::vector<std::string> ArgMatches::get_texts(std::string_view id) const {
    std::vector<std::string> out;
    if (const auto* values = raw(id)) {
        out.reserve(values->size());
        for (const auto& value : *values) {
            out.push_back(value_as<std::string>(value, id));
        }
    }
    return out;
}

// Absent and stored false look the same here; contains tells them apart.
bool ArgMatches::get_flag(std::string_view id) const {
    const auto* values = raw(id);
    if (values == nullptr || values->empty()) {
        return false;
    }
    return value_as<bool>(values->front(), id);
}

std::optional<std::int64_t> ArgMatches::get_int(std::string_view id) const {
    const auto* values = raw(id);
    if (values == nullptr || values->empty()) {
        return std::nullopt;
    }
    return value_as<std::int64_t>(values->front(), id);
}

std::vector<std::int64_t> ArgMatches::get_ints(std::string_view id) const {
    std::vector<std::int64_t> out;
    if (const auto* values = raw(id)) {
        out.reserve(values->size());
        for (const auto& value : *values) {
            out.push_back(value_as<std::int64_t>(value, id));
        }
    }
    return out;
}

std::optional<std::uint64_t> ArgMatches::get_u64(std::string_view id) const {
    const auto* values = raw(id);
    if (values == nullptr || values->empty()) {
        return std::nullopt;
    }
    return value_as<std::uint64_t>(values->front(), id);
}

std::optional<double> ArgMatches::get_float(std::string_view id) const {
    const auto* values = raw(id);
    if (values == nullptr || values->empty()) {
        return std::nullopt;
    }
    return value_as<double>(values->front(), id);
}

// Presence is decided by the nested matches, not by the name, which may be left in any state after
// a move. The pointer refers to this object's own string.
const std::string* ArgMatches::subcommand_name() const {
    return m_subcommand ? &m_subcommand_name : nullptr;
}

const ArgMatches* ArgMatches::subcommand_matches() const {
    return m_subcommand.get();
}

// Moves the name and the nested matches out, then clears both, so a second call returns nothing.
std::optional<std::pair<std::string, ArgMatches>> ArgMatches::take_subcommand() {
    if (!m_subcommand) {
        return std::nullopt;
    }
    std::pair<std::string, ArgMatches> out{std::move(m_subcommand_name), std::move(*m_subcommand)};
    m_subcommand.reset();
    m_subcommand_name.clear();
    return out;
}

void ArgMatches::push_value(const std::string& id, Value value, ValueSource source) {
    // Creates the entry on first use. All values of an id share one source, and the latest push
    // sets it.
    Entry& entry = m_args[id];
    entry.values.push_back(std::move(value));
    entry.source = source;
}

void ArgMatches::add_binding(const std::string& id, const Binding& binding) {
    m_bindings.emplace_back(id, binding);
}

// Writes each bound argument into its field, in the order the bindings were added. The type check
// compares addresses, so record_type must be the very pointer stored in the binding. A mismatch
// throws midway, with earlier fields already written.
void ArgMatches::fill_record(void* record, const void* record_type) const {
    for (const auto& [id, binding] : m_bindings) {
        if (binding.record != record_type) {
            throw std::logic_error("argument '" + id + "' is bound to the field of another record");
        }
        // The offset counts bytes, hence the char pointer: offset 16 addresses the field 16 bytes
        // into the record.
        binding.type->fill(static_cast<char*>(record) + binding.offset, *this, id, binding.convert);
    }
}

// Replaces any nested matches set before, which ends the validity of pointers to them.
void ArgMatches::set_subcommand(std::string name, ArgMatches matches) {
    m_subcommand_name = std::move(name);
    m_subcommand = std::make_unique<ArgMatches>(std::move(matches));
}

// Null means that nothing was stored under the id. The pointer refers into m_args and should not
// be kept beyond this object.
const std::vector<Value>* ArgMatches::raw(std::string_view id) const {
    const auto found = m_args.find(id);
    return found == m_args.end() ? nullptr : &found->second.values;
}

}  // namespace tolv::cli
