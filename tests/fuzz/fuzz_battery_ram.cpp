// Battery RAM load and save on files made from the input: save.srm, its
// .bak and the temporaries of a cut-short save (the backup's copy cut
// short, or a copy of save.srm as it is; under this version's names, one
// random part for both, or an earlier version's fixed ones), each present
// or not, any size against a save RAM of 0 to 1024 bytes. The load finishes a rotation cut
// short after the new file took its name (and only such a one: never with
// a copy of the file in place, nor one cut short), fills what fits from the file
// (the backup when the file is missing, or when the file's size is wrong and
// the backup's right) and clears the temporaries; the save
// publishes the save RAM whole and loses no file: the old one becomes the
// backup, or, when its size was wrong, is kept aside.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/saves/battery_ram.h"
#include "host/saves/save_names.h"
#include "runtime/common/os.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

std::string read(const char* path) {
    std::vector<uint8_t> bytes;
    if (!os_read_file(path, 256u << 20, &bytes, nullptr)) return "<none>";
    return std::string(bytes.begin(), bytes.end());
}

void put(const char* path, const std::string& bytes) { fuzz_put_file(path, bytes.data(), bytes.size()); }

void check(bool holds) {
    if (!holds) abort();
}

// This version's temporary of file (in saves/) for one save, or an earlier
// version's fixed name.
std::string temporary(const char* file, bool earlier) {
    char name[NAME_MAX + 1];
    if (earlier) return std::string("saves/") + file + ".tmp";
    check(os_temporary_name(file, "Fz0Fz1Fz2Fz3", name, sizeof name));
    return std::string("saves/") + name;
}

// Whether saves/ holds a temporary of any form.
bool any_temporary() {
    std::vector<std::string> names;
    os_list_directory("saves", &names);
    for (const std::string& name : names)
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    FuzzInsideFolder inside(folder.path);
    if (size < 2) return 0;
    uint8_t flags = data[0];
    size_t split = 2 + (size - 2) * data[1] / 255;
    std::string save((const char*)data + 2, split - 2), backup((const char*)data + split, size - split);
    int32_t sram_size = (flags >> 4) & 7 ? 8 << ((flags >> 4) & 7) : 0;

    os_remove_tree("saves");
    check(os_make_directory("saves"));
    if (flags & 1) put("saves/save.srm", save);
    if (flags & 2) put("saves/save.srm.bak", backup);
    const std::string copy = (flags & 0x80) ? save : "cut short";
    const bool earlier = data[1] & 1;  // the split's lowest bit: which names the leftovers have
    if (flags & 4) put(temporary("save.srm", earlier).c_str(), "cut short");
    if (flags & 8) put(temporary("save.srm.bak", earlier).c_str(), copy);
    // The backup's temporary without the new file's, as large as save.srm
    // and other bytes (or with no save.srm at all), is a save cut short
    // after the new file took its name: the copy is the backup now. Any
    // other copy is removed.
    if ((flags & 8) && !(flags & 4) && (!(flags & 1) || (copy.size() == save.size() && copy != save))) {
        flags |= 2;
        backup = copy;
    }

    // The installed machine's cartridge holds the save RAM under test; both
    // live for the process.
    static std::vector<uint8_t> ram;
    ram.assign((size_t)sram_size + 1, 0xEE);
    static Snes* machine = snes_create_with_bridge();
    g_snes = machine;
    machine->cart->sram = sram_size ? ram.data() : nullptr;
    machine->cart->sram_size = (uint32_t)sram_size;
    snes_set_game_info(nullptr);
    saves_use_rom(nullptr, true, nullptr);
    sram_load();
    if (!sram_size) {
        check(sram_save() == 1);
        return 0;
    }
    check(!any_temporary());
    // The load moves nothing but a copy that is the backup now.
    check(read("saves/save.srm.bak") == ((flags & 2) ? backup : "<none>"));
    // A damaged file beside a whole backup gives way to the backup.
    bool backup_wins = (flags & 1) && (flags & 2) && save.size() != (size_t)sram_size &&
                       backup.size() == (size_t)sram_size;
    const std::string* loaded = backup_wins ? &backup : (flags & 1) ? &save : (flags & 2) ? &backup : nullptr;
    if (loaded) {
        size_t fits = loaded->size() < (size_t)sram_size ? loaded->size() : (size_t)sram_size;
        check(memcmp(ram.data(), loaded->data(), fits) == 0);
        for (size_t i = fits; i < (size_t)sram_size; i++) check(ram[i] == 0xEE);
    }

    for (int32_t i = 0; i < sram_size; i++) ram[(size_t)i] = (uint8_t)(i * 7 + flags);
    check(sram_save() == 1);
    check(read("saves/save.srm") == std::string(ram.begin(), ram.begin() + sram_size));
    bool wrong_size = loaded && loaded->size() != (size_t)sram_size;
    if (backup_wins) {
        check(read("saves/save.srm.wrong-size") == save);
        check(read("saves/save.srm.bak") == backup);
    } else if (wrong_size) {
        check(read((flags & 1) ? "saves/save.srm.wrong-size" : "saves/save.srm.bak.wrong-size") == *loaded);
        check(read("saves/save.srm.bak") == ((flags & 1) && (flags & 2) ? backup : "<none>"));
    } else if (flags & 1) {
        check(read("saves/save.srm.bak") == save);
    } else {
        check(read("saves/save.srm.bak") == ((flags & 2) ? backup : "<none>"));
    }
    check(!any_temporary());
    return 0;
}
