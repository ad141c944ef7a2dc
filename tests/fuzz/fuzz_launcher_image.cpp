// The launcher's image decoder (PNG, JPEG, TGA, BMP) on any file content.
// Images up to 256 pixels a side: the size check is the same for any limit,
// and a few header bytes of a BMP or TGA promising 1024 x 1024 had the
// decoder fill megabytes per input, a few hundred inputs a second.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/launcher_image.h"
#include "tests/fuzz/fuzz_work_folder.h"

constexpr int32_t kSide = 256;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzWorkFolder folder;
    static const std::string path = folder.path + "/poster";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();
    LauncherImage image;
    if (launcher_image_decode(path.c_str(), 8, kSide, &image) &&
        (image.width <= 0 || image.height <= 0 || image.width > kSide || image.height > kSide ||
         image.rgba.size() != (size_t)image.width * image.height * 4))
        abort();
    return 0;
}
