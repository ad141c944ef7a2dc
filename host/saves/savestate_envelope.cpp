/*
 * Wraps a state image in a checked envelope and takes it out again, and keeps the one short text
 * that tells why a load was refused. The head holds the magic at 0, the payload length at 8 and
 * the zero-padded identity at 16; the payload starts at 48 and the CRC follows it. Wrapping works
 * in place, while unwrapping copies nothing and hands back a pointer into the caller's data, which
 * must outlive it.
 */
#include "host/saves/savestate_envelope.h"
#include "runtime/common/little_endian.h"

#include <cstdio>
#include <cstring>

#include "runtime/common/hashes.h"

static const uint8_t kMagic[8] = {'K', 'X', 'G', 'U', 'A', 'R', 'D', 0x01};

static char g_refusal[64];

// A brief reason over 63 characters is cut to fit. The result is false so that a caller can refuse
// and return in one statement.
bool savestate_keep_refusal(const char* brief) {
    snprintf(g_refusal, sizeof g_refusal, "%s", brief);
    return false;
}

bool savestate_refuse(const char* brief, const char* detail) {
    fprintf(stderr, "[saves] state refused: %s\n", detail ? detail : brief);
    return savestate_keep_refusal(brief);
}

const char* savestate_refusal_reason() { return g_refusal; }

void savestate_forget_refusal() { g_refusal[0] = 0; }

bool savestate_identity_valid(const char* identity) {
    return identity && identity[0] && strnlen(identity, 32) < 32;
}

uint64_t savestate_envelope_wrap(uint8_t* buffer, uint64_t capacity, uint64_t payload_length, const char* identity) {
    // Without the upper bound the sum below could wrap round to a small total and pass the
    // capacity test.
    if (!savestate_identity_valid(identity) || payload_length > UINT64_MAX - kEnvelopeExtraBytes) return 0;
    uint64_t total = payload_length + kEnvelopeExtraBytes;
    if (!buffer) return total;
    if (capacity < total) return 0;
    memcpy(buffer, kMagic, 8);
    put_u64(buffer + 8, payload_length);
    // Zeroes after the text let the reader compare the whole field, so "AB" does not match "ABC".
    memset(buffer + 16, 0, 32);
    memcpy(buffer + 16, identity, strlen(identity));
    // Comes last because it covers the head as well: a payload of 100 bytes is summed over 148,
    // with the CRC at 148 and a total of 152.
    put_u32(buffer + kEnvelopeHeadBytes + payload_length, crc32_compute(buffer, kEnvelopeHeadBytes + payload_length));
    return total;
}

bool savestate_envelope_present(const uint8_t* data, uint64_t length) {
    return data && length >= 8 && memcmp(data, kMagic, 8) == 0;
}

bool savestate_envelope_unwrap(const uint8_t* data, uint64_t length, const char* identity, const uint8_t** out,
                               uint64_t* out_length) {
    if (!data || !out || !out_length) return false;
    if (!savestate_envelope_present(data, length)) {
        if (identity)
            return savestate_refuse("not saved by this game",
                                    "not a guarded state (this title's states carry its identity)");
        *out = data;
        *out_length = length;
        return true;
    }
    if (!identity) return savestate_refuse("not saved by this game", "a guarded state, which this title does not write");
    if (!savestate_identity_valid(identity))
        return savestate_refuse("this game's identity is not usable", "the title's identity text is not usable");
    // The size test comes first, since a shorter input would make the subtraction wrap. Once both
    // hold, the identity, payload and CRC offsets used below lie inside the data.
    if (length < kEnvelopeExtraBytes || get_u64(data + 8) != length - kEnvelopeExtraBytes)
        return savestate_refuse("damaged file", "its length does not match its envelope");
    uint8_t expected[32] = {};
    memcpy(expected, identity, strlen(identity));
    if (memcmp(data + 16, expected, 32) != 0)
        return savestate_refuse("saved by another game or version", "it was saved by another game or version");
    uint64_t payload = length - kEnvelopeExtraBytes;
    if (crc32_compute(data, kEnvelopeHeadBytes + payload) != get_u32(data + kEnvelopeHeadBytes + payload))
        return savestate_refuse("damaged file", "its checksum does not match (the file is damaged)");
    *out = data + kEnvelopeHeadBytes;
    *out_length = payload;
    return true;
}
