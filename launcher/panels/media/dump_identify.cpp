/*
 * Judges whether a game file is the dump the build needs and words the result for the player.
 * launcher_identify_file gathers the expected hashes and known dumps from the context, and
 * launcher_dump_identify hashes the file without its header and settles on a verdict. The hashes,
 * matches and verdict then go back into the context. For a wrong or unrecognised file,
 * launcher_required_dump_text supplies the part of the note that names the right dump.
 */
#include "launcher/panels/media/dump_identify.h"

#include <cstdio>
#include <cstring>

#include "host/rom_identify.h"
#include "launcher/panels/common/launcher_context.h"
#include "runtime/common/copier_header.h"
#include "runtime/common/hashes.h"
#include "runtime/common/text.h"

namespace {

// A count is forced to 0 when its list is null, so the loops further on test the count alone. The
// lists are borrowed from the context, not copied.
DumpExpectation expectation_of(const LauncherContext* ctx) {
    DumpExpectation e = {};
    e.crc32 = ctx->expected_crc32;
    e.crc32_set = ctx->expected_crc32_set != 0;
    e.sha256 = ctx->expected_sha256;
    e.sha256_count = ctx->expected_sha256 ? ctx->expected_sha256_count : 0;
    e.sha1 = ctx->expected_sha1;
    e.sha1_count = ctx->expected_sha1 ? ctx->expected_sha1_count : 0;
    e.known_dumps = ctx->known_dumps;
    e.known_dump_count = ctx->known_dumps ? ctx->known_dump_count : 0;
    return e;
}

bool any_title_row(const DumpExpectation* e) {
    for (int32_t i = 0; i < e->known_dump_count; i++)
        if (e->known_dumps[i].is_title) return true;
    return false;
}

}  // namespace

size_t launcher_dump_header_bytes(const uint8_t* bytes, size_t size) {
    if (!bytes) return 0;
    // The magic test comes first because this header is known by its content, while the copier
    // header below is worked out from the size alone. Requiring more than 16 bytes leaves at least
    // one byte to hash.
    if (size > 16 && std::memcmp(bytes, "NES\x1A", 4) == 0) return 16;
    return (size_t)rom_copier_header_bytes(size);
}

bool launcher_known_dump_matches(const KnownDumpRow* row, const char* sha256, const char* sha1, const char* crc32) {
    if (!row) return false;
    const KnownDump dump = {row->label, row->sha256, row->identifier, row->crc32, row->dump_note};
    return rom_known_dump_matches(&dump, sha256, sha1, crc32);
}

// Works from its arguments alone and overwrites the whole of out. The steps run in order: hashes,
// expected values, known rows, then the verdict.
void launcher_dump_identify(const DumpExpectation* e, const uint8_t* bytes, size_t size, DumpIdentity* out) {
    *out = DumpIdentity{};
    out->known_row = -1;
    // A null buffer is judged as an empty file; its header is 0 bytes, so the subtraction below
    // cannot wrap.
    if (!bytes) size = 0;
    out->header_bytes = launcher_dump_header_bytes(bytes, size);
    const uint8_t* body = bytes ? bytes + out->header_bytes : nullptr;
    const size_t body_size = size - out->header_bytes;

    const uint32_t crc = crc32_compute(body, body_size);
    // The CRC32 text is upper case with leading zeros, while the SHA texts are lower case.
    std::snprintf(out->crc32, sizeof out->crc32, "%08X", crc);
    uint8_t sha256[32], sha1[20];
    sha256_digest(body, body_size, sha256);
    hex_lower(sha256, 32, out->sha256);
    sha1_digest(body, body_size, sha1);
    hex_lower(sha1, 20, out->sha1);

    out->crc32_match = e->crc32_set && crc == e->crc32;
    // Expected SHA-256 values are compared as 32 raw bytes, expected SHA-1 values as text without
    // regard to case.
    for (uint64_t i = 0; i < e->sha256_count && !out->sha256_match; i++)
        out->sha256_match = std::memcmp(e->sha256[i], sha256, 32) == 0;
    for (uint64_t i = 0; i < e->sha1_count && !out->sha1_match; i++)
        out->sha1_match = e->sha1[i] && text_equal_nocase(e->sha1[i], out->sha1);

    // The first match, unless a later one is a dump the build accepts.
    for (int32_t i = 0; i < e->known_dump_count; i++) {
        if (!launcher_known_dump_matches(&e->known_dumps[i], out->sha256, out->sha1, out->crc32)) continue;
        // If rows 1 and 3 match and just row 3 is a title row, row 3 is kept. A further title
        // match at row 4 does not replace it.
        if (out->known_row < 0 || (e->known_dumps[i].is_title && !e->known_dumps[out->known_row].is_title))
            out->known_row = i;
    }

    const bool expects = e->crc32_set || e->sha256_count > 0 || e->sha1_count > 0;
    if (expects) {
        // Each kind of hash that is given has to match, but one hit in a list is enough for that
        // kind. A kind that is not given does not count against the file.
        if ((!e->crc32_set || out->crc32_match) && (e->sha256_count == 0 || out->sha256_match) &&
            (e->sha1_count == 0 || out->sha1_match)) {
            out->verdict = kVerdictVerified;
            return;
        }
        // Not final: a known title row can still verify the file below.
        out->mismatch = true;
    }
    if (out->known_row < 0) {
        // Asked just for files that no known row matches, and with the whole file, header
        // included. It comes before the other verdicts so that an archive is named as one and not
        // called unrecognised.
        out->archive_kind = bytes ? rom_archive_kind(bytes, size) : nullptr;
        if (out->archive_kind) {
            out->verdict = kVerdictArchive;
            return;
        }
    }
    if (out->known_row >= 0 && e->known_dumps[out->known_row].is_title) {
        out->verdict = kVerdictVerified;
        return;
    }
    // With no expected hash and no title row there is nothing to judge against, so the file is
    // left unverified and not called wrong.
    if (!out->mismatch && !any_title_row(e)) {
        out->verdict = kVerdictNotVerified;
        return;
    }
    // A row found here is not a title row, as those returned above: the file is known, but is not
    // the one needed.
    out->verdict = out->known_row >= 0 ? kVerdictWrongDump : kVerdictUnrecognised;
}

void launcher_required_dump_text(const LauncherContext* ctx, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    // The text is built by appending, so it has to start empty. It also stays empty when nothing
    // is known about the required dump.
    out[0] = 0;
    if (!ctx) return;
    bool any = false;
    // Joins the title rows with " or ", naming one hash for each: SHA-256 if given, else SHA-1,
    // else CRC32.
    for (int32_t i = 0; ctx->known_dumps && i < ctx->known_dump_count; i++) {
        const KnownDumpRow& row = ctx->known_dumps[i];
        if (!row.is_title) continue;
        host_buf_appendf(out, capacity, "%s%s", any ? " or " : "", text_given(row.label) ? row.label : "the supported ROM");
        if (text_given(row.sha256))
            host_buf_appendf(out, capacity, " (SHA-256 %s)", row.sha256);
        else if (text_given(row.identifier))
            host_buf_appendf(out, capacity, " (SHA-1 %s)", row.identifier);
        else if (text_given(row.crc32))
            host_buf_appendf(out, capacity, " (CRC32 %s)", row.crc32);
        any = true;
    }
    if (any) return;
    // Used when there are no title rows. The strongest expected hash is named, and from a list
    // just the first entry.
    if (ctx->expected_sha256 && ctx->expected_sha256_count > 0) {
        char hex[65];
        hex_lower(ctx->expected_sha256[0], 32, hex);
        std::snprintf(out, capacity, "the ROM it was built from (SHA-256 %s)", hex);
    } else if (ctx->expected_sha1 && ctx->expected_sha1_count > 0 && text_given(ctx->expected_sha1[0])) {
        std::snprintf(out, capacity, "the ROM it was built from (SHA-1 %s)", ctx->expected_sha1[0]);
    } else if (ctx->expected_crc32_set) {
        std::snprintf(out, capacity, "the ROM it was built from (CRC32 %08X)", ctx->expected_crc32);
    }
}

void launcher_identify_file(LauncherContext* ctx, const uint8_t* bytes, size_t size) {
    if (!ctx) return;
    if (!bytes) size = 0;
    const DumpExpectation expect = expectation_of(ctx);
    DumpIdentity id;
    launcher_dump_identify(&expect, bytes, size, &id);
    text_copy(ctx->game_crc32, sizeof ctx->game_crc32, id.crc32);
    text_copy(ctx->game_sha256, sizeof ctx->game_sha256, id.sha256);
    text_copy(ctx->game_sha1, sizeof ctx->game_sha1, id.sha1);
    ctx->crc32_match = id.crc32_match;
    ctx->sha256_match = id.sha256_match;
    ctx->sha1_match = id.sha1_match;
    // Points into the context's own dump table, so it stays usable after id is gone.
    const KnownDumpRow* row = id.known_row >= 0 ? &expect.known_dumps[id.known_row] : nullptr;
    // Emptied first so that the name of a previously chosen file does not remain.
    ctx->game_identified_as[0] = 0;
    if (row && text_given(row->label)) text_copy(ctx->game_identified_as, sizeof ctx->game_identified_as, row->label);
    ctx->game_verdict = id.verdict;

    char* note = ctx->game_verdict_note;
    const size_t capacity = sizeof ctx->game_verdict_note;
    // Verified and unverified files return below with this empty note.
    note[0] = 0;
    const char* noun = text_given(ctx->media_noun) ? ctx->media_noun : "ROM";
    if (id.verdict == kVerdictArchive) {
        std::snprintf(note, capacity,
                      "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.",
                      id.archive_kind, noun, noun);
        // Returns before the required dump and the hint are added, since the file inside has not
        // been judged yet.
        return;
    }
    if (id.verdict != kVerdictWrongDump && id.verdict != kVerdictUnrecognised) return;
    char required[640];
    launcher_required_dump_text(ctx, required, sizeof required);
    const char* name = text_given(ctx->display_name) ? ctx->display_name : "This game";
    if (id.verdict == kVerdictWrongDump) {
        // The row is not null here, because the wrong dump verdict is given just when a known row
        // was found.
        host_buf_appendf(note, capacity, "This is %s. %s needs %s.", text_given(row->label) ? row->label : "a different ROM",
                         name, required);
        if (text_given(row->dump_note)) host_buf_appendf(note, capacity, " %s", row->dump_note);
    } else {
        char described[256] = "";
        const uint8_t* body = bytes ? bytes + id.header_bytes : nullptr;
        // The callback gets the file without its header, as it was hashed. Its text is used when
        // it returns true and wrote something; otherwise the general explanation is shown.
        if (ctx->describe_unknown &&
            ctx->describe_unknown(ctx->describe_unknown_user, body, size - id.header_bytes, described,
                                  sizeof described) &&
            described[0]) {
            // Ends the text inside the buffer even if the callback filled it completely.
            described[sizeof described - 1] = 0;
            host_buf_appendf(note, capacity, "This file matches no known dump. %s %s needs %s.", described, name,
                             required);
        } else {
            host_buf_appendf(note, capacity,
                             "This file matches no known dump: it may be another revision or region, a hack, a "
                             "translation or a bad dump. %s needs %s.",
                             name, required);
        }
    }
    // Reached by wrong and unrecognised dumps alone.
    if (text_given(ctx->dump_hint)) host_buf_appendf(note, capacity, " %s", ctx->dump_hint);
}
