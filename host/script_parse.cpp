// Reading a script: one command per line, each with its own arguments.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/script.h"
#include "runtime/common/os.h"

// Turns script text into the entries that the player steps through. script_load reads the file and
// hands it to script_load_text, which clears g_script, splits the text into lines and gives each
// to a Parser; the parser picks a handler by the first word, and the handler checks its arguments
// and appends an entry. Waits are not entries: they gather in the parser and go to the next entry
// added. A bad line is normally dropped and the rest still loads, but a malformed turbo or
// renderer line also marks the script as ended and timed out.
ScriptPlayer g_script;

namespace {

constexpr size_t kMaxLine = 255;
// Must not be 0: run_instant takes a command entry with command 0 as a turbo switch.
constexpr int32_t kRendererToggle = 73;

struct ButtonName {
    const char* name;
    uint32_t bit;
};
// Bits 0-11 are player 1's; player 2's are the same shifted up by 12. Both masks stay below bit
// 24, where the kind bits start, so a press can use its mask as its kind.
const ButtonName kButtons[] = {{"b", 0},     {"y", 1},      {"select", 2}, {"start", 3}, {"up", 4},  {"down", 5},
                               {"left", 6},  {"right", 7},  {"a", 8},      {"x", 9},     {"l", 10},  {"r", 11}};

// The player prefix belongs to a single name: "p2:a" gives bit 8 + 12 = 20, while in "p2:a+b" the
// b is player 1's. An unknown name is reported and adds no bit.
uint32_t parse_one_button(const char* text) {
    uint32_t shift = 0;
    const char* name = text;
    if (text[0] == 'p' && (text[1] == '1' || text[1] == '2') && text[2] == ':') {
        shift = text[1] == '2' ? 12 : 0;
        name = text + 3;
    }
    for (const ButtonName& b : kButtons)
        if (!strcmp(name, b.name)) return (1u << b.bit) << shift;
    fprintf(stderr, "script: unknown button '%s'\n", text);
    return 0;
}

bool is_separator(char c) { return c == '+' || c == ',' || c == '|'; }

// Strict numbers: the whole token, no sign for hexadecimal.
bool parse_hex(const std::string& token, uint32_t* out) {
    // Eight digits are the most that fit 32 bits. Checking each character also refuses the signs
    // and the "0x" prefix that strtoul would accept.
    if (token.empty() || token.size() > 8) return false;
    for (char c : token)
        if (!isxdigit((unsigned char)c)) return false;
    *out = (uint32_t)strtoul(token.c_str(), nullptr, 16);
    return true;
}

bool parse_decimal(const std::string& token, int32_t* out) {
    // Eleven characters hold the longest 32-bit value, "-2147483648", and cannot overflow the long
    // long it is read into.
    if (token.empty() || token.size() > 11) return false;
    char* end = nullptr;
    long long v = strtoll(token.c_str(), &end, 10);
    // Trailing characters are refused, as is a leading "+", which strtoll would take.
    if (*end || v < INT32_MIN || v > INT32_MAX || !(isdigit((unsigned char)token[0]) || token[0] == '-')) return false;
    *out = (int32_t)v;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits make one byte, high digit first: "0AFF" gives 0A and FF. After a failure out may hold
// the bytes read so far, so the caller must drop it.
bool parse_bytes(const std::string& token, std::vector<uint8_t>* out) {
    if (token.empty() || token.size() % 2 || token.size() > kMaxLine) return false;
    out->clear();
    for (size_t i = 0; i < token.size(); i += 2) {
        int high = hex_digit(token[i]), low = hex_digit(token[i + 1]);
        if (high < 0 || low < 0) return false;
        out->push_back((uint8_t)(high << 4 | low));
    }
    return true;
}

// The first character must be a letter or digit, which rules out names such as ".." or "-x"; no
// path separator is accepted anywhere.
bool dump_name_valid(const std::string& name) {
    if (name.empty() || name.size() > 63 || !isalnum((unsigned char)name[0])) return false;
    for (char c : name)
        if (!isalnum((unsigned char)c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// Holds what passes between lines: the wait not yet given to an entry. The line pointer is for
// messages and is valid only while parse runs.
struct Parser {
    int32_t pending_wait = 0;
    const std::string* line = nullptr;

    void bad(const char* command) { fprintf(stderr, "script: bad %s line: %s\n", command, line->c_str()); }

    // The two flags outlast the load, so script_step plays nothing even when other lines gave
    // entries.
    void fail_parse(const char* text) {
        fprintf(stderr, "%s: %s\n", text, line->c_str());
        g_script.ended = true;
        g_script.timed_out = true;
    }

    // Takes the gathered wait and clears it. A dropped line does not get here, so its wait passes
    // to the next good entry.
    void add(ScriptEntry entry) {
        entry.wait = pending_wait;
        pending_wait = 0;
        g_script.entries.push_back(std::move(entry));
    }

    // The braces zero the fields not set here, among them the until counter and the command.
    static ScriptEntry make(uint32_t kind, int32_t frames) {
        ScriptEntry e{};
        e.kind = kind;
        e.frames = frames;
        return e;
    }

    void wait(const std::vector<std::string>& t) {
        int32_t n = 0;
        // A bare "wait" is accepted and adds nothing.
        if (t.size() == 1) return;
        if (t.size() != 2 || !parse_decimal(t[1], &n) || n < 0) return bad("wait");
        // Successive waits add up, so 10 and then 5 give 15; the sum stops at INT32_MAX instead of
        // overflowing.
        pending_wait = n > INT32_MAX - pending_wait ? INT32_MAX : pending_wait + n;
    }

    void press(const std::vector<std::string>& t) {
        int32_t frames = 1;
        if (t.size() < 2 || t.size() > 3 || (t.size() == 3 && (!parse_decimal(t[2], &frames) || frames < 1)))
            return bad("press");
        uint32_t mask = script_parse_buttons(t[1].c_str());
        // A player counts as connected once a press line names one of its buttons, even if that
        // press comes late in the script.
        if (mask & 0xFFFu) g_script.connect |= 1;
        if (mask & 0xFFF000u) g_script.connect |= 2;
        add(make(mask, frames));
    }

    void switch_command(const std::vector<std::string>& t, bool turbo) {
        if (turbo && t.size() == 2 && (t[1] == "on" || t[1] == "off")) {
            ScriptEntry e = make(kScriptCommand | (t[1] == "on" ? 1u : 0u), 0);
            add(e);
        } else if (!turbo && t.size() == 2 && t[1] == "toggle") {
            ScriptEntry e = make(kScriptCommand, 0);
            e.command = kRendererToggle;
            add(e);
        } else {
            fail_parse(turbo ? "script: expected 'turbo on' or 'turbo off'" : "script: expected 'renderer toggle'");
        }
    }

    void loadstate(const std::vector<std::string>& t) {
        int32_t slot = 0;
        if (t.size() > 2 || (t.size() == 2 && (!parse_decimal(t[1], &slot) || slot < 0))) return bad("loadstate");
        // The slot shares the kind word with the flag bits, so its low four bits are kept: 17
        // becomes 1. One frame makes the load happen once.
        add(make(kScriptLoadState | ((uint32_t)slot & 15u), 1));
    }

    // poke, pokefor, forcepoke: an address and the bytes (odd or non-hex
    // bytes drop the line quietly); pokefor adds its frame count.
    void poke(const std::vector<std::string>& t, uint32_t kind, bool counted) {
        const char* name = t[0].c_str();
        size_t args = counted ? 4 : 3;
        ScriptEntry e = make(kind, 1);
        if (t.size() != args || !parse_hex(t[1], &e.address)) return bad(name);
        if (!parse_bytes(t[2], &e.data)) return;
        if (counted) {
            if (!parse_decimal(t[3], &e.frames)) return bad(name);
            // A count of 0 or less becomes one frame, so the poke is still written.
            if (e.frames < 1) e.frames = 1;
        }
        // The address is compared first so that the subtraction cannot wrap. At 1FFFF one byte
        // fits and two do not.
        if (e.address > kScriptWramSize || e.data.size() > kScriptWramSize - e.address) {
            fprintf(stderr, "script: %s outside work RAM (0-1FFFF): %s\n", name, line->c_str());
            return;
        }
        add(std::move(e));
    }

    void until(const std::vector<std::string>& t, uint8_t width) {
        const char* name = t[0].c_str();
        ScriptEntry e = make(kScriptUntil, 0);
        e.width = width;
        e.timeout = kScriptDefaultTimeout;
        uint32_t value = 0;
        if (t.size() < 4 || t.size() > 5 || !parse_hex(t[1], &e.address) || !parse_hex(t[3], &value) ||
            (t[2] != "==" && t[2] != "!=") || (t.size() == 5 && (!parse_decimal(t[4], &e.timeout) || e.timeout < 0)))
            return bad(name);
        // The last address allowed depends on the width: 1FFFF for one byte, 1FFFE for two, which
        // keeps run_until's second read inside work RAM. The value must fit the width too, or "=="
        // could never match.
        if (value > (width == 1 ? 0xFFu : 0xFFFFu) || e.address > kScriptWramSize - width) return bad(name);
        e.negate = t[2] == "!=" ? 1 : 0;
        e.expected = (uint16_t)value;
        add(std::move(e));
    }

    void dump(const std::vector<std::string>& t) {
        if (t.size() < 2) return;
        if (t.size() > 2 || !dump_name_valid(t[1])) {
            fprintf(stderr, "script: dump names use letters, digits, '.', '_' and '-': %s\n", line->c_str());
            return;
        }
        ScriptEntry e = make(kScriptDump, 0);
        e.dump_name = t[1];
        add(std::move(e));
    }

    // For commands without arguments. The frame count follows the kind: a reset is held for one
    // frame, while quit is instant and has 0.
    void bare(const std::vector<std::string>& t, uint32_t kind, int32_t frames) {
        if (t.size() != 1) return bad(t[0].c_str());
        add(make(kind, frames));
    }

    void parse(const std::string& text) {
        line = &text;
        // A '#' starts a comment anywhere in the line; without one, find returns npos and the
        // whole line is kept. Messages still show the full line.
        std::string body = text.substr(0, text.find('#'));
        std::vector<std::string> t;
        size_t at = 0;
        while (at < body.size()) {
            while (at < body.size() && isspace((unsigned char)body[at])) at++;
            size_t end = at;
            while (end < body.size() && !isspace((unsigned char)body[end])) end++;
            if (end > at) t.push_back(body.substr(at, end - at));
            at = end;
        }
        if (t.empty()) return;
        const std::string& c = t[0];
        if (c == "wait") wait(t);
        else if (c == "press") press(t);
        else if (c == "turbo") switch_command(t, true);
        else if (c == "renderer") switch_command(t, false);
        else if (c == "loadstate") loadstate(t);
        else if (c == "reset") bare(t, kScriptReset, 1);
        else if (c == "poke") poke(t, kScriptPoke, false);
        else if (c == "pokefor") poke(t, kScriptPoke, true);
        else if (c == "forcepoke") poke(t, kScriptForcePoke, false);
        else if (c == "until") until(t, 1);
        else if (c == "until16") until(t, 2);
        else if (c == "dump") dump(t);
        else if (c == "quit") bare(t, kScriptQuit, 0);
        else fprintf(stderr, "script: unknown command '%s'\n", c.c_str());
    }
};

}  // namespace

// A name without separators goes straight to parse_one_button. In a list the bits are joined:
// "a,b|start" gives 100 + 1 + 8 = 109 in hexadecimal. An empty part, as in "a++b", or one of 32
// characters or more makes the whole result 0.
uint32_t script_parse_buttons(const char* text) {
    if (!text) return 0;
    size_t length = strlen(text);
    bool split = false;
    for (size_t i = 0; i < length; i++) split = split || is_separator(text[i]);
    if (!split) return parse_one_button(text);
    uint32_t mask = 0;
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        while (end < length && !is_separator(text[end])) end++;
        size_t part = end - start;
        if (part == 0 || part >= 32) return 0;
        char name[32];
        memcpy(name, text + start, part);
        name[part] = 0;
        mask |= parse_one_button(name);
        start = end + 1;  // a separator at the very end ends the list
    }
    return mask;
}

// The old script is cleared before parsing, so its forced pokes and end flags are gone even when
// this returns false for want of entries.
bool script_load_text(const char* text, size_t length, const char* name) {
    g_script = ScriptPlayer{};
    Parser parser;
    size_t number = 0;
    for (size_t at = 0; at < length;) {
        size_t end = at;
        while (end < length && text[end] != '\n') end++;
        std::string line(text + at, end - at);
        at = end + 1;
        number++;
        // Removed before the length check, so a Windows line end does not count towards the 255
        // characters.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (char& c : line)
            if (c == '\0') c = ' ';
        if (line.size() > kMaxLine) {
            fprintf(stderr, "script: line %zu is longer than %zu characters; ignored\n", number, kMaxLine);
            continue;
        }
        parser.parse(line);
    }
    if (g_script.entries.empty()) return false;
    g_script.loaded = true;
    g_script.index = 0;
    // The same start advance gives later entries: waiting, with the entry's own wait as the
    // countdown.
    g_script.phase = 1;
    g_script.phase_counter = g_script.entries[0].wait;
    fprintf(stderr, "script: loaded %d entries from '%s'\n", (int)g_script.entries.size(), name);
    return true;
}

bool script_read_file(const char* path, std::string* text, std::string* why) {
    std::vector<uint8_t> bytes;
    if (!os_read_file(path, kScriptMaxBytes, &bytes, why)) return false;
    text->assign(bytes.begin(), bytes.end());
    return true;
}

bool script_load(const char* path) {
    std::string text, why;
    if (!script_read_file(path, &text, &why)) {
        // A script loaded earlier does not play on after a failed read.
        g_script = ScriptPlayer{};
        fprintf(stderr, "script: cannot open '%s' (%s)\n", path, why.c_str());
        return false;
    }
    return script_load_text(text.data(), text.size(), path);
}
