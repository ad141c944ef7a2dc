/*
 * Exercises the text helpers: cursor functions that hand out lines, fields and words, key and
 * value splitting, comparisons, UTF-8 cuts, line breaking, a growing byte buffer and whole-file
 * reads. Most tests walk a table of inputs and expected results, and the tokenizer tests pass
 * through one shared loop that collects the pieces a cursor function returns. The helpers that
 * split text take it as writable memory, so those tests work on copies of the literals. No state
 * passes from one test to another, and the file tests put their files in a temporary directory of
 * their own.
 */
#include "runtime/common/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "runtime/common/os.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs a cursor function over a copy of text until it yields null (or, for
// words, an empty string) and returns the pieces.
template <typename Next>
std::vector<std::string> pieces(const char* text, Next next, size_t limit = 10) {
    // The range ends one past strlen so that the terminator is copied too. The cursor functions
    // take a writable char pointer, which must not lead into a string literal.
    std::vector<char> buf(text, text + strlen(text) + 1);
    char* cursor = buf.data();
    std::vector<std::string> out;
    // text_next_word answers the end of the text with empty strings and not with null, so the
    // limit is what ends the loop for words.
    while (out.size() < limit) {
        char* piece = next(&cursor);
        // A std::string must not be built from a null pointer, so this test comes before the push.
        if (!piece) break;
        out.push_back(piece);
    }
    return out;
}

TEST(Text, NextLineTrimsAndDropsComments) {
    // The first line loses its indent, the comment, the blanks before it and the carriage return.
    // The empty second line is still returned, so a caller can count lines, and the last line
    // needs no newline.
    auto lines = pieces("  a = 1   # note\r\n\n b", [](char** c) { return text_next_line(c); });
    EXPECT_EQ(lines, (std::vector<std::string>{"a = 1", "", "b"}));
    // A newline at the very end opens one more, empty line: two newlines give three pieces.
    lines = pieces("x\n#only comment\n", [](char** c) { return text_next_line(c); });
    EXPECT_EQ(lines, (std::vector<std::string>{"x", "", ""}));
    char* null_cursor = nullptr;
    EXPECT_EQ(text_next_line(&null_cursor), nullptr);
}

TEST(Text, NextFieldKeepsTrailingBlanks) {
    // Only leading blanks go: the field " x " comes back as "x ".
    auto fields = pieces(" x , y", [](char** c) { return text_next_field(c, ','); });
    EXPECT_EQ(fields, (std::vector<std::string>{"x ", "y"}));
    // Separators are not merged. Three commas make four fields, among them the one after the last
    // comma.
    fields = pieces("a,,b,", [](char** c) { return text_next_field(c, ','); });
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "", "b", ""}));
}

TEST(Text, NextWordHonoursQuotes) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    // Quotes are removed and protect the blanks inside them, tabs separate words as spaces do, and
    // an unclosed quote runs to the end of the text.
    const Case cases[] = {
        {"\"a b\" c", {"a b", "c", "", ""}},
        {"  one\ttwo  ", {"one", "two", "", ""}},
        {"\"open quote", {"open quote", "", "", ""}},
        {"", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pieces(c.text, [](char** cur) { return text_next_word(cur); }, 4), c.words) << c.text;
    }
}

TEST(Text, SplitKeyValue) {
    struct Case {
        const char* line;
        const char* key;
        const char* value;  // null: no "="
    };
    // The first "=" splits the line, so "key=value = more" keeps its second one in the value.
    // Blanks on both sides of the split go, but those before the key stay, as in " lead".
    const Case cases[] = {
        {"Volume =  80", "Volume", "80"},
        {"key=value = more", "key", "value = more"},
        {" lead\t= x", " lead", "x"},
        {"=empty key", "", "empty key"},
        {"no separator", "no separator", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<char> buf(c.line, c.line + strlen(c.line) + 1);
        char* value = text_split_key_value(buf.data());
        // Without a separator the line is left whole in the buffer, which the key check below
        // confirms.
        if (!c.value) {
            EXPECT_EQ(value, nullptr) << c.line;
        } else {
            ASSERT_NE(value, nullptr) << c.line;
            EXPECT_STREQ(value, c.value);
        }
        EXPECT_STREQ(buf.data(), c.key) << c.line;
    }
}

TEST(Text, ParseBool) {
    struct Case {
        const char* word;
        int known;
        uint8_t value;
    };
    const Case cases[] = {
        {"on", 1, 1}, {"YES", 1, 1},   {"0", 1, 0},     {"False", 1, 0}, {"TRUE", 1, 1}, {"off", 1, 0},
        {"on ", 0, 0}, {"2", 0, 0},    {"maybe", 0, 0}, {"", 0, 0},      {"o", 0, 0},    {"yess", 0, 0},
    };
    for (const Case& c : cases) {
        // 7 is neither true nor false, so the checks show whether an unknown word left the flag
        // alone.
        uint8_t flag = 7;
        EXPECT_EQ(text_parse_bool(c.word, &flag), c.known) << c.word;
        EXPECT_EQ(flag, c.known ? c.value : 7) << c.word;
        // With a null flag the return value changes its meaning from "word known" to the boolean
        // itself: "off" gives 1 with a flag and 0 without. Unknown words then read as false.
        EXPECT_EQ(text_parse_bool(c.word, nullptr), c.known ? c.value : 0) << c.word;
    }
}

TEST(Text, PrefixesAndCaseFolding) {
    // A match returns the position just past the prefix within the same text, and a mismatch or a
    // text shorter than the prefix returns null.
    EXPECT_STREQ(text_skip_prefix("include x", "include "), "x");
    EXPECT_EQ(text_skip_prefix("Include x", "include "), nullptr);
    EXPECT_EQ(text_skip_prefix("inc", "include"), nullptr);
    EXPECT_STREQ(text_skip_prefix_nocase("KeyMap]", "keymap"), "]");
    EXPECT_EQ(text_skip_prefix_nocase("Key", "keymap"), nullptr);
    EXPECT_STREQ(text_skip_prefix_nocase("abc", ""), "abc");
    EXPECT_EQ(text_equal_nocase("Fullscreen", "FULLSCREEN"), 1);
    EXPECT_EQ(text_equal_nocase("Full", "Fullscreen"), 0);
    EXPECT_EQ(text_equal_nocase("Fullscreen", "Full"), 0);
    EXPECT_EQ(text_equal_nocase("", ""), 1);
    // Only A-Z fold: '[' and '{' stay different from each other's cases.
    EXPECT_EQ(text_equal_nocase("[", "{"), 0);
}

TEST(Text, PathSibling) {
    struct Case {
        const char* path;
        const char* sibling;
    };
    // The last separator of either kind counts, so "mixed/dir\\rom.sfc" is cut after the
    // backslash. What follows it is replaced, and a bare name has no directory to keep.
    const Case cases[] = {
        {"C:\\games\\snes\\rom.sfc", "C:\\games\\snes\\config.ini"},
        {"/home/p/rom.sfc", "/home/p/config.ini"},
        {"mixed/dir\\rom.sfc", "mixed/dir\\config.ini"},
        {"rom.sfc", "config.ini"},
        {"dir/", "dir/config.ini"},
    };
    for (const Case& c : cases) {
        char* s = text_path_sibling(c.path, "config.ini");
        EXPECT_STREQ(s, c.sibling) << c.path;
        // The result is heap memory that belongs to the caller.
        free(s);
    }
}

// A copy cut short ends before the character the cut falls in, so that
// no label or path holds half a character.
TEST(Text, CopiesCutAtACharacter) {
    const struct {
        const char* text;
        const char* copy;  // into 6 bytes
    } cases[] = {
        {"abcdefgh", "abcde"},
        {"abcde", "abcde"},
        {"ab\xE2\x82\xAC\xE2\x82\xAC", "ab\xE2\x82\xAC"},  // two euro signs: the second does not fit
        {"abcd\xC3\xA4", "abcd"},                          // a two-byte letter at the cut
        {"\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},  // four-byte characters
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        // Six bytes hold five of text and the terminator. "ab" and one euro sign fill those five
        // exactly, while in "abcd" plus a two-byte letter the cut at 5 falls inside the letter and
        // moves back to 4.
        char out[6];
        memset(out, 'x', sizeof out);
        text_copy(out, sizeof out, c.text);
        EXPECT_STREQ(out, c.copy) << (c.text ? c.text : "(none)");
    }
    // The euro sign takes bytes 2 to 4, so a cut at 4 moves back to its start at 2. A cut at 5
    // lies after it and stays.
    EXPECT_EQ(text_utf8_cut("ab\xE2\x82\xAC", 4), 2u);
    EXPECT_EQ(text_utf8_cut("ab\xE2\x82\xAC", 5), 5u);
    char tiny[1] = {'x'};
    text_copy(tiny, sizeof tiny, "abc");
    EXPECT_EQ(tiny[0], 0);
    text_copy(nullptr, 4, "abc");  // nothing to copy into
    char shifted[16] = "..label";
    text_copy(shifted, sizeof shifted, shifted + 2);  // out may overlap the text
    EXPECT_STREQ(shifted, "label");
}

// Lines break at the last blank that leaves them at least half full, else
// in the word; the rest starts past the blank.
// Parts listed as a sentence lists them, the last after "and".
TEST(Text, JoinListed) {
    const struct {
        std::vector<std::string> parts;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{"battery RAM"}, "battery RAM"},
        {{"a", "b"}, "a and b"},
        {{"a", "b", "c"}, "a, b and c"},
    };
    // The comma joins all but the last two parts, so a pair gets only the "and".
    for (const auto& c : cases) EXPECT_EQ(text_join_listed(c.parts), c.text) << c.text;
}

TEST(Text, LineBreaks) {
    struct Case {
        const char* text;
        size_t width;
        std::vector<std::string> lines;
    };
    // With width 10, "a verylongwordindeed" could only break at a blank after one character, less
    // than half the width, so it is cut at 10 inside the word. In "gap  here" one of the two
    // blanks is dropped and the other stays on the line.
    const Case cases[] = {
        {"short", 10, {"short"}},
        {"exactly 10", 10, {"exactly 10"}},
        {"one two three four", 10, {"one two", "three four"}},
        {"a verylongwordindeed", 10, {"a verylong", "wordindeed"}},  // the blank leaves "a" alone
        {"abcdefghijklmnop", 5, {"abcde", "fghij", "klmno", "p"}},
        {"wide gap  here", 6, {"wide", "gap ", "here"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        const char* text = c.text;
        size_t left = strlen(text);
        while (left) {
            // n is the length of the line and next the distance to the following one. For "one two
            // three four" they are 7 and 8, the difference being the dropped blank.
            size_t next = 0, n = text_line_break(text, left, c.width, &next);
            lines.emplace_back(text, n);
            // A step of 0 would leave the loop running forever on the same text.
            ASSERT_GT(next, 0u);
            text += next;
            left -= next;
        }
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(Text, AssignCopyReplacesTheOldString) {
    char* s = nullptr;
    text_assign_copy(&s, "first");
    EXPECT_STREQ(s, "first");
    const char* source = "second";
    text_assign_copy(&s, source);
    EXPECT_STREQ(s, "second");
    // The string is a copy at another address, so it does not depend on the source staying alive.
    EXPECT_NE(s, source);
    text_assign_copy(&s, nullptr);
    EXPECT_EQ(s, nullptr);
}

TEST(Text, BufferGrowth) {
    // A zeroed record is a valid empty buffer and needs no other setup.
    TextBuffer buf = {};
    const uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    text_buffer_append(&buf, ten, 10);
    EXPECT_EQ(buf.length, 10u);
    EXPECT_EQ(buf.capacity, 10u);
    text_buffer_append(&buf, "x", 1);
    EXPECT_EQ(buf.length, 11u);
    // The first append allocated exactly 10 bytes. One more byte takes the capacity to 23, beyond
    // the 11 needed, which leaves room for further small appends.
    EXPECT_EQ(buf.capacity, 23u);
    text_buffer_append(&buf, "", 0);
    EXPECT_EQ(buf.length, 11u);
    EXPECT_EQ(memcmp(buf.data, ten, 10), 0);
    EXPECT_EQ(buf.data[10], 'x');
    std::vector<uint8_t> big(100, 0xAB);
    text_buffer_append(&buf, big.data(), big.size());
    EXPECT_EQ(buf.length, 111u);
    // 11 + 100 bytes outgrow that kind of step, and the capacity becomes exactly the 111 needed.
    EXPECT_EQ(buf.capacity, 111u);
    EXPECT_EQ(buf.data[110], 0xAB);
    text_buffer_free(&buf);
    EXPECT_EQ(buf.data, nullptr);
}

TEST(Text, ReadFile) {
    TempDir dir;
    std::string path = dir.file("config.ini");
    // The zero byte in the middle shows that the length comes from the file: 8 bytes, where strlen
    // would stop at 4.
    const char content[] = "a=1\n\0b=2";
    ASSERT_TRUE(os_write_file_atomic(path.c_str(), content, sizeof content - 1, nullptr));
    uint64_t length = 0;
    char* text = text_read_file(path.c_str(), 256u << 20, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, sizeof content - 1);
    EXPECT_EQ(memcmp(text, content, sizeof content - 1), 0);
    // The terminator lies one past the reported length and is not counted in it.
    EXPECT_EQ(text[length], '\0');
    free(text);

    std::string empty = dir.file("empty");
    ASSERT_TRUE(os_write_file_atomic(empty.c_str(), "", 0, nullptr));
    text = text_read_file(empty.c_str(), 256u << 20, nullptr);
    // An empty file gives an empty string, which keeps null for failures. The length pointer may
    // be null.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    free(text);
}

TEST(Text, ReadFileRefusesDirectoriesPipesAndMissingFiles) {
    TempDir dir;
    std::string fifo = dir.file("pipe");
    // Opening a pipe for reading normally blocks until a writer appears, so a reader that does not
    // guard against this would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& p : {dir.path, fifo, dir.file("absent"), std::string("/dev/null")}) {
        // A failed read must leave the caller's length as it was, which the odd start value makes
        // visible.
        uint64_t length = 99;
        std::string error;
        EXPECT_EQ(text_read_file(p.c_str(), 256u << 20, &length, &error), nullptr) << p;
        EXPECT_EQ(length, 99u) << p;
        EXPECT_NE(error.find(p), std::string::npos) << error;
    }
}

}  // namespace
