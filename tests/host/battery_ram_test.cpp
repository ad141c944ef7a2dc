#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/saves/battery_ram.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string read_all(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

void write_all(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Save RAM of 8 bytes on the installed machine's cartridge, in a fresh
// working directory.
class BatteryRam : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        sram.assign(8, 0);
        machine.snes.cart->sram = sram.data();
        machine.snes.cart->sram_size = 8;
        info.title_id = "lumen";
        snes_set_game_info(&info);
    }
    void TearDown() override {
        machine.snes.cart->sram = nullptr;  // the vector's, not the cartridge's to free
        machine.snes.cart->sram_size = 0;
        snes_set_game_info(nullptr);
        ASSERT_EQ(chdir(old_cwd), 0);
    }
    void set(const char* bytes) { std::copy(bytes, bytes + 8, sram.begin()); }
    std::string ram() const { return std::string(sram.begin(), sram.end()); }
    TempDir dir;
    TestMachine machine;
    char old_cwd[4096];
    std::vector<uint8_t> sram;
    GameInfo info{};
};

TEST_F(BatteryRam, SavesRotateTheBackupAndLoadBack) {
    set("AAAAAAAA");
    ASSERT_EQ(sram_save(), 1);
    set("BBBBBBBB");
    ASSERT_EQ(sram_save(), 1);
    EXPECT_EQ(read_all("saves/save.srm"), "BBBBBBBB");
    EXPECT_EQ(read_all("saves/save.srm.bak"), "AAAAAAAA");
    EXPECT_FALSE(exists("saves/save.srm.tmp"));
    set("xxxxxxxx");
    sram_load();
    EXPECT_EQ(ram(), "BBBBBBBB");
}

TEST_F(BatteryRam, FailedWriteKeepsTheOldFile) {
    set("AAAAAAAA");
    ASSERT_EQ(sram_save(), 1);
    // The temporary cannot be created: a directory holds its name.
    ASSERT_EQ(mkdir("saves/save.srm.tmp", 0777), 0);
    set("BBBBBBBB");
    EXPECT_EQ(sram_save(), 0);
    EXPECT_EQ(read_all("saves/save.srm"), "AAAAAAAA");
    rmdir("saves/save.srm.tmp");
}

TEST_F(BatteryRam, MissingSaveFallsBackToTheBackup) {
    mkdir("saves", 0777);
    write_all("saves/save.srm.bak", "PREVIOUS");
    sram_load();
    EXPECT_EQ(ram(), "PREVIOUS");
}

TEST_F(BatteryRam, ShortFileKeepsTheRestAndLongFileIsCut) {
    mkdir("saves", 0777);
    set("........");
    write_all("saves/save.srm", "abc");
    sram_load();
    EXPECT_EQ(ram(), "abc.....");
    write_all("saves/save.srm", "0123456789");
    sram_load();
    EXPECT_EQ(ram(), "01234567");
}

TEST_F(BatteryRam, LegacyFileMigratesOnce) {
    mkdir("saves", 0777);
    write_all("saves/lumen.srm", "LEGACY!!");
    sram_load();
    EXPECT_EQ(ram(), "LEGACY!!");
    EXPECT_EQ(read_all("saves/save.srm"), "LEGACY!!");
    EXPECT_FALSE(exists("saves/save.srm.tmp"));
    // Both exist now: the current file wins.
    write_all("saves/lumen.srm", "OLDOLDOL");
    sram_load();
    EXPECT_EQ(ram(), "LEGACY!!");
}

TEST_F(BatteryRam, NoSaveRamTouchesNothing) {
    machine.snes.cart->sram_size = 0;
    EXPECT_EQ(sram_save(), 1);
    sram_load();
    EXPECT_FALSE(exists("saves"));
}

}  // namespace
