/*
 * Holds the single definition of the counter, starting at 0.
 */
#include "runtime/common/frame_count.h"

uint32_t g_frame_counter = 0;
