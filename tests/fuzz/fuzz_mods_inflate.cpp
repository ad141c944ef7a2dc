// The DEFLATE decoder on any stream. The first two bytes give the
// expected size (little-endian), the rest is the stream.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modding/mods_inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t expected = data[0] | (size_t)data[1] << 8;
    std::vector<uint8_t> out;
    bool ok = mods_inflate(data + 2, size - 2, expected, &out);
    // The output never passes the expected size, and success fills it.
    if (out.size() > expected || (ok && out.size() != expected)) abort();
    return 0;
}
