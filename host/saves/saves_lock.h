// One copy of the program at a time writes a saves folder. The first copy
// holds a lock on <saves>/tessera.lock for its whole run; a second copy on
// the same folder runs, but writes none of the files the first one keeps
// (battery RAM, save states and thumbnails, config.ini, rom.cfg, the
// report of an ordinary end). The lock ends with
// the process that held it, so a copy that died blocks nothing. A copy that
// cannot take the lock (a folder of that name, a read-only folder) cannot
// tell whether another one writes there, and writes none of them either.
#pragma once

enum SavesLock { kSavesLockNone, kSavesLockHeld, kSavesLockTakenByOther };

// Says so in one line when another copy holds the folder, or when no lock
// can be taken, with the reason.
SavesLock saves_lock_take(const char* saves_dir);
bool saves_taken_by_other();
// No lock could be taken (and no other copy holds one).
bool saves_lock_missing();
// Another copy holds the folder, or no lock could be taken.
bool saves_writes_refused();
// False (with a line naming the file and the reason) while writes are refused.
bool saves_may_write(const char* path);
// Says at start, in one line, when nothing can be saved into the folder:
// it is a file, a link that leads nowhere, or not writable.
void saves_say_if_unwritable(const char* saves_dir);
// Before a restart hands the folder to the new process.
void saves_lock_release();

// The window's notice of a second copy, and of a copy that could not take
// the lock (short enough for a 256-pixel frame).
constexpr const char* kSavesInUseToast = "Saves in use: not saving";
constexpr const char* kSavesUnlockedToast = "No saves lock: not saving";
// The notice of a copy that writes nothing in the folder; null while it writes.
const char* saves_refusal_toast();
