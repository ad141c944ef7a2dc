// runtime_prefs.ini: the input is read (duplicates removed), rewritten in
// place and read again; both reads must give the same keys, no key may
// stand in two slots, and a second rewrite changes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/panels/bindings/other_binds.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

void read_fresh(const std::string& path, int32_t out[kGbInputs][kGbSlots]) {
    gb_bindings_reset(nullptr);  // forget the table: the next read is a first use
    for (int i = 0; i < kGbInputs; i++)
        for (int s = 0; s < kGbSlots; s++) out[i][s] = gb_key_get(path.c_str(), i, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string given = folder.path + "/runtime_prefs.ini";
    fuzz_put_file(given, data, size);
    int32_t first[kGbInputs][kGbSlots], second[kGbInputs][kGbSlots];
    read_fresh(given, first);
    for (int a = 0; a < kGbInputs * kGbSlots; a++)
        for (int b = a + 1; b < kGbInputs * kGbSlots; b++)
            if (first[a / 2][a % 2] && first[a / 2][a % 2] == first[b / 2][b % 2]) abort();

    gb_bindings_save(given.c_str());
    std::string once = fuzz_get_file(given);
    read_fresh(given, second);
    if (memcmp(first, second, sizeof first) != 0) abort();
    gb_bindings_save(given.c_str());
    if (fuzz_get_file(given) != once) abort();
    return 0;
}
