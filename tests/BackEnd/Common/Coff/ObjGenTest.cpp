// Hand-built functions written through the object generator become COFF
// objects that the reference tools read, link and run.
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "support/ToolRun.h"

namespace {

std::string WorkDir()
{
    std::string dir = std::string(QZ_BINARY_DIR) + "/objgen-test-" + std::to_string(getpid());
    RunTool("mkdir -p '" + dir + "'");
    return dir;
}

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

class ObjGenTest : public CodeGenTest {
protected:
    // Generates the current instruction list as the body of `function`.
    void Generate(Object *function)
    {
        COFFSection *section = ObjGen_BeginFunction(function);
        CodeGen_CurrentFunctionRef = int32_t(ObjGen_AddObjectRef(section));
        Asm_SetStartAddr(ObjGen_GetSectionSize(section));
        Asm_GetInstLengthsAndLabels();
        ObjGen_EndFunctionHook();
        ObjGen_EndFunction(function);
    }

    // Links the object with lld-link or with our own linker and runs the
    // program under Wine; returns its exit status.
    int LinkAndRun(const std::string &obj, const char *entry, const char *library, bool ours = false)
    {
        std::string exe = obj + (ours ? ".qz.exe" : ".exe");
        std::string link = ours ? "'" + std::string(QZ_BINARY_DIR) +
                                      "/qzlink' -nostdlib -nodefaultlibs -subsystem console -main _" +
                                      std::string(entry) + " -o '" + exe + "' '" + obj + "'"
                                : "lld-link /nologo /entry:" + std::string(entry) +
                                      " /subsystem:console /nodefaultlib /safeseh:no /out:'" + exe + "' '" + obj + "'";
        if (library)
            link += std::string(" /usr/i686-w64-mingw32/lib/") + library;
        ToolResult linked = RunTool(link);
        EXPECT_EQ(linked.status, 0) << linked.output;
        ToolResult ran = RunUnderWine(exe);
        EXPECT_GE(ran.status, 0) << ran.output;
        return ran.status;
    }
};

// MOV ECX,OFFSET L1; JMP ECX; L1: MOV EAX,42; RETN. The jump through the
// label's address needs the DIR32 relocation to land.
TEST_F(ObjGenTest, LabelAddressAndReturnValueLinkAndRun)
{
    Object *main = Obj("main42", DATA_KIND_FUNCTION);
    uint32_t l1 = CodeGen_NewLabel();
    ResetInsts();
    AppendInst(X(OP_MOV, SZ_DWORD, R(1), L(l1)));
    AppendInst(X(OP_JMP, SZ_INDIRECT, R(1)));
    AppendInst(Label(l1));
    AppendInst(X(OP_MOV, SZ_DWORD, R(0), I(42)));
    AppendInst(X(OP_RETN, SZ_NONE));
    Generate(main);
    std::string dir = WorkDir();
    std::string obj = dir + "/main42.obj";
    WriteFile(obj, ObjGen_Finish());

    ToolResult dump = RunTool("llvm-readobj --sections --relocations --symbols '" + obj + "'");
    ASSERT_EQ(dump.status, 0) << dump.output;
    EXPECT_NE(dump.output.find("IMAGE_SCN_LNK_COMDAT"), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("IMAGE_REL_I386_DIR32 .text"), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("Selection: NoDuplicates"), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("Name: _main42"), std::string::npos) << dump.output;

    ToolResult disasm = RunTool("llvm-objdump -d --x86-asm-syntax=intel '" + obj + "'");
    EXPECT_NE(disasm.output.find("mov\teax, 42"), std::string::npos) << disasm.output;

    EXPECT_EQ(LinkAndRun(obj, "main42", nullptr), 42);
    EXPECT_EQ(LinkAndRun(obj, "main42", nullptr, true), 42);
    RunTool("rm -rf '" + dir + "'");
}

// PUSH 3; CALL _exit: a REL32 relocation to an external function.
TEST_F(ObjGenTest, CallToAnExternalFunctionLinksAndRuns)
{
    Object *main = Obj("main3", DATA_KIND_FUNCTION);
    Object *exitFunction = Obj("exit", DATA_KIND_FUNCTION);
    Oper target;
    NameRefOp(&target, exitFunction, 0);
    ResetInsts();
    AppendInst(X(OP_PUSH, SZ_DWORD, I(3)));
    AppendInst(X(OP_CALL, SZ_NEAR, target));
    AppendInst(X(OP_RETN, SZ_NONE));
    Generate(main);
    std::string dir = WorkDir();
    std::string obj = dir + "/main3.obj";
    WriteFile(obj, ObjGen_Finish());

    ToolResult dump = RunTool("llvm-readobj --sections --relocations --symbols '" + obj + "'");
    ASSERT_EQ(dump.status, 0) << dump.output;
    EXPECT_NE(dump.output.find("IMAGE_SCN_LNK_COMDAT"), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("IMAGE_REL_I386_REL32 _exit"), std::string::npos) << dump.output;

    EXPECT_EQ(LinkAndRun(obj, "main3", "libmsvcrt.a"), 3);
    EXPECT_EQ(LinkAndRun(obj, "main3", "libmsvcrt.a", true), 3);
    RunTool("rm -rf '" + dir + "'");
}

}  // namespace
