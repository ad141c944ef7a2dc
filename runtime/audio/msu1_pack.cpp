// Choosing a pack inside a directory: the prefix with the most numbered
// tracks ("<prefix>-<n>.pcm") wins, the first one listed on a tie.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/audio/msu1.h"
#include "runtime/common/os.h"

// The prefix of a track name, or false when the name is not one.
static bool msu1_track_prefix(const std::string& name, std::string* prefix) {
    size_t n = name.size();
    if (n < 7 || strcasecmp(name.c_str() + n - 4, ".pcm") != 0) return false;
    size_t digits_end = n - 4, i = digits_end;
    while (i > 0 && isdigit(static_cast<unsigned char>(name[i - 1]))) i--;
    if (i == digits_end || i == 0 || name[i - 1] != '-') return false;
    *prefix = name.substr(0, i - 1);
    return true;
}

void msu1_autodetect_pack(Msu1* msu) {
    std::string dir = msu->base_path;
    if (!os_is_directory(dir.c_str())) return;
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    std::vector<std::string> names;
    if (!os_list_directory(dir.empty() ? "/" : dir.c_str(), &names)) return;

    constexpr size_t kMaxPrefixes = 16;
    std::vector<std::string> prefixes;
    std::vector<int> counts;
    for (const std::string& name : names) {
        std::string prefix;
        if (!msu1_track_prefix(name, &prefix)) continue;
        size_t k = 0;
        while (k < prefixes.size() && prefixes[k] != prefix) k++;
        if (k == prefixes.size()) {
            if (prefixes.size() == kMaxPrefixes) continue;
            prefixes.push_back(prefix);
            counts.push_back(0);
        }
        counts[k]++;
    }
    if (prefixes.empty()) return;
    size_t best = 0;
    for (size_t k = 1; k < prefixes.size(); k++)
        if (counts[k] > counts[best]) best = k;
    snprintf(msu->base_path, sizeof(msu->base_path), "%s/%s", dir.c_str(), prefixes[best].c_str());
    printf("[MSU-1] pack base auto-detected: %s (%d tracks)\n", msu->base_path, counts[best]);
    fflush(stdout);
}
