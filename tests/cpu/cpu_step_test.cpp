// One step per case: registers, flags and memory afterwards, the cycles
// charged and the exact order of bus accesses. Every case starts in native
// mode with P=30 (8-bit A and index), S=01FF, PB:PC=00:8000, memory zero.
#include "tests/cpu/cpu_fixture.h"

namespace {

// The rows fix where an address may carry. Direct page and stack addresses stay in bank 0: D=FF00
// plus F0 plus X=20 is 10010 and reads 000010. Absolute and long addresses carry into the next
// bank: 7EFFF8 plus 10 reads 7F0008. They also fix the charges for LDA abs,X: 4 cycles, one more
// for a 16-bit accumulator, and one more if the index is 16 bits wide or crosses a page, so the
// row with both widths at 16 bits costs 6. A D with a nonzero low byte adds one as well.
const CpuStepCase kAddressingCases[] = {
    {"LDA # 8-bit keeps B", "A=1200", "008000:A934", "A=1234 P=30 PC=8002", "", 2, "r008000 r008001"},
    {"LDA # 16-bit", "P=00", "008000:A90080", "A=8000 P=80 PC=8003", "", 3, "r008000 r008001 r008002"},
    {"LDA # zero sets Z", "A=FF01", "008000:A900", "A=FF00 P=32", "", 2, nullptr},
    {"LDA dp, D page-aligned", "D=0100", "008000:A510 000110:77", "A=0077 PC=8002", "", 3,
     "r008000 r008001 r000110"},
    {"LDA dp, D low byte not zero", "D=0001", "008000:A510 000011:77", "A=0077", "", 4,
     "r008000 r008001 r000011"},
    {"LDA dp 16-bit wraps at $FFFF in bank 0", "P=00 D=FF00", "008000:A5FF 00FFFF:34 000000:12", "A=1234", "", 4,
     "r008000 r008001 r00FFFF r000000"},
    {"LDA dp,X wraps at $10000", "D=FF00 X=0020", "008000:B5F0 000010:5A", "A=005A", "", 4,
     "r008000 r008001 r000010"},
    {"LDA abs uses DB", "DB=7E", "008000:AD3412 7E1234:99", "A=0099 P=B0", "", 4,
     "r008000 r008001 r008002 r7E1234"},
    {"LDA abs 16-bit second byte in next bank", "P=00 DB=7E", "008000:ADFFFF 7EFFFF:CD 7F0000:AB", "A=ABCD P=80",
     "", 5, "r008000 r008001 r008002 r7EFFFF r7F0000"},
    {"LDA abs,X same page", "DB=7E X=00FF", "008000:BD0012 7E12FF:42", "A=0042", "", 4, nullptr},
    {"LDA abs,X page crossed", "DB=7E X=00FF", "008000:BDF012 7E13EF:42", "A=0042", "", 5,
     "r008000 r008001 r008002 r7E13EF"},
    {"LDA abs,X 16-bit index always pays", "P=20 DB=7E X=0001", "008000:BD0012 7E1201:42", "A=0042", "", 5, nullptr},
    {"LDA abs,X 16-bit index and accumulator", "P=00 DB=7E X=0001", "008000:BD0012 7E1201:4221", "A=2142", "", 6,
     nullptr},
    {"LDA abs,X carries into next bank", "P=20 DB=7E X=0010", "008000:BDF8FF 7F0008:66", "A=0066", "", 5, nullptr},
    {"LDA abs,Y page crossed", "DB=7E Y=0020", "008000:B9F012 7E1310:11", "A=0011", "", 5, nullptr},
    {"LDA long", "", "008000:AF563412 123456:77", "A=0077 PC=8004", "", 5,
     "r008000 r008001 r008002 r008003 r123456"},
    {"LDA long,X carries the bank", "X=0002", "008000:BFFFFF12 130001:5A", "A=005A", "", 5, nullptr},
    {"LDA (dp)", "DB=7E", "008000:B210 000010:3412 7E1234:AA", "A=00AA P=B0", "", 5,
     "r008000 r008001 r000010 r000011 r7E1234"},
    {"LDA (dp) with D low byte set", "DB=7E D=0001", "008000:B210 000011:3412 7E1234:AA", "A=00AA", "", 6, nullptr},
    {"LDA (dp,X)", "DB=7E X=0004", "008000:A110 000014:0020 7E2000:BB", "A=00BB", "", 6,
     "r008000 r008001 r000014 r000015 r7E2000"},
    {"LDA (dp),Y same page", "DB=7E Y=0010", "008000:B110 000010:0012 7E1210:01", "A=0001", "", 5, nullptr},
    {"LDA (dp),Y page crossed", "DB=7E Y=0010", "008000:B110 000010:F812 7E1308:01", "A=0001", "", 6, nullptr},
    {"LDA (dp),Y pointer wraps in bank 0", "DB=7E D=FF00", "008000:B1FF 00FFFF:34 000000:12 7E1234:EE", "A=00EE",
     "", 5, "r008000 r008001 r00FFFF r000000 r7E1234"},
    {"LDA [dp]", "", "008000:A710 000010:563412 123456:77", "A=0077", "", 6,
     "r008000 r008001 r000010 r000011 r000012 r123456"},
    {"LDA [dp],Y carries the bank", "Y=0010", "008000:B710 000010:F8FF12 130008:09", "A=0009", "", 6, nullptr},
    {"LDA sr,S", "S=01F0", "008000:A303 0001F3:44", "A=0044", "", 4, "r008000 r008001 r0001F3"},
    {"LDA (sr,S),Y", "S=01F0 Y=0005 DB=7E", "008000:B302 0001F2:0010 7E1005:21", "A=0021", "", 7,
     "r008000 r008001 r0001F2 r0001F3 r7E1005"},
    {"LDX dp,Y", "Y=0002", "008000:B610 000012:09", "X=0009", "", 4, nullptr},
    {"LDX abs,Y", "DB=7E Y=0001", "008000:BE0020 7E2001:07", "X=0007", "", 4, nullptr},
    {"LDX # 16-bit", "P=20", "008000:A23412", "X=1234 P=20 PC=8003", "", 3, nullptr},
    {"LDY abs,X page crossed", "DB=7E X=00FF", "008000:BCF012 7E13EF:80", "Y=0080 P=B0", "", 5, nullptr},
    {"LDY dp,X", "X=0001", "008000:B410 000011:05", "Y=0005", "", 4, nullptr},
};

// Indexed stores have one fixed cost whether or not the index crosses a page: STA abs,X takes 5
// cycles here, as a load does only after a crossing. Memory texts list the low byte first, so
// A=1234 must appear as 3412. STX and STY take their width from the X flag and not from M, which
// is why P=20 stores two bytes. The STZ rows fill the target with FF first, since memory starts at
// zero and a missing write would otherwise pass.
const CpuStepCase kStoreCases[] = {
    {"STA dp 16-bit low then high", "P=00 A=1234", "008000:8510", "", "000010:3412", 4,
     "r008000 r008001 w000010=34 w000011=12"},
    {"STA abs,X no index penalty", "DB=7E X=00FF A=0055", "008000:9DF012", "", "7E13EF:55", 5, nullptr},
    {"STA abs,X 16-bit", "P=10 DB=7E X=00FF A=1234", "008000:9DF012", "", "7E13EF:3412", 6,
     "r008000 r008001 r008002 w7E13EF=34 w7E13F0=12"},
    {"STA (dp),Y no index penalty", "DB=7E Y=0010 A=0001", "008000:9110 000010:F812", "", "7E1308:01", 6, nullptr},
    {"STA [dp],Y", "Y=0001 A=00AB", "008000:9710 000010:FFFF7E", "", "7F0000:AB", 6, nullptr},
    {"STA (sr,S),Y", "S=01F0 Y=0001 DB=7E A=0033", "008000:9302 0001F2:0010", "", "7E1001:33", 7, nullptr},
    {"STA long,X", "X=0001 A=0066", "008000:9F000070", "", "700001:66", 5, nullptr},
    {"STZ abs", "DB=7E", "008000:9C3412 7E1234:FF", "", "7E1234:00", 4, "r008000 r008001 r008002 w7E1234=00"},
    {"STZ dp,X 16-bit", "P=00 X=0002", "008000:7410 000012:FFFF", "", "000012:0000", 5, nullptr},
    {"STX dp,Y", "X=0042 Y=0002", "008000:9610", "", "000012:42", 4, nullptr},
    {"STY abs 16-bit", "P=20 Y=BEEF DB=7E", "008000:8C0020", "", "7E2000:EFBE", 5, nullptr},
    {"STX dp 16-bit wraps in bank 0", "P=20 X=1234 D=FF00", "008000:86FF", "", "00FFFF:34 000000:12", 4,
     "r008000 r008001 w00FFFF=34 w000000=12"},
};

// A 16-bit result goes back high byte first, the reverse of a plain store, and only the access log
// can show it: INC on 7E2000 writes 7E2001 and then 7E2000. Memory forms cost two more cycles in
// 16 bits, one for the extra read and one for the extra write. ROL dp therefore takes 5, plus 2,
// plus 1 for D=0001, which is 8. Accumulator forms stay at 2 cycles in both widths, and in 8 bits
// they must leave the high byte alone: AB03 shifted right gives AB01.
const CpuStepCase kModifyCases[] = {
    {"ASL dp", "", "008000:0610 000010:81", "P=31", "000010:02", 5, "r008000 r008001 r000010 w000010=02"},
    {"INC abs 16-bit writes high first", "P=00 DB=7E", "008000:EE0020 7E2000:FFFF", "P=02", "7E2000:0000", 8,
     "r008000 r008001 r008002 r7E2000 r7E2001 w7E2001=00 w7E2000=00"},
    {"ROR abs,X", "P=31 X=0001 DB=7E", "008000:7E0020 7E2001:02", "P=B0", "7E2001:81", 7, nullptr},
    {"ROL dp 16-bit", "P=01 D=0001", "008000:2610 000011:0080", "P=01", "000011:0100", 8, nullptr},
    {"LSR abs", "DB=7E", "008000:4E0020 7E2000:01", "P=33", "7E2000:00", 6, nullptr},
    {"DEC dp,X", "X=0001", "008000:D610 000011:01", "P=32", "000011:00", 6, nullptr},
    {"TSB dp", "A=000F", "008000:0410 000010:F0", "P=32", "000010:FF", 5, nullptr},
    {"TRB abs 16-bit", "P=00 A=00FF DB=7E", "008000:1C0020 7E2000:FF0F", "P=00", "7E2000:000F", 8,
     "r008000 r008001 r008002 r7E2000 r7E2001 w7E2001=0F w7E2000=00"},
    {"LSR A keeps B", "A=AB03", "008000:4A", "A=AB01 P=31", "", 2, "r008000"},
    {"ROL A 16-bit", "P=01 A=8000", "008000:2A", "A=0001 P=01", "", 2, nullptr},
    {"ASL A 16-bit", "P=00 A=4000", "008000:0A", "A=8000 P=80", "", 2, nullptr},
    {"ROR A 8-bit carry in", "P=31 A=1200", "008000:6A", "A=1280 P=B0", "", 2, nullptr},
    {"INC A 8-bit wraps", "A=12FF", "008000:1A", "A=1200 P=32", "", 2, nullptr},
    {"DEC A 16-bit", "P=00 A=0000", "008000:3A", "A=FFFF P=80", "", 2, nullptr},
};

// The D flag is clear in all these rows, so the sums are binary. C means "no borrow" for SBC and
// the compares: with C set, 10 minus 20 gives F0 and clears C, so P goes from 31 to B0. V marks a
// signed overflow: 50 plus 50 gives A0, which sets N and V and makes P=F0. BIT with a memory
// operand copies N and V from the top two bits of that operand, while BIT # changes Z alone, so
// the N and V already set in P=F0 survive.
const CpuStepCase kAluCases[] = {
    {"ADC binary 8-bit overflow", "A=0050", "008000:6950", "A=00A0 P=F0", "", 2, nullptr},
    {"ADC binary 16-bit carry in and out", "P=01 A=FFFF", "008000:690100", "A=0001 P=01", "", 3, nullptr},
    {"ADC dp 16-bit signed overflow", "P=00 A=7FFF", "008000:6510 000010:0100", "A=8000 P=C0", "", 4, nullptr},
    {"SBC binary 8-bit borrow", "P=31 A=0010", "008000:E920", "A=00F0 P=B0", "", 2, nullptr},
    {"SBC binary 16-bit", "P=01 A=8000", "008000:E90100", "A=7FFF P=41", "", 3, nullptr},
    {"CMP # equal", "A=0040", "008000:C940", "P=33", "", 2, nullptr},
    {"CMP 16-bit smaller", "P=00 A=1000", "008000:C90020", "P=80", "", 3, nullptr},
    {"CMP ignores B in 8-bit", "A=FF40", "008000:C941", "P=B0", "", 2, nullptr},
    {"CPX # 16-bit", "P=20 X=0300", "008000:E00003", "P=23", "", 3, nullptr},
    {"CPY dp", "Y=0005", "008000:C410 000010:06", "P=B0", "", 3, nullptr},
    {"CPX abs", "X=0080 DB=7E", "008000:EC0020 7E2000:01", "P=31", "", 4, nullptr},
    {"AND abs", "A=00F0 DB=7E", "008000:2D0020 7E2000:3C", "A=0030 P=30", "", 4, nullptr},
    {"ORA dp 16-bit", "P=00 A=0001", "008000:0510 000010:0080", "A=8001 P=80", "", 4, nullptr},
    {"EOR # to zero", "A=00FF", "008000:49FF", "A=0000 P=32", "", 2, nullptr},
    {"BIT dp takes N and V from memory", "A=0001", "008000:2410 000010:C0", "P=F2", "", 3, nullptr},
    {"BIT # sets only Z", "P=F0 A=0001", "008000:8902", "P=F2", "", 2, nullptr},
    {"BIT abs 16-bit", "P=00 A=0000 DB=7E", "008000:2C0020 7E2000:0040", "P=42", "", 5, nullptr},
    {"BIT abs,X page crossed", "A=0001 X=00FF DB=7E", "008000:3CF012 7E13EF:01", "P=30", "", 5, nullptr},
};

// The width comes from the destination register. With an 8-bit index TAX takes only 80 from A=1280
// and sets N. With a 16-bit index it copies all of 1280, even though the accumulator is 8 bits
// wide, and N stays clear because bit 15 is 0. TXA into an 8-bit accumulator keeps the high byte,
// so AB00 becomes AB12. TCS, TSC, TCD and TDC move 16 bits whatever M says. TXS and TCS set no
// flags: TCS moves 0000 and P stays 30.
const CpuStepCase kTransferCases[] = {
    {"TAX 8-bit index", "A=1280", "008000:AA", "X=0080 P=B0", "", 2, nullptr},
    {"TAX 16-bit index copies C", "P=20 A=1280", "008000:AA", "X=1280 P=20", "", 2, nullptr},
    {"TAY 16-bit index", "P=20 A=8001", "008000:A8", "Y=8001 P=A0", "", 2, nullptr},
    {"TXA 8-bit keeps B", "A=AB00 X=0012", "008000:8A", "A=AB12 P=30", "", 2, nullptr},
    {"TYA 16-bit", "P=00 Y=0000 A=1234", "008000:98", "A=0000 P=02", "", 2, nullptr},
    {"TXY 16-bit", "P=20 X=8000", "008000:9B", "Y=8000 P=A0", "", 2, nullptr},
    {"TYX 8-bit", "Y=0000 X=0055", "008000:BB", "X=0000 P=32", "", 2, nullptr},
    {"TSX 8-bit", "S=01FF", "008000:BA", "X=00FF P=B0", "", 2, nullptr},
    {"TXS native 8-bit index", "X=0042", "008000:9A", "S=0042 P=30", "", 2, nullptr},
    {"TXS emulation stays in page 1", "E=1 X=0042", "008000:9A", "S=0142", "", 2, nullptr},
    {"TCS moves 16 bits, no flags", "A=0000", "008000:1B", "S=0000 P=30", "", 2, nullptr},
    {"TSC sets N from 16 bits", "S=8000 A=0000", "008000:3B", "A=8000 P=B0", "", 2, nullptr},
    {"TCD", "A=8000", "008000:5B", "D=8000 P=B0", "", 2, nullptr},
    {"TDC", "D=0000 A=1234", "008000:7B", "A=0000 P=32", "", 2, nullptr},
    {"XBA flags from new low byte", "A=1280", "008000:EB", "A=8012 P=30", "", 3, nullptr},
    {"XBA zero low byte", "A=00FF", "008000:EB", "A=FF00 P=32", "", 3, nullptr},
    {"INX 8-bit wraps", "X=00FF", "008000:E8", "X=0000 P=32", "", 2, nullptr},
    {"DEX 8-bit", "X=0000", "008000:CA", "X=00FF P=B0", "", 2, nullptr},
    {"INY 16-bit", "P=20 Y=7FFF", "008000:C8", "Y=8000 P=A0", "", 2, nullptr},
    {"DEY 16-bit", "P=20 Y=0000", "008000:88", "Y=FFFF P=A0", "", 2, nullptr},
};

// Branch offsets count from the byte after the instruction and wrap within the bank: BEQ at FFFE
// goes on from 0000, and 04 more gives 0004 with PB still 00. A taken branch costs 3 cycles even
// across a page, in emulation mode too. JMP (abs) reads its pointer from bank 0, but JMP (abs,X)
// and JSR (abs,X) read theirs from the program bank, 012002 for PB=01. BRK and COP stack the
// address after their second byte, 8002, then clear D and set I, so P=08 becomes 04.
const CpuStepCase kControlCases[] = {
    {"BNE taken", "", "008000:D010", "PC=8012", "", 3, "r008000 r008001"},
    {"BNE not taken", "P=32", "008000:D010", "PC=8002", "", 2, nullptr},
    {"BNE taken across a page: no extra charge", "", "008000:D0F0", "PC=7FF2", "", 3, nullptr},
    {"BNE taken in emulation across a page", "E=1", "008000:D0F0", "PC=7FF2", "", 3, nullptr},
    {"BEQ wraps within the bank", "P=32 PC=FFFE", "00FFFE:F004", "PC=0004 PB=00", "", 3, nullptr},
    {"BRA", "", "008000:80FE", "PC=8000", "", 3, nullptr},
    {"BRL", "", "008000:82FDFF", "PC=8000", "", 4, nullptr},
    {"JMP abs", "", "008000:4C3412", "PC=1234", "", 3, nullptr},
    {"JML long", "", "008000:5C563412", "PB=12 PC=3456", "", 4, nullptr},
    {"JMP (abs) pointer in bank 0", "PB=01 DB=7E", "018000:6C0020 002000:3412", "PB=01 PC=1234", "", 5,
     "r018000 r018001 r018002 r002000 r002001"},
    {"JMP (abs,X) pointer in program bank", "PB=01 X=0002", "018000:7C0020 012002:7856", "PC=5678", "", 6,
     "r018000 r018001 r018002 r012002 r012003"},
    {"JML [abs]", "", "008000:DC0020 002000:563412", "PB=12 PC=3456", "", 6,
     "r008000 r008001 r008002 r002000 r002001 r002002"},
    {"JSR abs pushes its last byte address", "", "008000:203412", "PC=1234 S=01FD", "0001FE:0280", 6,
     "r008000 r008001 r008002 w0001FF=80 w0001FE=02"},
    {"JSL", "", "008000:22563412", "PB=12 PC=3456 S=01FC", "0001FD:038000", 8,
     "r008000 r008001 r008002 r008003 w0001FF=00 w0001FE=80 w0001FD=03"},
    {"JSR (abs,X)", "PB=01 X=0002", "018000:FC0020 012002:7856", "PC=5678 PB=01 S=01FD", "0001FE:0280", 8,
     "r018000 r018001 r018002 r012002 r012003 w0001FF=80 w0001FE=02"},
    {"RTS", "S=01FD", "008000:60 0001FE:0280", "PC=8003 S=01FF", "", 6, "r008000 r0001FE r0001FF"},
    {"RTL", "S=01FC", "008000:6B 0001FD:038012", "PC=8004 PB=12 S=01FF", "", 6,
     "r008000 r0001FD r0001FE r0001FF"},
    {"RTI native pulls P, PC and PB", "S=01FB", "008000:40 0001FC:00341256", "P=00 PC=1234 PB=56 S=01FF", "", 7,
     "r008000 r0001FC r0001FD r0001FE r0001FF"},
    {"RTI emulation pulls no bank", "E=1 S=01FC", "008000:40 0001FD:003412", "P=30 PC=1234 PB=00 S=01FF", "", 7,
     "r008000 r0001FD r0001FE r0001FF"},
    {"BRK native", "P=08 PB=12", "128000:00EE 00FFE6:0090", "PB=00 PC=9000 P=04 S=01FB", "0001FC:08028012", 8,
     "r128000 r128001 w0001FF=12 w0001FE=80 w0001FD=02 w0001FC=08 r00FFE6 r00FFE7"},
    {"BRK emulation", "E=1", "008000:00EE 00FFFE:0090", "PB=00 PC=9000 P=34 S=01FC", "0001FD:300280", 7,
     "r008000 r008001 w0001FF=80 w0001FE=02 w0001FD=30 r00FFFE r00FFFF"},
    {"COP native", "PB=12", "128000:02EE 00FFE4:0090", "PB=00 PC=9000 P=34 S=01FB", "0001FC:30028012", 8,
     "r128000 r128001 w0001FF=12 w0001FE=80 w0001FD=02 w0001FC=30 r00FFE4 r00FFE5"},
    {"COP emulation", "E=1", "008000:02EE 00FFF4:0090", "PC=9000 P=34 S=01FC", "0001FD:300280", 8,
     "r008000 r008001 w0001FF=80 w0001FE=02 w0001FD=30 r00FFF4 r00FFF5"},
};

// A push stores at S and then lowers it; a pull raises S first. PHA of 1234 from 01FF writes 12
// there and 34 at 01FE and leaves 01FD, so the word lies in memory low byte first and a pull reads
// it in that order. Pulls set N and Z by the width pulled, apart from PLP, which replaces the
// flags as a whole. If PLP sets the X flag, the high bytes of X and Y are lost at once: 1234
// becomes 0034. In emulation mode M and X stay set whatever was pulled.
const CpuStepCase kStackCases[] = {
    {"PHA 16-bit pushes high first", "P=00 A=1234", "008000:48", "S=01FD", "0001FE:3412", 4,
     "r008000 w0001FF=12 w0001FE=34"},
    {"PLA 8-bit keeps B", "S=01FE A=FF00", "008000:68 0001FF:80", "A=FF80 P=B0 S=01FF", "", 4, nullptr},
    {"PLA 16-bit", "P=00 S=01FD", "008000:68 0001FE:0000", "A=0000 P=02 S=01FF", "", 5, nullptr},
    {"PHX 16-bit", "P=20 X=1234", "008000:DA", "S=01FD", "0001FE:3412", 4, nullptr},
    {"PHY 8-bit", "Y=0042", "008000:5A", "S=01FE", "0001FF:42", 3, nullptr},
    {"PLX 16-bit pulls low first", "P=20 S=01FD", "008000:FA 0001FE:3412", "X=1234 S=01FF", "", 5,
     "r008000 r0001FE r0001FF"},
    {"PLY 8-bit", "S=01FE", "008000:7A 0001FF:00", "Y=0000 P=32", "", 4, nullptr},
    {"PHP", "P=C3", "008000:08", "S=01FE", "0001FF:C3", 3, nullptr},
    {"PLP with X set clears index high bytes", "P=00 X=1234 Y=5678 S=01FE", "008000:28 0001FF:10",
     "P=10 X=0034 Y=0078", "", 4, nullptr},
    {"PLP in emulation keeps M and X", "E=1 S=01FE X=0012", "008000:28 0001FF:00", "P=30 X=0012", "", 4, nullptr},
    {"PHB", "DB=7E", "008000:8B", "", "0001FF:7E", 3, nullptr},
    {"PLB", "S=01FE", "008000:AB 0001FF:80", "DB=80 P=B0", "", 4, nullptr},
    {"PHK", "PB=01", "018000:4B", "", "0001FF:01", 3, nullptr},
    {"PHD", "D=1234", "008000:0B", "S=01FD", "0001FE:3412", 4, nullptr},
    {"PLD", "S=01FD D=1234", "008000:2B 0001FE:0000", "D=0000 P=32", "", 5, nullptr},
    {"PEA", "Y=1111", "008000:F43412", "S=01FD Y=1111", "0001FE:3412", 5,
     "r008000 r008001 r008002 w0001FF=12 w0001FE=34"},
    {"PEA $C2AE leaves Y without the title switch", "Y=1111", "008000:F4AEC2", "Y=1111", "0001FE:AEC2", 5, nullptr},
    {"PEI", "", "008000:D410 000010:3412", "S=01FD", "0001FE:3412", 6,
     "r008000 r008001 r000010 r000011 w0001FF=12 w0001FE=34"},
    {"PEI with D low byte set", "D=0001", "008000:D410 000011:3412", "S=01FD", "0001FE:3412", 7, nullptr},
    {"PER", "", "008000:621000", "S=01FD", "0001FE:1380", 6, nullptr},
    {"JSL in emulation from $0101 pushes below page 1", "E=1 S=0101", "008000:22563412", "S=01FE PB=12 PC=3456",
     "000100:80 000101:00 0000FF:03", 8, "r008000 r008001 r008002 r008003 w000101=00 w000100=80 w0000FF=03"},
    {"RTS in emulation wraps from $01FF", "E=1 S=01FF", "008000:60 000100:0280", "PC=8003 S=0101", "", 6,
     "r008000 r000100 r000101"},
    {"PHA in emulation from $0100", "E=1 S=0100 A=0042", "008000:48", "S=01FF", "000100:42", 3, nullptr},
};

// Emulation mode: the 6502's own stack instructions keep S in page 1 byte by
// byte; the ones the 65816 added address the stack with all of S and then
// put S back into page 1. Native mode never wraps. Pushes at S = $0100 and
// pulls at S = $01FF are where the two differ.
const CpuStepCase kStackEdgeCases[] = {
    // 6502 pushes from $0100
    {"PHA emulation $0100", "E=1 S=0100 A=0042", "008000:48", "S=01FF", "000100:42", 3, "r008000 w000100=42"},
    {"PHA native $0100", "S=0100 A=0042", "008000:48", "S=00FF", "000100:42", 3, "r008000 w000100=42"},
    {"PHP emulation $0100", "E=1 S=0100 P=31", "008000:08", "S=01FF", "000100:31", 3, "r008000 w000100=31"},
    {"PHP native $0100", "S=0100 P=31", "008000:08", "S=00FF", "000100:31", 3, "r008000 w000100=31"},
    {"JSR emulation $0100", "E=1 S=0100", "008000:203412", "PC=1234 S=01FE", "000100:80 0001FF:02", 6,
     "r008000 r008001 r008002 w000100=80 w0001FF=02"},
    {"JSR native $0100", "S=0100", "008000:203412", "PC=1234 S=00FE", "0000FF:0280", 6,
     "r008000 r008001 r008002 w000100=80 w0000FF=02"},
    {"BRK emulation $0100", "E=1 S=0100", "008000:00EE 00FFFE:0090", "PC=9000 P=34 S=01FD",
     "000100:80 0001FE:3002", 7, "r008000 r008001 w000100=80 w0001FF=02 w0001FE=30 r00FFFE r00FFFF"},
    {"BRK native $0100", "S=0100 PB=12", "128000:00EE 00FFE6:0090", "PB=00 PC=9000 P=34 S=00FC",
     "0000FD:30028012", 8, "r128000 r128001 w000100=12 w0000FF=80 w0000FE=02 w0000FD=30 r00FFE6 r00FFE7"},
    // 6502 pulls from $01FF
    {"PLA emulation $01FF", "E=1 S=01FF A=FF00", "008000:68 000100:80 000200:11", "A=FF80 P=B0 S=0100", "", 4,
     "r008000 r000100"},
    {"PLA native $01FF", "S=01FF A=FF00", "008000:68 000100:11 000200:80", "A=FF80 P=B0 S=0200", "", 4,
     "r008000 r000200"},
    {"PLP emulation $01FF", "E=1 S=01FF", "008000:28 000100:C3", "P=F3 S=0100", "", 4, "r008000 r000100"},
    {"PLP native $01FF", "S=01FF", "008000:28 000200:C3", "P=C3 S=0200", "", 4, "r008000 r000200"},
    {"RTS emulation $01FF", "E=1 S=01FF", "008000:60 000100:0280", "PC=8003 S=0101", "", 6,
     "r008000 r000100 r000101"},
    {"RTS native $01FF", "S=01FF", "008000:60 000200:0280", "PC=8003 S=0201", "", 6, "r008000 r000200 r000201"},
    {"RTI emulation $01FF", "E=1 S=01FF", "008000:40 000100:003412", "P=30 PC=1234 PB=00 S=0102", "", 7,
     "r008000 r000100 r000101 r000102"},
    {"RTI native $01FF", "S=01FF", "008000:40 000200:30341256", "P=30 PC=1234 PB=56 S=0203", "", 7,
     "r008000 r000200 r000201 r000202 r000203"},
    // Added pushes from $0100
    {"PEA emulation $0100", "E=1 S=0100", "008000:F43412", "S=01FE", "0000FF:3412", 5,
     "r008000 r008001 r008002 w000100=12 w0000FF=34"},
    {"PEA native $0100", "S=0100", "008000:F43412", "S=00FE", "0000FF:3412", 5,
     "r008000 r008001 r008002 w000100=12 w0000FF=34"},
    {"PEI emulation $0100", "E=1 S=0100", "008000:D410 000010:3412", "S=01FE", "0000FF:3412", 6,
     "r008000 r008001 r000010 r000011 w000100=12 w0000FF=34"},
    {"PEI native $0100", "S=0100", "008000:D410 000010:3412", "S=00FE", "0000FF:3412", 6,
     "r008000 r008001 r000010 r000011 w000100=12 w0000FF=34"},
    {"PER emulation $0100", "E=1 S=0100", "008000:621000", "S=01FE", "0000FF:1380", 6,
     "r008000 r008001 r008002 w000100=80 w0000FF=13"},
    {"PER native $0100", "S=0100", "008000:621000", "S=00FE", "0000FF:1380", 6,
     "r008000 r008001 r008002 w000100=80 w0000FF=13"},
    {"PHD emulation $0100", "E=1 S=0100 D=1234", "008000:0B", "S=01FE", "0000FF:3412", 4,
     "r008000 w000100=12 w0000FF=34"},
    {"PHD native $0100", "S=0100 D=1234", "008000:0B", "S=00FE", "0000FF:3412", 4, "r008000 w000100=12 w0000FF=34"},
    {"JSL emulation $0100", "E=1 S=0100", "008000:22563412", "PB=12 PC=3456 S=01FD", "0000FE:038000", 8,
     "r008000 r008001 r008002 r008003 w000100=00 w0000FF=80 w0000FE=03"},
    {"JSL native $0100", "S=0100", "008000:22563412", "PB=12 PC=3456 S=00FD", "0000FE:038000", 8,
     "r008000 r008001 r008002 r008003 w000100=00 w0000FF=80 w0000FE=03"},
    {"JSR (abs,X) emulation $0100", "E=1 S=0100 PB=01 X=0002", "018000:FC0020 012002:7856", "PC=5678 S=01FE",
     "0000FF:0280", 8, "r018000 r018001 r018002 r012002 r012003 w000100=80 w0000FF=02"},
    {"JSR (abs,X) native $0100", "S=0100 PB=01 X=0002", "018000:FC0020 012002:7856", "PC=5678 S=00FE",
     "0000FF:0280", 8, "r018000 r018001 r018002 r012002 r012003 w000100=80 w0000FF=02"},
    // Added pulls from $01FF
    {"PLB emulation $01FF", "E=1 S=01FF", "008000:AB 000100:11 000200:80", "DB=80 P=B0 S=0100", "", 4,
     "r008000 r000200"},
    {"PLB native $01FF", "S=01FF", "008000:AB 000100:11 000200:80", "DB=80 P=B0 S=0200", "", 4, "r008000 r000200"},
    {"PLD emulation $01FF", "E=1 S=01FF", "008000:2B 000100:1111 000200:3412", "D=1234 P=30 S=0101", "", 5,
     "r008000 r000200 r000201"},
    {"PLD native $01FF", "S=01FF", "008000:2B 000200:3412", "D=1234 P=30 S=0201", "", 5, "r008000 r000200 r000201"},
    {"RTL emulation $01FF", "E=1 S=01FF", "008000:6B 000200:038012", "PC=8004 PB=12 S=0102", "", 6,
     "r008000 r000200 r000201 r000202"},
    {"RTL native $01FF", "S=01FF", "008000:6B 000200:038012", "PC=8004 PB=12 S=0202", "", 6,
     "r008000 r000200 r000201 r000202"},
    // Away from the edges both kinds stay in page 1.
    {"PHD emulation $01FF", "E=1 S=01FF D=1234", "008000:0B", "S=01FD", "0001FE:3412", 4,
     "r008000 w0001FF=12 w0001FE=34"},
    {"JSL emulation $01FF", "E=1 S=01FF", "008000:22563412", "S=01FC", "0001FD:038000", 8, nullptr},
    {"PLB emulation $0100", "E=1 S=0100", "008000:AB 000101:80", "DB=80 S=0101", "", 4, "r008000 r000101"},
    {"RTL emulation $0100", "E=1 S=0100", "008000:6B 000101:038012", "PC=8004 PB=12 S=0103", "", 6,
     "r008000 r000101 r000102 r000103"},
    {"PLA emulation $0100", "E=1 S=0100", "008000:68 000101:80", "A=0080 S=0101", "", 4, "r008000 r000101"},
    {"PHA emulation $01FF", "E=1 S=01FF A=0042", "008000:48", "S=01FE", "0001FF:42", 3, "r008000 w0001FF=42"},
};

// Emulation mode with the low byte of D at 0: dp,X, dp,Y and the pointers of
// (dp), (dp,X) and (dp),Y stay in the direct page. With the low byte not 0
// the native rules hold, except that (dp,X) takes its pointer's high byte
// from the page of its low byte. [dp], PEI and sr,S never wrap.
const CpuStepCase kEmulationDirectPageCases[] = {
    {"LDA dp emulation", "E=1 D=0100", "008000:A5FF 0001FF:5A", "A=005A", "", 3, "r008000 r008001 r0001FF"},
    {"LDA dp,X emulation wraps in the page", "E=1 D=0100 X=0020", "008000:B5F0 000110:5A 000210:11", "A=005A", "",
     4, "r008000 r008001 r000110"},
    {"LDA dp,X native crosses the page", "D=0100 X=0020", "008000:B5F0 000110:11 000210:5A", "A=005A", "", 4,
     "r008000 r008001 r000210"},
    {"LDA dp,X emulation with D low byte set crosses the page", "E=1 D=0101 X=0001", "008000:B5FF 000201:5A",
     "A=005A", "", 5, "r008000 r008001 r000201"},
    {"LDX dp,Y emulation wraps in page 0", "E=1 Y=0002", "008000:B6FF 000001:09", "X=0009", "", 4,
     "r008000 r008001 r000001"},
    {"LDX dp,Y emulation with D low byte set", "E=1 D=01F1 Y=000F", "008000:B6FF 0002FF:09", "X=0009", "", 5,
     "r008000 r008001 r0002FF"},
    {"LDY dp,X emulation wraps", "E=1 D=0100 X=0001", "008000:B4FF 000100:07", "Y=0007", "", 4,
     "r008000 r008001 r000100"},
    {"STA dp,X emulation wraps", "E=1 D=0100 X=0001 A=0042", "008000:95FF", "", "000100:42", 4,
     "r008000 r008001 w000100=42"},
    {"STX dp,Y emulation wraps", "E=1 Y=0001 X=0042", "008000:96FF", "", "000000:42", 4,
     "r008000 r008001 w000000=42"},
    {"STZ dp,X emulation wraps", "E=1 D=0100 X=0002", "008000:74FF 000101:FF", "", "000101:00", 4,
     "r008000 r008001 w000101=00"},
    {"INC dp,X emulation wraps", "E=1 X=0001", "008000:F6FF 000000:41", "", "000000:42", 6,
     "r008000 r008001 r000000 w000000=42"},
    {"BIT dp,X emulation wraps", "E=1 D=0100 X=0001 A=0001", "008000:34FF 000100:C1", "P=F0", "", 4,
     "r008000 r008001 r000100"},
    {"LDA (dp) emulation pointer wraps in the page", "E=1 D=0100 DB=7E", "008000:B2FF 0001FF:34 000100:12 7E1234:AA",
     "A=00AA", "", 5, "r008000 r008001 r0001FF r000100 r7E1234"},
    {"LDA (dp) native pointer crosses the page", "D=0100 DB=7E", "008000:B2FF 0001FF:34 000200:12 7E1234:AA",
     "A=00AA", "", 5, "r008000 r008001 r0001FF r000200 r7E1234"},
    {"LDA (dp) emulation with D low byte set crosses the page", "E=1 D=0101 DB=7E",
     "008000:B2FE 0001FF:34 000200:12 7E1234:AA", "A=00AA", "", 6, "r008000 r008001 r0001FF r000200 r7E1234"},
    {"STA (dp) emulation pointer wraps", "E=1 DB=7E A=0055", "008000:92FF 0000FF:34 000000:12", "", "7E1234:55", 5,
     "r008000 r008001 r0000FF r000000 w7E1234=55"},
    {"ADC (dp,X) emulation pointer wraps in the page", "E=1 D=0100 X=0010 A=0001 DB=7E",
     "008000:61EF 0001FF:34 000100:12 000200:56 7E1234:05", "A=0006", "", 6,
     "r008000 r008001 r0001FF r000100 r7E1234"},
    {"LDA (dp,X) emulation index wraps in the page", "E=1 D=0100 X=0020 DB=7E", "008000:A1F0 000110:3412 7E1234:AB",
     "A=00AB", "", 6, "r008000 r008001 r000110 r000111 r7E1234"},
    {"LDA (dp,X) emulation with D low byte set: high byte from the low byte's page", "E=1 D=011A X=00EE DB=7E",
     "008000:A1F7 0002FF:34 000200:12 000300:56 7E1234:AB", "A=00AB", "", 7,
     "r008000 r008001 r0002FF r000200 r7E1234"},
    {"LDA (dp,X) emulation with D low byte set, pointer at a page end", "E=1 D=0101 X=0001 DB=7E",
     "008000:A1FD 0001FF:34 000100:12 000200:56 7E1234:AB", "A=00AB", "", 7,
     "r008000 r008001 r0001FF r000100 r7E1234"},
    {"LDA (dp,X) native with D low byte set crosses the page", "D=011A X=00EE DB=7E",
     "008000:A1F7 0002FF:34 000300:12 7E1234:AB", "A=00AB", "", 7, "r008000 r008001 r0002FF r000300 r7E1234"},
    {"LDA (dp),Y emulation pointer wraps", "E=1 Y=0001 DB=7E", "008000:B1FF 0000FF:34 000000:12 7E1235:77",
     "A=0077", "", 5, "r008000 r008001 r0000FF r000000 r7E1235"},
    {"LDA (dp),Y emulation with D low byte set crosses the page", "E=1 D=0101 Y=0001 DB=7E",
     "008000:B1FE 0001FF:34 000200:12 7E1235:77", "A=0077", "", 6, "r008000 r008001 r0001FF r000200 r7E1235"},
    {"LDA [dp] emulation does not wrap", "E=1 D=0100", "008000:A7FE 0001FE:5634 000200:12 123456:77", "A=0077", "",
     6, "r008000 r008001 r0001FE r0001FF r000200 r123456"},
    {"LDA [dp],Y emulation does not wrap", "E=1 D=0100 Y=0001", "008000:B7FF 0001FF:56 000200:3412 123457:77",
     "A=0077", "", 6, "r008000 r008001 r0001FF r000200 r000201 r123457"},
    {"PEI emulation does not wrap its pointer", "E=1 D=0100", "008000:D4FF 0001FF:34 000200:12", "S=01FD",
     "0001FE:3412", 6, "r008000 r008001 r0001FF r000200 w0001FF=12 w0001FE=34"},
    {"LDA sr,S emulation does not wrap", "E=1 S=01FF", "008000:A301 000200:44", "A=0044", "", 4,
     "r008000 r008001 r000200"},
    {"LDA (sr,S),Y emulation does not wrap", "E=1 S=01FF DB=7E", "008000:B301 000200:3412 7E1234:21", "A=0021", "",
     7, "r008000 r008001 r000200 r000201 r7E1234"},
};

// The single-flag rows compare all of P, so CLC on FF must give exactly FE. SEP that sets the X
// flag cuts the index registers to their low bytes, just as PLP does. REP in emulation mode can
// clear everything but M and X, which leaves P=30 after C2FF. WAI and STP are charged 3 cycles and
// leave PC on the following byte, where the core goes on if it is woken.
const CpuStepCase kStatusCases[] = {
    {"CLC", "P=FF", "008000:18", "P=FE", "", 2, nullptr},
    {"SEC", "P=30", "008000:38", "P=31", "", 2, nullptr},
    {"CLI", "P=34", "008000:58", "P=30", "", 2, nullptr},
    {"SEI", "P=30", "008000:78", "P=34", "", 2, nullptr},
    {"CLD", "P=38", "008000:D8", "P=30", "", 2, nullptr},
    {"SED", "P=30", "008000:F8", "P=38", "", 2, nullptr},
    {"CLV", "P=70", "008000:B8", "P=30", "", 2, nullptr},
    {"REP native", "P=30", "008000:C230", "P=00", "", 3, nullptr},
    {"SEP X clears index high bytes", "P=00 X=1234 Y=5678", "008000:E210", "P=10 X=0034 Y=0078", "", 3, nullptr},
    {"REP in emulation keeps M and X", "E=1", "008000:C2FF", "P=30", "", 3, nullptr},
    {"XCE into emulation", "P=01 S=1234 X=1234", "008000:FB", "E=1 P=30 S=0134 X=0034", "", 2, nullptr},
    {"XCE into native", "E=1 P=30", "008000:FB", "E=0 P=31", "", 2, nullptr},
    {"NOP", "", "008000:EA", "PC=8001", "", 2, "r008000"},
    {"WDM skips its operand", "", "008000:4255", "PC=8002", "", 2, "r008000 r008001"},
    {"WAI", "", "008000:CB", "WAI=1 PC=8001", "", 3, nullptr},
    {"STP", "", "008000:DB", "STP=1 PC=8001", "", 3, nullptr},
};

// One step moves one byte. The operand gives the destination bank first, so 547E7F copies from
// bank 7F to bank 7E and leaves DB=7E. A counts down, and while it has not reached FFFF, PC goes
// back to the opcode: with A=0002 the step ends at 8000 with A=0001, and with A=0000 it ends at
// 8003 with A=FFFF. That lets an interrupt come between two bytes of a move.
const CpuStepCase kBlockMoveCases[] = {
    {"MVN one byte", "P=00 A=0002 X=1000 Y=2000", "008000:547E7F 7F1000:AA", "A=0001 X=1001 Y=2001 DB=7E PC=8000",
     "7E2000:AA", 7, "r008000 r008001 r008002 r7F1000 w7E2000=AA"},
    {"MVN last byte", "P=00 A=0000 X=1000 Y=2000", "008000:547E7F 7F1000:AA", "A=FFFF PC=8003", "7E2000:AA", 7,
     nullptr},
    {"MVP steps down", "P=00 A=0000 X=1000 Y=2000", "008000:447E7F 7F1000:BB", "A=FFFF X=0FFF Y=1FFF PC=8003",
     "7E2000:BB", 7, nullptr},
    {"MVN with 8-bit index cuts X and Y", "P=10 A=0000 X=00FF Y=0010", "008000:547E7F 7F00FF:CC",
     "X=0000 Y=0011 A=FFFF", "7E0010:CC", 7, nullptr},
};

// Taking an interrupt is a step of its own: no opcode is read, and the log starts with the pushes.
// Native mode stacks PB, PC and P, taking S from 01FF to 01FB; emulation leaves out PB. The IRQ
// row in emulation stacks 20 although P is 30, because bit 4 is clear in the stacked byte to tell
// an IRQ from a BRK, which shares the vector at 00FFFE. Whatever is taken has its input cleared,
// so with both pending NMI goes first and IRQ stays at 1.
const CpuStepCase kInterruptCases[] = {
    {"NMI native", "NMI=1 PB=12 PC=3456", "00FFEA:0081", "NMI=0 PB=00 PC=8100 P=34 S=01FB", "0001FC:30563412", 8,
     "w0001FF=12 w0001FE=34 w0001FD=56 w0001FC=30 r00FFEA r00FFEB"},
    {"NMI clears D", "NMI=1 P=08", "00FFEA:0081", "P=04", "", 8, nullptr},
    {"IRQ emulation pushes no bank, bit 4 clear", "E=1 IRQ=1 PC=3456", "00FFFE:0081",
     "IRQ=0 PC=8100 P=34 S=01FC", "0001FD:205634", 8, "w0001FF=34 w0001FE=56 w0001FD=20 r00FFFE r00FFFF"},
    {"NMI emulation vector", "E=1 NMI=1 PC=3456", "00FFFA:0081", "PC=8100 S=01FC", "", 8, nullptr},
    {"IRQ native vector", "IRQ=1", "00FFEE:0081", "PC=8100 IRQ=0", "", 8, nullptr},
    {"IRQ waits while I is set", "IRQ=1 P=34", "008000:EA", "IRQ=1 PC=8001", "", 2, "r008000"},
    {"NMI before IRQ", "NMI=1 IRQ=1", "00FFEA:0081", "NMI=0 IRQ=1 PC=8100", "", 8, nullptr},
    {"WAI idles without inputs", "WAI=1", "", "WAI=1 PC=8000", "", 1, "-"},
    {"WAI woken by IRQ with I set runs the next instruction", "WAI=1 IRQ=1 P=34 PC=8001", "008001:EA",
     "WAI=0 IRQ=1 PC=8002", "", 2, "r008001"},
    {"WAI woken by IRQ with I clear takes it", "WAI=1 IRQ=1 PC=8001", "00FFEE:0081", "WAI=0 IRQ=0 PC=8100", "0001FD:01",
     8, nullptr},
    {"WAI woken by NMI takes it", "WAI=1 NMI=1 PC=8001", "00FFEA:0081", "WAI=0 PC=8100", "", 8, nullptr},
    {"STP idles even with NMI", "STP=1 NMI=1", "", "STP=1 NMI=1 PC=8000", "", 1, "-"},
};

// The array is passed by reference so that its length is part of the type: a new row in a table
// runs without a count to update.
template <size_t N>
void run_all(const CpuStepCase (&cases)[N]) {
    // No mode is passed, so the 16-bit hooks are null and a word access shows as two byte entries.
    // Every row starts from a cleared bus and a fresh core, so the order of rows has no effect,
    // and a failed check in one does not stop the next.
    for (const CpuStepCase& c : cases) cpu_test_run_case(c);
}

// Rows that give P also check the flags of the load: 99 sets N and turns 30 into B0, and 00 sets Z
// and gives 32.
TEST(CpuStep, AddressingModes) { run_all(kAddressingCases); }
// These rows list no registers, so they rest on the stored bytes, the cycles and, where one is
// given, the access log.
TEST(CpuStep, Stores) { run_all(kStoreCases); }
// Rotates bring the old carry in: ROR of 02 with C set gives 81 and clears C. TSB and TRB take Z
// from A AND the old memory value, not from what they store, so TSB of 0F on F0 writes FF and
// still sets Z.
TEST(CpuStep, ReadModifyWrite) { run_all(kModifyCases); }
// Compares set flags only: 1000 against 2000 gives N set and C clear, P=80, and equal values set
// both Z and C.
TEST(CpuStep, Arithmetic) { run_all(kAluCases); }
// XBA sets its flags from the new low byte in 8 bits: 1280 becomes 8012, and N stays clear
// although the high byte is now 80.
TEST(CpuStep, TransfersAndIndexSteps) { run_all(kTransferCases); }
// JSR at 8000 stacks 8002, the address of its own last byte, and RTS adds one on the way back to
// reach 8003. JSL and RTL do the same with a bank byte. RTI uses the stacked address as it is, so
// the two kinds of return cannot stand in for each other.
TEST(CpuStep, ControlTransfers) { run_all(kControlCases); }
// PER pushes an address relative to the next instruction: 8003 plus 0010 is 8013, stored as 13 80.
// PEI reads its word through the direct page and so pays one more cycle when the low byte of D is
// not 0.
TEST(CpuStep, Stack) { run_all(kStackCases); }
// From S=0100 in emulation mode, JSR writes 80 at 0100 and 02 at 01FF, wrapping between the bytes.
// PEA writes 12 at 0100 and 34 at 00FF, and only then does S=00FE become 01FE. Pulls mirror this:
// at 01FF PLA reads 000100, while PLB reads 000200 and leaves S=0100. Several pull rows put a
// different value at the address the other rule would read, so a wrong wrap shows in the register
// as well as in the log.
TEST(CpuStep, StackAtPageEdges) { run_all(kStackEdgeCases); }
// With D=0100 and X=20, operand F0 adds up to 110 within the page, so emulation reads 000110 where
// native mode reads 000210. The odd case is (dp,X) with a nonzero low byte in D: 011A plus F7 plus
// EE is 02FF, the pointer's low byte comes from there and its high byte from 000200, not 000300.
// The rows fill both places with different values, so taking the high byte from the wrong page
// leads to another address and fails.
TEST(CpuStep, EmulationDirectPage) { run_all(kEmulationDirectPageCases); }
// XCE swaps C and E. Entering emulation turns P=01 into 30, because C receives the old E and M and
// X are forced on, and it cuts S=1234 to 0134 and X to 0034. Going back to native mode leaves M
// and X set.
TEST(CpuStep, StatusAndIdle) { run_all(kStatusCases); }
// MVN raises X and Y and MVP lowers them, so the choice decides which overlapping moves keep their
// data. With an 8-bit index X wraps from FF to 00 without a carry.
TEST(CpuStep, BlockMoves) { run_all(kBlockMoveCases); }
TEST(CpuStep, InterruptsAndWait) { run_all(kInterruptCases); }

// Each conditional branch against the flag it tests.
TEST(CpuStep, BranchConditions) {
    // One branch opcode with two values of P, one that makes it branch and one that does not.
    struct Row {
        uint8_t op;
        const char* taken_p;
        const char* not_taken_p;
    };
    // The two P values of a row differ in one bit only, the flag under test: 80 for N, 40 for V,
    // 01 for C and 02 for Z. A branch that looked at another flag would behave the same for both
    // and fail one of the two cases.
    const Row rows[] = {{0x10, "P=30", "P=B0"}, {0x30, "P=B0", "P=30"}, {0x50, "P=30", "P=70"},
                        {0x70, "P=70", "P=30"}, {0x90, "P=30", "P=31"}, {0xB0, "P=31", "P=30"},
                        {0xD0, "P=30", "P=32"}, {0xF0, "P=32", "P=30"}};
    for (const Row& r : rows) {
        char mem[32];
        // The offset is always 05, so a taken branch ends at 8002 plus 5, which is 8007, and one
        // not taken at 8002.
        snprintf(mem, sizeof mem, "008000:%02X05", r.op);
        // The case stores only pointers, so name and mem must live until both calls below are
        // done. The number is decimal: opcode 0x10 is reported as "branch 16".
        std::string name = "branch " + std::to_string(r.op);
        cpu_test_run_case({name.c_str(), r.taken_p, mem, "PC=8007", "", 3, nullptr});
        cpu_test_run_case({name.c_str(), r.not_taken_p, mem, "PC=8002", "", 2, nullptr});
    }
}

}  // namespace
