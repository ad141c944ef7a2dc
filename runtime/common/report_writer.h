// Text written in pieces through a fixed buffer, with its own number
// formatting and JSON escaping: no stdio, no allocation and no locks, so a
// fatal-signal handler can use it as well as a normal exit. The writer goes
// to a file descriptor, or keeps everything in its buffer (cut when full)
// for short texts such as paths and console lines.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kReportWriterBuffer = 4096;

struct ReportWriter {
    int fd;        // -1: the buffer is the text
    bool failed;   // a write failed, or the text was cut
    size_t used;
    char buffer[kReportWriterBuffer];
};

void report_to_fd(ReportWriter* w, int fd);
void report_to_memory(ReportWriter* w);
// The text kept in memory mode, always terminated.
const char* report_text(ReportWriter* w);
// Writes what is buffered; true when no write (or cut) failed so far. A
// descriptor that takes nothing within a quarter second (a stopped
// terminal, a full pipe) counts as a failed write.
bool report_flush(ReportWriter* w);

void report_put(ReportWriter* w, const char* text);
void report_put_n(ReportWriter* w, const char* text, size_t n);
void report_put_char(ReportWriter* w, char c);
void report_put_u64(ReportWriter* w, uint64_t value);
void report_put_i64(ReportWriter* w, int64_t value);
// Upper-case hexadecimal, zero-padded to at least min_digits.
void report_put_hex(ReportWriter* w, uint64_t value, int min_digits);
// Fixed point with four decimals, rounded ("12.3457"); negative and
// non-finite values print as 0.0000.
void report_put_fixed4(ReportWriter* w, double value);
// Decimal, zero-padded to width digits.
void report_put_padded(ReportWriter* w, uint64_t value, int width);

// JSON string escaping into out (capacity bytes, always terminated): a
// backslash or a double quote gets a backslash, line feed, carriage return
// and tab become \n \r \t, other bytes below 0x20 \u00XX, every other byte
// (UTF-8 included) is copied. At most max_in bytes of text are read. The
// text stops before a byte whose escape could reach capacity - 1, so a cut
// never splits an escape. Returns the length; a null text gives "".
size_t report_escape(char* out, size_t capacity, const char* text, size_t max_in);
// The same straight into the writer, at that capacity (at most 1024).
void report_put_escaped(ReportWriter* w, const char* text, size_t capacity, size_t max_in = (size_t)-1);
