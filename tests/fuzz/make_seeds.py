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


SCRIPT = ('# every command once\n'
          'wait 3\npress p1:a+p2:b 2\nturbo on\nrenderer toggle\nloadstate 1\nreset\n'
          'poke 100 AABB\npokefor 200 01 3\nforcepoke 300 7F\nuntil 100 == AA 10\n'
          'until16 100 != BBAA 5\ndump seed.run-1\nturbo off\nquit\n')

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


def archive(entries, compression, comment=b''):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w', compression) as z:
        z.comment = comment
        for name, data in entries:
            z.writestr(name, data)
    return buffer.getvalue()


def sized(entries, compression, odd):
    """The archive, with a one-byte comment when that gives the size's parity."""
    data = archive(entries, compression)
    return data if len(data) % 2 == odd else archive(entries, compression, b'x')


def snes_header(name, map_byte, type_byte, rom_code, ram_code, region=1, developer=1, reset=0x8000):
    """The 64 bytes of a header candidate: title, map, type, sizes, region,
    developer, version, complement and checksum, then the vectors."""
    h = bytearray(64)
    h[0:21] = name.ljust(21)[:21].encode()
    h[0x15], h[0x16], h[0x17], h[0x18] = map_byte, type_byte, rom_code, ram_code
    h[0x19], h[0x1A] = region, developer
    h[0x1C:0x20] = bytes([0xFF, 0xFF, 0x00, 0x00])
    h[0x3C:0x3E] = reset.to_bytes(2, 'little')
    return bytes(h)


def rom_seeds():
    # Byte 0 picks the image size (and a copier header); the 64 bytes after
    # it repeat over the image, so every candidate holds this header.
    seeds = {
        'lorom_sram.bin': bytes([0]) + snes_header('LOROM SEED', 0x20, 0x02, 0x08, 0x03),
        'ram_byte_0f.bin': bytes([1]) + snes_header('BIG SAVE', 0x20, 0x02, 0x08, 0x0F),
        'ram_byte_15.bin': bytes([2]) + snes_header('HUGE SAVE', 0x21, 0x02, 0x09, 0x15),
        'hirom_copier.bin': bytes([5]) + snes_header('HIROM SEED', 0x31, 0x02, 0x09, 0x01),
        'superfx.bin': bytes([1]) + snes_header('FX SEED', 0x20, 0x15, 0x0A, 0x05, developer=0x33),
        'dsp_board.bin': bytes([0]) + snes_header('DSP SEED', 0x30, 0x05, 0x08, 0x00),
        'sa1.bin': bytes([3]) + snes_header('SA1 SEED', 0x23, 0x35, 0x0A, 0x03),
    }
    full = bytearray(0x8000)
    full[0x7FC0:0x8000] = snes_header('FILE SEED', 0x20, 0x02, 0x08, 0x03)
    full[0] = 0x78
    seeds['whole_file.sfc'] = bytes(full)
    # Text of a ROM's size, which the loader takes and play refuses.
    seeds['notes.sfc'] = (b'Chapter one: press Start on the title screen.\r\n\t\f' * 700)[:0x8000]
    return seeds


READER_CONFIG = """[General]
Autosave = 1
RunAhead = 2
[Graphics]
WindowSize = 1280x720
DisplayAspect = steamdeck
VSync = adaptive
OutputMethod = OpenGL
Shader = assets/shaders/crt.glslp
[Sound]
Volume = 80
AudioFreq = 48000
[KeyMap]
Controls = Up, Down, Left, Right, Right Shift, Return, x, z, s, a, c, v
Load = F1,,F3
Fullscreen = Alt+Return, Ctrl+f
VolumeUp = Shift+=
Reset = None
[GamepadMap]
EnableGamepad3 = yes
GamepadDeadzone = 10000
ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back+Start, Start, B, A, Y, X, L1, R1
Turbo = Back+L2
[Controller]
SourceP2 = 2
RewindGesture = Select+R3
[Controller.Pad]
x = 1
[Rewind]
Depth = 30
[Diagnostics]
CoverageCapture = off
"""

KEYBINDS = """# SNES Controller Keybinds
[player1]
a       = X
b       = Z
start   = Return
select  = Right Shift
up      = Up

[player2]
A = Space
start = None

[player5]
l = lshift
r = esc
[Player1]
a = Q
"""

def png(width, height, rgba):
    def chunk(kind, body):
        return (len(body).to_bytes(4, 'big') + kind + body +
                (zlib.crc32(kind + body) & 0xffffffff).to_bytes(4, 'big'))
    rows = b''.join(b'\0' + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    header = width.to_bytes(4, 'big') + height.to_bytes(4, 'big') + bytes([8, 6, 0, 0, 0])
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows)) +
            chunk(b'IEND', b''))


def bmp(width, height, bgr):
    row = (width * 3 + 3) & ~3
    body = b''.join(bgr[y * width * 3:(y + 1) * width * 3].ljust(row, b'\0') for y in range(height))
    info = (40).to_bytes(4, 'little') + width.to_bytes(4, 'little') + height.to_bytes(4, 'little') + \
        (1).to_bytes(2, 'little') + (24).to_bytes(2, 'little') + bytes(24)
    return b'BM' + (54 + len(body)).to_bytes(4, 'little') + bytes(4) + (54).to_bytes(4, 'little') + info + body


def tga(width, height, bgra):
    header = bytes([0, 0, 2]) + bytes(9) + width.to_bytes(2, 'little') + height.to_bytes(2, 'little') + bytes([32, 8])
    return header + bgra


# A 3 x 2 baseline JPEG (ImageMagick, quality 60).
JPEG = bytes.fromhex('ffd8ffe000104a46494600010100000100010000ffdb0043000d090a0b0a080d0b0a0b0e0e0d0f13201513121213271c1e17202e2931302e292d2c333a4a3e333646372c2d405741464c4e525352323e5a615a50604a51524fffdb0043010e0e0e131113261515264f352d354f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4fffc00011080002000303012200021101031101ffc4001500010100000000000000000000000000000006ffc4001a100100010500000000000000000000000000010203135392ffc40014010100000000000000000000000000000005ffc40014110100000000000000000000000000000000ffda000c03010002110311003f0086cf7b6d7d48060f3fffd9')

CONFIG = ('[General]\nAutosave = 1\n\n[Graphics]\n# Fullscreen = 1\nFullscreen = 0\nWindowScale = 3\n'
          'DisplayAspect = SteamDeck\nLinearFiltering = 1\nShader = assets/shaders/crt-soft.glslp\n'
          'VSync = adaptive\n[Sound]\nVolume = 70\n[KeyMap]\nFullscreen = Alt+Return\n!include x.ini\n')


def cx4_block(running):
    """A CX4 state block: just reset, or running a counting loop from page 0."""
    caches = bytearray(1024)
    if running:
        for i, word in enumerate((0x8401, 0xE00C, 0xEC00, 0xED01, 0x0800)):
            caches[2 * i:2 * i + 2] = word.to_bytes(2, 'little')
    ram = bytes(3072)
    processor = bytearray(112)
    control = bytearray(84)
    control[1] = 0 if running else 1   # halted
    control[3] = 1                     # $7F52
    control[36] = control[37] = 3      # wait states
    control[44:48] = (0x8000).to_bytes(4, 'little')  # page 0 tag
    control[52:56] = (0x8000).to_bytes(4, 'little')  # program ROM base
    tail = bytes(32 + 1 + 8 + 4)
    block = bytes(caches) + ram + bytes(processor) + bytes(control) + tail
    assert len(block) == 4337
    return block


def main():
    write('fuzz_cx4_state', 'reset.bin', cx4_block(False))
    write('fuzz_cx4_state', 'running.bin', cx4_block(True) + bytes([0x0F, 0x00, 0x13, 0x00, 0x07, 0x00]))
    write('fuzz_mods_manifest', 'minimal.toml', MANIFEST.encode())
    write('fuzz_mods_manifest', 'full.toml', FULL.encode())
    write('fuzz_mods_manifest', 'differences.toml',
          (MANIFEST + "[feature]\nname = 'x'\n[[option.choice]]\n").encode())

    files = [('manifest.toml', FULL.encode()), ('data/', b''),
             ('data/tiles.bin', bytes(range(256)) * 8), ('data/empty.bin', b'')]
    write('fuzz_mods_zip', 'stored.zip', archive(files, zipfile.ZIP_STORED))
    write('fuzz_mods_zip', 'deflated.zip', archive(files, zipfile.ZIP_DEFLATED))
    write('fuzz_mods_zip', 'unsafe.zip', archive([('../x', b'x'), ('a/./b', b'y')], zipfile.ZIP_STORED))

    # The installer: whole packages, one installed over itself (odd size),
    # Windows folder dividers, the engine's own id, an unsafe name.
    package = [('manifest.toml', MANIFEST.encode()), ('data/', b''), ('data/tiles.bin', bytes(range(256)) * 8)]
    write('fuzz_mods_install', 'package.snesmod', sized(package, zipfile.ZIP_DEFLATED, 0))
    write('fuzz_mods_install', 'replaced.snesmod', sized(files, zipfile.ZIP_STORED, 1))
    write('fuzz_mods_install', 'backslashes.snesmod',
          archive([('manifest.toml', MANIFEST.encode()), ('data\\tiles.bin', b'\1\2\3'),
                   ('data\\sub\\x.bin', b'')], zipfile.ZIP_DEFLATED))
    write('fuzz_mods_install', 'engine_id.snesmod',
          archive([('manifest.toml', MANIFEST.replace('seed.pack', 'tessera.diagnostics.coverage').encode())],
                  zipfile.ZIP_STORED))
    write('fuzz_mods_install', 'unsafe.snesmod',
          archive([('manifest.toml', MANIFEST.encode()), ('a\\..\\..\\x', b'x')], zipfile.ZIP_STORED))

    text = b'tile sprite palette bank dma ' * 40
    for name, data in (('fixed', raw_deflate(text, 6, zlib.Z_FIXED)),
                       ('dynamic', raw_deflate(text, 9)),
                       ('stored', raw_deflate(bytes(range(200)), 0)),
                       ('huffman', raw_deflate(text, 6, zlib.Z_HUFFMAN_ONLY)),
                       ('rle', raw_deflate(b'\0' * 500 + text, 6, zlib.Z_RLE))):
        size = len(zlib.decompress(data, -15))
        write('fuzz_mods_inflate', name + '.bin', size.to_bytes(2, 'little') + data)

    write('fuzz_launcher_config', 'graphics.ini', CONFIG.encode())
    write('fuzz_launcher_config', 'sections.ini', b'[Sound]\r\nVolume=5\r\n[Graphics]\n[Graphics]\nVSync = 0')
    pixels = bytes((x * 40 + y * 90) & 255 for y in range(4) for x in range(5 * 4))
    write('fuzz_launcher_image', 'poster.png', png(5, 4, pixels))
    write('fuzz_launcher_image', 'poster.bmp', bmp(5, 4, pixels[:5 * 4 * 3]))
    write('fuzz_launcher_image', 'boxart.tga', tga(5, 4, pixels))
    write('fuzz_launcher_image', 'poster.jpg', JPEG)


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
    write('fuzz_script', 'every_command.txt', SCRIPT.encode())
    write('fuzz_script', 'failing.txt', b'turbo sometimes\nuntil 7E0000 == 1\npoke 1FFFF 0102\n')
    # A first byte of 0 to 5 picks one of the images the target makes of
    # the demo machine (frames 1, 30, 120, bare and in the envelope) and
    # edits it: three bytes of offset, a count, that many bytes; a count of
    # 0 cuts the file there.
    for first, name in enumerate(['bare_frame1', 'guarded_frame1', 'bare_frame30', 'guarded_frame30',
                                  'bare_frame120', 'guarded_frame120']):
        write('fuzz_savestate_load', name + '.edit', bytes([first]))
    write('fuzz_savestate_load', 'guarded_frame30_cut.edit', bytes([3, 0x00, 0x10, 0x00, 0]))
    write('fuzz_savestate_load', 'bare_frame30_tag.edit', bytes([2, 0, 0, 0, 4]) + b'SLTX')
    # Any other first byte: the input is the file; these are headers the
    # reader must turn away early.
    write('fuzz_savestate_load', 'header_only.sav', b'SLTR' + (12).to_bytes(4, 'little'))
    write('fuzz_savestate_load', 'envelope_head.sav',
          b'KXGUARD\x01' + (8).to_bytes(8, 'little') + b'fuzz'.ljust(32, b'\0') + b'SLTR' +
          (5).to_bytes(4, 'little') + bytes(4))

    for name, data in rom_seeds().items():
        write('fuzz_rom_load', name, data)

    sep = b'\xff'
    write('fuzz_config_reader', 'full.ini', READER_CONFIG.encode())
    write('fuzz_config_reader', 'includes.ini', sep.join([
        b'[Sound]\nVolume = 10\n!include a.ini\n[Graphics]\nWindowScale = 3\n',
        b'[GamepadMap]\nControls = A, B, X, Y, Back, Start, L1, R1, L2, R2, L3, R3\n!include b.ini\n',
        b'[KeyMap]\nPause = p\n!include a.ini\n!include "b.ini"\n',
        b'[Sound]\nVolume = 40\n']))
    write('fuzz_config_reader', 'self_include.ini',
          b'[GamepadMap]\nControls = DpadUp\n!include config.ini\n' + b'[Bogus]\nx = 1\nVolume\n')

    # The round trip: the first byte picks the setting to change (Volume,
    # VSync, WindowScale, Renderer, OutputMethod), the rest is config.ini.
    write('fuzz_config_round_trip', 'sound_comment.ini',
          b'\x0d[Sound] ; audio device\nVolume = 85\n[Sound]\nEnableAudio = 1\n')
    write('fuzz_config_round_trip', 'aliases.ini',
          b'\x0a[Graphics]\nVSync = 0\n# Renderer = software\n[Emulation]\nVsync = adaptive\n'
          b'LinearFilter = yes\n[General]\nRunAhead = 1\n')
    write('fuzz_config_round_trip', 'commented.ini',
          b'\x00[Graphics]\r\n# WindowScale = 2\r\nFullscreen = 1 # desktop\r\n\r\n[Sound]\r\n'
          b'Msu1Enabled = 1\r\nVolume = 5\x00 = 9\r\n')
    write('fuzz_config_round_trip', 'output.ini',
          b'\x05[Graphics]\nRenderer = opengl\nOutputMethod = SDL\n[Video]\nRenderer = auto\n')
    write('fuzz_config_round_trip', 'full.ini', b'\x03' + READER_CONFIG.encode())
    write('fuzz_keybinds', 'keybinds.ini', KEYBINDS.encode())
    write('fuzz_keybinds', 'long_line.ini', b'[player1]\na = ' + b'Q' * 300 + b'\nb = Space\n')
    # The other systems' binding files: foreign lines, repeated and
    # out-of-order bindings, CR LF line ends.
    write('fuzz_n64_input_cfg', 'input.cfg',
          b'# notes\nkb.A.0=key:4\nkb.A.1=none\nkb.Z.1=key:5\nkb.Z.0=key:6\npad.C_UP.0=axis-:3\n'
          b'pad.START.0=joybtn:2\nrumble=on\n')
    write('fuzz_n64_input_cfg', 'crlf.cfg', b'kb.B.0= key:1\r\nkb.L.0 =key:9\r\npad.A.0=button:-3\r\n')
    write('fuzz_genesis_settings', 'settings.ini',
          b'; settings\r\n[video]\r\nscale = 3\r\n\r\n[input.p1]\r\nkey.Up = 82\r\npad.B = axis:2:-\r\n'
          b'pad.C = button:3\r\n\r\n[input.p3]\r\nkey.Mode=9\r\n[Input.P2]\r\nkey.A = 1\r\n')
    write('fuzz_genesis_settings', 'repeated_sections.ini',
          b'[input.p1]\npad.A =     none\n[input.p2\nkey.C = 6\n[x]\n[input.p1]\npad.A = axis:28-\n')
    write('fuzz_gb_runtime_prefs', 'runtime_prefs.ini',
          b'audio.volume=80\nkeyboard.up.0=key:82\nkeyboard.a.0 = key:82\nkeyboard.b.1=none\n'
          b'# keyboard.start.0=key:1\nkeyboard.select.1=key:abc\nkeyboard.a.0=key:600\n')

    # The target opens an input of even size as the PlayStation's file, of
    # odd size as the N64's: the closing blank line keeps this one even.
    write('fuzz_pad_binds', 'psx.ini', (
        '; notes\n[controller]\nenabled = true\n\n[gamepads]\npad1 = Blue Pad\nPAD2 = Gamepad\n\n'
        '[mapping]\nup = dpdown\ncross     = b, a\nls_up = lefty-\nturbo = r1\nnot a line\n\n'
        '[mapping.pad1]\nname = Old\ndeadzone = 12.7\nname_custom = 1\ncircle = none\n'
        '[mapping.pad2]\ndeadzone = 250\n[hotkeys]\nmenu = f1\n\n').encode())
    write('fuzz_pad_binds', 'n64_crlf.ini', b'; n64\r\n[mapping]\r\ndpad_left = dpright\r\n'
          b'[mapping.abc]\r\nz = lefttrigger+\r\nc_up = disabled\r\n')
    write('fuzz_pad_binds', 'many_pads.ini', b''.join(
        b'[gamepads]\npad%02d = Pad\n[mapping.pad%02d]\ndeadzone = %d\n' % (i, i, i) for i in range(18)))
    write('fuzz_pad_binds', 'unnamed_first.ini', b'[gamepads]\nquiet =\n' + b''.join(
        b'[mapping.pad%02d]\ndeadzone = %d\n' % (i, i) for i in range(17)))

    save, backup = bytes(range(64)), b'\x01' * 32
    for name, flags in (('both.bin', 0x31), ('backup_only.bin', 0x42), ('wrong_size.bin', 0x13),
                        ('stale.bin', 0x2D), ('no_ram.bin', 0x03)):
        write('fuzz_battery_ram', name, bytes([flags, 170]) + save + backup)

    header_track = b'MSU1' + (3).to_bytes(4, 'little') + bytes(range(64))
    program = bytes([0x84, 1, 0x85, 0, 0x87, 3, 0x7F, 0x40, 0x00, 0, 0x01, 0, 0x80, 2, 0x83, 0, 0x01, 0,
                     0x84, 2, 0x85, 0, 0x87, 1, 0x7F, 0x81, 0x86, 0, 0x7F, 0x12])
    write('fuzz_msu1', 'pack.bin', bytes([0]) + sep.join([b'data port bytes', header_track, bytes(range(40)),
                                                          b'MSU', program]))
    write('fuzz_msu1', 'detect.bin', bytes([1]) + sep.join([b'', header_track, header_track, b'', program]))

    # Coverage settings: capture, tier2, journal, manifest, directory, title,
    # ROM digest, module, mapper, generation; "\x01" leaves one unset.
    write('fuzz_coverage_settings', 'folders.txt',
          ('1\n\x01\n\x01\n\x01\ncov\nMy Game: Part II\n%s\nmain\nlorom\n\n' % SHA).encode())
    write('fuzz_coverage_settings', 'manifest.txt',
          ('Yes\n\x01\nrun.jsonl\nrun.json\n\x01\nt\n%s\nm\xc3\xa9\nsa1\ng"d\\\n' % SHA).encode())
    write('fuzz_coverage_settings', 'journal_only.txt', b'bogus\n\nj\x01\n\n\x01\n\x01\n\n\x01\n\x01\n\x01\n')

    # DSP-1: a 716-byte state block (data RAM, registers, flags, owed
    # cycles), then program words: an LD into SR, a DR request, an RQM wait.
    ram = b''.join((i * 257 & 0xFFFF).to_bytes(2, 'little') for i in range(256))
    regs = bytes(32) + (5).to_bytes(2, 'little') + (0x10).to_bytes(2, 'little') + bytes([0x20, 0, 3, 0])
    regs += bytes(22) + bytes([0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]) + bytes(3)
    block = ram + regs + bytes([0, 0, 1, 0, 0, 0]) * 2 + (100).to_bytes(8, 'little') + (7).to_bytes(4, 'little')
    block += bytes(104)
    program = b''.join(w.to_bytes(3, 'little') for w in (0xC10007, 0x000080, 0x97C008, 0x802004))
    write('fuzz_dsp1_state', 'block_and_program.bin', block + program)
    write('fuzz_dsp1_state', 'short_block.bin', block[:300])

    # S-DD1: registers, channel 0 armed at $C0:0000 for 32 bytes, then a
    # small ROM whose first byte is a stream header.
    channel = bytes([1]) + (0xC00000).to_bytes(4, 'little') * 2 + (32).to_bytes(4, 'little') + bytes([0])
    sdd1 = bytes([0x01, 0x01, 0, 1, 2, 3]) + channel + bytes(14) * 7
    write('fuzz_sdd1_state', 'armed_channel.bin', sdd1 + bytes([0x30, 0x9A, 0x55, 0xF0] * 8))
    write('fuzz_sdd1_state', 'decompressed_flag.bin', sdd1[:19] + bytes([1]) + sdd1[20:])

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

    # IPS patches (the first byte picks the source length): records, a run,
    # growth, IPS32, and one cut inside a record.
    ips = b'PATCH' + b'\x00\x00\x10\x00\x02\xaa\xbb' + b'\x00\x00\x20\x00\x00\x00\x10\xff' + b'EOF'
    write('fuzz_ips_patch', 'records.ips', b'\x04' + ips)
    write('fuzz_ips_patch', 'growth.ips', b'\x00' + b'PATCH\x01\x00\x00\x00\x01\x01EOF')
    write('fuzz_ips_patch', 'ips32.ips', b'\x02' + b'IPS32\x00\x00\x01\x00\x00\x01\x07EEOF')
    write('fuzz_ips_patch', 'cut.ips', b'\x02' + ips[:10])
    # Game files: a copier-headed dump, an iNES file, archives' first bytes.
    write('fuzz_identify_file', 'copier.sfc', b'\x00' + bytes(1535))
    write('fuzz_identify_file', 'ines.nes', b'\x07NES\x1a' + bytes(40))
    write('fuzz_identify_file', 'zip.zip', b'\x01PK\x03\x04' + bytes(26))
    write('fuzz_identify_file', 'gzip.gz', b'\x02\x1f\x8b\x08')
    # Path files: one path, several disc lines, and one with a NUL.
    write('fuzz_path_files', 'rom.cfg', b'/games/game.sfc\n')
    write('fuzz_path_files', 'discs.cfg', b'/d/one.cue\n/d/two.cue\n')
    write('fuzz_path_files', 'binary.cfg', b'/a\x00b')
    # Save files with a password record at offset 3 * first byte.
    check = 0xA5
    for d in range(1, 13):
        check = ((check * 31) & 0xFF) ^ (d % 8 + 1)
    record = b'TSRPASSW\x01' + bytes(d % 8 + 1 for d in range(1, 13)) + bytes([check])
    write('fuzz_password_record', 'record.srm', b'\x01' + b'123' + record + bytes(64))
    write('fuzz_password_record', 'typed.srm', b'1234-5678-8765' + bytes(20))
    # Firmware files (bit 0 of the first byte: under firmware/): a data ROM
    # and a DSP-1 image of the right sizes, and sizes either side of them.
    pattern = bytes((i * 7 + 3) & 0xFF for i in range(8193))
    write('fuzz_firmware_files', 'cx4_size.rom', b'\x00' + pattern[:3072])
    write('fuzz_firmware_files', 'firmware_size.bin', b'\x01' + pattern[:8192])
    write('fuzz_firmware_files', 'one_short.rom', b'\x00' + pattern[:3071])
    write('fuzz_firmware_files', 'one_over.rom', b'\x01' + pattern[:8193])
    write('fuzz_firmware_files', 'empty.rom', b'\x00')


main()
