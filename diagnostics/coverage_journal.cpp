// The journal: one JSON line per newly discovered site, appended as the
// sites are found, so that a crash loses at most the last unflushed second.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "diagnostics/coverage.h"
#include "diagnostics/coverage_state.h"
#include "runtime/exec/snes_frame.h"

FILE* g_coverage_journal = nullptr;

// Static because the stream uses it until fclose; one buffer is enough, as only one journal is
// open at a time.
static char g_journal_buffer[65536];

// Appends to a regular file only: a pipe or a device named by
// TESSERA_TIER2_JOURNAL would stall or swallow the run's lines.
static FILE* open_append(const char* path) {
    // With O_NONBLOCK, opening a pipe that has no reader fails at once and does not wait.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    // The type is checked on the open descriptor, not the path. Setting the flags to O_APPEND
    // alone then drops O_NONBLOCK.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, O_APPEND) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* journal = fdopen(fd, "a");
    // fdopen takes over the descriptor only when it succeeds.
    if (!journal) close(fd);
    return journal;
}

FILE* coverage_open_journal(const char* title) {
    if (!coverage_enabled()) return nullptr;
    coverage_prepare_capture(title);
    // Tested after preparing, which clears the mark for a new identity. Until then one failure
    // keeps the journal from being opened again.
    if (g_coverage.paths.failed) return nullptr;
    if (g_coverage_journal) return g_coverage_journal;
    FILE* journal = open_append(g_coverage_journal_path);
    if (!journal) {
        fprintf(stderr, "[coverage] cannot open journal: %s\n", g_coverage_journal_path);
        g_coverage.paths.failed = true;
        return nullptr;
    }
    setvbuf(journal, g_journal_buffer, _IOFBF, sizeof g_journal_buffer);
    // A new identity closes the journal and a later site opens another, but the exit handler is
    // registered once; it does nothing when no journal is open.
    static bool exit_handler = false;
    if (!exit_handler) {
        exit_handler = true;
        atexit(coverage_close_journal);
    }
    g_coverage_journal = journal;
    return journal;
}

void coverage_journal_discovery(const CoverageSite* site) {
    const char* title = snes_title_id();
    FILE* journal = coverage_open_journal(title);
    if (!journal) {
        g_coverage.tables.journal_failures++;
        return;
    }
    // The header leaves its object open, and the row and brace below complete it on the same line.
    coverage_write_header(journal, title, 1);
    fputs("\"row\":", journal);
    coverage_write_discovery_row(journal, site);
    fputs("}\n", journal);
    if (ferror(journal)) g_coverage.tables.journal_failures++;
}

void coverage_flush_journal() {
    if (g_coverage_journal && fflush(g_coverage_journal) != 0) {
        fprintf(stderr, "[coverage] journal flush failed\n");
        // The mark stops later sites from being journalled; each is counted as a failure instead.
        g_coverage.paths.failed = true;
    }
}

void coverage_close_journal() {
    if (!g_coverage_journal) return;
    if (fclose(g_coverage_journal) != 0) {
        fprintf(stderr, "[coverage] journal close failed\n");
        g_coverage.paths.failed = true;
    }
    // Cleared after a failed close too, since fclose ends the stream either way.
    g_coverage_journal = nullptr;
}

int32_t coverage_journal_failed() { return g_coverage.paths.failed ? 1 : 0; }
