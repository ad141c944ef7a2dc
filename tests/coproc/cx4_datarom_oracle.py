#!/usr/bin/env python3
"""The CX4 data ROM from its closed forms, one hexadecimal word per line:
an oracle computed apart from the program's own synthesis."""
import math

MASK = 0xFFFFFF


def words():
    out = [0xFFFFFF] + [8388608 // i for i in range(1, 256)]
    out += [math.isqrt(j << 40) for j in range(256)]
    sines, arcsines, tangents, cosines = [], [], [], []
    for k in range(128):
        angle = k * 3.141592653589793 * 0.00390625
        sines.append(math.floor(math.sin(angle) * 16777216))
        arcsines.append(math.floor(math.asin(k * 0.0078125) * 5340353.715440872))
        tangents.append(0x10000 if k == 64 else math.floor(math.tan(angle) * 65536))
        cosines.append(min(math.floor(math.cos(angle) * 16777216), 0xFFFFFF))
    out += sines + arcsines + tangents + cosines
    return [w & MASK for w in out]


if __name__ == "__main__":
    table = words()
    assert len(table) == 1024
    print("\n".join("%06x" % w for w in table))
