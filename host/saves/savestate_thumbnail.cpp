/*
 * Shrinks a frame to a thumbnail and keeps it in a file beside its slot. The writer asks the saves
 * lock first, then builds the whole file in memory and publishes it in one step. The reader checks
 * size and header before it touches the caller's pixels, so a failed read leaves them as they
 * were. Both expect room for 128 x 112 pixels.
 */
#include "host/saves/savestate_thumbnail.h"
#include "runtime/common/little_endian.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/saves/saves_lock.h"
#include "runtime/common/os.h"

void savestate_thumbnail_scale(const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t* thumb) {
    // The frame column of each thumbnail column, worked out once instead
    // of a division per pixel.
    int32_t columns[kThumbWidth];
    // Multiplying before dividing keeps the fraction: at width 256, column 127 takes 254, which
    // stays inside the row.
    for (int32_t x = 0; x < kThumbWidth; x++) columns[x] = width * x / kThumbWidth;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < kThumbHeight; y++) {
        // The pitch counts bytes, not pixels, so rows are stepped from a byte pointer. The offset
        // is widened to 64 bits before that product.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(base + (int64_t)(height * y / kThumbHeight) * pitch);
        for (int32_t x = 0; x < kThumbWidth; x++) thumb[y * kThumbWidth + x] = row[columns[x]] | 0xFF000000u;
    }
}

static std::string thumb_path(const char* slot_path) { return std::string(slot_path) + ".thumb"; }

bool savestate_thumbnail_write(const char* slot_path, const uint32_t* thumb) {
    if (!saves_may_write(thumb_path(slot_path).c_str())) return false;
    std::vector<uint8_t> file(kThumbFileBytes);
    memcpy(file.data(), "STHB", 4);
    put_u32(&file[4], kThumbWidth);
    put_u32(&file[8], kThumbHeight);
    // Pixel i sits at 12 + 4i, so the last one, 14335, starts at 57,352 and ends the file exactly.
    for (int32_t i = 0; i < kThumbWidth * kThumbHeight; i++) put_u32(&file[12 + 4 * (size_t)i], thumb[i] | 0xFF000000u);
    std::string error;
    if (os_write_file_atomic(thumb_path(slot_path).c_str(), file.data(), file.size(), &error)) return true;
    fprintf(stderr, "[saves] thumbnail not written: %s\n", error.c_str());
    return false;
}

bool savestate_thumbnail_read(const char* slot_path, uint32_t* thumb) {
    std::vector<uint8_t> file;
    std::string path = thumb_path(slot_path), error;
    // A slot without a picture is common; one that cannot be read is said.
    if (!os_read_file(path.c_str(), kThumbFileBytes, &file, &error)) {
        if (os_file_exists(path.c_str())) fprintf(stderr, "[saves] thumbnail not shown: %s\n", error.c_str());
        return false;
    }
    // A short file is turned down here, before the fixed offsets below are read.
    if (file.size() < kThumbFileBytes) return false;
    if (memcmp(file.data(), "STHB", 4) != 0 || get_u32(&file[4]) != kThumbWidth || get_u32(&file[8]) != kThumbHeight)
        return false;
    // The alpha byte is taken as stored, since the writer has already forced it.
    for (int32_t i = 0; i < kThumbWidth * kThumbHeight; i++) thumb[i] = get_u32(&file[12 + 4 * (size_t)i]);
    return true;
}
