/*
 * Builds text in a fixed buffer and either sends it to a descriptor or keeps it there. A report_to
 * function must set the writer up first. The number functions format on the stack and hand their
 * digits to report_put_n, which writes a full buffer out or, in memory mode, cuts the text. The
 * remainder goes to the descriptor only on report_flush, and a failure stays recorded until the
 * writer is set up again.
 */
#include "runtime/common/report_writer.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

void report_to_fd(ReportWriter* w, int fd) {
    w->fd = fd;
    w->failed = false;
    w->used = 0;
    w->buffer[0] = '\0';
}

void report_to_memory(ReportWriter* w) { report_to_fd(w, -1); }

const char* report_text(ReportWriter* w) {
    w->buffer[w->used < kReportWriterBuffer ? w->used : kReportWriterBuffer - 1] = '\0';
    return w->buffer;
}

// A terminal stopped with Ctrl+S, or a pipe nobody reads, must not hold a
// crash or a stalled end in its write for ever: what cannot go out within
// a short wait is dropped.
static bool can_write_soon(int fd) {
    struct pollfd p = {fd, POLLOUT, 0};
    int ready;
    // An interrupted poll begins a new wait of 250 ms.
    do ready = poll(&p, 1, 250);
    while (ready < 0 && errno == EINTR);
    // An error or hang-up reported without POLLOUT counts as not ready.
    return ready == 1 && (p.revents & POLLOUT);
}

// Empties the buffer whether or not the bytes went out: report_put_n loops until there is room, so
// used must return to 0 after a failure too. Once failed is set nothing more is polled or written,
// so a stuck descriptor costs one wait, not one for each full buffer.
static void write_out(ReportWriter* w) {
    const char* p = w->buffer;
    size_t left = w->used;
    while (left > 0 && !w->failed) {
        if (!can_write_soon(w->fd)) {
            w->failed = true;
            break;
        }
        ssize_t n = write(w->fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            w->failed = true;
            break;
        }
        p += n;
        left -= (size_t)n;
    }
    w->used = 0;
}

bool report_flush(ReportWriter* w) {
    if (w->fd >= 0) write_out(w);
    return !w->failed;
}

void report_put_n(ReportWriter* w, const char* text, size_t n) {
    while (n > 0) {
        // Memory mode keeps one byte for the terminator.
        size_t room = kReportWriterBuffer - w->used - (w->fd < 0 ? 1 : 0);
        if (room == 0) {
            if (w->fd < 0) {
                w->failed = true;
                return;
            }
            write_out(w);
            continue;
        }
        size_t take = n < room ? n : room;
        memcpy(w->buffer + w->used, text, take);
        w->used += take;
        text += take;
        n -= take;
    }
}

void report_put(ReportWriter* w, const char* text) {
    if (text) report_put_n(w, text, strlen(text));
}

void report_put_char(ReportWriter* w, char c) { report_put_n(w, &c, 1); }

// Digits are collected lowest first, then reversed: 42 at width 4 collects 2, 4, 0, 0 and prints
// 0042. Widths above 24 give 24 digits.
void report_put_padded(ReportWriter* w, uint64_t value, int width) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < (int)sizeof digits);
    while (n < width && n < (int)sizeof digits) digits[n++] = '0';
    char text[24];
    for (int i = 0; i < n; i++) text[i] = digits[n - 1 - i];
    report_put_n(w, text, (size_t)n);
}

void report_put_u64(ReportWriter* w, uint64_t value) { report_put_padded(w, value, 1); }

void report_put_i64(ReportWriter* w, int64_t value) {
    if (value < 0) {
        report_put_char(w, '-');
        // Subtracting as unsigned avoids signed overflow: INT64_MIN becomes 9223372036854775808,
        // which int64_t cannot hold.
        report_put_u64(w, (uint64_t)0 - (uint64_t)value);
    } else {
        report_put_u64(w, (uint64_t)value);
    }
}

void report_put_hex(ReportWriter* w, uint64_t value, int min_digits) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    while (n < min_digits && n < 16) digits[n++] = '0';
    char text[16];
    for (int i = 0; i < n; i++) text[i] = digits[n - 1 - i];
    report_put_n(w, text, (size_t)n);
}

void report_put_fixed4(ReportWriter* w, double value) {
    // Beyond 2^53 / 10^4 the digits would be noise; such figures never occur.
    if (!(value > 0.0) || !std::isfinite(value) || value >= 9.0e11) value = 0.0;
    // 3.00214 scales to 30021 and prints as 3.0021; without the padding below it would read 3.21.
    uint64_t scaled = (uint64_t)llround(value * 10000.0);
    report_put_u64(w, scaled / 10000);
    report_put_char(w, '.');
    report_put_padded(w, scaled % 10000, 4);
}

size_t report_escape(char* out, size_t capacity, const char* text, size_t max_in) {
    if (capacity == 0) return 0;
    size_t len = 0;
    for (size_t i = 0; text && i < max_in && text[i]; i++) {
        // Room for the longest escape is required even before a plain character, so capacity 10
        // takes at most four of those.
        if (len + 6 > capacity - 1) break;
        // As a signed char, a UTF-8 byte from 0x80 up would be negative and be taken for a control
        // character.
        unsigned char c = (unsigned char)text[i];
        if (c == '\\' || c == '"') {
            out[len++] = '\\';
            out[len++] = (char)c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out[len++] = '\\';
            out[len++] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else if (c < 0x20) {
            memcpy(out + len, "\\u00", 4);
            out[len + 4] = "0123456789abcdef"[c >> 4];
            out[len + 5] = "0123456789abcdef"[c & 15];
            len += 6;
        } else {
            out[len++] = (char)c;
        }
    }
    out[len] = '\0';
    return len;
}

void report_put_escaped(ReportWriter* w, const char* text, size_t capacity, size_t max_in) {
    char escaped[1024];
    if (capacity > sizeof escaped) capacity = sizeof escaped;
    report_put_n(w, escaped, report_escape(escaped, capacity, text, max_in));
}
