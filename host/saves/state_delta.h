// A step back between two save images: the bytes of the older image where
// it differs from the newer one. The rewind ring keeps its newest image
// whole and every older one as such a step, so a run touches memory in
// proportion to what changed instead of a whole image per slot.
//
// A step is the older image's length (u64) and then records, each a skip
// (u32, bytes kept from the newer image), a length (u32) and that many
// bytes of the older image. Numbers are little-endian.
#pragma once
#include <cstdint>

// The room a step to an older image of this length can take.
inline uint64_t state_delta_bound(uint64_t older_length) { return older_length + 16; }

// The step's length; 0 when the room is under state_delta_bound or the
// image is over 4 GiB.
uint64_t state_delta_encode(const uint8_t* newer, uint64_t newer_length, const uint8_t* older,
                            uint64_t older_length, uint8_t* out, uint64_t room);
// Turns the newer image in place into the older one; false for a step that
// does not fit the image or its capacity (the image is then part-way).
bool state_delta_apply(uint8_t* image, uint64_t* length, uint64_t capacity, const uint8_t* step,
                       uint64_t step_length);
