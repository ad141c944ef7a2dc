// The blank card in the published layout: 16 blocks of 64 frames of 128
// bytes, block 0 holding the header, the directory and the broken-sector
// list.
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/panels/media/launcher_files.h"
#include "runtime/common/os.h"

namespace {

constexpr size_t kFrame = 128;

// Every system frame ends with the XOR of its first 127 bytes.
void seal_frame(uint8_t* frame) {
    uint8_t x = 0;
    for (size_t i = 0; i + 1 < kFrame; i++) x ^= frame[i];
    frame[kFrame - 1] = x;
}

}  // namespace

void launcher_memcard_format(uint8_t image[kMemcardBytes]) {
    std::memset(image, 0, 8192);
    std::memset(image + 8192, 0xFF, kMemcardBytes - 8192);
    image[0] = 'M';
    image[1] = 'C';
    seal_frame(image);
    for (int i = 1; i <= 15; i++) {  // free directory entries
        uint8_t* frame = image + i * kFrame;
        frame[0] = 0xA0;
        frame[8] = frame[9] = 0xFF;
        seal_frame(frame);
    }
    for (int i = 16; i < 36; i++) {  // no broken sectors
        uint8_t* frame = image + i * kFrame;
        std::memset(frame, 0xFF, 4);
        frame[8] = frame[9] = 0xFF;
        seal_frame(frame);
    }
    std::memcpy(image + 63 * kFrame, image, kFrame);
}

int launcher_memcard_create(const char* path) {
    if (!path || !*path) return -1;
    std::vector<uint8_t> image(kMemcardBytes);
    launcher_memcard_format(image.data());
    std::string error;
    if (!os_write_file_new(path, image.data(), image.size(), &error)) {
        std::fprintf(stderr, "launcher: %s\n", error.c_str());
        return -1;
    }
    return 0;
}
