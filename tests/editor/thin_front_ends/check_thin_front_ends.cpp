// Fails when a front end of the editor words or sizes anything itself: every word the user reads
// and every design number belongs to the core, so the front-end folders hold no literal with
// text outside ASCII (Japanese), no number literal that the core's design file states, and no
// string literal equal to one of that file's strings. Comments may say anything.
//
//   check_thin_front_ends --root <dir> --design <file> [--exempt <prefix>] <folder>...
//
// Folders are relative to the root; files whose path there starts with an --exempt prefix (in the
// same folder) are named as exempt and not read; files ending in .h, .hpp, .cpp, .cc, .inc and .rc are read.
// A number of the design counts from 20 up and when it is no power of two: smaller ones are the
// counts and indexes every program has, powers of two its buffer sizes and bit widths. Every offence is printed as
// "path:line: what"; the last line counts them.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned long long kSmallestDesignNumber = 20;

struct Token {
    enum class Kind { String, Number, Stray } kind;
    std::string text; // a literal's contents without prefix and quotes; a number as written
    int line;
};

bool identifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool identifierPart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// String and character literals, number literals, and bytes outside ASCII that stand in neither
// a literal nor a comment.
std::vector<Token> lex(const std::string& s) {
    std::vector<Token> tokens;
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto quoted = [&](char quote, bool raw) {
        // s[i] is the opening quote.
        const int start = line;
        std::string body;
        ++i;
        if (raw) {
            std::string delimiter;
            while (i < n && s[i] != '(')
                delimiter += s[i++];
            const std::string end = ")" + delimiter + "\"";
            const std::size_t close = s.find(end, i + 1);
            const std::size_t stop = close == std::string::npos ? n : close;
            body = s.substr(i + 1, stop - i - 1);
            line += int(std::count(body.begin(), body.end(), '\n'));
            i = close == std::string::npos ? n : stop + end.size();
        } else {
            while (i < n && s[i] != quote && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < n) {
                    body += s[i];
                    ++i;
                }
                body += s[i++];
            }
            if (i < n && s[i] == quote)
                ++i;
        }
        tokens.push_back({Token::Kind::String, body, start});
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const std::size_t close = s.find("*/", i + 2);
            const std::size_t stop = close == std::string::npos ? n : close + 2;
            line += int(std::count(s.begin() + std::ptrdiff_t(i), s.begin() + std::ptrdiff_t(stop), '\n'));
            i = stop;
        } else if (c == '"' || c == '\'') {
            quoted(c, false);
        } else if (identifierStart(c)) {
            std::size_t end = i;
            while (end < n && identifierPart(s[end]))
                ++end;
            const std::string word = s.substr(i, end - i);
            const bool prefix = word == "u8" || word == "u" || word == "U" || word == "L";
            const bool rawPrefix = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
            i = end;
            if (i < n && (s[i] == '"' || (s[i] == '\'' && prefix)) && (prefix || rawPrefix))
                quoted(s[i], rawPrefix);
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            std::size_t end = i;
            while (end < n) {
                const char d = s[end];
                if ((d == '+' || d == '-') && end > i && std::strchr("eEpP", s[end - 1]) &&
                    !(s[i] == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
                      std::strchr("eE", s[end - 1]))) {
                    ++end;
                } else if (identifierPart(d) || d == '.' || d == '\'') {
                    ++end;
                } else {
                    break;
                }
            }
            tokens.push_back({Token::Kind::Number, s.substr(i, end - i), line});
            i = end;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            std::size_t end = i;
            while (end < n && static_cast<unsigned char>(s[end]) >= 0x80)
                ++end;
            tokens.push_back({Token::Kind::Stray, s.substr(i, end - i), line});
            i = end;
        } else {
            ++i;
        }
    }
    return tokens;
}

// A plain decimal integer literal's value (suffixes allowed); false for anything else.
bool decimalValue(const std::string& number, unsigned long long& value) {
    if (number.size() > 1 && number[0] == '0')
        return false; // octal, hexadecimal, binary: bit patterns, not sizes
    std::string digits;
    std::size_t i = 0;
    for (; i < number.size() && (std::isdigit(static_cast<unsigned char>(number[i])) || number[i] == '\''); ++i)
        if (number[i] != '\'')
            digits += number[i];
    for (; i < number.size(); ++i)
        if (!std::strchr("uUlLzZ", number[i]))
            return false; // a floating literal
    if (digits.empty() || digits.size() > 18)
        return false;
    value = std::stoull(digits);
    return true;
}

bool ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int usage() {
    std::cerr << "usage: check_thin_front_ends --root <dir> --design <file> [--exempt <prefix>] <folder>...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path root;
    fs::path design;
    std::vector<std::string> exempt;
    std::vector<std::string> folders;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if ((arg == "--root" || arg == "--design" || arg == "--exempt") && a + 1 < argc) {
            const std::string value = argv[++a];
            if (arg == "--root")
                root = value;
            else if (arg == "--design")
                design = value;
            else
                exempt.push_back(value);
        } else if (!arg.empty() && arg[0] != '-') {
            folders.push_back(arg);
        } else {
            return usage();
        }
    }
    if (root.empty() || design.empty() || folders.empty())
        return usage();

    // What the design states: its numbers from the smallest design number up, its strings.
    const std::string designText = readFile(design);
    if (designText.empty()) {
        std::cerr << "cannot read the design file " << design << "\n";
        return 2;
    }
    std::set<unsigned long long> numbers;
    std::set<std::string> strings;
    for (const Token& t : lex(designText)) {
        unsigned long long value = 0;
        if (t.kind == Token::Kind::Number && decimalValue(t.text, value) && value >= kSmallestDesignNumber &&
            (value & (value - 1)) != 0)
            numbers.insert(value);
        else if (t.kind == Token::Kind::String && t.text.size() >= 2)
            strings.insert(t.text);
    }

    auto exempted = [&](const std::string& file) {
        return std::any_of(exempt.begin(), exempt.end(), [&](const std::string& prefix) {
            return file.compare(0, prefix.size(), prefix) == 0 && file.find('/', prefix.size()) == std::string::npos;
        });
    };
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        const fs::path base = root / folder;
        if (!fs::is_directory(base)) {
            std::cerr << "no folder " << base << "\n";
            return 2;
        }
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() &&
                (ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inc" || ext == ".rc"))
                files.push_back(fs::relative(entry.path(), root).generic_string());
        }
    }
    std::sort(files.begin(), files.end());

    int offences = 0;
    int checked = 0;
    for (const std::string& file : files) {
        if (exempted(file)) {
            std::cout << file << ": exempt\n";
            continue;
        }
        ++checked;
        for (const Token& t : lex(readFile(root / file))) {
            std::ostringstream what;
            unsigned long long value = 0;
            if (t.kind == Token::Kind::Stray) {
                what << "text outside ASCII outside a comment or literal: " << t.text;
            } else if (t.kind == Token::Kind::String && !ascii(t.text)) {
                what << "a literal with text outside ASCII (words belong to the core): \"" << t.text << "\"";
            } else if (t.kind == Token::Kind::String && strings.count(t.text)) {
                what << "a string of the core's design typed again: \"" << t.text << "\"";
            } else if (t.kind == Token::Kind::Number && decimalValue(t.text, value) && numbers.count(value)) {
                what << "a number of the core's design typed again: " << t.text;
            } else {
                continue;
            }
            ++offences;
            std::cout << file << ":" << t.line << ": " << what.str() << "\n";
        }
    }
    if (checked == 0) {
        std::cerr << "no source files under the folders\n";
        return 2;
    }
    std::cout << offences << " offences in " << checked << " files\n";
    return offences == 0 ? 0 : 1;
}
