// The battery file's publish: the new file whole beside the old one, a
// copy of the old one beside its backup, the new file in place, and only
// then the copy under the backup's name. Until the new file takes its
// name, a failure removes the temporaries and changes nothing. Once it has
// its name the new save is never undone: a copy that cannot take the
// backup's name is kept under a name of the player's (BatteryFiles::kept).
// A run cut short after the new file took its name leaves the old one whole
// in the backup's temporary: the next start finishes the rotation
// (battery_finish_interrupted).
//
// Every name is made beforehand and nothing is allocated, so the save on
// the fatal path runs the same steps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ReportWriter;

// The names one save uses, every link followed: path and bak are the files
// the links lead to, each temporary beside its own file. Made when the
// path is known, as long as the names are: the publish only reads them.
struct BatteryFiles {
    std::string path, tmp, bak, bak_tmp;
    std::string path_dir, bak_dir;  // the folders that hold them
    // Empty when the backup has names of its own. Otherwise why not
    // ("leads to saves/save.srm itself", for save.srm.bak a link to
    // save.srm): the new file is then published alone, without a backup.
    std::string no_backup;
    // Where the old file goes when the backup cannot take its name: a name
    // in bak_dir that was free when the names were made (never replaced,
    // should it be taken since); empty when there is none.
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

// What the start found of a save cut short.
struct BatteryLeftover {
    bool removed_tmp = false, removed_bak_tmp = false;  // temporaries of a save cut short
    bool finished = false;                              // the old file took the backup's name
    std::string not_removed;                            // a temporary that could not be removed, and why
    std::string not_finished;                           // why the copy could not take the name (it stays)
};
// At start, before the file is read. The backup's copy is the old file of
// a save whose new file took its name only when the new file's temporary
// is gone and the copy is whole (path's size) and holds other bytes than
// path: it takes the backup's name. Any other copy (beside the new file's
// temporary, cut short, or one of the file still in place) is a copy whose
// new file never took its name: it is removed, never made the backup; so
// is the new file's temporary.
BatteryLeftover battery_finish_interrupted(const BatteryFiles& files);
