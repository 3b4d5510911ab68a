// The disassembler's byte-to-text table, the operand-name callback, the dump
// settings it reads, and its behaviour on truncated and random bytes.
#include "BackEnd/x86/Linker/Disasm.h"

#include "BackEnd/x86/Linker/UnmangleX86.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Turns a row such as "8B 45 08" into bytes. The blank in the format skips spaces, %2x takes at
// most two digits, and %n stores how many characters were used without adding to the return value,
// so one parsed byte returns exactly 1. At the end of the text sscanf returns something else and
// the loop stops. A character that is no hex digit stops it too, without an error, so a typing
// slip in a row shortens its bytes.
std::vector<std::uint8_t> Bytes(const char *hex)
{
    std::vector<std::uint8_t> bytes;
    unsigned value;
    int used;
    while (std::sscanf(hex, " %2x%n", &value, &used) == 1) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        hex += used;
    }
    return bytes;
}

// Holds one decode as owned strings, so it outlives the character arrays on the stack that the
// decoder writes into.
struct Decoded {
    std::uint16_t result;
    std::uint32_t length;
    std::string mnemonic, operands, comment;
};

// The default address matters to the expected texts: a branch in a row prints its target relative
// to 0x1000, so changing the default changes what the branch tests must expect.
Decoded Decode(const std::vector<std::uint8_t> &bytes, std::uint32_t address = 0x1000, std::uint32_t flags = 0,
               DisasmOperandCallback callback = nullptr, void *context = nullptr)
{
    // An exact-size heap copy lets the sanitizers see any read past the end.
    std::vector<std::uint8_t> exact(bytes);
    // The arrays start uninitialised. The decoder has to terminate all three texts in every case,
    // including invalid and empty input, because the strings built from them on return read up to
    // the terminator.
    char mnemonic[kDisasmTextSize], operands[kDisasmTextSize], comment[kDisasmTextSize];
    // Preset to a length that no test expects, so a decoder that failed to store one would show up
    // as a mismatch.
    std::uint32_t length = 0xDEAD;
    std::uint16_t result = Disasm_DecodeInstruction(exact.data(), static_cast<std::uint32_t>(exact.size()), address,
                                                    flags, mnemonic, operands, comment, context, &length, callback);
    return {result, length, mnemonic, operands, comment};
}

// One expected decode. The flags come last and have a default, so a 32-bit row can stop after the
// length. The pointers refer to string literals, which makes copying a row cheap and keeps its
// texts alive for the whole run.
struct Row {
    const char *bytes;
    const char *mnemonic;
    const char *operands;
    const char *comment;
    int length;  // 0: all the bytes
    std::uint32_t flags = 0;
};

// Shared by both instantiations below, so every row of the two arrays goes through the same
// checks.
class DisasmTable : public ::testing::TestWithParam<Row> {};

TEST_P(DisasmTable, Decodes)
{
    const Row &row = GetParam();
    std::vector<std::uint8_t> bytes = Bytes(row.bytes);
    Decoded d = Decode(bytes, 0x1000, row.flags);
    EXPECT_EQ(d.mnemonic, row.mnemonic);
    EXPECT_EQ(d.operands, row.operands);
    EXPECT_EQ(d.comment, row.comment);
    // A row gives a length when fewer bytes than it lists should be consumed. "9B D9 F0" expects
    // 1: the wait stands alone and D9 F0 is left for the next decode.
    EXPECT_EQ(d.length, row.length != 0 ? static_cast<std::uint32_t>(row.length) : bytes.size());
    // The mnemonic "db ", with its trailing blank, is what marks a row as invalid; there is no
    // separate field for it. The check below masks the result with kDisasmValid, so other bits,
    // such as the one for control registers, do not disturb it.
    bool invalid = std::strcmp(row.mnemonic, "db ") == 0;
    EXPECT_EQ(d.result & kDisasmValid, invalid ? 0 : kDisasmValid);
}

// Short so that the flag fits at the end of a row.
constexpr std::uint32_t k16 = kDisasm16Bit;

// Branch operands count from the start of the instruction: "75 10" is two bytes long, so 0x10 + 2
// gives $+0x12 and, from 0x1000, the comment 0x1012. "EB FE" is -2 + 2, hence $+0x0. A
// displacement on ebp or bp prints with a sign, [ebp-0x10], while the same bytes on eax print as
// 0xfffffff0. An immediate whose low bytes are printable gets them in the comment in memory order:
// 0x44434241 shows 'AB'. Invalid rows consume one byte and print just that byte, even when a
// prefix is what made the rest unacceptable.
const Row kEngineRows[] = {
    {"55", "push", "ebp", "", 0},
    {"8B 45 08", "mov", "eax,dword ptr [ebp+0x8]", "", 0},
    {"8B 46 08", "mov", "ax,word ptr [bp+0x8]", "", 0, k16},
    {"83 C4 FC", "add", "esp,0xfffffffc", "", 0},
    {"6A FF", "push", "0xffffffff", "", 0},
    {"66 8B 45 F8", "mov", "ax,word ptr [ebp-0x8]", "", 0},
    {"F3 A5", "rep movsd", "", "", 0},
    {"66 F3 A5", "rep movsw", "", "", 0},
    {"F3 A6", "repe cmpsb", "", "", 0},
    {"2E A4", "movs", "es:[edi],byte ptr cs:[esi]", "", 0},
    {"64 A1 00 00 00 00", "mov", "eax,dword ptr fs:0x00000000", "", 0},
    {"68 41 42 43 44", "push", "0x44434241", "; 1145258561 ('AB')", 0},
    {"B8 CC CC CC CC", "mov", "eax,0xcccccccc", "", 0},
    {"C2 08 00", "ret", "0x0008 near", "", 0},
    {"C3", "ret", "near", "", 0},
    {"CD 21", "int", "0x21", "; 33 ('!')", 0},
    {"D4 0A", "aam", "", "", 0},
    {"FF 15 00 30 40 00", "call", "dword ptr 0x403000 near", "; 4206592", 0},
    {"E8 00 00 00 00", "call", "$+0x5", "", 0},
    {"EB FE", "jmp", "$+0x0", "; 0x1000", 0},
    {"0F 0F C1 B4", "pfmul", "mm0,mm1", "", 4},
    {"F3 0F 10 C1", "movss", "xmm0,xmm1", "", 0},
    {"0F C2 C1 01", "cmpltps", "xmm0,xmm1", "", 0},
    {"66 0F EF C1", "pxor", "xmm0,xmm1", "", 0},
    {"D9 C9", "fxch", "st(1)", "", 0},
    {"DE C1", "faddp", "st(1),st(0)", "", 0},
    {"9B DF E0", "fstsw", "ax", "", 3},
    {"9B D9 F0", "wait", "", "", 1},
    {"D9 F0", "f2xm1", "", "", 0},
    {"F3 90", "pause", "", "", 0},
    {"89 C0", "mov", "eax,eax", "; align", 0},
    {"E3 FE", "jecxz", "$+0x0", "; 0x1000", 0},
    {"67 E3 FE", "jcxz", "$+0x1", "; 0x1001", 0},
    // The counter follows the address size alone: 66 leaves ecx, and 67 in
    // 16-bit code makes it ecx.
    {"66 E3 FD", "jecxz", "$+0x0", "; 0x1000", 0},
    {"E3 FE", "jcxz", "$+0x0", "; 0x1000", 0, k16},
    {"67 E3 FD", "jecxz", "$+0x0", "; 0x1000", 0, k16},
    {"F0 90", "db ", "0xf0", "; Invalid opcode ", 1},
    {"26 26 90", "db ", "0x26", "; Invalid opcode  '&'", 1},
    // Segment and size prefixes: a segment after 66/67 is fine, two segments are not.
    {"66 2E 8B 00", "mov", "ax,word ptr cs:[eax]", "", 0},
    {"2E 3E 8B 00", "db ", "0x2e", "; Invalid opcode  '.'", 1},
    {"66 66 90", "db ", "0x66", "; Invalid opcode  'f'", 1},
    // Addressing: SIB with scale, absolute through SIB, 16-bit forms, signedness of the displacement.
    {"8D 44 88 10", "lea", "eax,dword ptr [eax+ecx*4+0x10]", "", 0},
    {"8B 04 25 78 56 34 12", "mov", "eax,dword ptr 0x12345678", "; 305419896", 0},
    {"8B 80 F0 FF FF FF", "mov", "eax,dword ptr [eax+0xfffffff0]", "", 0},
    {"8B 85 F0 FF FF FF", "mov", "eax,dword ptr [ebp-0x10]", "", 0},
    {"8B 84 24 00 01 00 00", "mov", "eax,dword ptr [esp+0x100]", "; 256", 0},
    {"8B 00", "mov", "ax,word ptr [bx+si]", "", 0, k16},
    {"8B 06 34 12", "mov", "ax,word ptr 0x1234", "; 4660", 0, k16},
    {"8B 84 F0 FF", "mov", "ax,word ptr [si+0xfff0]", "; 65520", 0, k16},
    {"8B 86 F0 FF", "mov", "ax,word ptr [bp-0x10]", "", 0, k16},
    {"66 B8 34 12", "mov", "ax,0x1234", "; 4660 ('4')", 0},
    // Branches, far pointers, string forms in 16-bit mode.
    {"75 10", "jne", "$+0x12", "; 0x1012", 0},
    {"E9 FB FF FF FF", "jmp", "$+0x0", "; 0x00001000", 0},
    {"EA 78 56 34 12 10 00", "jmp", "0x0010:0x12345678 far", "", 0},
    {"9A 34 12 10 00", "call", "0x0010:0x1234 far", "", 0, k16},
    {"CB", "ret", "far", "", 0},
    {"FF 18", "call", "fword ptr [eax]", "", 0},
    {"FF E0", "jmp", "eax near", "", 0},
    {"FF D8", "call", "cs:eax", "", 0},
    {"A5", "movsw", "", "", 0, k16},
    {"3E AD", "lods", "word ptr ds:[si]", "", 0, k16},
    {"26 6F", "outs", "dx,dword ptr es:[esi]", "", 0},
    {"64 A7", "cmps", "dword ptr fs:[esi],es:[edi]", "", 0},
    {"66 CF", "iret", "", "", 0},
    {"CF", "iretd", "", "", 0},
    {"F2 AE", "repne scasb", "", "", 0},
    {"F0 01 08", "lock add", "dword ptr [eax],ecx", "", 0},
    {"F0 8B 08", "db ", "0xf0", "; Invalid opcode ", 1},
    // Control and debug registers set result bit 1 (checked below).
    {"0F 20 C0", "mov", "eax,cr0", "", 0},
    // SSE compares rewrite the mnemonic; the filler forms are marked.
    {"F2 0F C2 C1 06", "cmpnlesd", "xmm0,xmm1", "", 0},
    {"66 0F C2 00 07", "cmpordpd", "xmm0,xmmword ptr [eax]", "", 0},
    {"8D 84 20 00 00 00 00", "lea", "eax,dword ptr [eax+0x0]", "; align", 0},
    {"F3 F3 90", "pause", "", "; align", 0},
    {"66 F3 0F 10 C1", "db ", "0x66", "; Invalid opcode  'f'", 1},
    {"0F AE 38", "clflush", "[eax]", "", 0},
    {"0F AE F8", "sfence", "", "", 0},
};
// Builds the part of the test name that belongs to a row. GoogleTest accepts only letters, digits
// and underscores there, so the blanks are dropped. "8B 46 08" in 16-bit mode at index 2 becomes
// "8B4608_16_2".
std::string RowName(const ::testing::TestParamInfo<Row> &info)
{
    std::string name;
    for (const char *p = info.param.bytes; *p; ++p)
        if (*p != ' ')
            name += *p;
    // The index keeps names unique, which GoogleTest requires, even if the same bytes appear twice
    // in an array with the same flags. Inserting a row therefore renames the ones after it.
    return name + (info.param.flags & kDisasm16Bit ? "_16" : "") + "_" + std::to_string(info.index);
}

// The prefix Engine, against Tables further down, keeps the two sets apart, since the index starts
// from 0 in both.
INSTANTIATE_TEST_SUITE_P(Engine, DisasmTable, ::testing::ValuesIn(kEngineRows), RowName);

// These rows pin the table's own wording, such as cbwde for 98, so a changed table entry needs its
// row changed too. Many come in pairs that differ in one selecting byte: 0F FE works on mm
// registers and 66 0F FE on xmm registers. For 0F 0F the selector is the last byte, after ModRM
// and displacement: 0D at the end of "0F 0F 40 10 0D" picks pi2fd, and an unlisted 0E makes the
// whole instruction invalid. A leading 9B joins certain x87 forms, turning the fnstcw of D9 38
// into a three-byte fstcw, and otherwise stays a one-byte wait.
const Row kTableRows[] = {
    {"82 C8 01", "db ", "0x82", "; Invalid opcode ", 1},
    {"80 C8 01", "or", "al,0x1", "", 0},
    {"D0 F0", "db ", "0xd0", "; Invalid opcode ", 1},
    {"D0 E0", "sal", "al,0x1", "", 0},
    {"F6 E0", "mul", "al,al", "", 0},
    {"F7 E1", "mul", "eax,ecx", "", 0},
    {"C7 C8 01 00 00 00", "mov", "eax,0x1", "", 0},
    {"C6 C8 01", "db ", "0xc6", "; Invalid opcode ", 1},
    {"0F 90 C8", "db ", "0xf", "; Invalid opcode ", 1},
    {"0F 94 C0", "sete", "al", "", 0},
    {"F1", "reserve", "", "", 0},
    {"0F 07", "reserve", "", "", 0},
    {"0F 0A", "cflsh", "", "", 0},
    {"98", "cbwde", "", "", 0},
    {"66 98", "cbw", "", "", 0},
    {"66 0F 12 00", "movlpd", "xmm0,qword ptr [eax]", "", 0},
    {"0F 12 C1", "movhlps", "xmm0,xmm1", "", 0},
    {"F3 0F E6 C1", "cvtdq2pd", "xmm0,xmm1", "", 0},
    {"66 0F E6 C1", "cvttpd2dq", "xmm0,xmm1", "", 0},
    {"66 0F 73 F8 04", "pslldq", "xmm0,0x4", "", 0},
    {"FF F0", "push", "eax", "", 0},
    {"D9 D1", "fnop", "", "", 0},
    {"DA E0", "db ", "0xda", "; Invalid opcode ", 1},
    {"0F 0F C1 0E", "db ", "0xf", "; Invalid opcode ", 1},
    {"0F 0F C1 0F", "pswapd", "mm0,mm1", "", 0},
    // Ends of the maps and groups, and the 66 forms.
    {"0F FE C1", "paddd", "mm0,mm1", "", 0},
    {"66 0F FE C1", "paddd", "xmm0,xmm1", "", 0},
    {"0F FF C1", "db ", "0xf", "; Invalid opcode ", 1},
    {"66 0F F7 C1", "maskmovdqu", "xmm0,xmm1", "", 0},
    {"66 0F 6C C1", "punpcklqdq", "xmm0,xmm1", "", 0},
    {"0F 6D C1", "punpckh???", "mm0,mm1", "", 0},
    {"66 0F 2E C1", "ucomisd", "xmm0,xmm1", "", 0},
    {"0F 14 C1", "unpcklps", "xmm0,xmm1", "", 0},
    {"66 0F 14 C1", "unpcklpd", "xmm0,xmm1", "", 0},
    {"66 0F 15 40 10", "unpckhpd", "xmm0,xmmword ptr [eax+0x10]", "", 0},
    {"66 2E 0F 15 00", "unpckhpd", "xmm0,xmmword ptr cs:[eax]", "", 0},
    {"66 0F 2F 00", "comisd", "xmm0,qword ptr [eax]", "", 0},
    {"66 0F E7 00", "movntdq", "xmmword ptr [eax],xmm0", "", 0},
    {"0F E7 00", "movntq", "qword ptr [eax],mm0", "", 0},
    {"66 0F C5 C1 03", "pextrw", "eax,xmm1,0x3", "", 0},
    {"66 0F C4 C1 03", "pinsrw", "xmm0,ecx,0x3", "", 0},
    {"0F 70 C1 1B", "pshufw", "mm0,mm1,0x1b", "; 27", 0},
    {"F2 0F 70 C1 1B", "pshuflw", "xmm0,xmm1,0x1b", "; 27", 0},
    {"F3 0F 7E C1", "movq", "xmm0,xmm1", "", 0},
    {"66 0F 7E C1", "movd", "ecx,xmm0", "", 0},
    {"F2 0F D6 C1", "movdq2q", "mm0,xmm1", "", 0},
    {"F3 0F D6 C1", "movq2dq", "xmm0,mm1", "", 0},
    {"F2 0F 2C C1", "cvttsd2si", "eax,xmm1", "", 0},
    {"0F 16 C1", "movlhps", "xmm0,xmm1", "", 0},
    {"F0 0F D1 C1", "lock psrlw", "mm0,mm1", "", 0},
    {"0F C8", "bswap", "eax", "", 0},
    {"0F C7 08", "cmpxchg8b", "[eax]", "", 0},
    {"0F BA E0 05", "bt", "eax,0x5", "", 0},
    {"0F BA D0 05", "db ", "0xf", "; Invalid opcode ", 1},
    {"8C D8", "mov", "ax,ds", "", 0},
    {"8E F0", "db ", "0x8e", "; Invalid opcode ", 1},
    {"0F 01 E0", "smsw", "ax", "", 0},
    {"0F 18 08", "prefetcht0", "[eax]", "", 0},
    {"0F 0D 08", "prefetchw", "[eax]", "", 0},
    {"0F 0F 00 BF", "pavgusb", "mm0,qword ptr [eax]", "", 0},
    {"0F 0F 40 10 0D", "pi2fd", "mm0,qword ptr [eax+0x10]", "", 0},
    // x87: every escape, memory and register forms, and the wait merges.
    {"D8 00", "fadd", "dword ptr [eax]", "", 0},
    {"D8 D1", "fcom", "st(1)", "", 0},
    {"D8 F9", "fdivr", "st(0),st(1)", "", 0},
    {"D9 38", "fnstcw", "[eax]", "", 0},
    {"D9 D2", "db ", "0xd9", "; Invalid opcode ", 1},
    {"D9 FF", "fcos", "", "", 0},
    {"D9 E2", "db ", "0xd9", "; Invalid opcode ", 1},
    {"DA 00", "fiadd", "dword ptr [eax]", "", 0},
    {"DA E9", "fucompp", "", "", 0},
    {"DA C9", "fcmove", "st(0),st(1)", "", 0},
    {"DB 28", "fld", "tbyte ptr [eax]", "", 0},
    {"DB E3", "fninit", "", "", 0},
    {"DB F1", "fcomi", "st(0),st(1)", "", 0},
    {"DB E8", "fucomi", "st(0),st(0)", "", 0},
    {"DB F8", "db ", "0xdb", "; Invalid opcode ", 1},
    {"DC 00", "fadd", "qword ptr [eax]", "", 0},
    {"DC E1", "fsubr", "st(1),st(0)", "", 0},
    {"DC D1", "db ", "0xdc", "; Invalid opcode ", 1},
    {"DD 38", "fnstsw", "qword ptr [eax]", "", 0},
    {"DD 04 F0", "fld", "qword ptr [eax+esi*8]", "", 0},  // a SIB byte is no register form
    {"DD D9", "fstp", "st(1)", "", 0},
    {"DD F0", "db ", "0xdd", "; Invalid opcode ", 1},
    {"DE D9", "fcompp", "", "", 0},
    {"DE F9", "fdivp", "st(1),st(0)", "", 0},
    {"DE D8", "db ", "0xde", "; Invalid opcode ", 1},
    {"DF 28", "fild", "qword ptr [eax]", "", 0},
    {"DF E0", "fnstsw", "ax", "", 0},
    {"DF F1", "fcomip", "st(0),st(1)", "", 0},
    {"DF C8", "db ", "0xdf", "; Invalid opcode ", 1},
    {"9B D9 38", "fstcw", "[eax]", "", 0},
    {"9B D9 30", "fstenv", "[eax]", "", 0},
    {"9B DD 30", "fsave", "[eax]", "", 0},
    {"9B DD 38", "fstsw", "[eax]", "", 0},
    {"9B DB E2", "fclex", "", "", 0},
    {"9B DB E3", "finit", "", "", 0},
    {"9B DB E4", "fsetpm", "", "", 0},
    {"9B D9 F8", "wait", "", "", 1},
};
INSTANTIATE_TEST_SUITE_P(Tables, DisasmTable, ::testing::ValuesIn(kTableRows), RowName);

TEST(Disasm, ControlRegisterSetsItsResultBit)
{
    // Compared without a mask, unlike in the table test, so a stray extra bit would fail here.
    EXPECT_EQ(Decode(Bytes("0F 22 D8")).result, kDisasmValid | kDisasmSpecialRegister);
    // C8 is 11 001 000 in binary: the middle field, 1, selects dr1 and the low field, 0, selects
    // eax.
    EXPECT_EQ(Decode(Bytes("0F 23 C8")).operands, "dr1,eax");
    // The counterpart: an ordinary register move must leave the special-register bit clear.
    EXPECT_EQ(Decode(Bytes("8B C0")).result, kDisasmValid);
}

TEST(Disasm, HexWithoutCommentsShowsTheTargetInTheOperands)
{
    // The settings are global and stay in force until they are changed again. With the first flag
    // set and the second clear, the target 0x1000 + 5 has no comment to go to and is added to the
    // operands.
    Disasm_SetDumpHooks({true, false, nullptr});
    EXPECT_EQ(Decode(Bytes("E8 00 00 00 00")).operands, "$+0x5 (0x00001005)");
    Disasm_SetDumpHooks({true, true, nullptr});
    EXPECT_EQ(Decode(Bytes("E8 00 00 00 00")).operands, "$+0x5");
    // Needed because other tests in the same process decode with whatever settings are left, and
    // the table rows expect the defaults.
    Disasm_ResetDumpHooks();
    EXPECT_EQ(Decode(Bytes("E8 00 00 00 00")).operands, "$+0x5");
}

// A callback that records what it was asked and answers from a table.
struct Naming {
    // One question the decoder put to the callback.
    struct Call {
        int kind;
        std::uint32_t value, second, address;
        // Position of the operand bytes counted from the start of the instruction, so it stays
        // meaningful after the buffer is gone.
        int offset;
    };
    // Grows with every decode; a test that decodes several instructions has to clear it before it
    // checks counts or indices.
    std::vector<Call> calls;
    // Refreshed for each decode, as every one has a new buffer. It dangles afterwards and must not
    // be used between decodes.
    const std::uint8_t *start = nullptr;
    std::uint32_t address = 0;
    // The one kind that gets a name. It stays at -1 in tests that only want the questions
    // recorded.
    int nameKind = -1;
    // Borrowed, so the text has to live until the decode returns.
    const char *name = "";
};

// Records the question before deciding on an answer, so unanswered ones are counted as well.
// Returning null means there is no name and the decoder prints its own text; otherwise the name is
// copied into the decoder's buffer, cut to kDisasmTextSize - 1 characters.
const char *NameOperand(void *context, const std::uint8_t *operandBytes, std::uint32_t operandAddress, int kind,
                        std::uint32_t value, std::uint32_t second, char *text)
{
    Naming &n = *static_cast<Naming *>(context);
    n.calls.push_back({kind, value, second, operandAddress, static_cast<int>(operandBytes - n.start)});
    if (kind != n.nameKind)
        return nullptr;
    std::snprintf(text, kDisasmTextSize, "%s", n.name);
    return text;
}

// Like Decode, but with the recording callback, always in 32-bit mode and at 0x401000. It adds to
// the recorded calls and does not clear them.
Decoded DecodeNamed(Naming &naming, const char *hex)
{
    std::vector<std::uint8_t> bytes = Bytes(hex);
    char mnemonic[kDisasmTextSize], operands[kDisasmTextSize], comment[kDisasmTextSize];
    std::uint32_t length = 0;
    // Must be set before the decode, because NameOperand subtracts it to get each offset.
    naming.start = bytes.data();
    naming.address = 0x401000;
    std::uint16_t result = Disasm_DecodeInstruction(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0x401000, 0,
                                                    mnemonic, operands, comment, &naming, &length, NameOperand);
    return {result, length, mnemonic, operands, comment};
}

TEST(DisasmCallback, NamedBaseRegisterTakesTheDisplacement)
{
    Naming naming;
    naming.nameKind = kDisasmKindBaseDisp;
    naming.name = "local";
    // ModRM 45 is 01 000 101 in binary: register field 0 is eax, base field 5 is ebp, and the byte
    // F8 that follows is the displacement -8.
    Decoded d = DecodeNamed(naming, "8B 45 F8");
    EXPECT_EQ(d.operands, "eax,dword ptr [local]");
    // The name hides the register and offset, so the text it replaced moves to the comment.
    EXPECT_EQ(d.comment, "; ebp-0x8");
    // eax first (reg field), then the base with its displacement; the
    // displacement itself is no longer asked for.
    ASSERT_EQ(naming.calls.size(), 2u);
    EXPECT_EQ(naming.calls[0].kind, kDisasmKindRegister);
    EXPECT_EQ(naming.calls[1].kind, kDisasmKindBaseDisp);
    EXPECT_EQ(naming.calls[1].value, 0xFFFFFFF8u);
    // The base register arrives by number, here 5 for ebp, next to the sign-extended displacement
    // in value.
    EXPECT_EQ(naming.calls[1].second, 5u);
    EXPECT_EQ(naming.calls[1].offset, 1);  // the ModRM byte
}

TEST(DisasmCallback, KindsAddressesAndValuesOfEachOperand)
{
    Naming naming;
    // Opcode at 0, ModRM at 1, SIB at 2, displacement at 3 to 6, immediate at 7 to 10; the offsets
    // below follow from this. Three calls mean that the index register ecx is not asked about
    // separately.
    DecodeNamed(naming, "C7 84 88 00 10 00 00 78 56 34 12");  // mov dword ptr [eax+ecx*4+0x1000],0x12345678
    ASSERT_EQ(naming.calls.size(), 3u);
    EXPECT_EQ(naming.calls[0].kind, kDisasmKindBaseDisp);
    EXPECT_EQ(naming.calls[0].offset, 2);  // the SIB byte
    // The base with its displacement got no name, so the displacement is now offered on its own.
    // In the test above the name made this second question unnecessary.
    EXPECT_EQ(naming.calls[1].kind, kDisasmKindAddress);
    EXPECT_EQ(naming.calls[1].value, 0x1000u);
    EXPECT_EQ(naming.calls[1].offset, 3);
    // The address of the operand bytes, 0x401000 + 3, not of the instruction.
    EXPECT_EQ(naming.calls[1].address, 0x401003u);
    EXPECT_EQ(naming.calls[2].kind, kDisasmKindUnsigned);
    EXPECT_EQ(naming.calls[2].offset, 7);

    naming.calls.clear();
    DecodeNamed(naming, "83 C0 F0");
    ASSERT_EQ(naming.calls.size(), 2u);
    // The first call was for eax. The immediate byte F0 is sign-extended before the callback sees
    // it.
    EXPECT_EQ(naming.calls[1].kind, kDisasmKindSigned);
    EXPECT_EQ(naming.calls[1].value, 0xFFFFFFF0u);

    naming.calls.clear();
    DecodeNamed(naming, "E8 10 00 00 00");
    ASSERT_EQ(naming.calls.size(), 1u);
    EXPECT_EQ(naming.calls[0].kind, kDisasmKindBranch);
    // The callback gets the finished target, not the displacement: 0x401000 + 5 bytes of
    // instruction + 0x10.
    EXPECT_EQ(naming.calls[0].value, 0x401015u);
    EXPECT_EQ(naming.calls[0].offset, 1);

    naming.calls.clear();
    DecodeNamed(naming, "1E");  // push ds: segment registers are 24-29
    ASSERT_EQ(naming.calls.size(), 1u);
    EXPECT_EQ(naming.calls[0].kind, kDisasmKindRegister);
    EXPECT_EQ(naming.calls[0].value, 27u);

    naming.calls.clear();
    DecodeNamed(naming, "DC C2");
    // A single call, for the register in the low three bits of C2, which is 2. The fixed st(0) of
    // such forms raises no question.
    ASSERT_EQ(naming.calls.size(), 1u);
    EXPECT_EQ(naming.calls[0].kind, kDisasmKindX87);
    EXPECT_EQ(naming.calls[0].value, 2u);

    naming.calls.clear();
    DecodeNamed(naming, "0F 21 C8");
    ASSERT_EQ(naming.calls.size(), 2u);
    EXPECT_EQ(naming.calls[1].kind, kDisasmKindSpecialRegister);
    // dr1 is reported as 9, which is 8 above its register number.
    EXPECT_EQ(naming.calls[1].value, 9u);
}

// Has the signature the third dump setting expects. The static buffer keeps the returned text
// valid after the call, but only until the next call overwrites it.
const char *Unmangled(const char *name)
{
    static char buffer[512];
    return UnmangleX86_UnmangleSymbol(name, buffer, sizeof buffer, false, true, false);
}

TEST(DisasmCallback, NamesReplaceOperandsAndShowTheirReadableForm)
{
    // Stays installed for all the decodes below and is removed at the end of the test.
    Disasm_SetDumpHooks({false, false, Unmangled});
    Naming naming;
    naming.nameKind = kDisasmKindBranch;
    naming.name = "?f@@YAXXZ";
    Decoded d = DecodeNamed(naming, "E8 10 00 00 00");
    EXPECT_EQ(d.operands, "?f@@YAXXZ");
    EXPECT_EQ(d.comment, "; void f(void)");

    naming.nameKind = kDisasmKindAddress;
    naming.name = "?g@@3HA";
    d = DecodeNamed(naming, "A1 00 20 40 00");
    // With an absolute address the name stands for the entire memory operand.
    EXPECT_EQ(d.operands, "eax,dword ptr ?g@@3HA");
    EXPECT_EQ(d.comment, "; int g");
    d = DecodeNamed(naming, "8B 80 00 20 40 00");
    // Here only the displacement is named. The base eax keeps its place because its own question,
    // of kind kDisasmKindBaseDisp, goes unanswered.
    EXPECT_EQ(d.operands, "eax,dword ptr [eax+?g@@3HA]");

    naming.nameKind = kDisasmKindUnsigned;
    naming.name = "_data";
    d = DecodeNamed(naming, "68 00 20 40 00");
    // A named immediate is written with "offset" so that it reads as an address and not as the
    // contents of memory; the number itself moves to the comment.
    EXPECT_EQ(d.operands, "offset _data");
    EXPECT_EQ(d.comment, "; 0x402000");

    naming.nameKind = kDisasmKindRegister;
    naming.name = "count";
    d = DecodeNamed(naming, "89 C8");
    EXPECT_EQ(d.operands, "count,count");
    // Both operands are registers and both get the same name, so the comment lists the replaced
    // ones in operand order.
    EXPECT_EQ(d.comment, "; eax, ecx");

    naming.name = "";  // an empty text is no name
    d = DecodeNamed(naming, "89 C8");
    EXPECT_EQ(d.operands, "eax,ecx");
    // Without this, later tests would still run names through Unmangled.
    Disasm_ResetDumpHooks();
}

TEST(DisasmCallback, LongNamesAreCutAt510Characters)
{
    Naming naming;
    naming.nameKind = kDisasmKindBranch;
    // Kept in a variable because the naming holds just a pointer into it during the decode.
    std::string longName(600, 'x');
    naming.name = longName.c_str();
    Decoded d = DecodeNamed(naming, "E8 10 00 00 00");
    // An overlong name is shortened, neither rejected nor written past the end of the text buffer.
    EXPECT_EQ(d.operands.size(), 510u);
}

// Every prefix of a valid instruction that is shorter than it is decoded
// within its bytes: invalid with length 1, or a shorter valid instruction.
TEST(DisasmBounds, TruncatedInstructionsStayWithinTheirBytes)
{
    // Each sample ends in a different kind of tail, so that the cuts fall in different places: an
    // immediate after a SIB byte and displacement, the selector after 0F 0F, a joined wait, a far
    // pointer, a compare predicate, repeated prefixes and an absolute address.
    const char *samples[] = {"C7 84 88 00 10 00 00 78 56 34 12",
                             "0F 0F 40 10 0D",
                             "9B D9 38",
                             "EA 78 56 34 12 10 00",
                             "66 0F C2 00 07",
                             "F3 F3 8D 84 20 00 00 00 00",
                             "64 A1 00 00 00 00",
                             "69 C0 00 01 00 00"};
    for (const char *sample : samples) {
        std::vector<std::uint8_t> full = Bytes(sample);
        // If the full sample did not decode to its whole length, the cuts below would prove
        // nothing, so the test stops here.
        ASSERT_EQ(Decode(full).length, full.size()) << sample;
        // Covers every cut from one byte to one short of the full length; the empty input is
        // checked after the loop.
        for (std::size_t n = 1; n < full.size(); ++n) {
            std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            Decoded d = Decode(cut);
            EXPECT_LE(d.length, n) << sample << " cut to " << n;
            if (d.result == 0) {
                EXPECT_EQ(d.mnemonic, "db ");
            }
        }
    }
    // Empty input is the case where the length is 0. A caller that advances by the length must
    // therefore check for the end itself, as the loop in the next test does.
    Decoded none = Decode({});
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.length, 0u);
}

TEST(DisasmBounds, RandomBytesNeverReadPastTheSection)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(24);
    for (int round = 0; round < 2000; ++round) {
        // Between 1 and 40 bytes, never empty.
        std::vector<std::uint8_t> section(1 + random() % 40);
        for (std::uint8_t &b : section)
            b = static_cast<std::uint8_t>(random());
        // Odd rounds decode as 16-bit code, even ones as 32-bit.
        std::uint32_t flags = (round & 1) ? kDisasm16Bit : 0;
        std::size_t offset = 0;
        // Walks the section as a dump would, each instruction starting where the previous one
        // ended, so invalid bytes are stepped over one decode at a time.
        while (offset < section.size()) {
            // Each instruction gets exactly the bytes left, in a buffer of its own.
            std::vector<std::uint8_t> rest(section.begin() + static_cast<std::ptrdiff_t>(offset), section.end());
            Decoded d = Decode(rest, 0x1000 + static_cast<std::uint32_t>(offset), flags);
            // A length of 0 would keep the loop at the same offset forever, which is why this is
            // an ASSERT that leaves the test.
            ASSERT_GE(d.length, 1u);
            // A longer length would push the offset past the end of the section.
            ASSERT_LE(d.length, rest.size());
            ASSERT_LT(d.mnemonic.size(), 511u);
            offset += d.length;
        }
    }
}

}  // namespace
