#include "cli/secret_words.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tolv::cli {
namespace {

// A command line laid out as the system lays one out for a process: the words one after the other in
// one piece of memory, each ended by a NUL, with argv pointing into it.
class LaidOutLine {
public:
    explicit LaidOutLine(const std::vector<std::string>& words) {
        for (const std::string& word : words) {
            m_memory.insert(m_memory.end(), word.begin(), word.end());
            m_memory.push_back('\0');
        }
        std::size_t at = 0;
        for (const std::string& word : words) {
            m_argv.push_back(m_memory.data() + at);
            at += word.size() + 1;
        }
        m_argv.push_back(nullptr);
        m_laid_out = m_argv;
    }
    LaidOutLine(const LaidOutLine&) = delete;
    LaidOutLine& operator=(const LaidOutLine&) = delete;
    // The copies the run would keep to its end.
    ~LaidOutLine() {
        for (std::size_t i = 0; i < m_argv.size(); ++i) {
            if (m_argv[i] != m_laid_out[i]) {
                std::free(m_argv[i]);
            }
        }
    }

    int argc() const { return static_cast<int>(m_argv.size()) - 1; }
    char** argv() { return m_argv.data(); }

    // What the system shows as the command line, its NULs written as blanks, as `ps` shows it.
    std::string shown() const {
        std::string text(m_memory.begin(), m_memory.end());
        text.pop_back();
        for (char& c : text) {
            if (c == '\0') {
                c = ' ';
            }
        }
        return text;
    }

    // The words the run goes on with.
    std::vector<std::string> words() const {
        return std::vector<std::string>(m_argv.begin(), m_argv.end() - 1);
    }

private:
    std::vector<char> m_memory;
    std::vector<char*> m_argv;
    std::vector<char*> m_laid_out;
};

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words{"tolv"};
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

struct HiddenCase {
    const char* line;   // the words after the program, one blank between each
    const char* shown;  // the command line as other users read it once the run has started
};

// Every secret word, in every form the parser takes it, and the words around it that stay.
constexpr HiddenCase kHiddenCases[] = {
    {"connect https://w.example/app?tolv_connect=tok1", "tolv connect ***************************************"},
    {"--json connect --tool cursor L1 --on-conflict abort", "tolv --json connect --tool cursor ** --on-conflict abort"},
    {"--api-url http://u connect --api http://v L1", "tolv --api-url http://u connect --api http://v **"},
    {"connect --url http://u --api-key k123", "tolv connect --url http://u --api-key ****"},
    {"connect --url=http://u --api-key=k123", "tolv connect --url=http://u --api-key=****"},
    {"connect --dry-run -- -L1", "tolv connect --dry-run -- ***"},
    {"connect -", "tolv connect -"},
    {"connect --url http://u --api-key -", "tolv connect --url http://u --api-key -"},
    {"connect --api-key= --url http://u", "tolv connect --api-key= --url http://u"},
    {"config set --api-key k123 --url http://u", "tolv config set --api-key **** --url http://u"},
    {"config set --api-key --url http://u", "tolv config set --api-key --url http://u"},
    {"config client set api-key k123", "tolv config client set api-key ****"},
    {"config --json client set --url http://u KEY k123", "tolv config --json client set --url http://u KEY ****"},
    {"config client set Api_Url http://u", "tolv config client set Api_Url http://u"},
    {"config client set url http://u --api-key=k123", "tolv config client set url http://u --api-key=****"},
    {"config client clear api-key", "tolv config client clear api-key"},
    {"config provider set openai --api-key k123 --model m", "tolv config provider set openai --api-key **** --model m"},
    {"tui --space s --api-key -k123", "tolv tui --space s --api-key *****"},
    {"tui -- --api-key k123", "tolv tui -- --api-key ****"},
    {"memories add text --title t", "tolv memories add text --title t"},
    {"-- connect L1", "tolv -- connect L1"},
};

TEST(SecretWordsTest, SecretsAreBlankedWhereOthersReadTheCommandLineAndKeptForTheRun) {
    for (const HiddenCase& row : kHiddenCases) {
        const std::vector<std::string> words = split_words(row.line);
        LaidOutLine line(words);
        hide_secret_words(line.argc(), line.argv());
        EXPECT_EQ(line.shown(), row.shown) << row.line;
        EXPECT_EQ(line.words(), words) << row.line;
    }
}

TEST(SecretWordsTest, EachSecretIsFoundOnceWithWhereItStarts) {
    const std::vector<std::string> words = split_words("connect --api-key=k1 -- --api-key k2");
    std::vector<const char*> argv;
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    std::vector<std::pair<int, std::size_t>> found;
    find_secret_words(
        static_cast<int>(argv.size()), argv.data(),
        [](void* context, int index, std::size_t offset) {
            static_cast<std::vector<std::pair<int, std::size_t>>*>(context)->emplace_back(index, offset);
        },
        &found);
    EXPECT_EQ(found, (std::vector<std::pair<int, std::size_t>>{{2, 10}, {4, 0}, {5, 0}}));
}

}  // namespace
}  // namespace tolv::cli
