// The small operating-system layer: clocks, large blocks, files, directories, the
// executable path and child processes. POSIX only.
#pragma once
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

uint64_t os_monotonic_ms();
uint64_t os_monotonic_ns();
void os_sleep_ms(uint32_t ms);

// A large zero-filled block straight from the kernel, backed only where it
// is written. A block written whole (huge_pages) is backed 2 MiB at a time
// where the kernel offers huge pages: a few page faults instead of one per
// 4 KiB. One written here and there is backed 4 KiB at a time, so the
// kernel clears only the pages used. Null when it cannot be had; os_unmap
// takes the same size.
void* os_map_zeroed(size_t size, bool huge_pages);
void os_unmap(void* block, size_t size);

bool os_file_exists(const char* path);        // any kind of entry
// Whether a file is there once every link is followed: false for a missing
// name and for a link that leads to no file yet (writing through it makes
// the file); true for anything that is there but cannot be looked at.
bool os_target_exists(const char* path);
bool os_is_directory(const char* path);
bool os_is_regular_file(const char* path);
bool os_make_directory(const char* path);     // true when it exists afterwards
bool os_make_directories(const char* path);   // every missing parent too
int64_t os_file_size(const char* path);       // -1 when not a regular file

// Opens a file from outside for binary reading without ever blocking on a
// pipe or device: only a regular file is accepted. Null with *error filled
// ("cannot open PATH: reason" or "not a regular file: PATH") otherwise.
FILE* os_open_regular_file(const char* path, std::string* error);

// Opens a regular file of at most max_size bytes and gives its size; null
// with *error filled when it cannot be opened or is larger, before anything
// of it is read.
FILE* os_open_bounded_file(const char* path, uint64_t max_size, uint64_t* size, std::string* error);
// Reads up to size bytes of a file measured by os_open_bounded_file: the
// count read (less when it shrank), or UINT64_MAX with *error filled when a
// read fails or the file grew past its measure.
uint64_t os_read_measured(FILE* f, const char* path, uint8_t* out, uint64_t size, std::string* error);

// Reads a whole regular file of at most max_size bytes (the largest that
// file may hold); false with *error filled when it cannot be read or is
// larger. A larger file is refused without reading any of it.
bool os_read_file(const char* path, uint64_t max_size, std::vector<uint8_t>* out, std::string* error);

// The file a path names once every symbolic link on it is followed (the
// path itself when it is no link, also when nothing is there); false with
// *error filled for a link that cannot be read or a loop.
bool os_resolve_links(const char* path, std::string* target, std::string* error);

// A file as it is reached once every link on its path is followed, one
// folder at a time: the folder that holds it, open, and its name there.
// Links of any length and names as long as the system takes are reached
// so, where one path naming the whole way would be too long. dir is -1 when
// that folder cannot be opened (dir_error says why: making a file there
// then fails with it).
struct OsPlace {
    int dir = -1;
    int dir_error = 0;
    std::string name;  // its name in dir
    std::string path;  // the whole way as one path, for what is said
    OsPlace() = default;
    OsPlace(OsPlace&& other) noexcept;
    OsPlace& operator=(OsPlace&& other) noexcept;
    OsPlace(const OsPlace&) = delete;
    OsPlace& operator=(const OsPlace&) = delete;
    ~OsPlace();
};
// follow_last false: the path's own last name, a link or not. False with
// *error filled for a path with no file name, a link that cannot be read
// and a loop.
bool os_place_of(const char* path, bool follow_last, OsPlace* place, std::string* error);

// Replacing a file the player keeps. Each write makes a temporary of its
// own in the file's folder, named after the file with the program's mark
// and twelve random letters or digits: "keybinds.ini.tessera-k3Xq9ZpW0aLm.tmp".
// A file's name too long for that within the system's limit of a name
// gives way at its end: its first 221 bytes (never half a character), "~"
// and the 8 hex digits of the whole name's CRC-32. The writer locks its
// temporary from the moment it exists until it has taken the file's name,
// flushes it to the disk, renames it over the file and flushes the folder.
// Copies of the program that share a folder (the one beside the program
// holds keybinds.ini and rom.cfg for every copy) never write to one name,
// none waits for another however long that one is stopped, and what the
// file holds is always one write's whole bytes. A path that is a symbolic
// link stays one: the file it leads to is replaced so, through a temporary
// in that file's folder. A failure leaves the old file (and the link)
// untouched, removes the temporary and fills *error.
bool os_write_file_atomic(const char* path, const void* data, size_t size, std::string* error);

// The same replacement for a file written piece by piece: os_atomic_begin
// opens the temporary for writing (null with *error filled when it cannot);
// os_atomic_commit closes the stream and, when no write to it failed,
// replaces the file begun with as above. It always consumes the stream.
FILE* os_atomic_begin(const char* path, std::string* error);
bool os_atomic_commit(FILE* stream, std::string* error);
// Gives up such a replacement: closes the stream and removes the temporary,
// leaving the file as it was.
void os_atomic_abandon(FILE* stream);

// Leftovers of writes cut short (a crash, a kill, a power cut). A lock is
// no proof that a file is the program's (any program can lock a file); the
// name is: only a name of the form above, for one of the program's own
// files, is ever taken for a leftover, and the plain NAME.tmp that earlier
// versions wrote only in the program's own folders. The lock tells a write
// still at work: a leftover goes only once its lock can be had, since a
// lock ends with its process; a stopped writer's never does. Regular files
// only: a link, a folder or a pipe of such a name stays.
//
// os_remove_stale_temporaries takes the leftovers of path: this version's
// beside the file the path leads to, and path + ".tmp" as the path spells
// it. The names removed go to *removed (when given); true when one was.
bool os_remove_stale_temporaries(const char* path, std::vector<std::string>* removed);
// The same for the files of folder dir whose names is_own accepts (the
// program's names for that folder: "last_run_report.json", a state's):
// this version's leftovers and the plain NAME.tmp of earlier versions.
// dir + "/" + each removed name goes to *removed (the bare name for the
// working directory, ".").
void os_remove_stale_temporaries_in(const char* dir, const std::function<bool(const std::string&)>& is_own,
                                    std::vector<std::string>* removed);
// Takes the leftover called name in folder dir for a caller that decides
// what becomes of it: the descriptor that holds its lock, or -1 when it is
// no regular file or its writer may still be at work. The caller renames
// or removes it and then closes the descriptor.
int os_take_leftover(int dir, const char* name);
// Whether name is this version's temporary of the file called file in the
// same folder; its random letters into *letters (when given).
bool os_is_temporary_of(const std::string& name, const std::string& file, std::string* letters);

// The same temporary for a writer that may run in a crash handler, where
// nothing may allocate: os_temporary_make makes and locks path's
// temporary, its path written into name (capacity bytes), fd open for the
// bytes and hold keeping the lock once fd is closed; false with errno set
// (name then holds the last name tried, when one fitted). The writer
// closes fd itself (a late write error shows there), then
// os_temporary_publish renames the temporary over path (the folder is not
// flushed), or os_temporary_discard removes it; either lets the lock go,
// and a failed publish removes it too (false, errno set).
// os_temporary_make_at makes the temporary of the file called file in the
// open folder dir, name then being its name there and os_temporary_publish
// taking the file's name there too; letters (12, or null for new ones)
// names two temporaries of one write alike, and a name so taken already
// is refused (EEXIST).
constexpr size_t kOsTemporaryLetters = 12;
struct OsTemporary {
    int fd = -1;
    int hold = -1;
    int dir = AT_FDCWD;  // the folder name and path are in
};
bool os_temporary_make(const char* path, char* name, size_t capacity, OsTemporary* t);
bool os_temporary_make_at(int dir, const char* file, const char* letters, char* name, size_t capacity,
                          OsTemporary* t);
bool os_temporary_publish(OsTemporary* t, const char* name, const char* path);
void os_temporary_discard(OsTemporary* t, const char* name);
// The random letters of a temporary's name (its 12 letters before ".tmp").
const char* os_temporary_letters(const char* name);
// The name the temporary of file with those letters has in its folder,
// into name; false when it does not fit in capacity bytes.
bool os_temporary_name(const char* file, const char* letters, char* name, size_t capacity);
// renameat, the new name (a name in folder to_dir) spelled "./NAME": what
// watches renames by their paths (strace, a library that plays disk
// faults) sees it end in "/NAME", as a path to the file would. Allocates
// nothing.
int os_rename_at(int from_dir, const char* from, int to_dir, const char* to);
// The same only while nothing holds the new name: a rename that refuses
// to replace, or a hard link where the file system has no such rename.
// False with errno set (EEXIST: the name is taken). Allocates nothing,
// for the fatal path.
bool os_rename_new_at(int from_dir, const char* from, int to_dir, const char* to);

// Rewriting a file from what it holds (config.ini with the changed
// settings set in its text, say) while others may write it too: the
// player's editor, another copy of the program. rewrite makes the new bytes
// from the file's (null when there is no file); they are written as
// os_write_file_atomic writes, and take the name only while it still holds
// the very file that was read, with the bytes that were read. When another
// write came between, the file is read again and rewrite applied again, at
// once: nobody is waited on. A link stays one. The ends but kDone leave the
// file as it was, with *error filled.
enum class OsRewriteStep { kWrite, kLeave, kRefuse };
using OsRewriter = std::function<OsRewriteStep(const std::string* before, std::string* after, std::string* error)>;
enum class OsRewriteEnd {
    kDone,          // the new bytes took the name, or rewrite left the file
    kUnreadable,    // something is there that cannot be read (or is too large)
    kRefused,       // rewrite refused, *error saying why
    kNotBegun,      // no temporary could be made beside the file
    kNotWritten,    // the temporary could not be written whole
    kNotPublished,  // it could not take the name, or the file never held still
};
OsRewriteEnd os_rewrite_file(const char* path, uint64_t max_size, const OsRewriter& rewrite, std::string* error);

// Writes a file that must not exist yet: the whole data goes to a
// temporary of its own first, as above, which then takes the name only
// while nothing holds it. False (and nothing left behind) when path exists
// or a step fails.
bool os_write_file_new(const char* path, const void* data, size_t size, std::string* error);

// Removes a file or a folder with everything in it, never following links;
// true when nothing is left at path.
bool os_remove_tree(const char* path);

// Names in a directory (without "." and ".."), sorted by name.
bool os_list_directory(const char* path, std::vector<std::string>* names);
// The same for a folder open at dir.
bool os_list_directory_at(int dir, std::vector<std::string>* names);

// Absolute path of the running executable, and its directory.
std::string os_executable_path();
std::string os_executable_dir();

// Lexical absolute path: the current directory joined, "." and ".." folded.
std::string os_full_path(const char* path);
// The folder that holds path, as it spells it: "." for a bare name, "/" for
// a name at the root.
std::string os_folder_of(const std::string& path);
// Flushes the folder, so that a rename in it lasts through a power cut. A
// rename is done whatever this finds, so it says nothing; it allocates
// nothing, for the fatal path.
void os_sync_folder(const char* dir);
// The same for a folder open at dir.
void os_sync_folder_at(int dir);

// Starts argv[0] (searched on PATH when it has no slash) with the given
// argument vector, never through a shell. Returns the child's pid or -1.
int os_spawn(const std::vector<std::string>& argv);
// What the runs below return for a child that never started.
constexpr int kOsNotStarted = -2;
// Runs a child to its end, capturing its standard output; returns the exit
// code, -1 when it was killed, or kOsNotStarted.
int os_run_capture(const std::vector<std::string>& argv, std::string* out);
// Starts a child in dir (null: the current directory) whose standard input
// is stdin_fd (-1: this process's own). Returns the pid or -1.
int os_spawn_in(const std::vector<std::string>& argv, const char* dir, int stdin_fd);
// Runs a child in dir (null: the current directory) to its end, handing
// each block of its standard output to on_output as it arrives; returns
// the exit code, -1 when it was killed, or kOsNotStarted.
int os_run_reading(const std::vector<std::string>& argv, const char* dir,
                   void (*on_output)(void* user, const char* bytes, size_t count), void* user);
// In a child just forked: every signal not ignored back to its default, as
// an exec would leave it, so that none of this program's handlers runs
// there. Safe after a fork.
void os_signals_to_defaults();
// Whether the descriptor has something to read now (-1 never has).
bool os_fd_readable(int fd);
// The file exec runs for a program name: a name with a slash as it is, one
// without looked up on PATH; "" when no such program is there.
std::string os_find_program(const std::string& name);
// Runs a child that shows something on screen for this process (a dialog,
// a message box) as os_run_capture does, but tied to it: the child ends
// when the thread that started it ends, however this process ends, and
// when stop_fd (-1: none) turns readable before it is done; it is not
// started when stop_fd is readable already. A child so ended counts as
// killed (-1).
int os_run_tied(const std::vector<std::string>& argv, std::string* out, int stop_fd);
