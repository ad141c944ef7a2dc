#include "host/dialog.h"
#include "host/rom_choice.h"
#include "host/title_identity.h"
#include "runtime/common/os.h"
#include "runtime/machine/rom_load.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int32_t rom_read_file_for_verify(const char* path, const KnownDump* dumps, int count, const char* expected_sha256,
                                 const char* game_name, const char* hint, RomIdentity* identity, char* text,
                                 size_t capacity) {
    if (text && capacity) text[0] = 0;
    if (!expected_sha256 || !expected_sha256[0]) {
        if (identity) {
            std::memset(identity, 0, sizeof(*identity));
            identity->dump_index = -1;
        }
        return kRomAccepted;
    }
    bool named = game_name && game_name[0];
    auto unreadable = [&](const std::string& why) {
        if (identity) {
            std::memset(identity, 0, sizeof(*identity));
            identity->verdict = kRomUnreadable;
            identity->dump_index = -1;
        }
        if (!text || !capacity) return (int32_t)kRomUnreadable;
        // A missing file gets the plain words; any other cause is named, as
        // "moved or deleted" would not be true of it.
        if (!os_file_exists(path))
            std::snprintf(text, capacity, "%s",
                          named ? "This file could not be read. It may have been moved or deleted."
                                : "Cannot read this file.");
        else
            std::snprintf(text, capacity, named ? "This file could not be read: %s." : "Cannot read this file: %s.",
                          why.c_str());
        return (int32_t)kRomUnreadable;
    };
    std::string why;
    FILE* f = os_open_regular_file(path, &why);
    if (!f) return unreadable(why);
    struct stat st;
    if (fstat(fileno(f), &st) != 0) {
        std::fclose(f);
        return unreadable(std::string("cannot read ") + path);
    }
    if (st.st_size > kRomVerifyMaxBytes) {
        std::fclose(f);
        if (identity) {
            std::memset(identity, 0, sizeof(*identity));
            identity->verdict = kRomNotRecognized;
            identity->dump_index = -1;
        }
        if (text && capacity)
            std::snprintf(text, capacity,
                          "This file is %lld MiB, larger than any console ROM (64 MiB at most), so it is not the "
                          "ROM.",
                          (long long)(st.st_size >> 20));
        return kRomNotRecognized;
    }
    size_t size = (size_t)st.st_size;
    uint8_t* data = size ? (uint8_t*)std::malloc(size) : nullptr;
    if (size && (!data || std::fread(data, 1, size, f) != size)) {
        std::free(data);
        std::fclose(f);
        return unreadable(std::string("cannot read ") + path);
    }
    std::fclose(f);
    int32_t verdict = rom_identify(data, size, dumps, count, expected_sha256, game_name, hint, identity, text, capacity);
    std::free(data);
    return verdict;
}

namespace {

// What the loader itself refuses, as snes_load decides it.
RomRefusal loader_refusal(const uint8_t* image, size_t size, std::string* why) {
    char text[200] = "";
    RomRefusal refusal = kRomPlayable;
    if (size == 0) {
        refusal = kRomEmpty;
        std::snprintf(text, sizeof text, "the file is empty");
    } else if (size < kRomMinimumSize) {
        refusal = kRomTooSmall;
        std::snprintf(text, sizeof text, "ROM too small (%zu bytes; a console ROM holds 32 KiB at least)", size);
    } else if (size > (size_t)kRomVerifyMaxBytes) {
        refusal = kRomTooLarge;
        std::snprintf(text, sizeof text, "ROM too large (%zu MiB; no console ROM holds more than 64 MiB)", size >> 20);
    } else {
        // The loader's own choice of header and board, as snes_load makes it.
        RomHeader header;
        rom_choose_header(image, (uint32_t)size, &header);
        char error[160];
        if (rom_detect_type(&header, error, sizeof error) < 0) {
            refusal = kRomNoBoard;
            size_t n = std::strlen(error);
            while (n && error[n - 1] == '\n') error[--n] = 0;
            const char* prefix = "Failed to load rom: ";
            size_t skip = std::strncmp(error, prefix, std::strlen(prefix)) ? 0 : std::strlen(prefix);
            std::snprintf(text, sizeof text, "%s", error + skip);
        }
    }
    if (refusal != kRomPlayable && why) *why = text;
    return refusal;
}

// Text: no byte of a program or its data below 0x20 other than line breaks,
// tabs and form feeds, and no DEL.
bool is_text(const uint8_t* image, size_t size) {
    for (size_t i = 0; i < size; i++) {
        uint8_t b = image[i];
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F) return false;
    }
    return true;
}

}  // namespace

bool rom_image_loadable(const uint8_t* image, size_t size, std::string* why) {
    return loader_refusal(image, size, why) == kRomPlayable;
}

RomRefusal rom_image_refusal(const uint8_t* image, size_t size, std::string* why) {
    RomRefusal refusal = loader_refusal(image, size, why);
    if (refusal != kRomPlayable) return refusal;
    // The loader takes any file of a ROM's size (it falls back to the first
    // header candidate), but text, or no candidate that looks like a header
    // at all, is plainly no ROM.
    if (is_text(image, size)) {
        if (why) *why = "it is a text file, not a ROM";
        return kRomText;
    }
    RomHeader header;
    rom_choose_header(image, (uint32_t)size, &header);
    if (header.score <= 0) {
        if (why) *why = "it has no Super Nintendo ROM header";
        return kRomNoHeader;
    }
    return kRomPlayable;
}

RomRefusal rom_file_refusal(const char* path, std::string* why) {
    // The file's own problem in plain words: the line that says it names the path.
    auto no_file = [&](const std::string& problem) {
        if (why) *why = problem;
        return kRomNoFile;
    };
    struct stat st;
    if (!path || !path[0]) return no_file("there is no such file");
    if (stat(path, &st) != 0) {
        int error = errno;
        return no_file(error == ENOENT ? "there is no such file" : std::strerror(error));
    }
    if (S_ISDIR(st.st_mode)) return no_file("it is a folder, not a file");
    if (!S_ISREG(st.st_mode)) return no_file("it is not a regular file");
    // One larger than any ROM is not read at all.
    if (st.st_size > kRomVerifyMaxBytes) return loader_refusal(nullptr, (size_t)st.st_size, why);
    if (access(path, R_OK) != 0) {
        int error = errno;
        return no_file(std::string("it cannot be read (") + std::strerror(error) + ")");
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!os_read_file(path, kRomVerifyMaxBytes, &image, &error)) return no_file(error);
    return rom_image_refusal(image.data(), image.size(), why);
}

bool rom_say_if_unplayable(const char* path) {
    std::string why;
    if (rom_file_refusal(path, &why) == kRomPlayable) return false;
    std::fprintf(stderr, "Cannot play %s: %s\n", path, why.c_str());
    std::fflush(stderr);
    return true;
}

bool rom_verify_prompt_callback(const char* path, bool forced, void* context) {
    static const RomVerifyContext kNone = {};
    const RomVerifyContext* c = context ? (const RomVerifyContext*)context : &kNone;
    // Only a file that can be played is worth going on with, or naming a dump for.
    if (forced && rom_say_if_unplayable(path)) return false;
    char message[1536];
    int32_t verdict = rom_read_file_for_verify(path, c->known_dumps, c->known_dump_count, c->expected_sha256,
                                               c->game_name, c->hint, nullptr, message, sizeof(message));
    if (verdict == kRomAccepted) return true;
    std::fprintf(stderr, "[Launcher] %s: '%s'\n[Launcher] %s\n", rom_verdict_title(verdict), path, message);
    if (forced) {
        if (verdict == kRomUnreadable) return false;
        std::fprintf(stderr, "[Launcher] Warning: continuing anyway with an unverified ROM\n");
        return true;
    }
    // A file that vanished shows no box: the dialog simply opens again.
    if (verdict == kRomUnreadable && !host_file_exists(path)) return false;
    char box[1600];
    std::snprintf(box, sizeof(box), "%s\n\nPlease select the correct ROM file.", message);
    dialog_show_warning(rom_verdict_title(verdict), box);
    return false;
}

int32_t rom_verify_image(const uint8_t* image, size_t size, char* text, size_t capacity) {
    const HostTitleIdentity* t = g_host_title;
    const char* expected = t && t->expected_sha256 && std::strlen(t->expected_sha256) == 64 ? t->expected_sha256 : nullptr;
    int32_t verdict = rom_identify(image, size, g_known_dumps, g_known_dump_count, expected,
                                   t ? t->display_name : nullptr, t ? t->rom_hint : nullptr, nullptr, text, capacity);
    // Accepted and wrong dumps get no header words from identification.
    if ((verdict == kRomAccepted || verdict == kRomWrong) && text && capacity) {
        const uint8_t* body = image;
        size_t body_size = size;
        rom_skip_copier_header(&body, &body_size);
        char header[320];
        if (rom_header_text(body, body_size, false, header, sizeof(header)))
            host_buf_appendf(text, capacity, "%s%s", text[0] ? " " : "", header);
    }
    return verdict;
}

int32_t host_launcher_verify_callback(void*, const uint8_t* image, size_t size, char* text, size_t capacity) {
    return rom_verify_image(image, size, text, capacity);
}
