#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.
Run from anywhere; the files it makes are kept in the repository."""
import io
import os
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SHA = '0123456789abcdef' * 4

MANIFEST = ('format_version = 1\n'
            'id = "seed.pack"\n'
            'version = "1.0.0"\n'
            'name = "Seed # pack"\n'
            'resolver = "declarative"\n'
            '[[target]]\n'
            'game_id = "demo"\n'
            'rom_sha256 = "%s"\n'
            '[[feature]]\n'
            'id = "music"\n'
            'name = "Music \\"quoted\\""\n'
            'default_enabled = true\n' % SHA)

FULL = MANIFEST + (
    '[[plugin]]\nfeature = "music"\nid = "msu.player"\n'
    '[[option]]\nfeature = "music"\nid = "level"\nlabel = "Level"\ntype = "integer"\n'
    'default = -2\nmin = -8\nmax = 8\nstep = 2\n'
    '[[option]]\nfeature = "music"\nid = "pick"\nlabel = "Pick"\ntype = "choice"\ndefault = "a"\n'
    '[[option.choice]]\nvalue = "a"\nlabel = "A"\n'
    '[[resource]]\nfeature = "music"\nid = "pack"\nlabel = "Pack"\nformat = "folder"\n'
    'shared_key = "shared.pack"\n'
    '[[external_rom]]\nfeature = "music"\nid = "src"\nlabel = "Source"\nformat = "n64"\nsize = 8\n'
    'sha256 = "%s"\nnormalized_sha1 = "%s"\n'
    '[[patch]]\nfeature = "music"\nid = "fix"\nfile = "p/fix.ips"\ntarget_sha256 = "%s"\n'
    '[[variant]]\nfeature = "music"\nid = "alt"\nmodule = "alt"\nsource_rom = "src"\npatch = "fix"\n'
    'selector_wram = "0x100=1"\nboot_pokes = "0x7E0000=1, 0x7E0001=02"\nboot_entry = "0x8000"\n'
    % (SHA, '0123456789' * 4, SHA))


def write(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def raw_deflate(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()


def archive(entries, compression):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w', compression) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buffer.getvalue()


def main():
    write('fuzz_mods_manifest', 'minimal.toml', MANIFEST.encode())
    write('fuzz_mods_manifest', 'full.toml', FULL.encode())
    write('fuzz_mods_manifest', 'differences.toml',
          (MANIFEST + "[feature]\nname = 'x'\n[[option.choice]]\n").encode())

    files = [('manifest.toml', FULL.encode()), ('data/', b''),
             ('data/tiles.bin', bytes(range(256)) * 8), ('data/empty.bin', b'')]
    write('fuzz_mods_zip', 'stored.zip', archive(files, zipfile.ZIP_STORED))
    write('fuzz_mods_zip', 'deflated.zip', archive(files, zipfile.ZIP_DEFLATED))
    write('fuzz_mods_zip', 'unsafe.zip', archive([('../x', b'x'), ('a/./b', b'y')], zipfile.ZIP_STORED))

    text = b'tile sprite palette bank dma ' * 40
    for name, data in (('fixed', raw_deflate(text, 6, zlib.Z_FIXED)),
                       ('dynamic', raw_deflate(text, 9)),
                       ('stored', raw_deflate(bytes(range(200)), 0)),
                       ('huffman', raw_deflate(text, 6, zlib.Z_HUFFMAN_ONLY)),
                       ('rle', raw_deflate(b'\0' * 500 + text, 6, zlib.Z_RLE))):
        size = len(zlib.decompress(data, -15))
        write('fuzz_mods_inflate', name + '.bin', size.to_bytes(2, 'little') + data)

    # One value per switch, in the reader's order; "\x01" leaves one unset.
    unset = '\x01\n' * 33
    write('fuzz_runtime_options', 'unset.txt', unset.encode())
    write('fuzz_runtime_options', 'values.txt',
          ('1\n\n0\n512\nport2\nw.jsonl\na.jsonl\n0\nnmi_\n\n50\n0x800\n0\nc08000\nt.txt\n'
           '\n\nc08000-c0ffff\n0x10\n\n\n\n\n8000-80ff\n7e0000-7effff\n\n\n\n0x0F\n0\n00\n1\nauto\n').encode())
    write('fuzz_runtime_options', 'unreadable.txt',
          ('yes\n0\n01\ninf\nBOTH\n\n\n\n\n\nabc\n-3\noff\nmain\n\n'
           '\x01\n\x01\nc08000\nfirst\n\x01\n\x01\n\x01\n\x01\n-\nzz-yy\n\x01\n\x01\n\x01\nbg1\n'
           '\x01\n0\n0\n\n').encode())


main()
