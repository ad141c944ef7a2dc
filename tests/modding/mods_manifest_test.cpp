/*
 * Tests the manifest reader from the bottom up: first the helpers that parse single values, cut
 * comments and quote texts, then the rules for ids, digests and versions, then whole manifests.
 * The latter are built as text, mostly by appending to a common base, and go through a helper that
 * writes a temporary file and returns verdict, message and package together. Refusals are compared
 * by their exact message, so rewording one in the reader means changing it here. Where a message
 * names a line, the number is worked out from the same text that is parsed.
 */
#include "modding/mods_manifest.h"

#include <gtest/gtest.h>

#include "tests/modding/mods_test_files.h"
#include "tests/support/temp_dir.h"

namespace {

// Has the shape mods_valid_sha256 asks for, 64 lower-case hex digits, and the identifier test
// derives its bad digests from it.
const char kSha[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A complete package; tests append tables or keys after it.
std::string base_manifest() {
    // The text ends inside the [[feature]] table, so keys appended without a header belong to the
    // music feature. It has 12 lines, which puts the first appended line at 13. Top-level keys
    // have to go in front of it instead.
    return std::string("format_version = 1\n"
                       "id = \"demo.pack\"\n"
                       "version = \"1.0.0\"\n"
                       "name = \"Demo\"\n"
                       "\n"
                       "[[target]]\n"
                       "game_id = \"demo\"\n"
                       "rom_sha256 = \"") +
           kSha +
           "\"\n"
           "\n"
           "[[feature]]\n"
           "id = \"music\"\n"
           "name = \"Music\"\n";
}

// Line number (from 1) of the first line holding needle.
int line_of(const std::string& text, const std::string& needle) {
    // The needle must occur in the text, because the loop runs up to the place found. Only the
    // first match counts, so a key that the base manifest also has, such as name, needs a needle
    // from its value.
    size_t at = text.find(needle);
    int line = 1;
    for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
    return line;
}

// Owns its package and message, so tests can look at them after parse_text has returned. The error
// is empty when ok is true.
struct Parsed {
    bool ok;
    std::string error;
    ModPackage package;
};

// Goes through a real file because mods_parse_manifest takes a path, not a text.
Parsed parse_text(const std::string& text) {
    TempDir dir;
    std::string path = dir.file("manifest.toml");
    mods_test_write(path, text);
    Parsed p;
    p.ok = mods_parse_manifest(path, p.package, &p.error);
    return p;
}

TEST(ModsToml, ValueFormsAcceptAndRefuse) {
    struct Row {
        const char* text;
        bool ok;
        const char* value;
    };
    // A quote ends the text only as the last character, so an inner one is kept as it stands. A
    // closing quote after a single backslash is escaped and leaves the text open, while after a
    // doubled backslash it closes. A lone quote cannot serve as both ends.
    const Row strings[] = {
        {"\"plain\"", true, "plain"},
        {"  \"trimmed\"\t", true, "trimmed"},
        {"\"\"", true, ""},
        {"\"a\\\"b\\\\c\\nd\\re\\tf\"", true, "a\"b\\c\nd\re\tf"},
        {"\"ends in a backslash\\\\\"", true, "ends in a backslash\\"},
        {"\"inner \" quote\"", true, "inner \" quote"},
        {"\"escaped closing\\\"", false, ""},
        {"\"unknown \\u0041\"", false, ""},
        {"'single'", false, ""},
        {"\"", false, ""},
        {"bare", false, ""},
    };
    for (const Row& r : strings) {
        // Starting from another value shows that the empty text "" is really written. After a
        // refusal the content of out is not checked.
        std::string out = "untouched";
        EXPECT_EQ(mods_parse_string(r.text, &out), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(out, r.value) << r.text;
        }
    }

    // The flag starts false and is then turned back, so both accepted words must really write it.
    // Quoted or capitalised words are no booleans.
    bool flag = false;
    EXPECT_TRUE(mods_parse_bool(" true ", &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(mods_parse_bool("false", &flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(mods_parse_bool("\"true\"", &flag));
    EXPECT_FALSE(mods_parse_bool("True", &flag));

    struct SignedRow {
        const char* text;
        bool ok;
        int64_t value;
    };
    // Both ends of the 64-bit range are accepted and the next number beyond each is refused, not
    // clamped or wrapped. Reading is decimal only, so 007 is 7 and 0x10 is refused.
    const SignedRow signeds[] = {
        {"42", true, 42},
        {"+7", true, 7},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"007", true, 7},
        {"0x10", false, 0},
        {"1_000", false, 0},
        {"1.5", false, 0},
        {"\"5\"", false, 0},
        {"-", false, 0},
        {"", false, 0},
    };
    for (const SignedRow& r : signeds) {
        int64_t out = 0;
        EXPECT_EQ(mods_parse_signed(r.text, &out), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(out, r.value) << r.text;
        }
    }

    struct UnsignedRow {
        const char* text;
        bool ok;
        uint32_t value;
    };
    // Unlike the signed form, the prefix picks the base here: 0x is hexadecimal and a leading 0 is
    // octal, so 017 is 1 * 8 + 7 = 15 and 08 is refused for its digit 8. Double quotes around the
    // number and blanks inside them are allowed, but a number must be left. 4294967296 is one more
    // than 32 bits hold.
    const UnsignedRow unsigneds[] = {
        {"123", true, 123},
        {"0x7E0010", true, 0x7E0010},
        {"0XfF", true, 255},
        {"017", true, 15},
        {"0", true, 0},
        {"\" 0x20 \"", true, 0x20},
        {"4294967295", true, 0xFFFFFFFFu},
        {"4294967296", false, 0},
        {"08", false, 0},
        {"0x", false, 0},
        {"-1", false, 0},
        {"'5'", false, 0},
        {"\"\"", false, 0},
        {"\"  \"", false, 0},
    };
    for (const UnsignedRow& r : unsigneds) {
        uint32_t out = 0;
        EXPECT_EQ(mods_parse_unsigned(r.text, &out), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(out, r.value) << r.text;
        }
    }
}

TEST(ModsToml, CommentCutRespectsQuotesAndEscapes) {
    // The blank before the # stays, since trimming is a separate step.
    EXPECT_EQ(mods_strip_comment("key = 1 # note"), "key = 1 ");
    EXPECT_EQ(mods_strip_comment("k = \"a # b\" # c"), "k = \"a # b\" ");
    // The escaped quote does not end the text, so the first # is still inside it and the cut comes
    // at the second.
    EXPECT_EQ(mods_strip_comment("k = \"a\\\" # b\" # c"), "k = \"a\\\" # b\" ");
    // Here the two backslashes form one escaped backslash, so the quote after them does end the
    // text. Looking back one character only would get this wrong.
    EXPECT_EQ(mods_strip_comment("k = \"a\\\\\" # c"), "k = \"a\\\\\" ");
    // Single quotes open no text for this reader, so the # between them starts a comment.
    EXPECT_EQ(mods_strip_comment("k = 'a # b'"), "k = 'a ");
    EXPECT_EQ(mods_trim(" \t\v\f\r\nx y\r\n "), "x y");
}

TEST(ModsToml, QuoteReadsBackUnchanged) {
    // The text with a nul is given its length of 8, because a plain C string would stop at the nul
    // after three characters.
    const std::string texts[] = {"", "plain", "q\"uote", "back\\slash", "line\nfeed\r\ttab",
                                 "\\\"", "# not a comment", std::string("nul\0byte", 8), "\xC3\xA9"};
    for (const std::string& t : texts) {
        std::string quoted = mods_toml_quote(t);
        std::string back;
        ASSERT_TRUE(mods_parse_string(quoted, &back)) << quoted;
        EXPECT_EQ(back, t);
        // The quoted form also survives the comment cut of a line.
        EXPECT_EQ(mods_strip_comment("k = " + quoted + " # c"), "k = " + quoted + " ");
    }
    // The newline becomes a backslash and an n, so a quoted text stays on one line, as the
    // line-based reader needs.
    EXPECT_EQ(mods_toml_quote("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
}

TEST(ModsManifest, IdentifierRules) {
    EXPECT_TRUE(mods_valid_id("a"));
    EXPECT_TRUE(mods_valid_id("pack-1.two_3"));
    // 95 characters is the longest id accepted. Dots may stand inside an id but not at its start
    // or end.
    EXPECT_TRUE(mods_valid_id(std::string(95, 'a')));
    EXPECT_FALSE(mods_valid_id(std::string(96, 'a')));
    for (const char* bad : {"", ".a", "a.", "A", "a b", "a/b", "a:b", "\xC3\xA9"}) {
        EXPECT_FALSE(mods_valid_id(bad)) << bad;
    }
    EXPECT_TRUE(mods_valid_sha256(kSha));
    EXPECT_FALSE(mods_valid_sha256(std::string(kSha).substr(1)));
    std::string upper = kSha;
    // Digests must be in lower case, so one capital among 64 valid digits is enough to refuse.
    upper[10] = 'A';
    EXPECT_FALSE(mods_valid_sha256(upper));

    // Versions are looser than ids in allowing a plus sign, but shorter, with 31 characters at
    // most. Slashes, backslashes, colons and the bare names . and .. are refused.
    EXPECT_TRUE(mods_valid_version("1.0.0-rc.1+build_7"));
    EXPECT_TRUE(mods_valid_version(std::string(31, '9')));
    EXPECT_FALSE(mods_valid_version(std::string(32, '9')));
    for (const char* bad : {"", ".", "..", "1/2", "a\\b", "c:d", "1 0", "\xC3\xA9"}) {
        EXPECT_FALSE(mods_valid_version(bad)) << bad;
    }
}

TEST(ModsManifest, ReadsEveryTableIntoItsRecords) {
    // The first keys continue the feature opened by the base manifest. The volume default has to
    // fit its range: -4 is 6 above min -10, which is three steps of 2.
    std::string text = base_manifest() +
                       "description = \"Songs # with a hash\"  # comment after the quote\n"
                       "group = \"Audio\"\n"
                       "default_enabled = true\n"
                       "[[plugin]]\n"
                       "feature = \"music\"\n"
                       "id = \"msu.player\"\n"
                       "[[option]]\n"
                       "feature = \"music\"\n"
                       "id = \"volume\"\n"
                       "label = \"Volume\"\n"
                       "type = \"integer\"\n"
                       "default = -4\n"
                       "min = -10\n"
                       "max = 10\n"
                       "step = 2\n"
                       "[[option]]\n"
                       "feature = \"music\"\n"
                       "id = \"track\"\n"
                       "label = \"Track\"\n"
                       "type = \"choice\"\n"
                       "default = \"a\"\n"
                       "[[option.choice]]\n"
                       "value = \"a\"\n"
                       "label = \"First\"\n"
                       "[[option.choice]]\n"
                       "value = \"b\"\n"
                       "label = \"Second\"\n"
                       "[[resource]]\n"
                       "feature = \"music\"\n"
                       "id = \"pack\"\n"
                       "label = \"Pack\"\n"
                       "format = \"folder\"\n"
                       "[[external_rom]]\n"
                       "feature = \"music\"\n"
                       "id = \"other\"\n"
                       "label = \"Other ROM\"\n"
                       "format = \"n64\"\n"
                       "size = 8388608\n"
                       "required = false\n"
                       "[[variant]]\n"
                       "feature = \"music\"\n"
                       "id = \"alt\"\n"
                       "module = \"alt_module\"\n"
                       "source_rom = \"other\"\n"
                       "selector_wram = \"0x1FFFF=255\"\n"
                       "boot_pokes = \"0x7E0010=1, ,0x7E0011=0x02\"\n"
                       "boot_entry = \"0x8000\"\n";
    Parsed p = parse_text(text);
    ASSERT_TRUE(p.ok) << p.error;
    const ModPackage& pkg = p.package;
    EXPECT_EQ(pkg.format_version, 1);
    EXPECT_EQ(pkg.id, "demo.pack");
    // The sizes are asserted before an element is used, so a short list stops the test instead of
    // being read past its end.
    ASSERT_EQ(pkg.features.size(), 1u);
    const ModFeature& f = pkg.features[0];
    EXPECT_EQ(f.description, "Songs # with a hash");
    EXPECT_EQ(f.group, "Audio");
    EXPECT_TRUE(f.default_enabled);
    EXPECT_EQ(f.plugins, std::vector<std::string>{"msu.player"});

    ASSERT_EQ(pkg.options.size(), 2u);
    EXPECT_EQ(pkg.options[0].type, ModOptionType::integer);
    // The default stays the text of the manifest, also for an integer option, while min is stored
    // as a number.
    EXPECT_EQ(pkg.options[0].default_value, "-4");
    EXPECT_EQ(pkg.options[0].min, -10);
    ASSERT_EQ(pkg.options[1].choices.size(), 2u);
    EXPECT_EQ(pkg.options[1].choices[1].label, "Second");
    // Comparing addresses shows that the lookup returns the package's own record and not a copy.
    // Feature and id must both match, so track under another feature gives null.
    EXPECT_EQ(pkg.find_option("music", "track"), &pkg.options[1]);
    EXPECT_EQ(pkg.find_option("other", "track"), nullptr);

    // Resources and external ROMs share one list; defaults fill what is empty.
    ASSERT_EQ(pkg.resources.size(), 2u);
    EXPECT_TRUE(pkg.resources[0].is_folder());
    // A folder gets no file pattern or description filled in, unlike the n64 format below.
    EXPECT_EQ(pkg.resources[0].file_patterns, "");
    EXPECT_EQ(pkg.resources[0].file_description, "");
    EXPECT_EQ(pkg.resources[1].file_patterns, "*.z64,*.v64,*.n64");
    EXPECT_EQ(pkg.resources[1].file_description, "Nintendo 64 ROM");
    EXPECT_EQ(pkg.resources[1].size, 8388608);
    EXPECT_FALSE(pkg.resources[1].required);
    EXPECT_EQ(pkg.find_resource("music", "other"), &pkg.resources[1]);

    ASSERT_EQ(pkg.variants.size(), 1u);
    const ModVariant& v = pkg.variants[0];
    // Neither name is in the manifest, so both fall back to the variant's id.
    EXPECT_EQ(v.display_name, "alt");
    EXPECT_EQ(v.save_namespace, "alt");
    EXPECT_TRUE(v.has_selector_wram);
    EXPECT_EQ(v.selector_wram_address, 0x1FFFFu);
    EXPECT_EQ(v.selector_wram_value, 255);
    // The text has three pieces, but the blank one between the commas is skipped and does not
    // become a poke.
    ASSERT_EQ(v.boot_pokes.size(), 2u);
    EXPECT_EQ(v.boot_pokes[1].address, 0x7E0011u);
    EXPECT_EQ(v.boot_pokes[1].value, 2);
    EXPECT_EQ(v.boot_entry, 0x8000u);
}

// Each row holds a whole manifest and the message expected for it. An empty message marks a text
// that must be accepted, placed next to the refusals it borders on.
TEST(ModsManifest, RefusalsCarryTheirMessages) {
    const std::string b = base_manifest();
    // Has no type, so it is a boolean option until a row adds one. Its label, Level, is what the
    // messages about its value start with.
    const std::string opt = "[[option]]\nfeature = \"music\"\nid = \"o\"\nlabel = \"Level\"\n";
    const std::string var = "[[variant]]\nfeature = \"music\"\nid = \"v\"\nmodule = \"m\"\n";
    struct Row {
        std::string text;
        std::string message;
    };
    // Text and needle go in together, so the expected line number follows the manifest when the
    // base gets longer.
    auto field = [](const std::string& text, const char* key, const char* needle) {
        return "invalid or unsupported manifest field '" + std::string(key) + "' on line " +
               std::to_string(line_of(text, needle));
    };
    std::vector<Row> rows;
    auto add_field = [&](const std::string& text, const char* key, const char* needle) {
        rows.push_back({text, field(text, key, needle)});
    };
    rows.push_back({"", "manifest is missing required package fields"});
    // Drops the first line, so format_version is the one required key that is absent.
    rows.push_back({b.substr(b.find('\n') + 1), "manifest is missing required package fields"});
    {
        std::string t = "# comment\n\nformat_version = 2\n";
        add_field(t, "format_version", "format_version");
    }
    add_field(b + "default_enabled = \"true\"\n", "default_enabled", "default_enabled");
    add_field(b + "name = 'single'\n", "name", "'single'");
    add_field(b + "colour = \"red\"\n", "colour", "colour");
    // Goes in front of the base, since behind it the key would belong to the feature.
    add_field("resolver = \"greedy\"\n" + b, "resolver", "resolver");
    add_field(b + opt + "type = \"float\"\n", "type", "float");
    // type is an option key, and after [[option.choice]] keys go to the choice. The trailing
    // comment is the needle because an allowed type line comes earlier in the text.
    add_field(b + opt + "type = \"choice\"\ndefault = \"a\"\n[[option.choice]]\nvalue = \"a\"\n"
                        "label = \"A\"\ntype = \"choice\"  # after the choice\n",
              "type", "# after the choice");
    add_field(b + "[[resource]]\nsize = 0\n", "size", "size");
    // One above the highest selector address, 0x1FFFF; the next row does the same for the value,
    // as 256 does not fit in a byte.
    add_field(b + var + "selector_wram = \"0x20000=1\"\n", "selector_wram", "selector_wram");
    add_field(b + var + "selector_wram = \"0x10=256\"\n", "selector_wram", "selector_wram");
    // One above 0xFFFFFF, the highest 24-bit value; poke addresses have the same limit below.
    add_field(b + var + "boot_entry = 0x1000000\n", "boot_entry", "boot_entry");
    // Nine pairs are one too many. Blank pieces do not count towards the limit of eight.
    add_field(b + var + "boot_pokes = \"1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,9=9\"\n", "boot_pokes", "boot_pokes");
    add_field(b + var + "boot_pokes = \"0x1000000=1\"\n", "boot_pokes", "boot_pokes");
    add_field(b + var + "boot_pokes = \"1\"\n", "boot_pokes", "boot_pokes");
    rows.push_back({b + "[feature]\n", "invalid manifest line " + std::to_string(line_of(b + "[feature]\n", "[feature]\n"))});
    rows.push_back({b + "[[ options ]]\n", "unsupported manifest section [[options]]"});
    // With no package fields at all, the message is still about the choice, so this error is
    // raised while reading, before the check for required fields.
    rows.push_back({"[[option.choice]]\n", "option.choice appears before option"});
    // A plug-in may only name a feature that stands above it, since its id is stored there at once
    // or not at all. A declaration further down does not help.
    rows.push_back({b + "[[plugin]]\nfeature = \"later\"\nid = \"p\"\n[[feature]]\nid = \"later\"\nname = \"L\"\n",
                    "plugin has an invalid feature or id"});
    rows.push_back({b + "[[plugin]]\nfeature = \"music\"\nid = \"Bad Id\"\n", "plugin has an invalid feature or id"});
    rows.push_back({b + "[[plugin]]\nfeature = \"music\"\nid = \"p\"\n[[feature]]\nid = \"late\"\nname = \"L\"\n"
                        "[[plugin]]\nfeature = \"later\"\nid = \"p\"\n[[feature]]\nid = \"later\"\nname = \"L\"\n",
                    "plugin has an invalid feature or id"});
    rows.push_back({b + "[[target]]\ngame_id = \"x\"\nrom_sha256 = \"ABC\"\n", "manifest has an invalid target"});
    rows.push_back({b + "[[feature]]\nid = \"music\"\nname = \"Again\"\n", "manifest has an invalid or duplicate feature"});
    rows.push_back({b + "[[feature]]\nid = \"nameless\"\n", "manifest has an invalid or duplicate feature"});
    rows.push_back({b + "[[option]]\nfeature = \"none\"\nid = \"o\"\nlabel = \"L\"\n", "manifest has an invalid option"});
    rows.push_back({b + opt + opt, "manifest has an invalid option"});
    rows.push_back({b + opt + "default = \"yes\"\n", "Level must be true or false"});
    // Without a default, an integer option fails with the range message and has no message of its
    // own for the missing value.
    rows.push_back({b + opt + "type = \"integer\"\n", "Level is outside its allowed range"});
    rows.push_back({b + opt + "type = \"integer\"\ndefault = 2\n", "Level is outside its allowed range"});
    // Steps are counted from min, not from 0: with min 1 and step 2, the default 3 is one step up
    // and passes, while 4 in the next row falls between 3 and 5.
    rows.push_back({b + opt + "type = \"integer\"\ndefault = 3\nmin = 1\nmax = 9\nstep = 2\n", ""});
    rows.push_back({b + opt + "type = \"integer\"\ndefault = 4\nmin = 1\nmax = 9\nstep = 2\n", "Level is outside its allowed range"});
    // The default equals min here, so the step of 0 alone is what gets refused.
    rows.push_back({b + opt + "type = \"integer\"\ndefault = 1\nmin = 1\nmax = 9\nstep = 0\n", "Level is outside its allowed range"});
    // The default lies 2^64 - 1 above min, which does not fit a signed 64-bit number. The range
    // and step checks must get by without that signed subtraction.
    rows.push_back({b + opt + "type = \"integer\"\ndefault = 9223372036854775807\nmin = -9223372036854775808\n"
                              "max = 9223372036854775807\n",
                    ""});
    rows.push_back({b + opt + "type = \"choice\"\ndefault = \"a\"\n", "Level has an unknown choice"});
    // The default names a good choice, but the second choice has no label, and one such choice
    // refuses the whole option.
    rows.push_back({b + opt + "type = \"choice\"\ndefault = \"a\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n"
                              "[[option.choice]]\nvalue = \"b\"\n",
                    "choice option has no valid choices"});
    const std::string res = "[[resource]]\nfeature = \"music\"\nid = \"r\"\nlabel = \"R\"\n";
    // A bad shared_key and a bad normalized_sha256 share one message, while normalized_sha1 and
    // sha256 have their own below.
    rows.push_back({b + res + "shared_key = \"Bad\"\n", "manifest has an invalid shared resource key or sha256"});
    rows.push_back({b + res + "normalized_sha256 = \"00\"\n", "manifest has an invalid shared resource key or sha256"});
    rows.push_back({b + res + res, "manifest has an invalid resource"});
    rows.push_back({b + "[[resource]]\nfeature = \"music\"\nid = \"r\"\n", "manifest has an invalid resource"});
    rows.push_back({b + res + "normalized_sha1 = \"" + std::string(40, 'G') + "\"\n", "manifest has an invalid resource sha1"});
    rows.push_back({b + res + "sha256 = \"" + std::string(63, 'a') + "\"\n", "manifest has an invalid resource sha256"});
    const std::string patch = "[[patch]]\nfeature = \"music\"\nid = \"p\"\n";
    // The path must be relative and free of parent steps. a/../b.ips is refused although it would
    // end up inside the folder. The doubled backslashes are escapes in the manifest text as well,
    // so the reader sees a single leading backslash.
    for (const char* file : {"", "../x.ips", "/x.ips", "\\\\x.ips", "c:x.ips", "a/../b.ips"}) {
        rows.push_back({b + patch + "file = \"" + file + "\"\n", "manifest has an invalid patch"});
    }
    rows.push_back({b + patch + "file = \"x.ips\"\n" + patch + "file = \"y.ips\"\n", "manifest has an invalid patch"});
    rows.push_back({b + patch + "file = \"x.ips\"\ntarget_sha256 = \"x\"\n", "manifest has an invalid patch target_sha256"});
    // Variant ids must be unique in the whole package, unlike option and resource ids, which may
    // repeat in another feature.
    rows.push_back({b + var + "[[feature]]\nid = \"two\"\nname = \"Two\"\n[[variant]]\nfeature = \"two\"\nid = \"v\"\n"
                              "module = \"m\"\n",
                    "manifest has an invalid or duplicate variant"});
    rows.push_back({b + "[[variant]]\nfeature = \"music\"\nid = \"v\"\n", "manifest has an invalid or duplicate variant"});
    rows.push_back({b + var + "source_rom = \"missing\"\n",
                    "variant 'v' names a source_rom that is not an external_rom of its feature"});
    rows.push_back({b + var + "patch = \"missing\"\n", "variant 'v' names a patch that is not declared by its feature"});

    for (const Row& r : rows) {
        Parsed p = parse_text(r.text);
        if (r.message.empty()) {
            EXPECT_TRUE(p.ok) << p.error << "\n" << r.text;
        } else {
            EXPECT_FALSE(p.ok) << r.text;
            EXPECT_EQ(p.error, r.message) << r.text;
        }
    }
}

// Options and resources are identified by feature and id together, and [[resource]] and
// [[external_rom]] follow the same rule. The labels A and B tell the two records apart.
TEST(ModsManifest, OptionsAndResourcesMayShareIdsAcrossFeatures) {
    std::string text = base_manifest() +
                       "[[feature]]\nid = \"two\"\nname = \"Two\"\n"
                       "[[option]]\nfeature = \"music\"\nid = \"o\"\nlabel = \"A\"\n"
                       "[[option]]\nfeature = \"two\"\nid = \"o\"\nlabel = \"B\"\n"
                       "[[resource]]\nfeature = \"music\"\nid = \"r\"\nlabel = \"A\"\n"
                       "[[external_rom]]\nfeature = \"two\"\nid = \"r\"\nlabel = \"B\"\n";
    Parsed p = parse_text(text);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.package.find_option("two", "o")->label, "B");
    // With no format given, a resource takes any file and gets a general description, where a
    // folder gets neither.
    EXPECT_EQ(p.package.resources[0].file_patterns, "*");
    EXPECT_EQ(p.package.resources[0].file_description, "Owner resource");
}

TEST(ModsManifest, MissingFileAndTheLegacyPatchWarning) {
    ModPackage pkg;
    std::string error;
    EXPECT_FALSE(mods_parse_manifest("/nonexistent/manifest.toml", pkg, &error));
    EXPECT_EQ(error, "cannot open manifest: /nonexistent/manifest.toml");

    // Has to start before the parse, because the warning is printed during it.
    testing::internal::CaptureStderr();
    Parsed p = parse_text(base_manifest() +
                          "[[patch]]\nfeature = \"music\"\nid = \"p\"\nfile = \"sub/x.ips\"\n"
                          "[[patch]]\nfeature = \"music\"\nid = \"q\"\nfile = \"y.ips\"\n");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(p.ok) << p.error;
    // The manifest has two patches but the warning appears once, and it does not turn the result
    // into a refusal.
    EXPECT_EQ(err,
              "tessera: package 'demo.pack': [[patch]] patched-ROM recompilation is deprecated; "
              "reimplement ROM-hack behavior as stock-ROM mods. Legacy manifest accepted for "
              "compatibility.\n");
    // Without a null error text on success the caller's text is untouched.
    std::string kept = "earlier";
    TempDir dir;
    mods_test_write(dir.file("m.toml"), base_manifest());
    ModPackage fresh;
    EXPECT_TRUE(mods_parse_manifest(dir.file("m.toml"), fresh, &kept));
    EXPECT_EQ(kept, "earlier");
}

}  // namespace
