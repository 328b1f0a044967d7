/*
 * Reads a project description, a small TOML-like text, into a tr_project, line by line. Each line
 * loses its comment and outer blanks, then either opens a table or adds one key and value to a map
 * for the section in progress. A section's values are checked together and stored only when it
 * closes, at the next table header or at the end of the text. The first error stops the parse and
 * leaves a message with the path and a line number.
 */
#include "project.h"

#include <cctype>
#include <cstdio>
#include <map>

namespace {

enum class section { top, unit, hook };

const char* section_name(section s) {
    switch (s) {
    case section::top: return "the top level";
    case section::unit: return "[[unit]]";
    default: return "[[hook]]";
    }
}

// Only one of text and number is meaningful, as is_string says; the other stays empty or 0. The
// line is kept because range checks run when the section closes, long after its lines were read.
struct value {
    bool is_string;
    std::string text;
    uint64_t number;
    int line;
};

// The keys each section takes, with the kind of value they want.
struct key_rule {
    section where;
    const char* key;
    bool is_string;
};

// parse_pair enforces the kind given here, so the close functions read text or number without
// looking at is_string. A key may stand in two sections, as page does, so a lookup needs both the
// section and the key.
constexpr key_rule key_rules[] = {
    {section::top, "title", true},    {section::top, "short_id", true},
    {section::top, "console", true},  {section::unit, "page", false},
    {section::unit, "window", false}, {section::hook, "name", true},
    {section::hook, "address", false}, {section::hook, "verify", false},
    {section::hook, "page", false},
};

const key_rule* find_rule(section s, const std::string& key) {
    for (const key_rule& r : key_rules)
        if (r.where == s && key == r.key) return &r;
    return nullptr;
}

struct parser {
    const std::string& path;
    std::string* error;
    tr_project* out;
    int line = 0;
    section current = section::top;
    // Where a missing key is reported: the header's line, or 1 for the top level, which has no
    // header.
    int table_line = 1;
    std::map<std::string, value> keys;

    // Returns false so that a caller can report and leave in one statement. A later call replaces
    // the message: with both title and short_id missing, the one about short_id remains.
    bool fail(int at, const std::string& message) {
        *error = path + ":" + std::to_string(at) + ": " + message;
        return false;
    }

    // The value of a key that must be present; false after reporting.
    const value* need(const char* key) {
        auto it = keys.find(key);
        if (it != keys.end()) return &it->second;
        fail(table_line, std::string("missing key '") + key + "' in " + section_name(current));
        return nullptr;
    }

    const value* maybe(const char* key) {
        auto it = keys.find(key);
        return it == keys.end() ? nullptr : &it->second;
    }

    bool number_in(const value* v, uint64_t low, uint64_t high, const char* what) {
        if (v->number >= low && v->number <= high) return true;
        char text[96];
        std::snprintf(text, sizeof text, "%s must be from %llu to %llu", what,
                      (unsigned long long)low, (unsigned long long)high);
        return fail(v->line, text);
    }

    bool close_top() {
        const value* title = need("title");
        const value* id = need("short_id");
        if (!title || !id) return false;
        if (title->text.empty()) return fail(title->line, "title is empty");
        if (id->text.empty()) return fail(id->line, "short_id is empty");
        for (char c : id->text)
            if (!std::isalnum(uint8_t(c)) && c != '_' && c != '-' && c != '.')
                return fail(id->line, "short_id may hold only letters, digits, '_', '-' and '.'");
        out->title = title->text;
        out->short_id = id->text;
        // The position in names is the stored number, so "famicom" gives 2. Without the key, the
        // value that tr_project_parse reset remains.
        if (const value* console = maybe("console")) {
            static const char* const names[] = {"default", "nes", "famicom"};
            int found = -1;
            for (int i = 0; i < 3; i++)
                if (console->text == names[i]) found = i;
            if (found < 0) return fail(console->line, "console must be \"default\", \"nes\" or \"famicom\"");
            out->console = uint8_t(found);
        }
        return true;
    }

    bool close_unit() {
        const value* page = need("page");
        const value* window = need("window");
        if (!page || !window) return false;
        if (!number_in(page, 0, 31, "page")) return false;
        // Checked on the full 64-bit number before the subtraction and the narrowing below. 0xB000
        // passes and becomes window (0xB000 - 0x8000) >> 12 = 3, which the plan turns back into
        // base 0x8000 + 3 * 0x1000.
        if (window->number < 0x8000 || window->number > 0xF000 || (window->number & 0xFFF))
            return fail(window->line, "window must be one of 0x8000, 0x9000, ... 0xF000");
        tr_unit_decl u{unsigned(page->number), unsigned((window->number - 0x8000) >> 12), table_line};
        // One page may serve several windows, but a repeated pair is refused: the plan looks units
        // up by page and window and would find only the first.
        for (const tr_unit_decl& other : out->units)
            if (other.page == u.page && other.window == u.window)
                return fail(table_line, "page " + std::to_string(u.page) +
                                            " at this window is already a unit (line " +
                                            std::to_string(other.line) + ")");
        out->units.push_back(u);
        return true;
    }

    bool close_hook() {
        const value* address = need("address");
        if (!address || !number_in(address, 0x8000, 0xFFFF, "address")) return false;
        // Without verify, the checksum covers no bytes. Without page, the plan looks for the
        // single unit whose window holds the address.
        tr_hook_decl h{std::nullopt, uint16_t(address->number), 0, std::nullopt, table_line};
        if (const value* name = maybe("name")) {
            if (name->text.empty()) return fail(name->line, "name is empty");
            h.name = name->text;
        }
        if (const value* verify = maybe("verify")) {
            if (!number_in(verify, 0, 16, "verify")) return false;
            h.verify = unsigned(verify->number);
        }
        if (const value* page = maybe("page")) {
            if (!number_in(page, 0, 31, "page")) return false;
            h.page = unsigned(page->number);
        }
        out->hooks.push_back(h);
        return true;
    }

    bool close_section() {
        bool ok = current == section::top    ? close_top()
                  : current == section::unit ? close_unit()
                                             : close_hook();
        // Keys belong to one section; left in place, the page of a second [[unit]] would count as
        // given twice.
        keys.clear();
        return ok;
    }

    bool open_section(const std::string& header) {
        // Must come before current and table_line change, since closing uses both to choose the
        // checks and to place errors.
        if (!close_section()) return false;
        if (header == "[[unit]]") current = section::unit;
        else if (header == "[[hook]]") current = section::hook;
        else return fail(line, "unknown table " + header + " (tables are [[unit]] and [[hook]])");
        table_line = line;
        return true;
    }

    // Enters with i on the opening quote and leaves it just past the closing one.
    bool parse_string(const std::string& s, size_t& i, std::string& text) {
        for (i++; i < s.size() && s[i] != '"'; i++) {
            if (s[i] == '\\') {
                if (i + 1 >= s.size() || (s[i + 1] != '"' && s[i + 1] != '\\'))
                    return fail(line, "only \\\" and \\\\ may follow a backslash");
                // Steps onto the escaped character, so the loop test never takes an escaped quote
                // for the closing one.
                i++;
            }
            text += s[i];
        }
        if (i >= s.size()) return fail(line, "string without its closing quote");
        i++;
        return true;
    }

    bool parse_number(const std::string& s, size_t& i, uint64_t& number) {
        bool hex = s.compare(i, 2, "0x") == 0;
        int base = hex ? 16 : 10;
        if (hex) i += 2;
        size_t start = i;
        number = 0;
        // Takes hex digits in decimal numbers too, so 12ab fails at its a (10 >= base 10) as a bad
        // digit, not as stray text after 12.
        for (; i < s.size() && std::isxdigit(uint8_t(s[i])); i++) {
            int digit = std::isdigit(uint8_t(s[i])) ? s[i] - '0' : (std::tolower(s[i]) - 'a' + 10);
            if (digit >= base) return fail(line, "bad digit in number");
            number = number * base + digit;
            // Tested after every digit, so the 64-bit product above cannot overflow.
            if (number > 0xFFFFFFFFu) return fail(line, "number too large");
        }
        if (i == start) return fail(line, "value must be a \"string\" or a number");
        return true;
    }

    bool parse_pair(const std::string& s) {
        size_t i = 0;
        while (i < s.size() && (std::isalnum(uint8_t(s[i])) || s[i] == '_')) i++;
        std::string key = s.substr(0, i);
        if (key.empty()) return fail(line, "expected key = value");
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
        if (i >= s.size() || s[i] != '=') return fail(line, "expected '=' after " + key);
        for (i++; i < s.size() && (s[i] == ' ' || s[i] == '\t');) i++;
        const key_rule* rule = find_rule(current, key);
        if (!rule) return fail(line, "unknown key '" + key + "' in " + section_name(current));
        if (keys.count(key)) return fail(line, "key '" + key + "' given twice");
        value v{rule->is_string, "", 0, line};
        // With nothing after the equals sign this is false, and a number key then gets its error
        // from parse_number, which finds no digit.
        bool is_string = i < s.size() && s[i] == '"';
        if (is_string != rule->is_string)
            return fail(line, key + (rule->is_string ? " must be a \"string\"" : " must be a number"));
        if (!(is_string ? parse_string(s, i, v.text) : parse_number(s, i, v.number))) return false;
        if (s.find_first_not_of(" \t", i) != std::string::npos)
            return fail(line, "unexpected text after the value of " + key);
        keys[key] = v;
        return true;
    }

    // The line without its comment and surrounding blanks.
    static std::string content(const std::string& raw) {
        // Tracks quotes so that a # inside a string stays: title = "A #1" # note keeps everything
        // up to the second quote. An unclosed string keeps its # as well, and parse_string reports
        // it.
        bool quoted = false;
        size_t end = raw.size();
        for (size_t i = 0; i < raw.size(); i++) {
            if (raw[i] == '\\' && quoted) i++;
            else if (raw[i] == '"') quoted = !quoted;
            else if (raw[i] == '#' && !quoted) { end = i; break; }
        }
        std::string s = raw.substr(0, end);
        size_t first = s.find_first_not_of(" \t\r");
        if (first == std::string::npos) return "";
        return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
    }

    bool run(const std::string& text) {
        size_t pos = 0;
        while (pos < text.size()) {
            size_t eol = text.find('\n', pos);
            if (eol == std::string::npos) eol = text.size();
            // Counted before blank lines are skipped, so messages match the file's own numbering.
            line++;
            std::string s = content(text.substr(pos, eol - pos));
            pos = eol + 1;
            if (s.empty()) continue;
            if (!(s[0] == '[' ? open_section(s) : parse_pair(s))) return false;
        }
        // No header follows the last section, so the end of the text closes it. Empty text thus
        // fails on the missing top-level keys.
        return close_section();
    }
};

}  // namespace

// Clears the output first, so nothing from an earlier parse remains. After a failure it may still
// hold the sections that closed before the error.
bool tr_project_parse(const std::string& text, const std::string& path, tr_project* out,
                      std::string* error) {
    *out = {};
    parser p{path, error, out, 0, section::top, 1, {}};
    return p.run(text);
}
