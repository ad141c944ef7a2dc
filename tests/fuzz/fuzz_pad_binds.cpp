// input.ini: the input is opened as one system's pad-mapping file (the
// PlayStation's for an even size, the N64's for an odd one, so that each
// sees as many inputs a second as when every input went to both), then
// merged into a new file; reading that file must give the same pads and
// sources, and merging it over itself must change nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "launcher/panels/bindings/pad_binds.h"
#include "launcher/panels/bindings/pad_binds_lines.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

bool same_sources(const char (*a)[kPadBindsSourceBytes], const char (*b)[kPadBindsSourceBytes]) {
    for (int i = 0; i < kPadBindsMaxInputs; ++i)
        if (strcmp(a[i], b[i]) != 0) return false;
    return true;
}

void same_or_abort(const PadBindsStore& a, const PadBindsStore& b) {
    if (!same_sources(a.mapping_defaults, b.mapping_defaults)) abort();
    int count_a = 0, count_b = 0;
    for (const PadBindsDevice& device : b.devices) count_b += device.in_use;
    for (const PadBindsDevice& device : a.devices) {
        if (!device.in_use) continue;
        ++count_a;
        const PadBindsDevice* other = nullptr;
        for (const PadBindsDevice& candidate : b.devices)
            if (candidate.in_use && strcmp(candidate.key, device.key) == 0) other = &candidate;
        if (!other || strcmp(other->name, device.name) != 0 || other->name_custom != device.name_custom ||
            other->deadzone != device.deadzone || !same_sources(other->bindings, device.bindings))
            abort();
    }
    if (count_a != count_b) abort();
}

void check(const PadBindsSpec* spec, const std::string& given, const std::string& written, const uint8_t* data,
           size_t size) {
    fuzz_put_file(given, data, size);
    pad_binds_release_stores();
    PadBindsStore* store = pad_binds_open(spec, given.c_str());
    if (!store) abort();
    PadBindsStore first = *store;
    std::string text = pad_binds_merge_text(store, std::string_view((const char*)data, size));

    fuzz_put_file(written, text.data(), text.size());
    pad_binds_release_stores();
    store = pad_binds_open(spec, written.c_str());
    if (!store) abort();
    same_or_abort(first, *store);
    if (pad_binds_merge_text(store, text) != text) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string given = folder.path + "/input.ini", written = folder.path + "/written.ini";
    check(size % 2 ? &g_n64_pad_binds_spec : &g_psx_pad_binds_spec, given, written, data, size);
    return 0;
}
