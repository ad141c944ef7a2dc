// The launcher's configuration reader and its in-place writer on any text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/launcher_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    LauncherPageConfig config = {3, 1, 1, 1, 1, 1, 100, 1};
    launcher_read_page_config(text.data(), text.size(), &config);
    if (config.volume < 0 || config.volume > 100 || config.aspect < 0 || config.aspect > 3) abort();
    std::string once = launcher_config_update(text, config, "mine.glslp");
    // Setting the same keys again changes nothing more, and the page reads
    // back what it wrote.
    std::string twice = launcher_config_update(once, config, "mine.glslp");
    if (once != twice) abort();
    LauncherPageConfig again = {1, 0, 0, 0, 0, 0, 0, 0};
    launcher_read_page_config(once.data(), once.size(), &again);
    if (again.fullscreen != config.fullscreen || again.aspect != config.aspect || again.volume != config.volume ||
        again.sound != config.sound || (again.vsync != 0) != (config.vsync != 0))
        abort();
    return 0;
}
