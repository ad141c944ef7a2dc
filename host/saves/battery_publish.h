// The battery file's publish: the new file whole beside the old one, a
// copy of the old one beside its backup, the new file in place, and only
// then the copy under the backup's name. Until the new file takes its
// name, a failure removes the temporaries and changes nothing; a backup
// that cannot take its name puts the old file back. A run cut short after
// the new file took its name leaves the old one whole in the backup's
// temporary with the new file's temporary gone: the next start finishes
// the rotation (battery_finish_interrupted).
//
// Every name is fixed beforehand and nothing is allocated, so the save on
// the fatal path runs the same steps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The names one save uses, every link followed: path and bak are the files
// the links lead to, each temporary beside its own file.
struct BatteryFiles {
    char path[256], tmp[264];
    char bak[256], bak_tmp[264];
};

// False with *error filled when a link cannot be followed or a name does not fit.
bool battery_files_for(const std::string& path, BatteryFiles* files, std::string* error);

enum class BatteryStep {
    kDone,
    kWriteNew,     // the new file's temporary could not be made whole
    kCopyOld,      // the old file could not be copied beside the backup
    kReplace,      // the new file could not take the battery file's name
    kNameBackup,   // the copy could not take the backup's name: the old file is back
    kRestoreOld,   // ... and the old file could not be put back: it is in bak_tmp
};

struct BatteryPublish {
    BatteryStep step;
    const char* what;  // "cannot create", "cannot replace", ...
    const char* name;  // the file it concerns (one of the BatteryFiles names)
    int error;         // errno of the failed call
};

// Publishes size bytes as files.path; the old file (when there is one)
// becomes files.bak. Async-signal-safe.
BatteryPublish battery_publish(const BatteryFiles& files, const uint8_t* data, size_t size);
// "cannot replace saves/save.srm: Operation not permitted"
std::string battery_publish_text(const BatteryPublish& result);

// What the start found of a save cut short.
struct BatteryLeftover {
    bool removed_tmp = false, removed_bak_tmp = false;  // temporaries of a save cut short early
    bool finished = false;                              // the old file took the backup's name
    std::string not_finished;                           // why it could not (the copy stays)
};
// At start, before the file is read: a rotation cut short after the new
// file took its name is finished (the old file takes the backup's name);
// the temporaries of one cut short earlier are removed.
BatteryLeftover battery_finish_interrupted(const BatteryFiles& files);
