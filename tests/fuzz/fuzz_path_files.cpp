// A path file of any content in the way of the writer: removing keeps what
// this writer does not write, and a written value reads back whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/panels/media/launcher_files.h"
#include "runtime/common/os.h"
#include "tests/fuzz/fuzz_work_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzWorkFolder folder;
    const std::string path = folder.path + "/bios.cfg";
    fuzz_put_file(path, data, size);
    launcher_write_path_file(folder.path.c_str(), "bios.cfg", "");
    const bool kept = os_file_exists(path.c_str());
    const bool ours = size <= 4160 && (size == 0 || std::memchr(data, 0, size) == nullptr);
    if (kept == ours) abort();
    if (kept) {
        std::vector<uint8_t> back;
        if (!os_read_file(path.c_str(), 256u << 20, &back, nullptr) || back != std::vector<uint8_t>(data, data + size))
            abort();
    }
    // The input up to its first NUL, as a value.
    const std::string value(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    launcher_write_path_file(folder.path.c_str(), "rom.cfg", value.c_str());
    std::vector<uint8_t> back;
    const bool present = os_read_file((folder.path + "/rom.cfg").c_str(), 256u << 20, &back, nullptr);
    if (value.empty() ? present : (!present || std::string(back.begin(), back.end()) != value + "\n")) abort();
    return 0;
}
