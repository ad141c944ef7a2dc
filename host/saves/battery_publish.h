// The battery file's publish: the new file whole beside the old one, a
// copy of the old one beside its backup, the new file in place, and only
// then the copy under the backup's name. Each save's two temporaries are
// its own (one random part names both) and locked from their making until
// they have taken their names, as every file the program replaces. Until
// the new file takes its name, a failure removes the temporaries and
// changes nothing. Once it has its name the new save is never undone: a
// copy that cannot take the backup's name is kept under a name of the
// player's (BatteryFiles::kept). A run cut short after the new file took
// its name leaves the old one whole in the copy: the next start finishes
// the rotation
// (battery_finish_interrupted).
//
// Every name is made beforehand, the temporaries' in room kept for them,
// and nothing is allocated, so the save on the fatal path runs the same
// steps.
#pragma once
#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/common/os.h"

struct ReportWriter;

// A save's temporary: its name in its folder and as a path, written in
// room kept beforehand, so naming it allocates nothing.
struct BatteryTemporaryName {
    char in_folder[NAME_MAX + 1] = "";
    std::vector<char> path;  // the folder as the file's path spells it, then in_folder
    size_t folder_size = 0;
    const char* c_str() const { return path.empty() ? in_folder : path.data(); }
};

// The names one save uses, every link followed: path and bak are the files
// the links lead to, each temporary beside its own file. Made when the
// path is known, as long as the names are: the publish only reads them and
// names its temporaries.
struct BatteryFiles {
    std::string path, bak;    // as paths, for what is said
    OsPlace path_at, bak_at;  // the same as folders and names in them
    // Whether both names are the ones given (no link on the way): only then
    // are an earlier version's temporaries beside them the program's own.
    bool earlier_names = false;
    // Empty when the backup has a name of its own. Otherwise why not
    // ("leads to saves/save.srm itself", for save.srm.bak a link to
    // save.srm): the new file is then published alone, without a backup.
    std::string no_backup;
    // The temporaries of the save in progress, or of the last one: the new
    // file's beside path and the old file's copy beside bak.
    mutable BatteryTemporaryName tmp, bak_tmp;
    // Where the old file goes when the backup cannot take its name: a name
    // in bak's folder that was free when the names were made (never
    // replaced, should it be taken since); empty when there is none.
    std::string kept;
};

// False with *error filled when a link cannot be followed.
bool battery_files_for(const std::string& path, BatteryFiles* files, std::string* error);

enum class BatteryStep {
    kDone,
    kWriteNew,     // the new file's temporary could not be made whole
    kCopyOld,      // the old file could not be copied beside the backup
    kReplace,      // the new file could not take the battery file's name
    kNameBackup,   // the new file is in place, but the copy could not take the backup's name: no backup
};

struct BatteryPublish {
    BatteryStep step;
    const char* what;  // "cannot create", "cannot replace", ...
    const char* name;  // the file it concerns (one of the BatteryFiles names)
    int error;         // errno of the failed call
    // kNameBackup: where the old file is, kept or, where that name could
    // not be taken, still bak_tmp.
    const char* old_file;
};

// Publishes size bytes as files.path; the old file (when there is one)
// becomes files.bak. Async-signal-safe.
BatteryPublish battery_publish(const BatteryFiles& files, const uint8_t* data, size_t size);
// "cannot replace saves/save.srm: Operation not permitted"
std::string battery_publish_text(const BatteryPublish& result);
// The same text into a writer, without allocating: for the fatal path.
void battery_publish_put(ReportWriter* w, const BatteryPublish& result);

// What the start found of saves cut short.
struct BatteryLeftover {
    std::vector<std::string> removed;  // temporaries of saves cut short, as paths
    bool finished = false;             // an old file took the backup's name
    std::string not_removed;           // temporaries that could not be removed, and why
    std::string kept, not_finished;    // a copy that could not take the backup's name, and why (it stays)
};
// At start, before the file is read. Only leftovers that can be taken from
// a writer that is gone are looked at; another copy's save in progress
// (two saves folders may lead to one battery file) is left alone. A save's
// copy is the old file of a save whose new file took its name only when
// that save's temporary of the new file is gone and the copy is whole
// (path's size) and holds other bytes than path: it takes the backup's
// name. Any other copy (beside its new file's temporary, cut short, or one
// of the file still in place) is one whose new file never took its name:
// it is removed, never made the backup; so is the new file's temporary,
// once the copy is gone. The fixed names of earlier versions
// (save.srm.tmp, save.srm.bak.tmp) go the same way where no link leads
// elsewhere.
BatteryLeftover battery_finish_interrupted(const BatteryFiles& files);
