// IPS and IPS32 patches of any shape against a small ROM: an accepted patch
// keeps at least the source's length and stays within kIpsOutputLimit; a
// refused one leaves the output empty and says why.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "launcher/panels/media/ips_patch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the source's length; the rest is the patch.
    const size_t source_size = size ? (size_t)data[0] * 97 : 0;
    static std::vector<uint8_t> source;
    source.assign(source_size, 0x5A);
    const uint8_t* patch = size ? data + 1 : data;
    const size_t patch_size = size ? size - 1 : 0;
    // The output is kept between inputs: a record far out grows it to
    // megabytes, and fresh pages for that on every input were most of the
    // target's time.
    static std::vector<uint8_t> out;
    const char* reason = nullptr;
    const bool ok = apply_ips_patch(source.data(), source.size(), patch, patch_size, &out, &reason);
    if (ok && (out.size() < source.size() || out.size() > kIpsOutputLimit)) abort();
    if (!ok && (!out.empty() || !reason)) abort();
    return 0;
}
