// Save-state images: an 8-byte header ("SLTR", or "SLP1" on a DSP-1
// cartridge, and the version) and the machine body, optionally inside the
// guarded envelope; built into files or buffers and loaded back only after
// a dry pass has proved the whole image parses. Numbered and quick slots.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct GameInfo;

constexpr uint32_t kSavestateVersionOldest = 6;
constexpr uint64_t kSavestateMaxBytes = 16u << 20;
constexpr int kSavestateQuickSlot = 12;

// Set only while a snapshot is being restored: the load then keeps the
// S-DSP output ring, the resampler and the sound voices as they are.
extern uint8_t g_snapshot_restoring;

// A file this run refused to load is first kept aside as path.refused (or
// .refused-2 ...); a save is never written over it.
bool savestate_save_file(const char* path);
// State files this run failed to write.
uint32_t savestate_failed_saves();
// Removes the temporaries of state and thumbnail files (the game's names
// in save_names.h) left in dir by saves that were cut short, and beside
// the files its states linked elsewhere lead to.
void savestate_remove_stale_temporaries(const char* dir, const GameInfo* game);
// Whether name is a state's or a thumbnail's in the saves folder: a slot,
// the quick slot, resume.sav or autosave.sav, of the game or (its file
// name and digest first) another ROM's.
bool savestate_is_state_name(const GameInfo* game, const std::string& name);
// The image length, 0 on failure; a null buffer only measures.
uint64_t savestate_save_memory(uint8_t* buffer, uint64_t capacity);
bool savestate_load_file(const char* path);
// False (with the reason printed) and nothing changed when the image is
// refused.
bool savestate_load_memory(const uint8_t* data, uint64_t length);
// False when the path does not fit the buffer.
bool savestate_slot_path(int slot, char* out, size_t size);
// The state the in-game launcher's restart resumes from (relative to the
// working directory); false when the path does not fit.
bool savestate_resume_path(char* out, size_t size);
// Saves (save true) or loads a slot; kSavestateQuickSlot is the quick slot.
bool savestate_slot_save_load(bool save, int slot);
// The Autosave's state has a file of its own (autosave.sav), so the quit
// never writes over a slot the player saved.
bool savestate_autosave_path(char* out, size_t size);
bool savestate_autosave_save_load(bool save);
