// Shader presets: the ".glslp" reader and the source reader as tables, and
// under Xvfb the loads that must be refused, a two-pass preset against the
// same computation on the CPU, LUTs, parameters and the frame history.
#include <gtest/gtest.h>

#include <GL/glcorearb.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/gl_api.h"
#include "host/host_config.h"
#include "host/shader_preset.h"
#include "runtime/common/os.h"
#include "tests/host/gl_session.h"
#include "tests/host/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

// A parsed preset, freed with the test.
struct ParsedPreset {
    // Starts zeroed, so the destructor has empty records to release even when a parse is refused
    // before it stores anything. It frees the records only, because the preset itself is a member
    // here; presets from shader_preset_load go to shader_preset_free instead.
    ShaderPreset preset{};
    ~ParsedPreset() { shader_preset_free_records(&preset); }
};

// Writes the text under one fixed name, replacing the previous case's file, and parses it from
// there. The file has to be real because shader paths are resolved against the folder the preset
// lies in.
bool parse_text(const TempDir& dir, const std::string& text, ShaderPreset* preset, std::string* said) {
    write_all(dir.file("test.glslp"), text);
    testing::internal::CaptureStderr();
    bool ok = shader_preset_parse(preset, dir.file("test.glslp").c_str());
    *said = testing::internal::GetCapturedStderr();
    return ok;
}

TEST(ShaderPresetParse, EveryKey) {
    TempDir dir;
    ParsedPreset p;
    std::string said;
    ASSERT_TRUE(parse_text(dir,
                           "# a preset using every key\n"
                           "shaders = \"3\"\n"
                           "shader0 = \"first pass.glsl\"   # quoted, with a blank\n"
                           "shader1 = sub/second.glsl\n"
                           "shader2 = third.glsl\n"
                           "filter_linear0 = true\n"
                           "filter_linear1 = false\n"
                           "scale_type0 = source\n"
                           "scale0 = 2.5\n"
                           "scale_type_x1 = viewport\n"
                           "scale_type_y1 = absolute\n"
                           "scale_x1 = 0.5\n"
                           "scale_y1 = 240\n"
                           "scale_type2 = sideways\n"
                           "wrap_mode0 = repeat\n"
                           "wrap_mode1 = clamp_to_edge\n"
                           "wrap_mode2 = clamp\n"
                           "mipmap_input1 = yes\n"
                           "frame_count_mod2 = 60\n"
                           "float_framebuffer0 = on\n"
                           "srgb_framebuffer1 = 1\n"
                           "alias0 = first\n"
                           "textures = \"lut_a; lut_b\"\n"
                           "lut_a = images/a.png\n"
                           "lut_a_linear = true\n"
                           "lut_b_wrap_mode = repeat\n"
                           "lut_b_mipmap = true\n"
                           "parameters = \"ALPHA;BETA\"\n"
                           "ALPHA = 0.25\n",
                           &p.preset, &said))
        << said;
    // "sideways" is no known scale type, yet nothing is printed for it; the axis types of that
    // pass simply stay unset, as checked further down.
    EXPECT_EQ(said, "");
    const ShaderPreset& s = p.preset;
    ASSERT_EQ(s.pass_count, 3);
    // The parser stores full paths, so the expected ones are built from the resolved folder and
    // not from the name the temporary folder was given.
    const std::string root = os_full_path(dir.path.c_str());
    // Passes are stored from index 1: the keys ending in 0 fill passes[1], those ending in 1 fill
    // passes[2], and so on. The quotes are removed while the blank inside them stays.
    EXPECT_STREQ(s.passes[1].path, (root + "/first pass.glsl").c_str());
    EXPECT_STREQ(s.passes[2].path, (root + "/sub/second.glsl").c_str());
    // A pass filter has three states: linear, nearest when the key says false, and 0 when the key
    // is missing.
    EXPECT_EQ(s.passes[1].filter, (uint32_t)GL_LINEAR);
    EXPECT_EQ(s.passes[2].filter, (uint32_t)GL_NEAREST);
    EXPECT_EQ(s.passes[3].filter, 0u) << "unset";
    // A key without an axis sets both: scale_type0 and scale0 fill x and y alike, while the _x1
    // and _y1 keys of the next pass set each axis alone.
    EXPECT_EQ(s.passes[1].scale_type_x, kShaderScaleSource);
    EXPECT_EQ(s.passes[1].scale_type_y, kShaderScaleSource);
    EXPECT_FLOAT_EQ(s.passes[1].scale_x, 2.5f);
    EXPECT_FLOAT_EQ(s.passes[1].scale_y, 2.5f);
    EXPECT_EQ(s.passes[2].scale_type_x, kShaderScaleViewport);
    EXPECT_EQ(s.passes[2].scale_type_y, kShaderScaleAbsolute);
    EXPECT_FLOAT_EQ(s.passes[2].scale_x, 0.5f);
    EXPECT_FLOAT_EQ(s.passes[2].scale_y, 240.0f);
    EXPECT_EQ(s.passes[3].scale_type_x, kShaderScaleUnset);
    EXPECT_EQ(s.passes[1].wrap_mode, (uint32_t)GL_REPEAT);
    EXPECT_EQ(s.passes[2].wrap_mode, (uint32_t)GL_CLAMP_TO_EDGE);
    // This is GL_CLAMP from older OpenGL, which the core profile header does not define; hence the
    // plain number.
    EXPECT_EQ(s.passes[3].wrap_mode, 0x2900u);
    // The flags are written as yes, on, 1 and true across this preset, and each spelling must read
    // as set.
    EXPECT_EQ(s.passes[2].mipmap_input, 1);
    EXPECT_EQ(s.passes[3].frame_count_mod, 60u);
    EXPECT_EQ(s.passes[1].float_framebuffer, 1);
    EXPECT_EQ(s.passes[2].srgb_framebuffer, 1);
    EXPECT_EQ(s.passes[3].float_framebuffer, 0);
    ASSERT_EQ(s.lut_count, 2);
    // The list keeps the order of the textures line, and the blank after the semicolon is not part
    // of the second name.
    EXPECT_STREQ(s.luts->name, "lut_a");
    EXPECT_STREQ(s.luts->path, (root + "/images/a.png").c_str());
    EXPECT_EQ(s.luts->filter, (uint32_t)GL_LINEAR);
    EXPECT_EQ(s.luts->wrap_mode, (uint32_t)GL_CLAMP_TO_BORDER);
    EXPECT_STREQ(s.luts->next->name, "lut_b");
    // lut_b is named in the textures line but never given a file, so its record exists with a null
    // path. Its filter falls back to nearest, where an unset pass filter stays 0.
    EXPECT_EQ(s.luts->next->path, nullptr);
    EXPECT_EQ(s.luts->next->filter, (uint32_t)GL_NEAREST);
    EXPECT_EQ(s.luts->next->wrap_mode, (uint32_t)GL_REPEAT);
    EXPECT_EQ(s.luts->next->mipmap, 1);
    ASSERT_EQ(s.parameter_count, 2);
    EXPECT_STREQ(s.parameters->name, "ALPHA");
    EXPECT_FLOAT_EQ(s.parameters->value, 0.25f);
    // The flag records that the preset itself gave a value. BETA is listed but has no value line,
    // so a shader's own default may still fill it.
    EXPECT_EQ(s.parameters->set_by_preset, 1);
    EXPECT_STREQ(s.parameters->next->name, "BETA");
    EXPECT_EQ(s.parameters->next->set_by_preset, 0);
}

TEST(ShaderPresetParse, VerdictsAndMessages) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        const char* message;  // a part of what is printed ("" for nothing)
    };
    // Builds a preset with the largest allowed number of passes; the case before it in the table
    // asks for one more and is refused.
    std::string twenty = "shaders = 20\n";
    for (int i = 0; i < 20; i++) twenty += "shader" + std::to_string(i) + " = p.glsl\n";
    TempDir dir;
    // The absolute path depends on where the temporary folder is, so it is made at run time. The
    // file is never written: parsing checks where a path leads, not whether the file exists.
    const std::string inside = os_full_path(dir.file("inner.glsl").c_str());
    // There are two kinds of trouble. A wrong pass count, a path outside the folder or a number
    // out of range for a scale refuses the whole preset. An unknown key, a line without an equals
    // sign or a value that is no usable number is reported and skipped, and the parse still
    // succeeds. So a scale of 100000 refuses the preset, but "nan" does not.
    const Case cases[] = {
        {"no passes", "shaders = 0\n", false, "'shaders' must be 1 to 20"},
        {"21 passes", "shaders = 21\n", false, "'shaders' must be 1 to 20"},
        {"20 passes", twenty, true, ""},
        {"not a number", "shaders = two\n", false, "'shaders' must be 1 to 20"},
        {"first key not shaders", "shader0 = a.glsl\nshaders = 1\n", false, ":1: Expecting 'shaders'"},
        {"empty file", "# nothing\n\n", false, "Expecting 'shaders'"},
        {"index past the passes", "shaders = 2\nshader2 = x.glsl\n", true, ":2: Unknown key 'shader2'"},
        {"index not digits", "shaders = 1\nshader0x = x.glsl\n", true, "Unknown key 'shader0x'"},
        {"no index", "shaders = 1\nfilter_linear = true\n", true, "Unknown key 'filter_linear'"},
        {"no equals sign", "shaders = 1\njust words\n", true, ":2: Expecting key=value"},
        {"parent folder", "shaders = 1\nshader0 = ../outside.glsl\n", false, "lies outside the preset's folder"},
        {"absolute path elsewhere", "shaders = 1\nshader0 = /etc/passwd\n", false, "lies outside"},
        {"LUT outside", "shaders = 1\ntextures = t\nt = ../../t.png\n", false, "lies outside"},
        {"absolute path inside", "shaders = 1\nshader0 = " + inside + "\n", true, ""},
        {"down and up again", "shaders = 1\nshader0 = sub/../a.glsl\n", true, ""},
        {"oversized scale", "shaders = 1\nscale0 = 100000\n", false, "Scale '100000' out of range"},
        {"zero scale", "shaders = 1\nscale_x0 = 0\n", false, "out of range"},
        {"negative scale", "shaders = 1\nscale_y0 = -2\n", false, "out of range"},
        {"scale not a number", "shaders = 1\nscale0 = big\n", true, "Bad value 'big' for 'scale0'"},
        {"scale not finite", "shaders = 1\nscale0 = nan\n", true, "Bad value"},
        {"frame count mod negative", "shaders = 1\nframe_count_mod0 = -1\n", true, "Bad value"},
        {"parameter not a number", "shaders = 1\nparameters = P\nP = x\n", true, "Bad value 'x' for 'P'"},
        {"unknown name", "shaders = 1\nmystery = 1\n", true, "Unknown key 'mystery'"},
    };
    for (const Case& c : cases) {
        // A fresh preset for each case, so no pass, LUT or parameter from an earlier text can
        // affect the verdict.
        ParsedPreset p;
        std::string said;
        EXPECT_EQ(parse_text(dir, c.text, &p.preset, &said), c.ok) << c.name << "\n" << said;
        if (*c.message) {
            EXPECT_NE(said.find(c.message), std::string::npos) << c.name << "\n" << said;
        } else {
            // Here an empty message means complete silence: an accepted preset must not print
            // anything.
            EXPECT_EQ(said, "") << c.name;
        }
    }
}

TEST(ShaderPresetParse, OnlyTheFirstTexturesLineAndAtMostTenLuts) {
    TempDir dir;
    ParsedPreset p;
    std::string said;
    // The first line names eleven LUTs, so k is one too many and is dropped with a message while
    // the parse succeeds. The second textures line is ignored as a whole, which is why z cannot be
    // found afterwards.
    ASSERT_TRUE(parse_text(dir, "shaders = 1\ntextures = a;b;c;d;e;f;g;h;i;j;k\ntextures = z\n", &p.preset, &said));
    EXPECT_EQ(p.preset.lut_count, 10);
    EXPECT_NE(said.find("'k' is left out"), std::string::npos) << said;
    EXPECT_EQ(shader_lut_find(&p.preset, "z"), nullptr);
}

TEST(ShaderPresetParse, OneGlslFileIsOnePassWithDefaults) {
    TempDir dir;
    ParsedPreset p;
    // only.glsl is never created, so this call must build its one pass from the name alone,
    // without reading the file.
    ASSERT_TRUE(shader_preset_single(&p.preset, dir.file("only.glsl").c_str()));
    ASSERT_EQ(p.preset.pass_count, 1);
    const ShaderPass& pass = p.preset.passes[1];
    EXPECT_STREQ(pass.path, os_full_path(dir.file("only.glsl").c_str()).c_str());
    EXPECT_EQ(pass.scale_type_x, kShaderScaleUnset);
    EXPECT_EQ(pass.filter, 0u);
    // The wrap mode has a real default, clamp to border, while filter and scale type stay unset.
    EXPECT_EQ(pass.wrap_mode, (uint32_t)GL_CLAMP_TO_BORDER);
    EXPECT_FLOAT_EQ(pass.scale_x, 1.0f);
}

// ---- Shader sources ----

struct SourceCase {
    ParsedPreset p;
    TempDir dir;
    // No preset file is parsed in these tests, so the folder that includes are checked against is
    // set by hand. The string is a heap copy belonging to the preset.
    SourceCase() { p.preset.root = strdup(os_full_path(dir.path.c_str()).c_str()); }
    // Reads one source of the temporary folder with its includes filled in. Parameters found on
    // the way are added to the preset p, where a test can look them up.
    bool read(const char* file, std::string* source, std::string* said) {
        testing::internal::CaptureStderr();
        bool ok = shader_read_source(&p.preset, dir.file(file).c_str(), source);
        *said = testing::internal::GetCapturedStderr();
        return ok;
    }
};

TEST(ShaderSource, IncludesInPlaceAndParameterLinesTakenOut) {
    SourceCase c;
    ASSERT_TRUE(os_make_directory(c.dir.file("lib").c_str()));
    write_all(c.dir.file("main.glsl"),
              "first\n   #include \"lib/part.glsl\"\n#pragma parameter GAIN \"Gain\" 0.5 0.0 2.0 0.1\nlast");
    // An include is resolved from the folder of the file that names it: "../tail.glsl" inside lib
    // leads back to the main folder, which is still within the preset's root. Quotes around the
    // name are optional.
    write_all(c.dir.file("lib/part.glsl"), "\tpart\n#include ../tail.glsl\n");
    write_all(c.dir.file("tail.glsl"), "tail\n#pragma parameter LEVEL \"Level\" 3 1 4\n");
    // Stands in for a preset that set LEVEL to 9 before the source is read. The source's default
    // of 3 must not replace it, but its range of 1 to 4 is taken over. Reading leaves 9 as it is,
    // although it lies above that range.
    ShaderParameter* preset_level = shader_param_find_or_add(&c.p.preset, "LEVEL");
    preset_level->value = 9.0f;
    preset_level->set_by_preset = 1;
    std::string source, said;
    ASSERT_TRUE(c.read("main.glsl", &source, &said)) << said;
    // Leading blanks are stripped and an include line is replaced by the included text. Each
    // parameter line leaves an empty line behind: the first after "tail" comes from LEVEL, the
    // second from GAIN. The last line gains the newline it lacked.
    EXPECT_EQ(source, "first\npart\ntail\n\n\nlast\n");
    EXPECT_EQ(said, "");
    // Looks up the record that reading the source made. Had none been made, this call would add a
    // new one, and the values below would not match.
    ShaderParameter* gain = shader_param_find_or_add(&c.p.preset, "GAIN");
    EXPECT_FLOAT_EQ(gain->value, 0.5f);
    EXPECT_FLOAT_EQ(gain->minimum, 0.0f);
    EXPECT_FLOAT_EQ(gain->maximum, 2.0f);
    EXPECT_FLOAT_EQ(preset_level->value, 9.0f) << "the preset's value stands";
    EXPECT_FLOAT_EQ(preset_level->minimum, 1.0f);
    EXPECT_FLOAT_EQ(preset_level->maximum, 4.0f);
}

TEST(ShaderSource, RefusedIncludes) {
    struct Case {
        const char* name;
        const char* main_text;
        const char* other_text;  // "other.glsl"
        bool ok;
        const char* message;
    };
    // A loop, direct or through a second file, and a path outside the folder make the read fail. A
    // missing file is only reported, and the read still succeeds.
    const Case cases[] = {
        {"itself", "#include \"main.glsl\"\n", "", false, "includes itself"},
        {"through another", "#include other.glsl\n", "#include main.glsl\n", false, "includes itself"},
        {"outside the folder", "#include ../../etc/passwd\n", "", false, "lies outside the preset's folder"},
        {"absolute elsewhere", "#include /etc/passwd\n", "", false, "lies outside"},
        {"missing file", "a\n#include missing.glsl\nb\n", "", true, "Unable to read file"},
    };
    for (const Case& k : cases) {
        SourceCase c;
        write_all(c.dir.file("main.glsl"), k.main_text);
        write_all(c.dir.file("other.glsl"), k.other_text);
        std::string source, said;
        EXPECT_EQ(c.read("main.glsl", &source, &said), k.ok) << k.name;
        EXPECT_NE(said.find(k.message), std::string::npos) << k.name << "\n" << said;
    }
}

// truncate extends the empty file without writing data, so a huge size takes up almost no disk
// space. The function returns void because ASSERT_EQ needs that; a failure there ends this helper
// but not the test that called it.
void make_sparse(const std::string& path, uint64_t size) {
    write_all(path, "");
    ASSERT_EQ(truncate(path.c_str(), (off_t)size), 0);
}

// The folder check follows symbolic links: a name inside the preset's
// folder that leads out of it is refused like a path that reads outside.
TEST(ShaderPresetParse, LinksLeadingOutOfTheFolderAreRefused) {
    // The preset gets a folder of its own beside "elsewhere", so both are real places in the same
    // temporary folder and only the links join them.
    TempDir dir;
    ASSERT_TRUE(os_make_directory(dir.file("preset").c_str()));
    ASSERT_TRUE(os_make_directory(dir.file("elsewhere").c_str()));
    write_all(dir.file("elsewhere/secret.glsl"), "secret\n");
    write_all(dir.file("preset/own.glsl"), "own\n");
    ASSERT_EQ(symlink(dir.file("elsewhere/secret.glsl").c_str(), dir.file("preset/link.glsl").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("preset/sub").c_str()), 0);
    // The target is relative, so it is resolved from the link's own folder and leads to
    // preset/own.glsl, which is inside.
    ASSERT_EQ(symlink("own.glsl", dir.file("preset/alias.glsl").c_str()), 0);
    // The missing file in the linked folder matters: its path cannot be resolved as a whole, yet
    // the link in its parent still leads outside, and that has to be noticed.
    const struct {
        const char* name;
        const char* text;
        bool ok;
    } cases[] = {
        {"a linked shader", "shaders = 1\nshader0 = link.glsl\n", false},
        {"a file in a linked folder", "shaders = 1\nshader0 = sub/secret.glsl\n", false},
        {"a missing file in a linked folder", "shaders = 1\nshader0 = sub/none.glsl\n", false},
        {"a linked LUT", "shaders = 1\ntextures = t\nt = link.glsl\n", false},
        {"a link to a file inside", "shaders = 1\nshader0 = alias.glsl\n", true},
    };
    for (const auto& c : cases) {
        ParsedPreset p;
        write_all(dir.file("preset/test.glslp"), c.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(shader_preset_parse(&p.preset, dir.file("preset/test.glslp").c_str()), c.ok) << c.name;
        std::string said = testing::internal::GetCapturedStderr();
        // Checked both ways: the refused cases must give this reason, and the accepted one must
        // not mention it.
        EXPECT_EQ(said.find("lies outside the preset's folder") != std::string::npos, !c.ok) << c.name << "\n" << said;
    }

    // The same rule for includes, which take a separate path through the source reader. This case
    // has its own folder as root, so the linked file lies outside it.
    SourceCase source_case;
    ASSERT_EQ(symlink(dir.file("elsewhere/secret.glsl").c_str(), source_case.dir.file("link.glsl").c_str()), 0);
    write_all(source_case.dir.file("main.glsl"), "a\n#include link.glsl\n");
    std::string source, said;
    EXPECT_FALSE(source_case.read("main.glsl", &source, &said));
    EXPECT_NE(said.find("include 'link.glsl' lies outside the preset's folder"), std::string::npos) << said;
    EXPECT_EQ(source.find("secret"), std::string::npos) << "the outside file was read";
}

// A preset or shader larger than any real one is refused unread: a sparse
// file of 64 GiB costs neither the time nor the memory to read it.
TEST(ShaderPresetParse, HugeFilesAreRefusedUnread) {
    TempDir dir;
    // 64 shifted left by 30 is 68719476736, the size quoted in the message below. The limit of
    // 1048576 bytes is 1 MiB.
    make_sparse(dir.file("huge.glslp"), 64ull << 30);
    ParsedPreset p;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader_preset_parse(&p.preset, dir.file("huge.glslp").c_str()));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("huge.glslp is too large (68719476736 bytes; at most 1048576)"), std::string::npos) << said;

    SourceCase c;
    // An oversized include is treated like an unreadable one: it is reported and skipped, and the
    // read succeeds with "a" and "b" on adjoining lines. An oversized preset, by contrast, is
    // refused as a whole.
    make_sparse(c.dir.file("huge.glsl"), 1ull << 30);
    write_all(c.dir.file("main.glsl"), "a\n#include huge.glsl\nb");
    std::string source;
    EXPECT_TRUE(c.read("main.glsl", &source, &said));
    EXPECT_EQ(source, "a\nb\n");
    EXPECT_NE(said.find("Unable to read file '" + c.dir.file("huge.glsl") + "' (" + c.dir.file("huge.glsl") +
                        " is too large (1073741824 bytes"),
              std::string::npos)
        << said;
}

// ---- With a GL context ----

const char kPassThrough[] =
    "#if defined(VERTEX)\n"
    "in vec4 VertexCoord; in vec4 TexCoord; out vec2 uv; uniform mat4 MVPMatrix;\n"
    "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord.xy; }\n"
    "#elif defined(FRAGMENT)\n"
    "in vec2 uv; out vec4 FragColor; uniform sampler2D Texture;\n"
    "void main() { FragColor = texture(Texture, uv); }\n"
    "#endif\n";

// Builds a shader with the same vertex stage as kPassThrough, so a test supplies only what its
// fragment stage declares and computes. One text holds both stages, selected by whether VERTEX or
// FRAGMENT is defined. The body can read uv, the interpolated texture coordinate.
std::string fragment_shader(const std::string& declarations, const std::string& body) {
    return std::string("#if defined(VERTEX)\n"
                       "in vec4 VertexCoord; in vec4 TexCoord; out vec2 uv; uniform mat4 MVPMatrix;\n"
                       "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord.xy; }\n"
                       "#elif defined(FRAGMENT)\n"
                       "in vec2 uv; out vec4 FragColor;\n") +
           declarations + "\nvoid main() { " + body + " }\n#endif\n";
}

class ShaderPresetGl : public GlWindowTest {
protected:
    void SetUp() override {
        // Host settings are global. They go back to their defaults before the window is made, so a
        // test does not inherit what an earlier one chose.
        g_config = HostConfig{};
        GlWindowTest::SetUp();
    }
    void TearDown() override {
        // The texture belongs to the GL context, so it is deleted before the base class takes its
        // session down. A test that never uploaded a frame has nothing to delete.
        if (frame.texture) gl.DeleteTextures(1, &frame.texture);
        GlWindowTest::TearDown();
    }
    // Loads a preset from the test's folder. The result is null when the load is refused;
    // otherwise the caller owns it and must pass it to shader_preset_free while the context still
    // exists.
    ShaderPreset* load(const char* file, std::string* said) {
        testing::internal::CaptureStderr();
        ShaderPreset* p = shader_preset_load(dir.file(file).c_str());
        *said = testing::internal::GetCapturedStderr();
        return p;
    }
    // A frame texture holding w x h 0x00RRGGBB pixels.
    void upload(const std::vector<uint32_t>& pixels, int w, int h) {
        // One texture serves all frames of a test: later uploads replace its contents and may
        // change its size.
        if (!frame.texture) gl.GenTextures(1, &frame.texture);
        gl.BindTexture(GL_TEXTURE_2D, frame.texture);
        // With this format and type each pixel is one 32-bit word with blue in the low byte and
        // red in bits 16 to 23, which matches 0x00RRGGBB whatever the byte order of the machine.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        frame.width = (uint16_t)w;
        frame.height = (uint16_t)h;
    }
    // The preset's picture in a w x h viewport at the window's bottom left.
    std::vector<uint32_t> render(ShaderPreset* preset, int w, int h) {
        // The preset should draw to the window, so the default framebuffer is bound first. It is
        // cleared to black, so a pixel the preset leaves out reads back as 0 and not as part of an
        // earlier picture.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, kWindowW, kWindowH);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // EXPECT and not ASSERT, because this function returns a value and the ASSERT macros can
        // only be used in void functions.
        EXPECT_TRUE(shader_render(preset, &frame, 0, 0, w, h));
        return gl_read_window(0, 0, w, h);
    }
    TempDir dir;
    ShaderTexture frame{};
};

TEST_F(ShaderPresetGl, RefusedPresetsLoadNothing) {
    write_all(dir.file("ok.glsl"), kPassThrough);
    write_all(dir.file("broken.glsl"), fragment_shader("", "FragColor = no_such_thing;"));
    write_all(dir.file("loop.glsl"), std::string("#include loop.glsl\n") + kPassThrough);
    struct Case {
        const char* name;
        const char* text;
        std::vector<const char*> messages;
    };
    // Every listed fragment must appear in the output. Refusals found while parsing, such as a
    // path outside the folder, carry a second message from the load around them.
    const Case cases[] = {
        {"missing pass key", "shaders = 2\nshader0 = ok.glsl\n", {"shader1 attribute missing"}},
        {"missing file", "shaders = 1\nshader0 = gone.glsl\n", {"Unable to read file", "gone.glsl", "Couldn't read shader"}},
        {"path leaving the folder", "shaders = 1\nshader0 = ../ok.glsl\n", {"lies outside", "Unable to read file"}},
        {"oversized scale", "shaders = 1\nshader0 = ok.glsl\nscale0 = 20000\n", {"out of range", "Unable to read file"}},
        {"shader that does not compile", "shaders = 2\nshader0 = ok.glsl\nshader1 = broken.glsl\n",
         {"Error compiling fragment shader in file", "broken.glsl", "no_such_thing"}},
        {"include loop", "shaders = 1\nshader0 = loop.glsl\n", {"includes itself"}},
    };
    for (const Case& c : cases) {
        write_all(dir.file("refused.glslp"), c.text);
        std::string said;
        ShaderPreset* p = load("refused.glslp", &said);
        EXPECT_EQ(p, nullptr) << c.name;
        // p is null when the case behaves as expected; if a preset was loaded after all, this
        // releases it.
        shader_preset_free(p);
        for (const char* m : c.messages) EXPECT_NE(said.find(m), std::string::npos) << c.name << ": " << m << "\n" << said;
    }
}

// For 0x00RRGGBB a shift of 0 gives blue, 8 green and 16 red; the cast drops the bits above the
// wanted byte.
uint8_t channel(uint32_t p, int shift) { return (uint8_t)(p >> shift); }

TEST_F(ShaderPresetGl, TwoPassPresetMatchesTheSameComputationOnTheCpu) {
    // Pass 0 at the frame's size mixes a quarter of the right neighbour in;
    // pass 1 at the viewport darkens the lower half of every source line by
    // a parameter the preset sets above its range.
    write_all(dir.file("soften.glsl"),
              fragment_shader("uniform sampler2D Texture; uniform vec2 TextureSize;",
                              "vec3 here = texture(Texture, uv).rgb;"
                              "vec3 right = texture(Texture, uv + vec2(1.0 / TextureSize.x, 0.0)).rgb;"
                              "FragColor = vec4(here * 0.75 + right * 0.25, 1.0);"));
    write_all(dir.file("lines.glsl"),
              "#pragma parameter STRENGTH \"Strength\" 0.5 0.0 0.4\n" +
                  fragment_shader("uniform sampler2D Texture; uniform vec2 InputSize; uniform float STRENGTH;",
                                  "float within = fract(uv.y * InputSize.y);"
                                  "float shade = within < 0.5 ? 1.0 : 1.0 - STRENGTH;"
                                  "FragColor = vec4(texture(Texture, uv).rgb * shade, 1.0);"));
    // wrap_mode0 makes the last column's right neighbour the last column itself, the case the CPU
    // loop handles with fw - 1. The second pass has no scale and therefore fills the viewport.
    write_all(dir.file("two.glslp"), "shaders = 2\nshader0 = soften.glsl\nscale_type0 = source\n"
                                     "wrap_mode0 = clamp_to_edge\nshader1 = lines.glsl\n"
                                     "parameters = STRENGTH\nSTRENGTH = 2.0\n");
    std::string said;
    ShaderPreset* preset = load("two.glslp", &said);
    ASSERT_NE(preset, nullptr) << said;
    const int fw = 8, fh = 4;
    std::vector<uint32_t> pixels(fw * fh);
    // Gives each channel its own pattern, so swapped channels or shifted pixels show up as large
    // differences. Green falls by 8 per pixel and ends at 255 - 31 * 8 = 7, so it never goes below
    // zero.
    for (int i = 0; i < fw * fh; i++) pixels[i] = (uint32_t)((i * 37 % 256) << 16 | (255 - i * 8) << 8 | (i * 90 % 256));
    upload(pixels, fw, fh);
    // The viewport is twice the frame in each direction, so every source pixel covers 2 x 2 shown
    // pixels and every source line has one bright and one dark row.
    std::vector<uint32_t> shown = render(preset, fw * 2, fh * 2);
    EXPECT_EQ(preset->passes[1].output_width, fw);
    EXPECT_EQ(preset->passes[1].output_height, fh);
    shader_preset_free(preset);

    int worst = 0;
    for (int y = 0; y < fh * 2; y++)
        for (int x = 0; x < fw * 2; x++) {
            // Shown position back to source pixel: columns 6 and 7 both come from source column 3,
            // whose right neighbour is column 4.
            int sx = x / 2, sy = y / 2, right = sx + 1 < fw ? sx + 1 : fw - 1;
            // The centre of row y falls at (y + 0.5) / 2 source lines: its fraction is 0.25 on
            // even rows, which stay bright, and 0.75 on odd rows, which are darkened to 0.6.
            double shade = y % 2 == 0 ? 1.0 : 1.0 - 0.4;  // the parameter clamped to its maximum
            for (int shift : {0, 8, 16}) {
                // Rounded between the two passes because the first one writes to a target with 8
                // bits per channel, no float framebuffer being asked for.
                double soft = std::round(0.75 * channel(pixels[sy * fw + sx], shift) +
                                         0.25 * channel(pixels[sy * fw + right], shift));
                int want = (int)std::round(soft * shade);
                int got = channel(shown[(size_t)y * fw * 2 + x], shift);
                worst = std::max(worst, std::abs(want - got));
            }
        }
    // One check on the worst of 384 channel values gives a single failure instead of hundreds. The
    // allowance of 2 covers rounding differences between the GPU and this loop.
    EXPECT_LE(worst, 2);
}

TEST_F(ShaderPresetGl, OutputSizesFollowTheScaleTypes) {
    write_all(dir.file("p.glsl"), kPassThrough);
    // Each size builds on the one before. With a 16 x 8 frame and an 800 x 100 viewport, pass 0 is
    // 400 x 8, pass 1 three times that or 1200 x 24, and pass 2 takes its width of 37 from the
    // scale as a pixel count while keeping the height of 24.
    write_all(dir.file("sizes.glslp"), "shaders = 4\n"
                                       "shader0 = p.glsl\nscale_type_x0 = viewport\nscale_x0 = 0.5\n"
                                       "shader1 = p.glsl\nscale_type1 = source\nscale1 = 3\n"
                                       "shader2 = p.glsl\nscale_type_x2 = absolute\nscale_x2 = 37\n"
                                       "shader3 = p.glsl\n");
    std::string said;
    ShaderPreset* preset = load("sizes.glslp", &said);
    ASSERT_NE(preset, nullptr) << said;
    upload(std::vector<uint32_t>(16 * 8, 0xFFFFFF), 16, 8);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // Called directly and not through render(), since only the recorded sizes matter here and no
    // pixels are read back.
    EXPECT_TRUE(shader_render(preset, &frame, 0, 0, 800, 100));
    const ShaderPass* p = preset->passes;
    EXPECT_EQ(p[1].output_width, 400) << "half the 800-pixel viewport";
    EXPECT_EQ(p[1].output_height, 8) << "unset: the previous output's";
    EXPECT_EQ(p[2].output_width, 1200);
    EXPECT_EQ(p[2].output_height, 24);
    EXPECT_EQ(p[3].output_width, 37);
    EXPECT_EQ(p[3].output_height, 24);
    EXPECT_EQ(p[4].output_width, 800) << "the last pass fills the viewport";
    EXPECT_EQ(p[4].output_height, 100);
    shader_preset_free(preset);
}

// A 24-bit BMP of w x h pixels (0x00RRGGBB, rows top to bottom).
std::string bmp24(const std::vector<uint32_t>& px, int w, int h) {
    // BMP rows are padded to a multiple of four bytes: two pixels take 6 bytes, and (6 + 3) & ~3
    // gives 8.
    int row = (w * 3 + 3) & ~3;
    // 54 bytes are the 14-byte file header and the 40-byte info header. Everything not written
    // below stays zero, including the compression field, which means plain uncompressed pixels.
    std::string b(54 + (size_t)row * h, '\0');
    // Writes a 32-bit number low byte first, as the format requires on every machine.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = (char)(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, (uint32_t)b.size());
    put(10, 54);
    put(14, 40);
    put(18, (uint32_t)w);
    put(22, (uint32_t)h);
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // BMP stores the bottom row first, so row 0 of the file takes the last row of px.
            uint32_t p = px[(size_t)(h - 1 - y) * w + x];
            size_t at = 54 + (size_t)y * row + x * 3;
            b[at] = (char)p, b[at + 1] = (char)(p >> 8), b[at + 2] = (char)(p >> 16);
        }
    return b;
}

TEST_F(ShaderPresetGl, LutsWithTheirFiltersAndWrapModes) {
    // The middle of the two-texel ramp lies exactly between its texels, so linear filtering gives
    // the mean of black and FF8000: red about 128, green 64. For the tile, 1.25 wraps round to
    // 0.25, the centre of its first, blue texel.
    write_all(dir.file("ramp.bmp"), bmp24({0x000000, 0xFF8000}, 2, 1));
    write_all(dir.file("tile.bmp"), bmp24({0x0000FF, 0x00FF00}, 2, 1));
    // Left half: the ramp read half-way between its texels (linear: the mean).
    // Right half: the tile read one and a quarter widths along (repeat: texel 0).
    write_all(dir.file("lut.glsl"),
              fragment_shader("uniform sampler2D ramp; uniform sampler2D tile;",
                              "FragColor = uv.x < 0.5 ? texture(ramp, vec2(0.5, 0.5)) : "
                              "texture(tile, vec2(1.25, 0.5));"));
    // The tile has no linear key and so is read with the nearest texel, which is why its colour
    // can be compared exactly below while the ramp is allowed some rounding.
    write_all(dir.file("lut.glslp"), "shaders = 1\nshader0 = lut.glsl\ntextures = ramp;tile\nramp = ramp.bmp\n"
                                     "ramp_linear = true\ntile = tile.bmp\ntile_wrap_mode = repeat\n");
    std::string said;
    ShaderPreset* preset = load("lut.glslp", &said);
    ASSERT_NE(preset, nullptr) << said;
    ASSERT_EQ(preset->lut_count, 2);
    EXPECT_EQ(preset->luts->filter, (uint32_t)GL_LINEAR);
    EXPECT_EQ(preset->luts->next->wrap_mode, (uint32_t)GL_REPEAT);
    upload(std::vector<uint32_t>(4, 0), 2, 2);
    std::vector<uint32_t> shown = render(preset, 4, 2);
    shader_preset_free(preset);
    for (int y = 0; y < 2; y++) {
        // Columns 0 and 3 have their centres at uv.x 0.125 and 0.875, one well inside each half of
        // the picture.
        uint32_t left = shown[(size_t)y * 4], right = shown[(size_t)y * 4 + 3];
        EXPECT_NEAR(channel(left, 16), 128, 2);
        EXPECT_NEAR(channel(left, 8), 64, 2);
        EXPECT_EQ(right, 0x0000FFu);
    }
}

TEST_F(ShaderPresetGl, UnreadableAndOversizedLutsStayEmpty) {
    // A header that claims 5000 x 4000 pixels: refused before decoding.
    std::string huge = bmp24({0}, 1, 1);
    // Overwrites the width at offset 18 and the height at offset 22, low byte first, and leaves
    // the single pixel of data as it was. 5000 x 4000 is 20000000 pixels, above the limit of
    // 16777216.
    for (int i = 0; i < 4; i++) huge[18 + i] = (char)(5000 >> (8 * i)), huge[22 + i] = (char)(4000 >> (8 * i));
    write_all(dir.file("huge.bmp"), huge);
    write_all(dir.file("junk.png"), "not a picture");
    write_all(dir.file("p.glsl"), kPassThrough);
    write_all(dir.file("p.glslp"), "shaders = 1\nshader0 = p.glsl\ntextures = a;b;c\na = huge.bmp\nb = junk.png\n"
                                   "c = none.png\n");
    std::string said;
    ShaderPreset* preset = load("p.glslp", &said);
    // A LUT that cannot be read does not refuse the preset, unlike a shader file that cannot be
    // read: the load succeeds and each bad picture is only reported.
    ASSERT_NE(preset, nullptr) << said;
    shader_preset_free(preset);
    EXPECT_NE(said.find("is 5000x4000, more than 16777216 pixels"), std::string::npos) << said;
    EXPECT_NE(said.find("Unable to read PNG '" + os_full_path(dir.file("junk.png").c_str()) + "'"), std::string::npos)
        << said;
    EXPECT_NE(said.find("none.png"), std::string::npos) << said;
}

TEST_F(ShaderPresetGl, HistoryKeepsTheDeepestFrameAnyPassReads) {
    write_all(dir.file("deep.glsl"), fragment_shader("uniform sampler2D Prev3Texture;",
                                                     "FragColor = texture(Prev3Texture, uv);"));
    // PrevTexture alone decides the colour; the frame's own texture is multiplied by 0.0, so it is
    // referenced without changing the result.
    write_all(dir.file("prev.glsl"), fragment_shader("uniform sampler2D PrevTexture; uniform sampler2D Texture;",
                                                     "FragColor = texture(PrevTexture, uv) + 0.0 * texture(Texture, uv);"));
    write_all(dir.file("history.glslp"), "shaders = 2\nshader0 = deep.glsl\nshader1 = prev.glsl\n");
    std::string said;
    ShaderPreset* deep = load("history.glslp", &said);
    ASSERT_NE(deep, nullptr) << said;
    // PrevTexture needs one earlier frame and Prev3Texture four. The passes share one history, so
    // its depth is the larger need, not the sum.
    EXPECT_EQ(deep->history_depth, 4);
    shader_preset_free(deep);

    // One pass reading the previous frame: each picture is the frame before.
    write_all(dir.file("one.glslp"), "shaders = 1\nshader0 = prev.glsl\n");
    ShaderPreset* preset = load("one.glslp", &said);
    ASSERT_NE(preset, nullptr) << said;
    ASSERT_EQ(preset->history_depth, 1);
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (int i = 0; i < 4; i++) {
        // Each upload overwrites the same frame texture, so the earlier picture can only come from
        // a copy the preset kept. In round 1 green is uploaded and red, the colour of round 0,
        // must be shown.
        upload(std::vector<uint32_t>(4, colours[i]), 2, 2);
        std::vector<uint32_t> shown = render(preset, 2, 2);
        // Before any history the sampler is bound to nothing of its own.
        if (i > 0) {
            EXPECT_EQ(shown[0], colours[i - 1]) << "frame " << i;
        }
    }
    shader_preset_free(preset);
}

TEST_F(ShaderPresetGl, ShippedPresetsLoadAndDraw) {
    // The last name is a bare shader and not a preset, so the loader's single-pass route is
    // covered as well.
    for (const char* name : {"plain.glslp", "scanlines.glslp", "sepia.glslp", "plain.glsl"}) {
        std::string path = std::string(TESSERA_SHADER_ASSETS) + "/" + name;
        // The fixture's load() looks in the temporary folder, so the shipped files are loaded by
        // their own path here. They must load without printing anything.
        testing::internal::CaptureStderr();
        ShaderPreset* preset = shader_preset_load(path.c_str());
        std::string said = testing::internal::GetCapturedStderr();
        ASSERT_NE(preset, nullptr) << name << "\n" << said;
        EXPECT_EQ(said, "") << name;
        upload(std::vector<uint32_t>(256 * 224, 0x808080), 256, 224);
        std::vector<uint32_t> shown = render(preset, 512, 448);
        shader_preset_free(preset);
        int lit = 0;
        // Counts the pixels that are not pure black. More than half of the 512 x 448 picture, over
        // 114688 pixels, must be lit, which leaves room for effects that darken some of the rows.
        for (uint32_t p : shown) lit += p != 0;
        EXPECT_GT(lit, 512 * 448 / 2) << name << " draws a picture";
    }
}

}  // namespace
