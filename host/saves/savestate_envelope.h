// The guarded envelope "KXGUARD" around a state image: the title's identity
// text, the payload length and a CRC-32 over everything before it.
#pragma once
#include <cstdint>

constexpr uint64_t kEnvelopeHeadBytes = 48;
constexpr uint64_t kEnvelopeExtraBytes = 52;  // head and CRC

// Prints why a state is refused ("[saves] state refused: " and the detail,
// else the brief reason) and keeps the brief reason, short enough for the
// slot toast after "Slot 12 load failed: ", that the player is shown; false.
bool savestate_refuse(const char* brief, const char* detail = nullptr);
// Keeps the brief reason of a refusal the caller has said its own way; false.
bool savestate_keep_refusal(const char* brief);
// The brief reason of the last refused load, "" when none was refused
// since savestate_forget_refusal.
const char* savestate_refusal_reason();
void savestate_forget_refusal();
// True for a non-empty text shorter than 32 bytes.
bool savestate_identity_valid(const char* identity);
// Whether the data begins with the envelope's magic.
bool savestate_envelope_present(const uint8_t* data, uint64_t length);
// Builds the envelope around the payload already at offset 48 of buffer.
// Returns payload + 52, or 0 when refused; a null buffer only measures.
uint64_t savestate_envelope_wrap(uint8_t* buffer, uint64_t capacity, uint64_t payload_length, const char* identity);
// The image inside an envelope that matches identity; without identity, a
// bare image passes through and an envelope is refused. False with the
// reason printed when refused.
bool savestate_envelope_unwrap(const uint8_t* data, uint64_t length, const char* identity, const uint8_t** out,
                               uint64_t* out_length);
