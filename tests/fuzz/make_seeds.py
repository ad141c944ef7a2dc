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


PRESET = ('# two passes, a LUT and parameters\n'
          'shaders = 2\n'
          'shader0 = "soften.glsl"\n'
          'scale_type0 = source\nscale0 = 2.0\nfilter_linear0 = true\nwrap_mode0 = clamp_to_edge\n'
          'mipmap_input0 = yes\nfloat_framebuffer0 = on\nalias0 = first\n'
          'shader1 = sub/lines.glsl\n'
          'scale_type_x1 = viewport\nscale_x1 = 0.5\nscale_type_y1 = absolute\nscale_y1 = 240\n'
          'srgb_framebuffer1 = 1\nframe_count_mod1 = 60\n'
          'textures = "ramp;tile"\nramp = ramp.png\nramp_linear = true\ntile_wrap_mode = repeat\n'
          'tile_mipmap = true\nparameters = "GAIN;LEVEL"\nGAIN = 0.25\n')

SOURCE = ('#pragma parameter GAIN "Gain" 0.5 0.0 2.0 0.1\n'
          '#include "other.glsl"\n'
          '#if defined(VERTEX)\nvoid main() {}\n#endif\n')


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

    write('fuzz_shader_preset_parse', 'full.glslp', PRESET.encode())
    write('fuzz_shader_preset_parse', 'outside.glslp', b'shaders = 1\nshader0 = ../../x.glsl\n')
    write('fuzz_shader_preset_parse', 'messages.glslp', b'shaders = 1\nno equals\nshader5 = x\nscale0 = nan\n')
    # main.glsl is the first half, other.glsl the second.
    other = b'#pragma parameter LEVEL "Level" 3 1 4\n#include main.glsl\n'
    main_text = SOURCE.encode().ljust(len(other), b' ')
    write('fuzz_shader_source', 'include_loop.glsl', main_text + other.ljust(len(main_text), b' '))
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

    # SuperFX state blocks: a fresh chip, one stopped mid-run, every byte set.
    fresh = bytearray(696)
    fresh[77] = 4          # VCR
    fresh[80] = 1          # pipeline byte: NOP
    fresh[648:650] = b'\xff\xff'
    fresh[660:662] = b'\xff\xff'
    write('fuzz_gsu_state', 'fresh.bin', bytes(fresh))
    running = bytearray(fresh)
    running[60:62] = (0x8012).to_bytes(2, 'little')  # R15
    running[64:66] = (0x0020).to_bytes(2, 'little')  # SFR: GO
    running[70:72] = (0x8000).to_bytes(2, 'little')  # CBR
    running[73] = 0x19                               # SCMR: 4 bpp, RON, RAN
    running[88] = 3                                  # ROM buffer timer
    running[103:103 + 32] = bytes([0x3D, 0x4C, 0xD1, 0x05, 0xFC, 0x01] * 5 + [0x00, 0x01])
    running[615] = 1                                 # line 0 valid
    running[648:651] = b'\x21\x00\x0f'               # a part row waiting
    running[680:688] = (5000).to_bytes(8, 'little')  # budget
    write('fuzz_gsu_state', 'running.bin', bytes(running))
    write('fuzz_gsu_state', 'all_ones.bin', b'\xff' * 696)


main()
