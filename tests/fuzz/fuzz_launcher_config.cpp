// The launcher's configuration reader and its in-place writer on any text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/launcher_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    LauncherPageConfig config = {3, 1, 1, 1, 1, 1, 100};
    launcher_read_page_config(text.data(), text.size(), &config);
    if (config.volume < 0 || config.volume > 100 || config.aspect < 0 || config.aspect > 3) abort();
    std::string once = launcher_config_update(text, config.fullscreen, config.window_scale, config.aspect,
                                              config.filter, config.vsync, config.volume, "mine.glslp");
    // Setting the same keys again changes nothing more.
    std::string twice = launcher_config_update(once, config.fullscreen, config.window_scale, config.aspect,
                                               config.filter, config.vsync, config.volume, "mine.glslp");
    if (once != twice) abort();
    return 0;
}
