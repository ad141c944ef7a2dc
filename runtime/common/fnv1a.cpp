/*
 * Folds bytes in one at a time from the offset basis, which empty input returns unchanged.
 */
#include "runtime/common/fnv1a.h"

uint32_t fnv1a32(const void* bytes, uint64_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t hash = kFnv1aOffsetBasis;
    for (uint64_t i = 0; i < length; i++) hash = fnv1a32_step(hash, p[i]);
    return hash;
}
