// Snapshots: a state image followed by the fine timing state that a file
// leaves out, so that a restore returns the machine to the master cycle it
// was taken at. Run-ahead rolls back with them.
#pragma once
#include <cstdint>

constexpr uint32_t kSnapshotBlockBytes = 18568;
constexpr uint32_t kSnapshotBlockVersion = 7;
// The block and the u32 length of the title's extra data before it.
constexpr uint32_t kSnapshotTailBytes = kSnapshotBlockBytes + 4;

// "XSNP", version 7, then the CPU context, the APU port queue, the timing
// counters, the bridge record, the MSU-1 and the DMA and picture latches.
struct SnapshotBlock {
    uint8_t bytes[kSnapshotBlockBytes];
};

// Bytes a snapshot of the machine as it stands takes; 0 without a machine.
uint64_t savestate_snapshot_size_bound();
// The snapshot length, 0 on failure.
uint64_t savestate_snapshot_capture(uint8_t* buffer, uint64_t capacity);
bool savestate_snapshot_restore(const uint8_t* buffer, uint64_t length);
void savestate_snapshot_block_fill(SnapshotBlock* block);
void savestate_snapshot_block_apply(const SnapshotBlock* block);
