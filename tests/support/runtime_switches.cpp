/*
 * Gathers the matching variable names from the environment in one pass and unsets them in a
 * second.
 */
#include "tests/support/runtime_switches.h"

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

void clear_runtime_switches() {
    // unsetenv alters the array being walked, so removing inside the loop could skip entries.
    std::vector<std::string> names;
    for (char** entry = environ; *entry; entry++) {
        std::string name(*entry, std::string(*entry).find('='));
        bool runtime = name.rfind("TESSERA_", 0) == 0 && name.rfind("TESSERA_TEST_", 0) != 0;
        if (runtime || name == "SNES_MULTITAP" || name == "LOCALAPPDATA" || name == "XDG_DATA_HOME")
            names.push_back(name);
    }
    for (const std::string& name : names) unsetenv(name.c_str());
}
