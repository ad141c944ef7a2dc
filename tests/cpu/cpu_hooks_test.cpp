// The optional 16-bit hooks: which accesses are offered to them, with which
// order flag, and the byte-wise fallback when a hook declines.
#include "tests/cpu/cpu_fixture.h"

namespace {

// An R or W entry marks one accepted word access, and r or w a single byte. In the direct page
// load, D=FF00 plus FF gives 00FFFF and the high byte comes from 000000, so the hook has to use
// both addresses it is given. INC turns 00FF into 0100 and sets the high-first flag, logged as Wh,
// while a plain store leaves it clear.
const CpuStepCase kAcceptedCases[] = {
    {"16-bit load", "P=00 DB=7E", "008000:AD3412 7E1234:CDAB", "A=ABCD", "", 5,
     "r008000 r008001 r008002 R7E1234/7E1235"},
    {"16-bit dp load wraps in bank 0", "P=00 D=FF00", "008000:A5FF 00FFFF:34 000000:12", "A=1234", "", 4,
     "r008000 r008001 R00FFFF/000000"},
    {"16-bit store", "P=00 A=1234 DB=7E", "008000:8D0020", "", "7E2000:3412", 5,
     "r008000 r008001 r008002 W7E2000/7E2001=1234"},
    {"16-bit read-modify-write is high first", "P=00 DB=7E", "008000:EE0020 7E2000:FF00", "", "7E2000:0001", 8,
     "r008000 r008001 r008002 R7E2000/7E2001 Wh7E2000/7E2001=0100"},
    {"pointer read", "DB=7E", "008000:B210 000010:3412 7E1234:AA", "A=00AA", "", 5,
     "r008000 r008001 R000010/000011 r7E1234"},
    {"long pointer: word then bank byte", "", "008000:A710 000010:563412 123456:77", "A=0077", "", 6,
     "r008000 r008001 R000010/000011 r000012 r123456"},
    {"JMP (abs,X) pointer", "PB=01 X=0002", "018000:7C0020 012002:7856", "PC=5678", "", 6,
     "r018000 r018001 r018002 R012002/012003"},
    {"interrupt vector", "NMI=1", "00FFEA:0081", "PC=8100", "", 8,
     "w0001FF=00 w0001FE=80 w0001FD=00 w0001FC=30 R00FFEA/00FFEB"},
    {"pushes and pulls stay byte-wise", "P=00 A=1234", "008000:48", "S=01FD", "0001FE:3412", 4,
     "r008000 w0001FF=12 w0001FE=34"},
    {"8-bit accesses never use the hooks", "DB=7E", "008000:AD3412 7E1234:99", "A=0099", "", 4,
     "r008000 r008001 r008002 r7E1234"},
};

// A refusing hook logs nothing, so these rows show just the byte accesses that replace it. The
// order must survive the fallback: the store of 1234 writes 34 and then 12, but INC, turning 00FF
// into 0100, writes 01 to 7E2001 before 00 to 7E2000.
const CpuStepCase kDeclinedCases[] = {
    {"declined load falls back low first", "P=00 DB=7E", "008000:AD3412 7E1234:CDAB", "A=ABCD", "", 5,
     "r008000 r008001 r008002 r7E1234 r7E1235"},
    {"declined store falls back low first", "P=00 A=1234 DB=7E", "008000:8D0020", "", "7E2000:3412", 5,
     "r008000 r008001 r008002 w7E2000=34 w7E2001=12"},
    {"declined read-modify-write falls back high first", "P=00 DB=7E", "008000:EE0020 7E2000:FF00", "",
     "7E2000:0001", 8, "r008000 r008001 r008002 r7E2000 r7E2001 w7E2001=01 w7E2000=00"},
};

TEST(CpuHooks, AcceptedSixteenBitAccesses) {
    for (const CpuStepCase& c : kAcceptedCases) cpu_test_run_case(c, CpuHookMode::kAccept);
}

TEST(CpuHooks, DeclinedHooksFallBackToBytes) {
    for (const CpuStepCase& c : kDeclinedCases) cpu_test_run_case(c, CpuHookMode::kDecline);
}

}  // namespace
