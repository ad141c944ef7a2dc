// The MSU-1 add-on over a pack on disk: a data file read through a port and
// numbered 44,100 Hz stereo tracks mixed into every host block.
#pragma once
#include <cstdint>
#include <cstdio>

struct Msu1Frame {
    int16_t left;
    int16_t right;
};

struct Msu1 {
    uint8_t enabled;
    uint8_t auto_base;
    uint8_t base_set;
    char base_path[1024];
    FILE* pcm_file;
    uint32_t loop_point;    // frames
    uint32_t data_offset;   // 8 with a header, 0 without
    uint8_t playing;
    uint8_t repeat;
    uint8_t missing;
    uint8_t volume;
    uint16_t track;
    FILE* data_file;
    uint8_t data_open_tried;
    uint8_t seek[4];
    Msu1Frame* mix_buffer;  // kept across initialisations
    int32_t mix_capacity;
    int32_t carry_count;
    Msu1Frame carry[8];
    double mix_phase;
    uint32_t track_opens;   // counts track selections, so snapshots see a change
};

// What run-ahead snapshots carry of the add-on, so that look-ahead frames
// neither advance the data port nor leave a track they selected playing.
struct Msu1Snapshot {
    uint32_t track_opens;
    uint16_t track;
    uint8_t playing, repeat, missing, volume;
    uint8_t seek[4];
    int64_t data_position;  // -1 without an open data file
    int64_t pcm_position;   // -1 without an open track
    int32_t carry_count;
    Msu1Frame carry[8];
    double mix_phase;
};

// Closes the files and starts afresh from the options (the mix buffer stays).
void msu1_init(Msu1* msu);
void msu1_set_rom_path(Msu1* msu, const char* rom_path);
bool msu1_active(const Msu1* msu);
uint8_t msu1_read_register(Msu1* msu, uint32_t address);
void msu1_write_register(Msu1* msu, uint32_t address, uint8_t value);
void msu1_mix(Msu1* msu, int16_t* block, int frames);
void msu1_autodetect_pack(Msu1* msu);
// Opens the track numbered by the track register, from its start.
void msu1_select_track(Msu1* msu);
// Both run under the audio lock (the callback reads the track file).
void msu1_snapshot_export(const Msu1* msu, Msu1Snapshot* out);
void msu1_snapshot_import(Msu1* msu, const Msu1Snapshot* in);
