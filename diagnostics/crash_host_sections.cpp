// The report's host sections: build, operating system, SDL, loaded modules
// and the host log's breadcrumbs with the fatal text. What cannot change
// during the run is read once at installation, outside any signal.
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "diagnostics/crash_report.h"
#include "runtime/common/host_log.h"

namespace {

struct HostFacts {
    unsigned long version[3];
    unsigned arch;
    long cpus;
    // The processor gives the brand as 48 bytes, which may come without a terminator; the 49th
    // byte is for that.
    char cpu_brand[49];
    char exe_path[512];
};
HostFacts g_facts;

// Until crash_set_sdl_info replaces this, crash_write_sdl prints versions 0.0.0 and "(none)" for
// both drivers.
CrashSdlInfo g_sdl = {{0, 0, 0}, {0, 0, 0}, nullptr, nullptr};

// The processor architecture numbers the report has always used (AMD64 9,
// ARM64 12, x86 0), 0xFFFF for any other.
unsigned architecture_code(const char* machine) {
    if (!strcmp(machine, "x86_64")) return 9;
    if (!strcmp(machine, "aarch64")) return 12;
    // The second character is skipped, so i386, i486, i586 and i686 all match.
    if (machine[0] == 'i' && !strcmp(machine + 2, "86")) return 0;
    return 0xFFFF;
}

// Takes up to three dotted numbers from the front: "6.8.0-45-generic" gives 6, 8, 0. Parsing ends
// at the first number not followed by a dot, so "6.8-rc1" sets only 6 and 8, and the third keeps
// the zero g_facts started with.
void read_kernel_version(const char* release, unsigned long* out) {
    const char* p = release;
    for (int i = 0; i < 3; i++) {
        unsigned long v = 0;
        while (*p >= '0' && *p <= '9') v = v * 10 + (unsigned long)(*p++ - '0');
        out[i] = v;
        if (*p != '.') break;
        p++;
    }
}

void read_cpu_brand(char* out) {
    out[0] = '\0';
#if defined(__x86_64__) || defined(__i386__)
    unsigned regs[12];
    // The brand text lies in extended leaves 0x80000002 to 0x80000004. A processor whose highest
    // leaf is lower leaves the string empty.
    if ((unsigned)__get_cpuid_max(0x80000000, nullptr) < 0x80000004) return;
    // Each leaf yields 16 bytes in the order eax, ebx, ecx, edx, so leaf n fills regs[4n] to
    // regs[4n + 3] and the three together make the 48 characters.
    for (unsigned leaf = 0; leaf < 3; leaf++)
        __get_cpuid(0x80000002 + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2], &regs[leaf * 4 + 3]);
    memcpy(out, regs, 48);
    out[48] = '\0';
#endif
}

// MemTotal and MemAvailable of /proc/meminfo in MiB; 0 when unreadable.
void read_memory(uint64_t* total_mb, uint64_t* avail_mb) {
    *total_mb = *avail_mb = 0;
    // Read while the report is written, unlike g_facts, because available memory changes during
    // the run. Plain open and read into a stack buffer avoid stdio and the heap, which a signal
    // handler must not rely on.
    int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char text[4096];
    ssize_t n = 0, got;
    // A read may return less than asked, so it repeats until end of file or 4095 bytes, which
    // keeps one byte for the terminator strstr needs.
    while (n < (ssize_t)sizeof text - 1 && (got = read(fd, text + n, sizeof text - 1 - (size_t)n)) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            // Any other error keeps what has arrived so far, and the fields are looked up in that.
            break;
        }
        n += got;
    }
    close(fd);
    text[n] = '\0';
    struct Field {
        const char* key;
        uint64_t* out;
    } fields[] = {{"MemTotal:", total_mb}, {"MemAvailable:", avail_mb}};
    for (const Field& f : fields) {
        const char* p = strstr(text, f.key);
        if (!p) continue;
        p += strlen(f.key);
        while (*p == ' ') p++;
        // The file counts in KiB and the shift makes MiB: 16384000 becomes 16000.
        uint64_t kib = 0;
        while (*p >= '0' && *p <= '9') kib = kib * 10 + (uint64_t)(*p++ - '0');
        *f.out = kib >> 10;
    }
}

struct ModuleWalk {
    CrashModule* out;
    int capacity;
    int count;
};

// Callback of dl_iterate_phdr, run once per loaded object; a nonzero return ends the walk, so
// objects beyond the capacity are left out.
int add_module(struct dl_phdr_info* info, size_t, void* data) {
    ModuleWalk* walk = static_cast<ModuleWalk*>(data);
    if (walk->count >= walk->capacity) return 1;
    // The highest end of a loadable segment, relative to the load address, becomes the module's
    // size. Segments at 0x0 of 0x1000 bytes and at 0x3000 of 0x800 give 0x3800. p_memsz is used
    // rather than the file size so that zero-filled data counts too.
    uint64_t end = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && ph.p_vaddr + ph.p_memsz > end) end = ph.p_vaddr + ph.p_memsz;
    }
    const char* path = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : nullptr;
    // The executable comes first, without a name.
    if (!path && walk->count == 0) path = g_facts.exe_path;
    // Only the pointer is stored: path refers to the loader's own string or to g_facts.exe_path,
    // so an entry is good only while its object stays loaded.
    walk->out[walk->count++] = CrashModule{(uint64_t)info->dlpi_addr, end, path ? path : ""};
    return 0;
}

}  // namespace

void crash_set_sdl_info(const CrashSdlInfo* info) {
    // The struct is copied, so the caller's may go away, but the two driver functions must stay
    // callable until the last report. A null info keeps what was set before.
    if (info) g_sdl = *info;
}

// Has to run before the first report; without it the os section shows zeros and the executable has
// an empty path.
void crash_host_info_init() {
    struct utsname names;
    if (uname(&names) == 0) {
        read_kernel_version(names.release, g_facts.version);
        g_facts.arch = architecture_code(names.machine);
    }
    g_facts.cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which crash_write_os would turn into a huge unsigned number.
    if (g_facts.cpus < 0) g_facts.cpus = 0;
    read_cpu_brand(g_facts.cpu_brand);
    // readlink adds no terminator, hence the spare byte and the explicit zero after it. A failure
    // gives an empty path, and a longer path is cut at 511 bytes.
    ssize_t n = readlink("/proc/self/exe", g_facts.exe_path, sizeof g_facts.exe_path - 1);
    g_facts.exe_path[n > 0 ? n : 0] = '\0';
}

int crash_collect_modules(CrashModule* out, int capacity) {
    ModuleWalk walk = {out, capacity, 0};
    dl_iterate_phdr(add_module, &walk);
    return walk.count;
}

// The first comparison keeps the subtraction from wrapping, and subtracting avoids an overflow of
// base + size. With base 0x10000 and size 0x3800, 0x137FF is found and 0x13800 is not.
const CrashModule* crash_find_module(const CrashModule* modules, int count, uint64_t pc) {
    for (int i = 0; i < count; i++)
        if (pc >= modules[i].base && pc - modules[i].base < modules[i].size) return &modules[i];
    return nullptr;
}

// Like the other writers here, this emits a complete JSON member with its trailing comma. Another
// member must therefore follow; postmortem_write_threads ends without a comma and can close the
// report.
void crash_write_build(ReportWriter* w) {
    report_put(w, "  \"build\": {\"game\": \"");
    report_put_escaped(w, host_build_game(), 128, 64);
    report_put(w, "\", \"version\": \"");
    report_put_escaped(w, host_build_version(), 128, 64);
    // An ELF image carries no link time stamp.
    report_put(w, "\", \"pe_timestamp\": 0},\n");
}

void crash_write_os(ReportWriter* w) {
    uint64_t total_mb, avail_mb;
    read_memory(&total_mb, &avail_mb);
    report_put(w, "  \"os\": {\"platform\": \"linux\", \"version\": \"");
    for (int i = 0; i < 3; i++) {
        if (i) report_put(w, ".");
        report_put_u64(w, g_facts.version[i]);
    }
    report_put(w, "\", \"arch\": ");
    report_put_u64(w, g_facts.arch);
    report_put(w, ", \"cpus\": ");
    report_put_u64(w, (uint64_t)g_facts.cpus);
    report_put(w, ", \"cpu_brand\": \"");
    report_put_escaped(w, g_facts.cpu_brand, 128);
    report_put(w, "\", \"ram_total_mb\": ");
    report_put_u64(w, total_mb);
    report_put(w, ", \"ram_avail_mb\": ");
    report_put_u64(w, avail_mb);
    report_put(w, "},\n");
}

static void put_version(ReportWriter* w, const unsigned* v) {
    for (int i = 0; i < 3; i++) {
        if (i) report_put(w, ".");
        report_put_u64(w, v[i]);
    }
}

void crash_write_sdl(ReportWriter* w) {
    // The drivers are asked at report time, so the names are those in use then. A missing function
    // and a null answer both end as "(none)".
    const char* video = g_sdl.video_driver ? g_sdl.video_driver() : nullptr;
    const char* audio = g_sdl.audio_driver ? g_sdl.audio_driver() : nullptr;
    report_put(w, "  \"sdl\": {\"compiled\": \"");
    put_version(w, g_sdl.compiled);
    report_put(w, "\", \"linked\": \"");
    put_version(w, g_sdl.linked);
    report_put(w, "\", \"video_driver\": \"");
    report_put_escaped(w, video ? video : "(none)", 64);
    report_put(w, "\", \"audio_driver\": \"");
    report_put_escaped(w, audio ? audio : "(none)", 64);
    report_put(w, "\"},\n");
}

void crash_write_modules(ReportWriter* w) {
    // Static to keep 256 entries off the stack, which may be a small signal stack. Two reports at
    // once would share it, so callers need the post-mortem lock.
    static CrashModule modules[256];
    int count = crash_collect_modules(modules, 256);
    report_put(w, "  \"modules\": [");
    for (int i = 0; i < count; i++) {
        // The comma goes before every entry but the first, so an empty list is still valid JSON.
        report_put(w, i ? ",\n    {\"base\": " : "\n    {\"base\": ");
        report_put_u64(w, modules[i].base);
        report_put(w, ", \"size\": ");
        report_put_u64(w, modules[i].size);
        report_put(w, ", \"path\": \"");
        report_put_escaped(w, modules[i].path, 1024);
        report_put(w, "\"}");
    }
    report_put(w, "\n  ],\n");
}

bool crash_write_breadcrumbs(ReportWriter* w) {
    // Static for the same reason as the module table, and under the same lock.
    static HostLogSnapshot log;
    host_log_snapshot_for_crash(&log);
    report_put(w, "  \"breadcrumbs\": {\"write_idx\": ");
    report_put_u64(w, log.write_idx);
    report_put(w, ", \"events\": [");
    for (uint32_t i = 0; i < log.count; i++) {
        report_put(w, i ? ",\n    {\"t_ms\": " : "\n    {\"t_ms\": ");
        report_put_u64(w, log.events[i].t_ms);
        report_put(w, ", \"msg\": \"");
        report_put_escaped(w, log.events[i].msg, 384, sizeof log.events[i].msg);
        report_put(w, "\"}");
    }
    report_put(w, "\n  ]},\n");
    // The "fatal" member exists only when the log recorded a fatal error; the return value tells
    // the caller which case it was.
    if (log.fatal) {
        report_put(w, "  \"fatal\": \"");
        report_put_escaped(w, log.fatal_text, 1024, sizeof log.fatal_text);
        report_put(w, "\",\n");
    }
    return log.fatal != 0;
}

bool crash_write_host_sections(ReportWriter* w) {
    crash_write_build(w);
    crash_write_os(w);
    crash_write_sdl(w);
    crash_write_modules(w);
    return crash_write_breadcrumbs(w);
}
