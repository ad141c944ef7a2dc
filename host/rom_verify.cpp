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

int32_t rom_verify_read_image(const RomImage& image, const KnownDump* dumps, int count, const char* expected_sha256,
                              const char* game_name, const char* hint, RomIdentity* identity, char* text,
                              size_t capacity) {
    if (text && capacity) text[0] = 0;
    auto no_identity = [&](int32_t verdict) {
        if (identity) {
            std::memset(identity, 0, sizeof(*identity));
            identity->verdict = verdict;
            identity->dump_index = -1;
        }
        return verdict;
    };
    if (!expected_sha256 || !expected_sha256[0]) return no_identity(kRomAccepted);
    bool named = game_name && game_name[0];
    if (!image.read && image.refusal == kRomTooLarge) {
        if (text && capacity)
            std::snprintf(text, capacity,
                          "This file is %llu MiB, larger than any console ROM (64 MiB at most), so it is not the "
                          "ROM.",
                          (unsigned long long)(image.size >> 20));
        return no_identity(kRomNotRecognized);
    }
    if (!image.read) {
        no_identity(kRomUnreadable);
        if (!text || !capacity) return kRomUnreadable;
        // A missing file gets the plain words; any other cause is named, as
        // "moved or deleted" would not be true of it.
        if (!os_file_exists(image.path.c_str()))
            std::snprintf(text, capacity, "%s",
                          named ? "This file could not be read. It may have been moved or deleted."
                                : "Cannot read this file.");
        else
            std::snprintf(text, capacity, named ? "This file could not be read: %s." : "Cannot read this file: %s.",
                          image.error.c_str());
        return kRomUnreadable;
    }
    return rom_identify(image.bytes.data(), image.bytes.size(), dumps, count, expected_sha256, game_name, hint,
                        identity, text, capacity);
}

int32_t rom_read_file_for_verify(const char* path, const KnownDump* dumps, int count, const char* expected_sha256,
                                 const char* game_name, const char* hint, RomIdentity* identity, char* text,
                                 size_t capacity) {
    RomImage image;
    // Without an expected dump every file is accepted unread.
    if (expected_sha256 && expected_sha256[0]) rom_image_read(path, &image);
    return rom_verify_read_image(image, dumps, count, expected_sha256, game_name, hint, identity, text, capacity);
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

void rom_image_read(const char* path, RomImage* image) {
    *image = RomImage{};
    image->path = path ? path : "";
    // The one read; what the file is, when it cannot be read, comes from
    // looking at it, never from opening it again.
    image->read = path && path[0] && os_read_file(path, kRomVerifyMaxBytes, &image->bytes, &image->error);
    if (image->read) {
        image->size = image->bytes.size();
        image->refusal = rom_image_refusal(image->bytes.data(), image->bytes.size(), &image->why);
        return;
    }
    auto no_file = [&](const std::string& problem) {
        image->refusal = kRomNoFile;
        image->why = problem;
    };
    struct stat st;
    if (!path || !path[0]) return no_file("there is no such file");
    if (stat(path, &st) != 0) {
        int error = errno;
        return no_file(error == ENOENT ? "there is no such file" : std::strerror(error));
    }
    if (S_ISDIR(st.st_mode)) return no_file("it is a folder, not a file");
    if (!S_ISREG(st.st_mode)) return no_file("it is not a regular file");
    image->size = (uint64_t)st.st_size;
    // One larger than any ROM is not read at all.
    if (st.st_size > kRomVerifyMaxBytes) {
        image->refusal = loader_refusal(nullptr, (size_t)st.st_size, &image->why);
        return;
    }
    if (access(path, R_OK) != 0) {
        int error = errno;
        return no_file(std::string("it cannot be read (") + std::strerror(error) + ")");
    }
    no_file(image->error);
}

RomRefusal rom_file_refusal(const char* path, std::string* why) {
    RomImage image;
    rom_image_read(path, &image);
    if (why && image.refusal != kRomPlayable) *why = image.why;
    return image.refusal;
}

bool rom_say_if_unplayable(const RomImage& image) {
    if (image.refusal == kRomPlayable) return false;
    std::fprintf(stderr, "Cannot play %s: %s\n", image.path.c_str(), image.why.c_str());
    std::fflush(stderr);
    return true;
}

namespace {

bool accept_read_image(const RomImage& image, bool forced, const RomVerifyContext* c) {
    // Only a file that can be played is worth going on with, or naming a dump for.
    if (forced && rom_say_if_unplayable(image)) return false;
    char message[1536];
    int32_t verdict = rom_verify_read_image(image, c->known_dumps, c->known_dump_count, c->expected_sha256,
                                            c->game_name, c->hint, nullptr, message, sizeof(message));
    if (verdict == kRomAccepted) return true;
    const char* path = image.path.c_str();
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

}  // namespace

bool rom_verify_prompt_callback(const char* path, bool forced, void* context) {
    static const RomVerifyContext kNone = {};
    const RomVerifyContext* c = context ? (const RomVerifyContext*)context : &kNone;
    RomImage own;
    RomImage* image = c->image ? c->image : &own;
    if (image->path != path) rom_image_read(path, image);
    if (accept_read_image(*image, forced, c)) return true;
    // Chosen again, the file is read again: the player may have replaced it.
    *image = RomImage{};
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
