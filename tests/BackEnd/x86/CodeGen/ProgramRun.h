// Running hand-built functions: generate statement lists into one object,
// compile C companions with clang, link with lld-link and the test runtime,
// run under Wine and read the exit code.
#pragma once

#include <fstream>
#include <string>
#include <unistd.h>

#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/StatementBuilder.h"
#include "FrontEnd/C/CFunc.h"
#include "support/ToolRun.h"

// Generates `body` as `function`, with `params` as its parameter objects.
inline void GenerateFunction(Object *function, sb::Body &body, std::initializer_list<Object *> params = {})
{
    CFunc_Arguments = nullptr;
    ObjectList **tail = &CFunc_Arguments;
    for (Object *p : params) {
        auto *l = sb::make<ObjectList>();
        l->object = p;
        *tail = l;
        tail = &l->next;
    }
    FunctionBody fb{};
    fb.statements = body.first;
    fb.function = function;
    CodeGen_Generator(&fb);
    CFunc_Arguments = nullptr;
}

class ProgramRunTest : public CodeGenMessagesTest {
protected:
    std::string dir;
    std::string runOutput;  // what Wine printed for the last program run
    void SetUp() override
    {
        CodeGenMessagesTest::SetUp();
        CodeGen_Setup();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        dir = std::string(QZ_BINARY_DIR) + "/program-run-" + std::to_string(getpid()) + "-" + name;
        RunTool("mkdir -p '" + dir + "'");
    }
    void TearDown() override
    {
        CFunc_Arguments = nullptr;
        CodeGen_Cleanup();
        RunTool("rm -rf '" + dir + "'");
        CodeGenMessagesTest::TearDown();
    }

    std::string WriteObject(const std::string &stem)
    {
        std::vector<uint8_t> bytes = ObjGen_Finish();
        std::string obj = dir + "/" + stem + ".obj";
        std::ofstream out(obj, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return obj;
    }
    // Compiles C source with clang for the target; returns the object.
    std::string CompileC(const std::string &source, const std::string &stem)
    {
        std::string c = dir + "/" + stem + ".c";
        std::ofstream(c) << source << "\n";
        std::string obj = c + ".obj";
        ToolResult r = RunTool("clang --target=i686-pc-windows-msvc -O0 -w -c '" + c + "' -o '" + obj + "'");
        EXPECT_EQ(r.status, 0) << r.output;
        return "'" + obj + "'";
    }
    std::string Runtime()
    {
        std::string objs;
        for (const char *file : {"start.c", "stack_alloc.s", "longlong.c", "clear.c"}) {
            std::string obj = dir + "/" + file + ".obj";
            ToolResult r = RunTool("clang --target=i686-pc-windows-msvc -c '" + std::string(QZ_SOURCE_DIR) +
                                   "/tests/runtime/" + file + "' -o '" + obj + "'");
            EXPECT_EQ(r.status, 0) << r.output;
            objs += " '" + obj + "'";
        }
        return objs;
    }
    // Links the objects (quoted, space separated) with the runtime and runs
    // the program; `libraries` are further import libraries.
    int LinkAndRun(const std::string &objects, const std::string &stem, const std::string &libraries = "")
    {
        std::string exe = dir + "/" + stem + ".exe";
        ToolResult linked =
            RunTool("lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib /safeseh:no /out:'" + exe +
                    "' " + objects + Runtime() +
                    " /usr/i686-w64-mingw32/lib/libmsvcrt.a /usr/i686-w64-mingw32/lib/libkernel32.a " + libraries);
        EXPECT_EQ(linked.status, 0) << linked.output;
        if (linked.status != 0)
            return -1;
        ToolResult ran = RunUnderWine(exe);
        runOutput = ran.output;
        return ran.status;
    }
    std::string Disassemble(const std::string &obj)
    {
        return RunTool("llvm-objdump -d -r --no-show-raw-insn --x86-asm-syntax=intel '" + obj + "'").output;
    }
    std::string Reported()
    {
        std::string all;
        for (auto &r : Reports())
            all += r.text + "\n";
        return all;
    }
};
