#!/usr/bin/env python3
"""Builds the package archives of the installer tests in the folder given.

  tree/                the files of the fixture package
  good/*.snesmod       the package by zipfile and by Info-ZIP zip (when
                       installed): every level, streamed, with a comment
  hostile/*.snesmod    archives the installer must refuse, written byte by
                       byte so that every field can be wrong
  replacement.snesmod  the same id and version with other data, and its
                       files in replacement-tree/
  large.snesmod        a package of many deflated files (with "large")
"""
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

SHA = '0123456789abcdef' * 4


def manifest(version='1.0.0', pack_id='fixture.pack', extra=''):
    return ('format_version = 1\nid = "%s"\nversion = "%s"\nname = "Fixture"\n'
            '[[target]]\ngame_id = "demo"\nrom_sha256 = "%s"\n'
            '[[feature]]\nid = "music"\nname = "Music"\n%s' % (pack_id, version, SHA, extra)).encode()


def tree_files():
    rng = random.Random(104)
    words = [b'tile', b'sprite', b'palette', b'bank', b'\n', b'hdma']
    return {
        'manifest.toml': manifest(),
        'data/tiles.bin': b''.join(rng.choice(words) for _ in range(30000)),
        'data/noise.bin': bytes(rng.getrandbits(8) for _ in range(20000)),
        'data/empty.bin': b'',
        'deep/a/b/c.txt': b'deep file\n',
    }


def write_tree(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)


def python_zip(path, files, compression):
    with zipfile.ZipFile(path, 'w', compression) as z:
        z.writestr(zipfile.ZipInfo('data/'), b'')
        for name, data in files.items():
            z.writestr(name, data, compression)


def info_zip(path, tree, options, stream=False):
    names = sorted(files_below(tree))
    argv = ['zip', '-q', '-X'] + options
    if stream:
        # Written to a pipe, zip cannot seek back: data descriptors follow
        # the entries.
        out = subprocess.run(argv + ['-'] + names, cwd=tree, check=True,
                             stdout=subprocess.PIPE).stdout
        with open(path, 'wb') as f:
            f.write(out)
    else:
        subprocess.run(argv + [os.path.abspath(path)] + names, cwd=tree, check=True)


def files_below(tree):
    for root, _, files in os.walk(tree):
        for name in files:
            yield os.path.relpath(os.path.join(root, name), tree)


class Entry:
    def __init__(self, name, data=b'', method=0, **fields):
        self.name = name if isinstance(name, bytes) else name.encode()
        self.data = data
        self.method = method
        payload = data
        if method == 8:
            c = zlib.compressobj(6, zlib.DEFLATED, -15)
            payload = c.compress(data) + c.flush()
        self.payload = fields.pop('payload', payload)
        self.crc = fields.pop('crc', zlib.crc32(data))
        self.compressed = fields.pop('compressed', len(self.payload))
        self.size = fields.pop('size', len(data))
        self.flags = fields.pop('flags', 0)
        self.host = fields.pop('host', 3)
        self.mode = fields.pop('mode', 0o100644)
        self.offset = fields.pop('offset', None)
        assert not fields, fields


def raw_zip(entries, count=None, end_fields=None):
    """A ZIP archive built field by field."""
    out = io.BytesIO()
    offsets = []
    for e in entries:
        offsets.append(out.tell())
        out.write(struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, e.flags, e.method, 0, 0,
                              e.crc, e.compressed, e.size, len(e.name), 0))
        out.write(e.name + e.payload)
    start = out.tell()
    for e, offset in zip(entries, offsets):
        out.write(struct.pack('<IBBHHHHHIIIHHHHHII', 0x02014B50, 20, e.host, 20, e.flags,
                              e.method, 0, 0, e.crc, e.compressed, e.size, len(e.name), 0, 0,
                              0, 0, e.mode << 16, offset if e.offset is None else e.offset))
        out.write(e.name)
    size = out.tell() - start
    n = len(entries) if count is None else count
    fields = dict(count=n, size=size, offset=start)
    fields.update(end_fields or {})
    out.write(struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, fields['count'], fields['count'],
                          fields['size'], fields['offset'], 0))
    return out.getvalue()


def hostile():
    m = Entry('manifest.toml', manifest())
    big = 0x10000000
    deflated = Entry('d.bin', b'abc' * 1000, 8)
    return {
        'dotdot': [m, Entry('../x', b'x')],
        'inner-dotdot': [m, Entry('a/../../x', b'x')],
        'absolute': [m, Entry('/x', b'x')],
        'backslash': [m, Entry('\\x', b'x')],
        'inner-backslash': [m, Entry('a\\..\\..\\x', b'x')],
        'drive': [m, Entry('C:x', b'x')],
        'nul': [m, Entry(b'a\0b', b'x')],
        'control': [m, Entry(b'a\x1fb', b'x')],
        'del': [m, Entry(b'a\x7fb', b'x')],
        'normal-duplicate': [m, Entry('a/b', b'1'), Entry('a/./c/../b', b'2')],
        'empty-element': [m, Entry('a//b', b'x')],
        'long-name': [m, Entry('n' * 513, b'x')],
        'symlink': [m, Entry('link', b'/etc/passwd', mode=0o120777)],
        'duplicate': [m, Entry('data/x', b'1'), Entry('data/x', b'2')],
        'file-and-folder': [m, Entry('data', b'1'), Entry('data/', b'')],
        'crc': [m, Entry('textures/a.bin', b'abcdef', crc=zlib.crc32(b'abcdeg'))],
        'deflated-crc': [m, Entry('d.bin', b'abc' * 1000, 8, crc=1)],
        'stored-size': [m, Entry('s.bin', b'abcdef', size=7)],
        'inflate-short': [m, Entry('d.bin', b'abc' * 1000, 8, size=3001)],
        'inflate-long': [m, Entry('d.bin', b'abc' * 1000, 8, size=2999)],
        'declared-limit': [m, Entry('a.bin', b'', size=big // 2, compressed=0),
                           Entry('b.bin', b'', size=big // 2 + 1 - len(m.data), compressed=0)],
        'declared-exact': [m, Entry('a.bin', b'', size=big // 2, compressed=0),
                           Entry('b.bin', b'', size=big // 2 - len(m.data), compressed=0)],
        'declares-1gib': [m, Entry('d.bin', b'abc' * 1000, 8, size=1 << 30)],
        'encrypted': [m, Entry('e.bin', b'x', flags=1)],
        'encrypted-method99': [m, Entry('e.bin', b'x', 99, flags=1, payload=b'x')],
        'deflate64': [m, Entry('d64.bin', b'x', 9, payload=b'x')],
        'zip64-entry': [m, Entry('z.bin', b'x', size=0xFFFFFFFF, compressed=0xFFFFFFFF)],
        'local-header': [m, Entry('l.bin', b'x', offset=3)],
        'payload-outside': [m, Entry('p.bin', b'x', compressed=1 << 20)],
        'no-root-manifest': [Entry('sub/manifest.toml', manifest())],
        'manifest-folder': [Entry('manifest.toml/'), Entry('manifest.toml/x', b'x')],
        'bad-manifest': [Entry('manifest.toml', manifest().replace(b'format_version = 1\n', b''))],
        'version-dotdot': [Entry('manifest.toml', manifest('..'))],
        'version-slash': [Entry('manifest.toml', manifest('1/2'))],
        'version-long': [Entry('manifest.toml', manifest('1' * 32))],
        'engine-id': [Entry('manifest.toml', manifest(pack_id='tessera.diagnostics.coverage'))],
        'backslash-duplicate': [m, Entry('a\\b', b'1'), Entry('a/b', b'2')],
    }


def large(folder):
    # Compressible but varied, so that inflating takes a while.
    rng = random.Random(7)
    words = [b'tile', b'sprite', b'palette', b'bank', b'\n', b'hdma', b'mode', b' ']
    pool = b''.join(rng.choice(words) for _ in range(200000))
    files = {'manifest.toml': manifest(pack_id='large.pack')}
    for i in range(160):
        files['data/%03d.bin' % i] = pool[i * 1000:i * 1000 + 250000]
    write_tree(os.path.join(folder, 'large-tree'), files)
    python_zip(os.path.join(folder, 'large.snesmod'), files, zipfile.ZIP_DEFLATED)


def main():
    folder = sys.argv[1]
    if len(sys.argv) > 2 and sys.argv[2] == 'large':
        large(folder)
        return
    files = tree_files()
    tree = os.path.join(folder, 'tree')
    write_tree(tree, files)
    good = os.path.join(folder, 'good')
    os.makedirs(good)
    python_zip(os.path.join(good, 'python-stored.snesmod'), files, zipfile.ZIP_STORED)
    python_zip(os.path.join(good, 'python-deflated.snesmod'), files, zipfile.ZIP_DEFLATED)
    if shutil.which('zip'):
        for level in range(10):
            info_zip(os.path.join(good, 'infozip-%d.snesmod' % level), tree, ['-%d' % level, '-r'])
        info_zip(os.path.join(good, 'infozip-stream.snesmod'), tree, ['-9'], stream=True)
        commented = os.path.join(good, 'infozip-comment.snesmod')
        info_zip(commented, tree, ['-6'])
        with zipfile.ZipFile(commented, 'a') as z:
            z.comment = bytes(random.Random(3).choice(b'PK\x05\x06 comment') for _ in range(65535))
    replacement = dict(files)
    replacement['data/tiles.bin'] = b'replaced\n'
    del replacement['data/noise.bin']
    write_tree(os.path.join(folder, 'replacement-tree'), replacement)
    python_zip(os.path.join(folder, 'replacement.snesmod'), replacement, zipfile.ZIP_DEFLATED)
    bad = os.path.join(folder, 'hostile')
    os.makedirs(bad)
    for name, entries in hostile().items():
        with open(os.path.join(bad, name + '.snesmod'), 'wb') as f:
            f.write(raw_zip(entries))
    m = Entry('manifest.toml', manifest())
    extra = {
        'entries-4097': raw_zip([m], count=4097),
        'entries-4096': raw_zip([m], count=4096),
        'directory-past-end': raw_zip([m], end_fields=dict(size=1 << 20)),
        'zip64-end': raw_zip([m], end_fields=dict(count=0xFFFF)),
        'entry-record': raw_zip([m], end_fields=dict(offset=0)),
    }
    for name, data in extra.items():
        with open(os.path.join(bad, name + '.snesmod'), 'wb') as f:
            f.write(data)


main()
