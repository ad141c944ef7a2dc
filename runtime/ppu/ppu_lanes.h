// The vector lane types the line renderers put eight pixels at a time with.
#pragma once
#include <cstdint>

typedef uint8_t Bytes8 __attribute__((vector_size(8)));
typedef uint16_t Words8 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));
