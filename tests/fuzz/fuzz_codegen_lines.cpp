// The generator's output as the launcher reads it (lines, JSON progress
// members) and the release feed's JSON and version texts, on any bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/codegen.h"
#include "launcher/codegen_run.h"
#include "tests/fuzz/fuzz_quiet.h"

namespace {

void check_progress(void*, float fraction, const char* text) {
    if (text && std::strlen(text) > 4095) abort();
    (void)fraction;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    CodegenLineReader reader{};
    reader.progress = check_progress;
    codegen_read_output(&reader, reinterpret_cast<const char*>(data), size);
    codegen_finish_output(&reader);
    if (reader.length != 0) abort();

    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"version", "tag_name", "event", "message"}) {
        char out[16];
        int found = codegen_json_string_value(text.c_str(), key, out, sizeof out);
        if (std::strlen(out) >= sizeof out || (found == 1) != (out[0] != '\0')) abort();
    }
    codegen_json_pct(text.c_str());
    // Two versions split at the first NUL; neither order may both be newer.
    const char* first = text.c_str();
    const char* second = (size && std::memchr(data, 0, size)) ? first + std::strlen(first) + 1 : "";
    if (codegen_version_newer(first, second) && codegen_version_newer(second, first)) abort();
    if (codegen_version_newer(first, first)) abort();
    return 0;
}
