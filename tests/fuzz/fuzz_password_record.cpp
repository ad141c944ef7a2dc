// A save file of any content read as the password record, then a typed text
// of any content written into it and read back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/launcher_files.h"
#include "runtime/common/os.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

bool well_formed(const char* text) {
    if (!*text) return true;
    if (std::strlen(text) != 14) return false;
    for (int i = 0; i < 14; i++) {
        const bool dash = i == 4 || i == 9;
        if (dash ? text[i] != '-' : (text[i] < '1' || text[i] > '8')) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static FuzzWorkFolder folder;
    const std::string save = folder.path + "/game.srm";
    // The first byte places the record; the rest is the file.
    const int offset = size ? data[0] * 3 : 0;
    fuzz_put_file(save, size ? data + 1 : data, size ? size - 1 : 0);
    auto ctx = std::make_unique<LauncherContext>();
    ctx->password_save_file = save.c_str();
    ctx->password_save_offset = offset;
    launcher_password_read(ctx.get());
    if (!well_formed(ctx->password_text)) abort();
    const std::string typed(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    launcher_password_write(ctx.get(), typed.c_str());
    if (!well_formed(ctx->password_text)) abort();
    std::vector<uint8_t> after;
    if (!os_read_file(save.c_str(), 256u << 20, &after, nullptr) || after.size() < (size ? size - 1 : 0)) abort();
    return 0;
}
