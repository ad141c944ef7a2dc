#!/usr/bin/env python3
"""Writes raw DEFLATE streams made by zlib for the decoder tests: for every
input and compressor setting, NAME.raw and NAME.deflate into the folder
given, and their names, one a line, into index.txt."""
import os
import random
import sys
import zlib


def inputs():
    rng = random.Random(1951)
    words = [b'tile', b'sprite', b'palette', b'bank', b'\n', b'mode 7', b'dma', b' ']
    text = b''.join(rng.choice(words) for _ in range(12000))
    period = bytes(rng.getrandbits(8) for _ in range(31999))
    counters = b''.join(i.to_bytes(4, 'little') for i in range(20000))
    return {
        'empty': b'',
        'one': b'x',
        'text': text,
        'random': bytes(rng.getrandbits(8) for _ in range(70000)),
        'run': b'\0' * 90000 + b'\xff' * 300,
        'far': period * 3,
        'counters': counters,
    }


def settings():
    for level in range(10):
        yield 'level%d' % level, dict(level=level)
    for name in ('Z_FILTERED', 'Z_HUFFMAN_ONLY', 'Z_RLE', 'Z_FIXED'):
        yield name, dict(level=6, strategy=getattr(zlib, name))
    yield 'window9', dict(level=9, wbits=-9)
    yield 'memlevel1', dict(level=9, memLevel=1)


def compress(data, level, strategy=zlib.Z_DEFAULT_STRATEGY, wbits=-15, memLevel=8, flushes=False):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, memLevel, strategy)
    if not flushes:
        return c.compress(data) + c.flush()
    # Sync and full flushes leave empty stored blocks inside the stream.
    third = len(data) // 3
    out = c.compress(data[:third]) + c.flush(zlib.Z_SYNC_FLUSH)
    out += c.compress(data[third:2 * third]) + c.flush(zlib.Z_FULL_FLUSH)
    return out + c.compress(data[2 * third:]) + c.flush()


def main():
    folder = sys.argv[1]
    names = []
    for input_name, data in inputs().items():
        cases = list(settings()) + [('flushes', dict(level=6, flushes=True))]
        for setting_name, options in cases:
            name = '%s-%s' % (input_name, setting_name)
            with open(os.path.join(folder, name + '.raw'), 'wb') as f:
                f.write(data)
            with open(os.path.join(folder, name + '.deflate'), 'wb') as f:
                f.write(compress(data, **options))
            names.append(name)
    with open(os.path.join(folder, 'index.txt'), 'w') as f:
        f.write('\n'.join(names) + '\n')


main()
