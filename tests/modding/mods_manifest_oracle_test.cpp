// Manifests read by the package reader and by python's tomllib give the same
// values wherever both accept the text; where the two readers differ on
// purpose, a table says how.
#include "modding/mods_manifest.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/modding/mods_test_files.h"
#include "tests/support/temp_dir.h"

namespace {

const char kHeader[] =
    "format_version = 1\n"
    "id = \"oracle.pack\"\n"
    "version = \"2.1.0\"\n"
    "name = \"Oracle \\\"quoted\\\" name\"\n";
// Opens a table, so top-level keys have to come before it: in TOML a key after a table header
// belongs to that table.
const char kTarget[] =
    "[[target]]\n"
    "game_id = \"demo\"\n"
    "rom_sha256 = \"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff\"\n";

// Each inside the subset both readers share. [[resource]] tables come
// before [[external_rom]] ones, since tomllib keeps them apart.
struct CorpusEntry {
    const char* top;     // top-level keys after the header's
    const char* tables;  // after the target
};
// Several values sit on a limit. In the second entry min is the lowest 64-bit integer, and the
// default -12 must still lie a whole number of steps above it: 2^63 - 12 is a multiple of the step
// 4. The option without a type is boolean. In the last two entries 0x1FFFF is the highest selector
// address the reader takes and 0x00FFFFFF the highest boot_entry.
const CorpusEntry kCorpus[] = {
    // Comments, blank lines, blanks around keys and inside brackets.
    {"  # leading comment\n"
    "author = \"A # not a comment\"   # a comment\n"
    "description = \"tab\\there, line\\nfeed, cr\\r, quote \\\" and backslash \\\\\"\n"
    "license = \"\"\n"
    "resolver = \"declarative\"\n"
    "save_compatibility = \"any text\"\n",
    "\n"
    "[[ feature ]]\n"
    "   id   =   \"one\"   \n"
    "name = \"One\"\n"
    "default_enabled = true\n"
    "presentation_only = false\n"
    "group = \"\\\\\"\n"},

    // Options of the three types, choices, and integers with signs.
    {"", "[[feature]]\n"
    "id = \"opts\"\n"
    "name = \"Options\"\n"
    "[[option]]\n"
    "feature = \"opts\"\n"
    "id = \"flag\"\n"
    "label = \"Flag\"\n"
    "default = true\n"
    "[[option]]\n"
    "feature = \"opts\"\n"
    "id = \"level\"\n"
    "label = \"Level\"\n"
    "type = \"integer\"\n"
    "default = -12\n"
    "min = -9223372036854775808\n"
    "max = +40\n"
    "step = 4\n"
    "[[option]]\n"
    "feature = \"opts\"\n"
    "id = \"pick\"\n"
    "label = \"Pick\"\n"
    "type = \"choice\"\n"
    "default = \"b\"\n"
    "description = \"ends in a backslash \\\\\"\n"
    "[[option.choice]]\n"
    "value = \"a\"\n"
    "label = \"Choice #1\"\n"
    "[[option.choice]]\n"
    "value = \"b\"\n"
    "label = \"Choice \\\"2\\\"\"\n"},

    // Plug-ins after their feature, resources of both kinds, a variant with
    // nine pieces of which only eight are pairs, and a patch.
    {"", "[[feature]]\n"
    "id = \"gfx\"\n"
    "name = \"Graphics\"\n"
    "[[plugin]]\n"
    "feature = \"gfx\"\n"
    "id = \"gfx.filter\"\n"
    "[[plugin]]\n"
    "feature = \"gfx\"\n"
    "id = \"gfx.second\"\n"
    "[[resource]]\n"
    "feature = \"gfx\"\n"
    "id = \"tiles\"\n"
    "label = \"Tiles\"\n"
    "format = \"folder\"\n"
    "shared_key = \"shared.tiles\"\n"
    "required = false\n"
    "[[external_rom]]\n"
    "feature = \"gfx\"\n"
    "id = \"source\"\n"
    "label = \"Source ROM\"\n"
    "size = 4194304\n"
    "sha256 = \"00000000000000000000000000000000000000000000000000000000000000aa\"\n"
    "normalized_sha1 = \"0123456789abcdef0123456789abcdef01234567\"\n"
    "file_patterns = \"*.sfc,*.smc\"\n"
    "file_description = \"SNES ROM\"\n"
    "[[patch]]\n"
    "feature = \"gfx\"\n"
    "id = \"fix\"\n"
    "file = \"patches/fix.ips\"\n"
    "[[variant]]\n"
    "feature = \"gfx\"\n"
    "id = \"alt\"\n"
    "display_name = \"Alternative\"\n"
    "module = \"alt\"\n"
    "save_namespace = \"alt.saves\"\n"
    "selector_group = \"mode\"\n"
    "selector_order = -3\n"
    "selector_wram = \" 0x1FFFF = 017 \"\n"
    "boot_pokes = \"1=2,0x7E0000=0xFF, ,3=4,5=6,7=8,9=10,11=12,13=14\"\n"
    "boot_entry = 32768\n"
    "source_rom = \"source\"\n"
    "patch = \"fix\"\n"},

    // boot_entry inside quotes, UTF-8 texts.
    {"", "[[feature]]\n"
    "id = \"utf\"\n"
    "name = \"Caf\xC3\xA9 \xE2\x98\x95\"\n"
    "[[variant]]\n"
    "feature = \"utf\"\n"
    "id = \"v\"\n"
    "module = \"m\"\n"
    "boot_entry = \"0x00FFFFFF\"\n"},
};

// The package reader's value of one tomllib line, in tomllib's form.
struct FieldLookup {
    // A reference, so the package has to outlive the lookup; the test creates both in the same
    // loop pass.
    const ModPackage& p;
    // The package keeps [[resource]] and [[external_rom]] records in one list, while tomllib
    // numbers each kind from 0. With one [[resource]] in the file, external_rom 0 is
    // resources.at(1).
    size_t resource_tables;

    // The arguments come from one line of the script: i numbers the table among those of its name,
    // and j the choice inside option i. An unknown name yields a text in angle brackets that no
    // corpus value equals, so a key without a branch here shows up as a failed comparison. at()
    // throws when the package holds fewer records than tomllib saw, which GoogleTest also reports
    // as a failure.
    std::string text(const std::string& table, size_t i, size_t j, const std::string& key) const {
        if (table == "top") {
            if (key == "format_version") return std::to_string(p.format_version);
            const std::map<std::string, const std::string*> top = {
                {"id", &p.id},         {"version", &p.version},         {"name", &p.name},
                {"author", &p.author}, {"description", &p.description}, {"license", &p.license}};
            auto it = top.find(key);
            return it == top.end() ? "<not stored>" : *it->second;
        }
        // Whatever is not game_id is compared with the digest, so a third target key would need
        // its own branch.
        if (table == "target") return key == "game_id" ? p.targets.at(i).game_id : p.targets.at(i).rom_sha256;
        if (table == "feature") return feature(p.features.at(i), key);
        if (table == "option") return option(p.options.at(i), key);
        if (table == "option.choice") {
            const ModChoice& c = p.options.at(i).choices.at(j);
            return key == "value" ? c.value : c.label;
        }
        if (table == "resource") return resource(p.resources.at(i), key);
        if (table == "external_rom") return resource(p.resources.at(resource_tables + i), key);
        if (table == "variant") return variant(p.variants.at(i), key);
        if (table == "patch") {
            const ModPatch& x = p.patches.at(i);
            return key == "feature" ? x.feature : key == "id" ? x.id : key == "file" ? x.file : x.target_sha256;
        }
        return "<unknown table " + table + ">";
    }

    // The comparison is between texts, so booleans take the lower-case spelling that TOML uses.
    static std::string flag(bool b) { return b ? "true" : "false"; }

    static std::string feature(const ModFeature& f, const std::string& key) {
        if (key == "id") return f.id;
        if (key == "name") return f.name;
        if (key == "description") return f.description;
        if (key == "group") return f.group;
        if (key == "default_enabled") return flag(f.default_enabled);
        if (key == "presentation_only") return flag(f.presentation_only);
        return "<unknown feature key>";
    }
    static std::string option(const ModOption& o, const std::string& key) {
        if (key == "feature") return o.feature;
        if (key == "id") return o.id;
        if (key == "label") return o.label;
        if (key == "description") return o.description;
        if (key == "group") return o.group;
        // The package holds a default as text whatever the option's type, so it goes out as it is,
        // while min, max and step are numbers and need converting.
        if (key == "default") return o.default_value;
        if (key == "min") return std::to_string(o.min);
        if (key == "max") return std::to_string(o.max);
        if (key == "step") return std::to_string(o.step);
        if (key == "type") {
            return o.type == ModOptionType::boolean ? "boolean"
                   : o.type == ModOptionType::choice ? "choice"
                                                     : "integer";
        }
        return "<unknown option key>";
    }
    static std::string resource(const ModResource& r, const std::string& key) {
        const std::map<std::string, const std::string*> texts = {
            {"feature", &r.feature},
            {"id", &r.id},
            {"label", &r.label},
            {"description", &r.description},
            {"format", &r.format},
            {"identity", &r.identity},
            {"normalized_sha1", &r.normalized_sha1},
            {"normalized_sha256", &r.normalized_sha256},
            {"shared_key", &r.shared_key},
            {"file_patterns", &r.file_patterns},
            {"file_description", &r.file_description},
            {"sha256", &r.sha256}};
        // These two are not texts, so they are answered before the map of string fields is
        // searched.
        if (key == "size") return std::to_string(r.size);
        if (key == "required") return flag(r.required);
        auto it = texts.find(key);
        return it == texts.end() ? "<unknown resource key>" : *it->second;
    }
    static std::string variant(const ModVariant& v, const std::string& key) {
        const std::map<std::string, const std::string*> texts = {
            {"feature", &v.feature},         {"id", &v.id},
            {"display_name", &v.display_name}, {"module", &v.module},
            {"save_namespace", &v.save_namespace}, {"selector_group", &v.selector_group},
            {"source_rom", &v.source_rom},   {"patch", &v.patch}};
        if (key == "selector_order") return std::to_string(v.selector_order);
        if (key == "boot_entry") return std::to_string(v.boot_entry);
        if (key == "selector_wram") {
            // Numbers come out in decimal whatever base the manifest used: " 0x1FFFF = 017 "
            // becomes 131071=15, since 017 is octal. The script's line has to use the same form.
            return v.has_selector_wram ? std::to_string(v.selector_wram_address) + "=" +
                                             std::to_string(v.selector_wram_value)
                                       : "<no selector>";
        }
        if (key == "boot_pokes") {
            std::string list;
            for (const ModBootPoke& b : v.boot_pokes) {
                // Blank pieces of the manifest text leave no trace, and the comma goes before each
                // pair but the first: "1=2,0x7E0000=0xFF, ,3=4" becomes 1=2,8257536=255,3=4.
                list += (list.empty() ? "" : ",") + std::to_string(b.address) + "=" + std::to_string(b.value);
            }
            return list;
        }
        auto it = texts.find(key);
        return it == texts.end() ? "<unknown variant key>" : *it->second;
    }
};

// Turns two hex digits into one byte, so 436166 gives "Caf". With texts sent as hex, a tab or
// newline inside a value, as in the corpus description, cannot be taken for a separator. The loop
// bound leaves out an odd last digit, and empty input gives an empty text.
std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return bytes;
}

// Keeps empty pieces, also at the end, so a line that stops after its last tab still has an empty
// last field. The value of license = "" relies on this to reach five fields. Text without the
// separator comes back as one piece.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = line.find(sep, start);
        parts.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// tomllib's verdict on each file: accepted or not, and its value lines.
struct Verdict {
    // Starts as refused, which is also what an entry added by the resize in oracle reports.
    bool ok = false;
    std::vector<std::string> lines;
};

// Runs the script once for all paths and cuts its output into verdicts. A line starting with
// "file" and a tab opens a new verdict, and the lines after it belong to that file until the next
// such line. Verdicts are matched to paths by position, so the script has to report files in the
// order given.
std::vector<Verdict> oracle(const std::vector<std::string>& paths) {
    std::vector<std::string> argv = {TESSERA_PYTHON, mods_test_script("toml_oracle.py")};
    argv.insert(argv.end(), paths.begin(), paths.end());
    std::string out;
    // EXPECT and not ASSERT, because ASSERT needs a function returning void.
    EXPECT_EQ(mods_test_run(argv, &out), 0) << out;
    std::vector<Verdict> verdicts;
    for (const std::string& line : split(out, '\n')) {
        if (line.empty()) continue;
        if (line.compare(0, 5, "file\t") == 0) {
            verdicts.emplace_back();
            // The verdict is the last field, searched from the end, so tabs in a path would not
            // shift it.
            verdicts.back().ok = line.substr(line.rfind('\t') + 1) == "ok";
        } else if (!verdicts.empty()) {
            verdicts.back().lines.push_back(line);
        }
    }
    EXPECT_EQ(verdicts.size(), paths.size());
    // After a wrong count has been reported, this still leaves one entry per path, so callers can
    // index by path number.
    verdicts.resize(paths.size());
    return verdicts;
}

// All files are written first so that the script runs once, then each package is compared line by
// line with the script's values. The check runs from tomllib to the package: a default that the
// reader fills in for an absent key has no line and is not compared.
TEST(ModsManifestOracle, CorpusReadsToTomllibValues) {
    // A non-empty text becomes the reason for skipping, so a machine without the needed python
    // shows a skip and not a failure.
    std::string missing = mods_test_python_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    std::vector<std::string> paths, texts;
    for (const CorpusEntry& entry : kCorpus) {
        texts.push_back(std::string(kHeader) + entry.top + kTarget + entry.tables);
        // The name uses the count before this push, so the files are m0.toml, m1.toml and so on.
        paths.push_back(dir.file(("m" + std::to_string(paths.size()) + ".toml").c_str()));
        mods_test_write(paths.back(), texts.back());
    }
    std::vector<Verdict> verdicts = oracle(paths);
    for (size_t n = 0; n < paths.size(); ++n) {
        const std::string& text = texts[n];
        ModPackage pkg;
        std::string error;
        ASSERT_TRUE(mods_parse_manifest(paths[n], pkg, &error)) << error << "\n" << text;
        ASSERT_TRUE(verdicts[n].ok) << text;

        size_t resource_tables = 0;
        for (const std::string& line : verdicts[n].lines) {
            // Counts [[resource]] tables by their id lines, one per table. This needs a pass of
            // its own, because the lookup must know the count before the first external_rom line
            // is compared.
            resource_tables += line.compare(0, 9, "resource\t") == 0 && split(line, '\t')[2] == "id";
        }
        FieldLookup lookup{pkg, resource_tables};
        std::vector<std::pair<std::string, std::string>> plugins;
        int compared = 0;
        for (const std::string& line : verdicts[n].lines) {
            std::vector<std::string> f = split(line, '\t');
            // The fields are table, index, key, type and value. They are used by position below,
            // so a line of another shape has to stop the test here.
            ASSERT_EQ(f.size(), 5u) << line;
            std::string value = f[3] == "str" ? from_hex(f[4]) : f[4];
            std::vector<std::string> index = split(f[1], '.');
            size_t i = std::stoul(index[0]);
            // An index such as 2.1 means choice 1 of option 2; tables that are not nested have a
            // single number.
            size_t j = index.size() > 1 ? std::stoul(index[1]) : 0;
            // Plug-ins have no list of their own in the package, only ids under their feature. The
            // feature and id lines of plug-in i meet in one slot here, in either order, and are
            // checked after the loop.
            if (f[0] == "plugin") {
                if (plugins.size() <= i) plugins.resize(i + 1);
                (f[2] == "feature" ? plugins[i].first : plugins[i].second) = value;
                continue;
            }
            // The reader accepts these two keys, but the lookup has no field to answer them from.
            if (f[0] == "top" && (f[2] == "resolver" || f[2] == "save_compatibility")) continue;
            EXPECT_EQ(lookup.text(f[0], i, j, f[2]), value) << f[0] << "[" << f[1] << "]." << f[2];
            ++compared;
        }
        // Keeps the test from passing on missing script output. The last entry has the fewest keys
        // to compare: 4 in the header, 2 in the target, 2 in the feature and 4 in the variant make
        // 12.
        EXPECT_GT(compared, 10);
        // Plug-ins end up in their feature's list, in file order.
        std::map<std::string, std::vector<std::string>> expected;
        for (auto& [feature, id] : plugins) expected[feature].push_back(id);
        // A feature that no plug-in names gets an empty list from operator[], so its own list must
        // be empty too.
        for (const ModFeature& feature : pkg.features) {
            EXPECT_EQ(feature.plugins, expected[feature.id]) << feature.id;
        }
    }
}

// Each row is judged by both readers. tomllib's verdict is checked as well as ours, so a row that
// no longer shows a difference fails.
TEST(ModsManifestOracle, DeliberateDifferencesFromToml) {
    std::string missing = mods_test_python_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const std::string feature = "[[feature]]\nid = \"f\"\nname = \"F\"\n";
    const std::string option = "[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"O\"\ntype = \"choice\"\n"
                               "default = \"a\"\n";
    struct Row {
        const char* what;
        std::string body;  // after the header
        bool toml_accepts;
        std::string message;  // ours; empty when we accept
    };
    // In the leading-zeros row max has to be given, since an integer option without min and max
    // refuses even a default of 2.
    const Row rows[] = {
        {"a single-bracket table is no header", feature + "[option]\n", true,
         "invalid manifest line 11"},
        {"single quotes are not text", feature + "description = 'literal'\n", true,
         "invalid or unsupported manifest field 'description' on line 11"},
        {"keys after [[option.choice]] belong to the choice",
         feature + option + "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\ngroup = \"g\"\n", true,
         "invalid or unsupported manifest field 'group' on line 20"},
        {"[[option.choice]] needs an earlier option", feature + "[[option.choice]]\nvalue = \"a\"\n", true,
         "option.choice appears before option"},
        {"a key given twice keeps the last value", feature + "name = \"G\"\n", false, ""},
        {"an unescaped quote inside text is kept", feature + "description = \"say \"hi\"\"\n", false, ""},
        {"integers may have leading zeros", feature + option + "[[option.choice]]\nvalue = \"a\"\n"
                                                               "label = \"A\"\n[[option]]\nfeature = \"f\"\n"
                                                               "id = \"n\"\nlabel = \"N\"\ntype = \"integer\"\n"
                                                               "default = 007\nmax = 010\n",
         false, ""},
        {"no underscores in integers", feature + "[[resource]]\nsize = 1_000\n", true,
         "invalid or unsupported manifest field 'size' on line 12"},
        {"no hexadecimal integers", feature + "[[resource]]\nsize = 0x10\n", true,
         "invalid or unsupported manifest field 'size' on line 12"},
        {"no unicode escapes", feature + "description = \"\\u00e9\"\n", true,
         "invalid or unsupported manifest field 'description' on line 11"},
        {"no arrays", feature + "description = [\"a\"]\n", true,
         "invalid or unsupported manifest field 'description' on line 11"},
    };
    TempDir dir;
    std::vector<std::string> paths;
    for (const Row& r : rows) {
        paths.push_back(dir.file(("d" + std::to_string(paths.size()) + ".toml").c_str()));
        mods_test_write(paths.back(), std::string(kHeader) + kTarget + r.body);
    }
    std::vector<Verdict> verdicts = oracle(paths);
    for (size_t n = 0; n < paths.size(); ++n) {
        const Row& r = rows[n];
        EXPECT_EQ(verdicts[n].ok, r.toml_accepts) << r.what;
        ModPackage pkg;
        std::string error;
        bool ok = mods_parse_manifest(paths[n], pkg, &error);
        EXPECT_EQ(ok, r.message.empty()) << r.what << ": " << error;
        // Holds for accepted rows too: the reader leaves the caller's text alone on success, so
        // both sides are empty.
        EXPECT_EQ(error, r.message) << r.what;
    }
}

}  // namespace
