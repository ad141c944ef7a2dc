// The launcher's image decoder (PNG, JPEG, TGA, BMP) on any file content.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/launcher_image.h"
#include "tests/fuzz/fuzz_work_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzWorkFolder folder;
    static const std::string path = folder.path + "/poster";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();
    LauncherImage image;
    if (launcher_image_decode(path.c_str(), 8, 1024, &image) &&
        (image.width <= 0 || image.height <= 0 || image.width > 1024 || image.height > 1024 ||
         image.rgba.size() != (size_t)image.width * image.height * 4))
        abort();
    return 0;
}
