#pragma parameter GAIN "Gain" 0.5 0.0 2.0 0.1
#include "other.glsl"
#if defined(VERTEX)
void main() {}
#endif
#pragma parameter LEVEL "Level" 3 1 4
#include main.glsl
                                                     