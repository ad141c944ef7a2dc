#include "host/dialog.h"
#include "host/rom_choice.h"
#include "host/title_identity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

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
    auto unreadable = [&]() {
        if (identity) {
            std::memset(identity, 0, sizeof(*identity));
            identity->verdict = kRomUnreadable;
            identity->dump_index = -1;
        }
        if (text && capacity)
            std::snprintf(text, capacity, "%s",
                          named ? "This file could not be read. It may have been moved or deleted."
                                : "Cannot read this file.");
        return (int32_t)kRomUnreadable;
    };
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return unreadable();
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return unreadable();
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
        return unreadable();
    }
    std::fclose(f);
    int32_t verdict = rom_identify(data, size, dumps, count, expected_sha256, game_name, hint, identity, text, capacity);
    std::free(data);
    return verdict;
}

bool rom_verify_prompt_callback(const char* path, bool forced, void* context) {
    static const RomVerifyContext kNone = {};
    const RomVerifyContext* c = context ? (const RomVerifyContext*)context : &kNone;
    char message[1536];
    int32_t verdict = rom_read_file_for_verify(path, c->known_dumps, c->known_dump_count, c->expected_sha256,
                                               c->game_name, c->hint, nullptr, message, sizeof(message));
    if (verdict == kRomAccepted) return true;
    std::fprintf(stderr, "[Launcher] %s: '%s'\n[Launcher] %s\n", rom_verdict_title(verdict), path, message);
    if (forced) {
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
