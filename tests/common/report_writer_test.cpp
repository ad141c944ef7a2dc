// The signal-safe writer's formatting and JSON escaping.
#include "runtime/common/report_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

// Runs report_escape into a local buffer and checks two rules for each caller: the returned count
// equals the terminated length, and it never exceeds capacity - 1. The capacity must lie between 1
// and 1024, the size of that buffer.
std::string escaped(const std::string& text, size_t capacity, size_t max_in = (size_t)-1) {
    char out[1024];
    size_t n = report_escape(out, capacity, text.c_str(), max_in);
    EXPECT_EQ(n, strlen(out));
    EXPECT_LE(n, capacity - 1);
    return out;
}

TEST(ReportWriter, EscapesEveryByteClass) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"\n\r\t", "\\n\\r\\t"},
        {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
        {"\x7f caf\xC3\xA9 \xE2\x9C\x93", "\x7f caf\xC3\xA9 \xE2\x9C\x93"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(escaped(c.text, 256), c.json) << c.text;
    char out[8];
    // Null text reads as empty even with an input limit of 5, and the output is still terminated.
    EXPECT_EQ(report_escape(out, sizeof out, nullptr, 5), 0u);
    EXPECT_STREQ(out, "");
}

// The text stops before a byte whose escape could reach the capacity, so no
// escape is ever cut in half.
TEST(ReportWriter, CutsBeforeAnEscapeCouldBeSplit) {
    struct Case {
        std::string text;
        size_t capacity;
        std::string json;
    };
    // A byte is taken only if six more characters would fit, whatever its real size. At capacity
    // 12 the sixth letter passes, as 5 + 6 is 11, and the seventh stops at 6 + 6. At capacity 6
    // nothing fits, since 0 + 6 > 5.
    const Case cases[] = {
        {"abcdefghij", 8, "ab"},            // 2 + 6 > 7 stops after two bytes
        {"abcdefghij", 12, "abcdef"},
        {"\x01\x01\x01", 12, "\\u0001"},    // 6 + 6 > 11: no second escape
        {"\x01\x01\x01", 13, "\\u0001\\u0001"},
        {"\"\"\"\"", 11, "\\\"\\\"\\\""},  // 6 + 6 > 10 stops after three quotes
        {"xyz", 6, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(escaped(c.text, c.capacity), c.json) << c.capacity;
    EXPECT_EQ(escaped("abcdef", 64, 3), "abc");
}

TEST(ReportWriter, FormatsNumbers) {
    struct Case {
        void (*put)(ReportWriter*);
        const char* text;
    };
    // The hex width is a minimum: 0x1234567 at width 4 keeps its seven digits. The four-decimal
    // form rounds and carries, so 99.99996 becomes 100.0000, and negative values and NaN print as
    // zero.
    const Case cases[] = {
        {[](ReportWriter* w) { report_put_u64(w, 0); }, "0"},
        {[](ReportWriter* w) { report_put_u64(w, UINT64_MAX); }, "18446744073709551615"},
        {[](ReportWriter* w) { report_put_i64(w, INT64_MIN); }, "-9223372036854775808"},
        {[](ReportWriter* w) { report_put_i64(w, -1); }, "-1"},
        {[](ReportWriter* w) { report_put_hex(w, 0xFF10, 6); }, "00FF10"},
        {[](ReportWriter* w) { report_put_hex(w, 0x1234567, 4); }, "1234567"},
        {[](ReportWriter* w) { report_put_padded(w, 7, 4); }, "0007"},
        {[](ReportWriter* w) { report_put_fixed4(w, 33.333333); }, "33.3333"},
        {[](ReportWriter* w) { report_put_fixed4(w, 66.666667); }, "66.6667"},
        {[](ReportWriter* w) { report_put_fixed4(w, 99.99996); }, "100.0000"},
        {[](ReportWriter* w) { report_put_fixed4(w, -2.0); }, "0.0000"},
        {[](ReportWriter* w) { report_put_fixed4(w, 0.0 / 0.0); }, "0.0000"},
    };
    for (const Case& c : cases) {
        ReportWriter w;
        report_to_memory(&w);
        c.put(&w);
        EXPECT_STREQ(report_text(&w), c.text);
    }
}

// Memory mode cuts a long text and says so; a file descriptor gets it all.
TEST(ReportWriter, LongTextsInBothModes) {
    // Three buffers and 17 more bytes make the descriptor writer send its buffer several times and
    // end on a partly filled one.
    std::string long_text(kReportWriterBuffer * 3 + 17, 'x');
    ReportWriter memory;
    report_to_memory(&memory);
    report_put(&memory, long_text.c_str());
    EXPECT_EQ(strlen(report_text(&memory)), kReportWriterBuffer - 1);
    EXPECT_FALSE(report_flush(&memory));

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ReportWriter file;
    report_to_fd(&file, pipe_fds[1]);
    // Nothing reads until the writing is done, so the whole text must fit in the pipe or this
    // would block.
    report_put(&file, long_text.c_str());
    EXPECT_TRUE(report_flush(&file));
    // The read loop below ends only when no write end is open; with this one left open, the last
    // read would wait forever.
    close(pipe_fds[1]);
    std::string read_back;
    char chunk[4096];
    for (ssize_t n; (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0;) read_back.append(chunk, (size_t)n);
    close(pipe_fds[0]);
    EXPECT_EQ(read_back, long_text);

    ReportWriter closed;
    // This descriptor number was closed above, so the write fails and the flush must report it.
    // Opening another descriptor in between could reuse the number and spoil the check.
    report_to_fd(&closed, pipe_fds[1]);
    report_put(&closed, "lost");
    EXPECT_FALSE(report_flush(&closed));
}

}  // namespace
