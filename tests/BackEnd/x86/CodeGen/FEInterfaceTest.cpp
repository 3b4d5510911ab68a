// The target's pragmas run through the lexer and the compiler's pragma hook
// as a file's compile does; the lists they collect reach the object's
// ".drectve" section; the precompiled-header block of the lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "tests/FrontEnd/C/HostCapture.h"

namespace {

class TargetPragmaTest : public CompilerMessagesTest {
protected:
    void SetUp() override
    {
        CompilerMessagesTest::SetUp();
        CPrep_InitPragmaTable();
        CPrep_ResetPragmas();
        hooks = PrepCallbacks{};
        hooks.pragma = CPrep_DoPragma;
        CPreprocessor_SetCallbacks(&hooks);
        // The copy is taken before warn_illpragma is set below, so initialOptions holds the flag's
        // earlier value.
        initialOptions = static_cast<CompilerOptions *>(Mem_GlobalAlloc(sizeof(CompilerOptions)));
        std::memcpy(static_cast<void *>(initialOptions), &copts, sizeof(CompilerOptions));
        copts.warn_illpragma = 1;
        CodeGen_CleanupFrontEndInterface();
    }
    void TearDown() override
    {
        CodeGen_CleanupFrontEndInterface();
        initialOptions = nullptr;
        CompilerMessagesTest::TearDown();
    }
    static void Run(const std::string &text) { ReadThroughLexer(text); }
    int IllegalPragmas()
    {
        int n = 0;
        // Counts reports of this one code; other diagnostics, such as the unknown processor
        // warning, do not change the result.
        for (const HostReport &r : HostCapture::reports)
            n += r.code == 10099 + 87;
        return n;
    }
    // A member, not a local of SetUp, because its address is handed to the preprocessor and must
    // stay valid while the test body runs.
    PrepCallbacks hooks{};
};

TEST_F(TargetPragmaTest, CommentKindsFillTheirLists)
{
    struct Case {
        const char *lines;
        const char *directives;
        const char *comment;
        int illegal;
    } cases[] = {
        {"#pragma comment(lib, \"mylib.lib\")\n#pragma comment(lib, \"other\")\n#pragma comment(lib, \"mylib.lib\")\n",
         "-defaultlib:other -defaultlib:mylib ", "", 0},
        {"#pragma comment(linker, \"/include:_f\")\n#pragma comment(exestr, \"built\")\n",
         "/include:_f -?comment:\"built\" ", "", 0},
        {"#pragma comment(user, \"hello\")\n#pragma comment(compiler)\n", "", "hello ", 0},
        {"#pragma comment(user, \"\")\n", "", "", 1},
        {"#pragma comment(lib)\n", "", "", 1},
        {"#pragma comment(bogus, \"x\")\n", "", "", 1},
        {"#pragma comment(lib, \"a\"\n", "", "", 1},
        {"#pragma function(memcpy, strlen)\n#pragma component(browser, off, references)\n", "", "", 0},
        {"#pragma component(browser\n", "", "", 1},
        // Operands through macros, as Windows headers name their libraries.
        {"#define LIB \"user32\"\n#define ARGS lib, LIB)\n#pragma comment(lib, LIB)\n#pragma comment(ARGS\n",
         "-defaultlib:user32 ", "", 0},
    };
    for (const Case &c : cases) {
        // Without this the texts of earlier rows would still be in the lists and break the exact
        // comparisons.
        CodeGen_CleanupFrontEndInterface();
        ClearReports();
        Run(c.lines);
        EXPECT_STREQ(CodeGen_GetDirectiveText(), c.directives) << c.lines;
        EXPECT_STREQ(CodeGen_GetCommentText(), c.comment) << c.lines;
        EXPECT_EQ(IllegalPragmas(), c.illegal) << c.lines;
    }
}

// Reads the raw data of a named section from a COFF image.
std::string SectionData(const std::vector<uint8_t> &image, const char *name)
{
    // Reads a little-endian word. The top byte is widened to unsigned before its shift, since a
    // byte of 0x80 or more shifted by 24 does not fit a signed int.
    auto u32 = [&](size_t at) {
        return uint32_t(image[at] | image[at + 1] << 8 | image[at + 2] << 16 | uint32_t(image[at + 3]) << 24);
    };
    unsigned count = image[2] | image[3] << 8;
    for (unsigned i = 0; i < count; ++i) {
        // Section headers of 40 bytes follow the 20-byte file header directly, as an object file
        // has no optional header: section 0 is at 20, section 1 at 60.
        size_t h = 20 + 40 * i;
        // The name field is eight bytes and ".drectve" fills it with no terminator, so the
        // comparison must stop at eight.
        if (!std::strncmp(reinterpret_cast<const char *>(&image[h]), name, 8)) {
            // Offsets 16 and 20 of a section header hold the raw data's size and its file
            // position.
            uint32_t size = u32(h + 16), offset = u32(h + 20);
            return std::string(image.begin() + offset, image.begin() + offset + size);
        }
    }
    // A text no section is expected to hold, so a missing section shows up differently from an
    // empty one.
    return "(no section)";
}

TEST_F(TargetPragmaTest, LibraryCommentReachesTheObjectsDirectives)
{
    ObjGen_Setup();
    Run("#pragma comment(lib, \"kernel32.lib\")\n#pragma comment(linker, \"/subsystem:console\")\n");
    std::vector<uint8_t> image = ObjGen_Finish();
    ObjGen_Cleanup();
    EXPECT_EQ(SectionData(image, ".drectve"), "-defaultlib:kernel32 /subsystem:console ");
}

TEST_F(TargetPragmaTest, ProcessorAndThunkSize)
{
    // The rows depend on their order. k7 sets 5 and pentiumIII sets 6; pentium4 is unknown, so it
    // warns and leaves 6. Each reset undoes one accepted setting: the first returns to 5, the
    // second to the initial 0. Had the rejected name been saved too, the first reset would have
    // given 6.
    struct Case {
        const char *line;
        int processor;
        int warnings71;
    } cases[] = {
        {"#pragma x86_processor(k7)\n", 5, 0},       {"#pragma x86_processor(pentiumIII)\n", 6, 0},
        {"#pragma x86_processor(pentium4)\n", 6, 1}, {"#pragma x86_processor reset\n", 5, 0},
        {"#pragma x86_processor reset\n", 0, 0},
    };
    for (const Case &c : cases) {
        ClearReports();
        Run(c.line);
        EXPECT_EQ(copts.x86_processor, c.processor) << c.line;
        int n = 0;
        for (const HostReport &r : HostCapture::reports)
            n += r.text.find("unknown processor 'pentium4' (use one of") != std::string::npos;
        EXPECT_EQ(n, c.warnings71) << c.line;
        EXPECT_EQ(IllegalPragmas(), 0) << c.line;
    }
    EXPECT_EQ(CodeGen_FindProcessor("athlonIV"), 8);
    // Processor 5 was selected above as "k7", yet its number maps back to the name "athlon".
    EXPECT_STREQ(CodeGen_GetProcessorName(5), "athlon");
    EXPECT_STREQ(CodeGen_GetProcessorName(8), "athlonIV");
    EXPECT_EQ(CodeGen_GetProcessorName(9), nullptr);

    ClearReports();
    Run("#pragma profile_thunk_size(8)\n");
    EXPECT_EQ(copts.profile_thunk_size, 8);
    Run("#pragma profile_thunk_size(300)\n");
    EXPECT_EQ(copts.profile_thunk_size, 8);
    EXPECT_EQ(IllegalPragmas(), 1);
}

TEST_F(TargetPragmaTest, SegmentNames)
{
    ObjGen_Setup();
    // Two strings, one string, empty parentheses and no parentheses are all accepted; a number or
    // a missing closing parenthesis is illegal.
    struct Case {
        const char *line;
        int illegal;
    } cases[] = {
        {"#pragma data_seg(\"mydata\", \"DATA\")\n", 0},
        {"#pragma code_seg(\"mytext\")\n", 0},
        {"#pragma code_seg()\n", 0},
        {"#pragma bss_seg\n", 0},
        {"#pragma const_seg(42)\n", 1},
        {"#pragma code_seg(\"x\"\n", 1},
    };
    for (const Case &c : cases) {
        ClearReports();
        Run(c.line);
        EXPECT_EQ(IllegalPragmas(), c.illegal) << c.line;
    }
    ObjGen_Cleanup();
}

TEST_F(TargetPragmaTest, PrecompiledHeaderBlock)
{
    append_named_list(".drectve", false, "%s ", "-defaultlib:a");
    append_named_list(".comment", false, "%s ", "note");
    std::vector<uint8_t> block;
    CodeGen_WritePrecompilerData(&block);
    // Each text follows a four-byte length and is stored without a terminator: "-defaultlib:a "
    // has 14 characters and "note " has 5, so the block is 27 bytes.
    ASSERT_EQ(block.size(), 4u + 14 + 4 + 5);
    // Empties the lists, so the texts checked below can only come from the block.
    CodeGen_CleanupFrontEndInterface();
    CodeGen_ReadPrecompilerData(block.data(), uint32_t(block.size()));
    EXPECT_STREQ(CodeGen_GetDirectiveText(), "-defaultlib:a ");
    EXPECT_STREQ(CodeGen_GetCommentText(), "note ");

    // A first length that leaves no room for the second length word, a
    // second text that runs past the end, and one that stops short, are
    // internal errors.
    std::vector<std::vector<uint8_t>> bad = {
        {4, 0, 0, 0, 'a', 'b', 'c', 'd'},
        {0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b'},
        {0, 0, 0, 0, 1, 0, 0, 0, 'a', 'b'},
        {1, 0, 0},
    };
    // In the first block the length word and its 4 bytes use up all eight. The second claims 3
    // bytes where 2 remain, the third claims 1 and leaves one over, and the fourth is shorter than
    // a length word. The two lengths must therefore account for the block exactly.
    for (auto &b : bad) {
        ClearReports();
        EXPECT_THROW(CodeGen_ReadPrecompilerData(b.data(), uint32_t(b.size())), CErrorRecovery);
    }
}

TEST_F(TargetPragmaTest, UniqueItemsMoveToTheEnd)
{
    append_named_list(".drectve", true, "-defaultlib:%s ", "x");
    append_named_list(".drectve", true, "-defaultlib:%s ", "y");
    append_named_list(".drectve", true, "-defaultlib:%s ", "x");
    EXPECT_STREQ(CodeGen_GetDirectiveText(), "-defaultlib:y -defaultlib:x ");
    // A list name that is not known raises an error instead of starting a new list.
    EXPECT_THROW(append_named_list(".other", false, "z"), CErrorRecovery);
}

}  // namespace

namespace {

TEST_F(TargetPragmaTest, ThrowRoutineFollowsTheExceptionScheme)
{
    // The candidates and the chosen routine are global, so both are cleared here and again at the
    // end.
    CodeGen_ForgetThrowCandidates();
    CodeGen_ThrowFunction = nullptr;
    EXPECT_TRUE(CodeGen_SetupThrowFunction(1));
    EXPECT_EQ(CodeGen_ThrowFunction, nullptr);  // nothing declared yet
    for (int ms = 0; ms < 2; ++ms) {
        copts.microsoft_exceptions = uint8_t(ms);
        // On the second pass CodeGen_ThrowFunction still points at the first scheme's routine, so
        // the name check also shows that the setup replaces an earlier choice.
        CodeGen_DeclareRuntimeFunctions();
        CodeGen_SetupThrowFunction(1);
        ASSERT_NE(CodeGen_ThrowFunction, nullptr);
        auto *type = static_cast<FunctionType *>(CodeGen_ThrowFunction->type);
        int count = 0;
        for (FunctionParam *p = type->args; p; p = p->next)
            ++count;
        EXPECT_STREQ(CodeGen_ThrowFunction->name->text, ms ? "_CxxThrowException" : "__throw");
        EXPECT_EQ(count, ms ? 2 : 3);
        // Compares the whole masked field: the Microsoft routine has both convention bits set, the
        // other just the cdecl one.
        EXPECT_EQ(type->attributes & FUNC_CALL_MASK, ms ? (FUNC_CALL_CDECL | FUNC_CALL_STDCALL) : FUNC_CALL_CDECL);
    }
    CodeGen_ForgetThrowCandidates();
    CodeGen_ThrowFunction = nullptr;
}

TEST_F(TargetPragmaTest, PlatformPragmaAndQuery)
{
    CodeGen_ResetPlatformMode();
    copts.avoid_ebp = 1;
    EXPECT_EQ(CInt64_GetLongLong(CPrep_OptionValue("orvantis", false)), 0);
    Run("#pragma orvantis\n");
    EXPECT_EQ(CInt64_GetLongLong(CPrep_OptionValue("orvantis", false)), 1);
    EXPECT_EQ(copts.use_movsx_movzx, 1);
    EXPECT_EQ(copts.old_mmcall_mangling, 1);
    EXPECT_EQ(copts.avoid_ebp, 0);
    // The 7 is a marker: a query for an unknown option returns false and must leave the output
    // untouched.
    std::int64_t value = 7;
    EXPECT_FALSE(CodeGen_QueryPlatformOption("other", &value));
    EXPECT_EQ(value, 7);
    CodeGen_ResetPlatformMode();
}

TEST_F(TargetPragmaTest, MarkedStaticObjectsBecomeExtern)
{
    Object o{};
    o.sclass = SCLASS_STATIC;
    // The bit 0x1000 marks the object. Adjusting makes it extern, keeps the mark and adds 0x20000,
    // giving 0x21000; the unmarked object below stays static.
    o.qual = 0x1000;
    CodeGen_AdjustStorageClass(&o);
    EXPECT_EQ(o.sclass, SCLASS_EXTERN);
    EXPECT_EQ(o.qual, 0x21000u);
    Object plain{};
    plain.sclass = SCLASS_STATIC;
    CodeGen_AdjustStorageClass(&plain);
    EXPECT_EQ(plain.sclass, SCLASS_STATIC);
    EXPECT_FALSE(CodeGen_IsRuntimeHelperObject(&o));
}

}  // namespace
