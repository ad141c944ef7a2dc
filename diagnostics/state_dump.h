// State-dump bundles: the picture, every memory of the machine, the PPU and
// DMA registers, the frame's PPU register writes, the SuperFX run history,
// the APU port events and a note of the picture and the machine's
// position, as files named directory/prefix.suffix. Each file is written
// whole, by replacement.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// 0 when every essential file (picture, work RAM, video RAM, CGRAM, OAM,
// save RAM) was written whole, -1 ("partial") when one was not, 1 when
// nothing was written (a prefix that could leave the folder, a missing
// folder, no machine).
int32_t state_dump(const char* directory, const char* prefix, const void* picture, int32_t pitch,
                   int32_t widescreen_margin, int32_t height, uint32_t frame);

// "%s%s%s%s" of the directory, a "/" when it is not empty, the prefix and
// the suffix; empty when that is longer than 1023 characters.
std::string state_dump_path(const char* directory, const char* prefix, const char* suffix);
// Prints "state_dump: cannot open '%s'" with the file's name.
void state_dump_cannot_open(const char* directory, const char* prefix, const char* suffix);

// A file of the bundle being written: the stream writes a temporary file
// that state_dump_commit puts in place.
struct StateDumpFile {
    FILE* stream = nullptr;
    std::string path;
};
// Null stream, and "state_dump: cannot open '%s'" printed, when it cannot
// be created.
StateDumpFile state_dump_open(const char* directory, const char* prefix, const char* suffix);
bool state_dump_commit(StateDumpFile* file);
// A whole file at once; false (with the open message) when not written whole.
bool state_dump_write(const char* directory, const char* prefix, const char* suffix, const void* data, size_t size);

// True when the prefix names a file inside the folder: no "/" and no "..".
bool state_dump_prefix_ok(const char* prefix);

// The columns of the host picture the bundle takes: the whole wide picture
// from column 0 when the rows hold it, else the 256 centre columns, else
// (rows too short for the centre) the first 256; width 0 when the rows
// hold fewer than 256 pixels.
struct StateDumpPicture {
    int32_t width;
    int32_t column;
};
StateDumpPicture state_dump_picture_area(int32_t pitch, int32_t margin);

// The picture files (.fb.bgrx, .fb.bmp); -1 when the picture cannot be
// taken or either file failed.
int32_t state_dump_framebuffer(const char* directory, const char* prefix, const void* pixels, int32_t pitch,
                               int32_t margin, int32_t height);
// .regs.json: the PPU and DMA registers (empty without a PPU).
void state_dump_regs(const char* directory, const char* prefix, uint32_t frame);
// The tables: .ppuw.tsv, .dma.tsv, .gsu.tsv (SuperFX cartridges only) and .apu.tsv.
void state_dump_tables(const char* directory, const char* prefix, uint32_t frame);
