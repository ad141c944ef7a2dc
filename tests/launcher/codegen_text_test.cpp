// The code-generation action's text readers: path joining, JSON string
// members, version order and the progress fraction.
#include <gtest/gtest.h>

#include <string>

#include "launcher/codegen.h"

// Runs the launcher's small text readers over tables of inputs and expected results. Each one gets
// plain strings and returns a number, and the path and JSON readers also fill a buffer of limited
// size. The cases settle what happens at the edges: missing members, broken escapes, uneven
// version numbers and buffers that are too small.
TEST(CodegenText, PathJoinAddsOneSeparatorAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* base;
        const char* part;
        const char* joined;
    };
    const Case cases[] = {{"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"", "b", "b"}, {"c:\\x\\", "b", "c:\\x\\b"}};
    for (const Case& c : cases) {
        char out[32];
        EXPECT_EQ(codegen_path_join(out, sizeof out, c.base, c.part), 1) << c.base;
        EXPECT_STREQ(out, c.joined);
    }
    // "/abc/de" needs 8 bytes with its terminator, so it is refused and the buffer is emptied, not
    // cut. "/ab/c" needs exactly 6 and fits.
    char small[6];
    EXPECT_EQ(codegen_path_join(small, sizeof small, "/abc", "de"), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(codegen_path_join(small, sizeof small, "/ab", "c"), 1);
}

TEST(CodegenText, JsonStringMembers) {
    struct Case {
        const char* json;
        const char* key;
        int found;
        const char* value;
    };
    const Case cases[] = {
        {R"({"version":"1.2.0"})", "version", 1, "1.2.0"},
        {R"({"version": "1.2.0"})", "version", 1, "1.2.0"},
        {R"({"version" :	"1.2"})", "version", 1, "1.2"},
        {R"({"old_version":"9","version":"2"})", "version", 1, "2"},
        {R"({"version":"", "x":"y"})", "version", 0, ""},
        {R"({"version":3})", "version", 0, ""},
        {R"({"message":"a\"b\\c\nd"})", "message", 1, "a\"b\\c\nd"},
        {R"({"message":"\u0041\u00e9\u00zz"})", "message", 1, "A??zz"},
        {R"({"message":"\q)", "message", 1, "q"},
        {R"({"message":"end\)", "message", 1, "end\\"},
        {R"({"message":"unterminated)", "message", 1, "unterminated"},
        {R"({"event":"phase"})", "message", 0, ""},
        {"", "event", 0, ""},
    };
    for (const Case& c : cases) {
        // The old content shows that a member not found still clears the buffer.
        char out[64] = "junk";
        EXPECT_EQ(codegen_json_string_value(c.json, c.key, out, sizeof out), c.found) << c.json;
        EXPECT_STREQ(out, c.value) << c.json;
    }
    // Unlike a path, a long value is cut to fit: three characters and the terminator, still
    // reported as found.
    char cut[4];
    EXPECT_EQ(codegen_json_string_value(R"({"k":"abcdef"})", "k", cut, sizeof cut), 1);
    EXPECT_STREQ(cut, "abc");
}

TEST(CodegenText, VersionOrder) {
    struct Case {
        const char* installed;
        const char* latest;
        int newer;
    };
    // Parts compare as numbers, so 1.10 is above 1.9, and a missing or empty part counts as 0,
    // which makes 1..2 equal to 1.0.2. A leading v of either case is ignored.
    const Case cases[] = {
        {"v1.2", "1.2.1", 1}, {"1.10", "v1.9", 0}, {"1.2", "1.2", 0},   {"1.2", "1.2.0", 0},
        {"1.2.0", "1.2", 0},  {"1.2", "1.3", 1},   {"2", "10", 1},      {"v1.2-rc1", "v1.2-rc1", 0},
        {"1.2-rc1", "1.2.1", 1}, {"", "1", 1},     {"1", "", 0},        {"V3", "v3", 0},
        {"1..2", "1.0.2", 0}, {"abc", "xyz", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codegen_version_newer(c.installed, c.latest), c.newer) << c.installed << " -> " << c.latest;
    }
}

TEST(CodegenText, ProgressFraction) {
    struct Case {
        const char* json;
        double pct;
    };
    // A missing or non-numeric value gives -1, which cannot be mistaken for a fraction.
    const Case cases[] = {{R"({"pct":0.5})", 0.5}, {R"({"pct": 1})", 1.0}, {R"({"event":"phase"})", -1},
                          {R"({"pct":"x"})", -1}, {R"({"pct":})", -1}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(codegen_json_pct(c.json), c.pct) << c.json;
}
