// A host that records what the compiler reports through the plug-in API's
// message calls, with the compiler's message context set up as a compile
// request does it (tables registered, formatter, recovery point, filter).
#pragma once

#include "tests/FrontEnd/C/CompileDoubles.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/Messages.h"
#include "Src/Library/PluginAPI.h"

// A name node outside the name table.
struct FixedName {
    explicit FixedName(const char *text)
    {
        node = new (storage) NameNode{};
        std::snprintf(node->text, sizeof storage - sizeof(NameNode), "%s", text);
    }
    alignas(NameNode) char storage[sizeof(NameNode) + 400];
    NameNode *node;
};

struct HostReport {
    bool hasRef = false;
    std::string path;
    uint32_t line = 0;
    uint16_t tokenOffset = 0;
    uint16_t tokenLength = 0;
    std::string text;
    std::string second;
    int16_t kind = -1;
    int32_t code = 0;
};

struct HostCapture {
    static inline std::vector<HostReport> reports;
    static inline std::vector<std::string> statuses;
    static inline std::vector<int32_t> lines;
    static inline KXResult reportResult = kKXNoErr;
    static inline KXResult displayResult = kKXNoErr;

    static KXResult Report(KXPluginPrivateContext *, const KXMessageRefOS *ref, const char *text, const char *second,
                           int16_t kind, int32_t number)
    {
        HostReport r;
        if (ref) {
            r.hasRef = true;
            r.path = std::string(ref->sourceFile.path.s) + ref->sourceFile.name.s;
            r.line = ref->fileReference;
            r.tokenOffset = ref->tokenOffset;
            r.tokenLength = ref->tokenLength;
        }
        r.text = text ? text : "<null>";
        r.second = second ? second : "<null>";
        r.kind = kind;
        r.code = number;
        reports.push_back(r);
        return reportResult;
    }
    static KXResult Status(KXPluginPrivateContext *, const char *text, const char *)
    {
        statuses.push_back(text ? text : "<null>");
        return kKXNoErr;
    }
    static KXResult Lines(KXPluginPrivateContext *, int32_t count)
    {
        lines.push_back(count);
        return displayResult;
    }
    static KXResult Allocate(KXPluginPrivateContext *, uint32_t size, uint8_t, void **out)
    {
        *out = std::malloc(size ? size : 1);
        return *out ? kKXNoErr : kKXOutOfMemory;
    }
    static KXResult Free(KXPluginPrivateContext *, void *memory, uint8_t)
    {
        std::free(memory);
        return kKXNoErr;
    }

    // A compiler request context whose callback tables serve the message
    // calls and plain memory blocks.
    static KXPluginPrivateContext *PluginContext()
    {
        static KXShadowRecord shadow{};
        static KXBaseCallbacks base{};
        static KXCompilerLinkerCallbacks clTable{};
        static KXCompilerLinkerContext context{};
        if (!context.base.callbacks) {
            shadow.apiLevel = KXAPILEVEL_PATH;
            base.ReportMessage = Report;
            base.ShowStatus = Status;
            base.AllocateMemory = Allocate;
            base.FreeMemory = Free;
            clTable.DisplayLines = Lines;
            context.base.apiVersion = 15;
            context.base.shadow = &shadow;
            context.base.shellSignature = KXSHELLSIGNATURE;
            context.base.pluginType = 0x436F6D70;   // 'Comp'
            context.base.callbacks = &base;
            context.clCallbacks = &clTable;
        }
        return &context.base;
    }

    static void Install()
    {
        static const bool registered = MsgTables_RegisterCompilerTables();
        ASSERT_TRUE(registered);
        reports.clear();
        statuses.clear();
        lines.clear();
        reportResult = kKXNoErr;
        displayResult = kKXNoErr;
    }
    static void Remove() {}
};

// The compiler's message context and diagnostics state around each test.
class CompilerMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&copts, 0, sizeof copts);
        HostCapture::Install();
        ASSERT_EQ(Mem_InitPools(CError_Abort), 0);
        Msg_Init();
        Compiler_MessageContext = Msg_NewContext(HostCapture::PluginContext(), 10000, 1, 404, 0, 10099, 0, 325, 327);
        ASSERT_NE(Compiler_MessageContext, nullptr);
        Msg_SetFormatter(Compiler_MessageContext, CError_FormatMessage);
        Msg_SetFatalJump(Compiler_MessageContext, &CError_RecoveryPoint);
        CError_Init();
        CError_OutOfMemory = 0;
        CError_AnyErrors = CError_FunctionErrors = 0;
        // The lexer reads a text of empty lines, so that a test can move to
        // a fresh source line (the per-line throttle keys on the line count).
        NameTable_Init();
        CPreprocessor_Setup(HostCapture::PluginContext(), Compiler_MessageContext, nullptr);
        static const std::string kLines(100000, '\n');
        lexer_push_string("(lines)", kLines.c_str(), std::uint32_t(kLines.size()), true);
        NextLine();
        NoTokenPosition();
        CompileDoubles::tokens = nullptr;
        CompileDoubles::tokenCount = CompileDoubles::tokenIndex = 0;
        CurTokenCode = 0;
        AsmMode = 0;
    }
    void TearDown() override
    {
        CPreprocessor_Cleanup();
        Msg_DisposeContext(&Compiler_MessageContext);
        Mem_FreeAllPools();
        HostCapture::Remove();
        std::memset(&copts, 0, sizeof copts);
        CompileDoubles::tokens = nullptr;
        CPrep_ResetTokenPosition();
        CError_Trap = nullptr;
    }
    static std::vector<HostReport> &Reports() { return HostCapture::reports; }
    // Forgets the reports and moves to a fresh source line, so that the
    // per-line throttle does not drop the next message.
    static void ClearReports()
    {
        HostCapture::reports.clear();
        NextLine();
        CError_ResetLastErrorPos();
    }
    // Reads one more line of the lexer's text.
    static void NextLine()
    {
        LexToken token{};
        lexer_next_token(&token);
    }
    // Reads lines until `count` lines were read in all.
    static void LinesRead(int32_t count)
    {
        while (lexer_get_total_lines() < count)
            NextLine();
    }
    static void TokenPosition(const SourceRef &ref) { CPrep_SetTokenPosition(&ref); }
    // The parser's token has no position: reports carry none.
    static void NoTokenPosition()
    {
        SourceRef none{};
        CPrep_SetTokenPosition(&none);
    }
    static int Count(int16_t kind)
    {
        int n = 0;
        for (const HostReport &r : HostCapture::reports)
            n += r.kind == kind;
        return n;
    }
    // The message number of the last report under the code base, 0 for none.
    static int32_t LastNumber(int32_t codeBase)
    {
        return HostCapture::reports.empty() ? 0 : HostCapture::reports.back().code - codeBase;
    }
    static int16_t LastKind() { return HostCapture::reports.empty() ? -1 : HostCapture::reports.back().kind; }
};
