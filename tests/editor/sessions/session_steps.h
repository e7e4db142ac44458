// The editing sessions that every front end of the editor runs: the parser of the session files
// in this folder, shared by the Qt runner and the Windows driver. Standard C++ only.
//
// A session is "<name>.session" (UTF-8, one step a line, "#" starts a comment line) and the
// exact bytes its save must write, "<name>.zeko". Steps, as a person does them:
//
//   click Command<n>           mouse click on a button of Form1
//   menu <item>                choose a menu item of Form1: mnu_open, mnu_save, mnu_exit,
//                              mnu_insto_type[0], mnu_insto_type[1], mnu_maegaki, mnu_taitlecall,
//                              mnu_honpen, mnu_atogaki, mnu_demo, mnu_event_Form<f>
//   choose Form<f> <k>         in that open picker: arrow keys in the field, from the entry it
//                              shows, until entry k is chosen
//   field Form<f> "<text>"     in that open picker: click into the field, select all, delete,
//                              type the text
//   ok Form<f>                 mouse click on that picker's OK
//   closebox Form<f>           that picker's close box
//   type "<text>"              typed into whatever has the keyboard focus; "\n" is the Enter key,
//                              "\b" the Backspace key
//   caret start | caret end    the caret of Text1 to the start or the end of the text
//   close                      the close box of Form1
//   answer "<title>" <how>     the question or message titled so: yes, no, ok, or escape /
//                              closebox, which must leave a question open
//   file <name> | file @saved  the next file dialog: choose <name> of this folder, or the
//                              session's own output file
//   cancel                     the next file dialog: cancel it
//   expect running | ended     whether Form1 is still open
//
// Strings are in double quotes; inside them \" \\ \n \r \t \b and \uXXXX (a UTF-16 unit) stand for
// themselves. Steps after a menu item or close that open questions or file dialogs answer them in
// order.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quillet::sessions {

enum class Action { Click, Menu, Choose, Field, Ok, CloseBox, Type, Caret, Close, Answer, File, Cancel, Expect };

struct Step {
    Action action = Action::Click;
    std::string name;    // Command<n>, menu item, Form<f>, "start"/"end", answer kind, file name, "running"/"ended"
    int command = 0;     // click: the n of Command<n>
    int form = 0;        // picker steps: the f of Form<f>
    int entry = 0;       // choose: the entry
    std::u16string text; // field, type: the text; answer: the title
    int line = 0;        // in the session file, for messages
    // Steps that answer what a menu item or close opens.
    bool answersADialog() const {
        return action == Action::Answer || action == Action::File || action == Action::Cancel;
    }
};

struct Session {
    std::vector<Step> steps;
    std::string error; // empty when the whole file was read
};

inline void appendUtf8(std::u16string& out, std::string_view s, std::size_t& i, bool& ok) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::uint32_t c = 0;
    int more = 0;
    if (b < 0x80) {
        c = b;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        more = 1;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        more = 2;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        more = 3;
    } else {
        ok = false;
        ++i;
        return;
    }
    ++i;
    for (int k = 0; k < more; ++k, ++i) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            ok = false;
            return;
        }
        c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    if (c >= 0x10000) {
        out += char16_t(0xD800 + ((c - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += char16_t(c);
    }
}

// A quoted string starting at s[i] == '"'; i ends after the closing quote.
inline std::optional<std::u16string> quoted(std::string_view s, std::size_t& i) {
    if (i >= s.size() || s[i] != '"')
        return std::nullopt;
    ++i;
    std::u16string out;
    bool ok = true;
    while (i < s.size() && s[i] != '"') {
        if (s[i] != '\\') {
            appendUtf8(out, s, i, ok);
            if (!ok)
                return std::nullopt;
            continue;
        }
        if (++i >= s.size())
            return std::nullopt;
        const char e = s[i++];
        switch (e) {
        case '"':
            out += u'"';
            break;
        case '\\':
            out += u'\\';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'b':
            out += u'\b';
            break;
        case 'u': {
            if (i + 4 > s.size())
                return std::nullopt;
            unsigned v = 0;
            for (int k = 0; k < 4; ++k) {
                const char h = s[i++];
                v <<= 4;
                if (h >= '0' && h <= '9')
                    v |= unsigned(h - '0');
                else if (h >= 'a' && h <= 'f')
                    v |= unsigned(h - 'a' + 10);
                else if (h >= 'A' && h <= 'F')
                    v |= unsigned(h - 'A' + 10);
                else
                    return std::nullopt;
            }
            out += char16_t(v);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    if (i >= s.size())
        return std::nullopt;
    ++i;
    return out;
}

inline std::string word(std::string_view s, std::size_t& i) {
    while (i < s.size() && s[i] == ' ')
        ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ')
        ++i;
    return std::string(s.substr(start, i - start));
}

inline int formNumber(const std::string& name) {
    if (name.rfind("Form", 0) != 0 || name.size() < 5)
        return 0;
    int n = 0;
    for (std::size_t k = 4; k < name.size(); ++k) {
        if (name[k] < '0' || name[k] > '9')
            return 0;
        n = n * 10 + (name[k] - '0');
    }
    return n;
}

inline Session parseSession(std::string_view text) {
    Session session;
    std::size_t pos = 0;
    int lineNumber = 0;
    auto fail = [&](const std::string& what) {
        session.error = "line " + std::to_string(lineNumber) + ": " + what;
        return session;
    };
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::size_t i = 0;
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i == line.size() || line[i] == '#')
            continue;

        Step step;
        step.line = lineNumber;
        const std::string verb = word(line, i);
        auto rest = [&] {
            while (i < line.size() && line[i] == ' ')
                ++i;
        };
        auto form = [&]() -> bool {
            step.name = word(line, i);
            step.form = formNumber(step.name);
            return step.form != 0;
        };
        if (verb == "click") {
            step.action = Action::Click;
            step.name = word(line, i);
            if (step.name.rfind("Command", 0) != 0)
                return fail("click needs Command<n>");
            step.command = std::atoi(step.name.c_str() + 7);
        } else if (verb == "menu") {
            step.action = Action::Menu;
            step.name = word(line, i);
        } else if (verb == "choose") {
            step.action = Action::Choose;
            if (!form())
                return fail("choose needs Form<f>");
            const std::string k = word(line, i);
            if (k.empty() || k.find_first_not_of("0123456789") != std::string::npos)
                return fail("choose needs an entry number");
            step.entry = std::atoi(k.c_str());
        } else if (verb == "field" || verb == "type" || verb == "answer") {
            step.action = verb == "field" ? Action::Field : verb == "type" ? Action::Type : Action::Answer;
            if (step.action == Action::Field && !form())
                return fail("field needs Form<f>");
            rest();
            const auto s = quoted(line, i);
            if (!s)
                return fail("a quoted string is needed");
            step.text = *s;
            if (step.action == Action::Answer) {
                step.name = word(line, i);
                if (step.name != "yes" && step.name != "no" && step.name != "ok" && step.name != "escape" &&
                    step.name != "closebox")
                    return fail("answer takes yes, no, ok, escape or closebox");
            }
        } else if (verb == "ok" || verb == "closebox") {
            step.action = verb == "ok" ? Action::Ok : Action::CloseBox;
            if (!form())
                return fail(verb + " needs Form<f>");
        } else if (verb == "caret") {
            step.action = Action::Caret;
            step.name = word(line, i);
            if (step.name != "start" && step.name != "end")
                return fail("caret takes start or end");
        } else if (verb == "close") {
            step.action = Action::Close;
        } else if (verb == "file") {
            step.action = Action::File;
            step.name = word(line, i);
            if (step.name.empty())
                return fail("file needs a name");
        } else if (verb == "cancel") {
            step.action = Action::Cancel;
        } else if (verb == "expect") {
            step.action = Action::Expect;
            step.name = word(line, i);
            if (step.name != "running" && step.name != "ended")
                return fail("expect takes running or ended");
        } else {
            return fail("unknown step \"" + verb + "\"");
        }
        rest();
        if (i != line.size())
            return fail("unexpected text after the step");
        session.steps.push_back(std::move(step));
    }
    return session;
}

inline std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace quillet::sessions
