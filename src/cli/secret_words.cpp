#include "cli/secret_words.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tolv::cli {
namespace {

using Word = std::string_view;

constexpr Word kApiKey = "--api-key";
constexpr Word kApiKeyAttached = "--api-key=";

// The parser's reading: a word that begins with "-" is an option, but "-" alone is a value.
bool is_option_word(Word word) {
    return word.size() > 1 && word.front() == '-';
}

bool holds_secret(Word value) {
    return !value.empty() && value != "-";
}

enum class LineFamily { None, Other, Connect, Config, Tui };

LineFamily family_of(Word word) {
    if (word == "connect") {
        return LineFamily::Connect;
    }
    if (word == "config") {
        return LineFamily::Config;
    }
    return word == "tui" ? LineFamily::Tui : LineFamily::Other;
}

// The options on the way to the secrets that take the next word as their value: the root's, those of
// `connect` and that of `config client set`. Another option counts as a flag: a value taken for a
// positional word is at worst blanked too.
bool takes_next_word(Word option) {
    for (const Word name : {"--api-url", "--api", "--url", "--tool", "--on-conflict"}) {
        if (option == name) {
            return true;
        }
    }
    return false;
}

// Whether the KEY of `config client set` names the URL, as the handler reads it (blanks around it
// dropped, cases and "_" for "-" alike); a name outside ASCII is no URL name.
bool names_the_url(Word key) {
    while (!key.empty() && std::strchr(" \t\n\v\f\r", key.front()) != nullptr) {
        key.remove_prefix(1);
    }
    while (!key.empty() && std::strchr(" \t\n\v\f\r", key.back()) != nullptr) {
        key.remove_suffix(1);
    }
    char name[8] = {};
    if (key.size() >= sizeof name) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        name[i] = c == '_' ? '-' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const Word normal(name, key.size());
    return normal == "url" || normal == "api-url" || normal == "apiurl";
}

}  // namespace

void find_secret_words(int argc, const char* const* argv, SecretWordFound found, void* context) {
    LineFamily family = LineFamily::None;
    bool options_ended = false;
    bool key_next = false;    // the word is the value of --api-key
    bool value_next = false;  // the word is the value of another option
    int positionals = 0;      // after the family's word
    Word client_key;
    for (int index = 1; index < argc; ++index) {
        const Word word = argv[index];
        if (key_next || value_next) {
            if (key_next && holds_secret(word)) {
                found(context, index, 0);
            }
            key_next = value_next = false;
            continue;
        }
        // The interface reads its own words, options wherever they stand.
        if ((!options_ended || family == LineFamily::Tui) && is_option_word(word)) {
            if (word == "--") {
                options_ended = true;
            } else if (word == kApiKey) {
                key_next = index + 1 < argc && (family == LineFamily::Tui || !is_option_word(argv[index + 1]));
            } else if (word.starts_with(kApiKeyAttached)) {
                if (holds_secret(word.substr(kApiKeyAttached.size()))) {
                    found(context, index, kApiKeyAttached.size());
                }
            } else if (family != LineFamily::Tui && takes_next_word(word)) {
                value_next = index + 1 < argc && !is_option_word(argv[index + 1]);
            }
            continue;
        }
        if (family == LineFamily::None) {
            // A "--" before the family's word leaves no family: the parser refuses the line.
            if (options_ended) {
                return;
            }
            family = family_of(word);
            continue;
        }
        ++positionals;
        if (family == LineFamily::Connect) {
            if (holds_secret(word)) {
                found(context, index, 0);
            }
        } else if (family == LineFamily::Config) {
            if ((positionals == 1 && word != "client") || (positionals == 2 && word != "set")) {
                family = LineFamily::Other;
            } else if (positionals == 3) {
                client_key = word;
            } else if (positionals == 4 && !names_the_url(client_key) && holds_secret(word)) {
                found(context, index, 0);
            }
        }
    }
}

void hide_secret_words(int argc, char** argv) {
    find_secret_words(
        argc, argv,
        [](void* context, int index, std::size_t offset) {
            char** words = static_cast<char**>(context);
            char* word = words[index];
            const std::size_t size = std::strlen(word);
            char* copy = static_cast<char*>(std::malloc(size + 1));
            if (copy == nullptr) {
                return;
            }
            std::memcpy(copy, word, size + 1);
            words[index] = copy;
            std::memset(word + offset, '*', size - offset);
        },
        argv);
}

}  // namespace tolv::cli
