// Sets up what the back end needs for one object file around each test: the
// pools, the names, the opcode table, the standard operands, an empty
// instruction list and a fresh object generator; and small builders for
// operands and instructions.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackEnd/Common/Coff/COFF.h"
#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/Asm.h"
#include "BackEnd/x86/CodeGen/Brop.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

// One instruction of an encoding table: its text as the reference assembler
// reads it, how to build it, and the bytes that assembler writes.
struct EncodingRow {
    const char *text;
    std::function<Inst *()> build;
    const char *bytes;
};

class CodeGenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&copts, 0, sizeof copts);
        Compiler_StartSupport();
        ASSERT_EQ(Mem_InitPools(CError_Abort), 0);
        NameTable_Init();
        Inst_Setup();
        RegAll_ResetVirtRegs();
        CodeGen_LabelCount = 0;
        CodeGen_FrameLaidOut = true;
        CodeGen_CurrentFunctionRef = -1;
        Oper_InitStandardOperands();
        Brop_InitAlignment();
        Brop_Reset();
        Asm_InitFile();
        ObjGen_Setup();
    }
    void TearDown() override
    {
        ObjGen_Cleanup();
        Asm_TermFile();
        ResetInsts();
        // Temporaries made while generating join the function's locals.
        CFunc_Cleanup();
        Mem_FreeAllPools();
        std::memset(&copts, 0, sizeof copts);
    }

    static Inst *Add(Inst *inst) { return AppendInst(inst); }
    // The opcodes left in the list, NOOPs gone, as the table rows write them.
    static std::vector<uint16_t> Opcodes()
    {
        std::vector<uint16_t> out;
        for (Inst *i = InstList.first; i; i = i->next)
            if (i->opcode != OP_NOOP)
                out.push_back(i->opcode);
        return out;
    }

    static Oper RegisterOf(uint8_t mode, uint16_t reg)
    {
        Oper o;
        return *RegClassOp(&o, mode, nullptr, reg, kNoReg);
    }
    static Oper R(uint16_t reg) { return RegisterOf(OmReg, reg); }
    static Oper FP(uint16_t reg) { return RegisterOf(OmFPReg, reg); }
    static Oper MM(uint16_t reg) { return RegisterOf(OmMMReg, reg); }
    static Oper XMM(uint16_t reg) { return RegisterOf(OmXMMReg, reg); }
    static Oper Seg(uint16_t reg) { return RegisterOf(OmSeg, reg); }
    static Oper M(int16_t base, int32_t disp = 0, int16_t index = -1, uint8_t scale = 0, uint8_t segment = 0)
    {
        Oper o;
        return *MemClassOp(&o, OmMem, nullptr, disp, base, index, scale, segment);
    }
    // what a volatile lvalue reached through a pointer gives
    static Oper VM(int16_t base, int32_t disp = 0)
    {
        Oper o = M(base, disp);
        o.flags |= OPER_VOLATILE;
        return o;
    }
    static Oper I(uint32_t value)
    {
        Oper o;
        return *ConstOp(&o, value);
    }
    static Oper L(uint32_t label)
    {
        Oper o;
        return *LabelOp(&o, label);
    }
    static Inst *X(uint16_t opcode, int8_t size, Oper a = Oper{}, Oper b = Oper{}, Oper c = Oper{}, uint8_t cc = kNoCC,
                   int8_t size2 = SZ_NONE)
    {
        return NewInst(opcode, cc, a.opclass ? &a : nullptr, b.opclass ? &b : nullptr, c.opclass ? &c : nullptr, size,
                       size2);
    }
    static Inst *Label(uint32_t n) { return X(OP_LABEL, SZ_NONE, L(n)); }

    // An object of the given kind named `name`, from the global pool.
    static Object *Obj(const char *name, uint8_t datatype, Type *type = nullptr)
    {
        auto *o = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
        std::memset(o, 0, sizeof *o);
        o->otype = 5;
        o->datatype = datatype;
        o->name = NameTable_GetName(name);
        o->type = type;
        o->sclass = SCLASS_EXTERN;
        return o;
    }

    // Lays the current list out into a fresh code section and returns its bytes.
    static std::vector<uint8_t> Assemble()
    {
        COFFSection *section = ObjGen_BeginFunction(nullptr);
        CodeGen_CurrentFunctionRef = int32_t(ObjGen_AddObjectRef(section));
        Asm_SetStartAddr(ObjGen_GetSectionSize(section));
        Asm_GetInstLengthsAndLabels();
        return *ObjGen_GetSectionData(section);
    }
    // The sizing passes must count the bytes the final pass writes.
    template <size_t N> static void ExpectSizingAgreesWithEmission(const EncodingRow (&rows)[N])
    {
        for (const EncodingRow &row : rows) {
            SCOPED_TRACE(row.text);
            ResetInsts();
            Inst *inst = AppendInst(row.build());
            std::vector<uint8_t> bytes = Assemble();
            EXPECT_EQ(inst->length, bytes.size());
        }
    }
    static std::vector<uint8_t> Encode(Inst *inst)
    {
        ResetInsts();
        AppendInst(inst);
        return Assemble();
    }
    static std::string Hex(const std::vector<uint8_t> &bytes)
    {
        std::string out;
        char buffer[4];
        for (uint8_t b : bytes) {
            std::snprintf(buffer, sizeof buffer, out.empty() ? "%02x" : " %02x", b);
            out += buffer;
        }
        return out;
    }
};

#include "FrontEnd/C/HostCapture.h"
#include "FrontEnd/Common/Messages.h"

// The same with the back end's message context over the host's report
// capture, for internal errors and x86 messages.
class CodeGenMessagesTest : public CodeGenTest {
protected:
    void SetUp() override
    {
        CodeGenTest::SetUp();
        HostCapture::Install();
        Msg_Init();
        CodeGen_MessageContext = Msg_NewContext(HostCapture::PluginContext(), 10001, 1, 98, 0, 12000, 0, 2, 1);
        ASSERT_NE(CodeGen_MessageContext, nullptr);
        Msg_SetFatalJump(CodeGen_MessageContext, &CError_RecoveryPoint);
        // The x86 messages go out through the front end's reporter.
        Compiler_MessageContext = Msg_NewContext(HostCapture::PluginContext(), 10000, 1, 404, 0, 10099, 0, 325, 327);
        ASSERT_NE(Compiler_MessageContext, nullptr);
        Msg_SetFormatter(Compiler_MessageContext, CError_FormatMessage);
        Msg_SetFatalJump(Compiler_MessageContext, &CError_RecoveryPoint);
        CError_Init();
        CError_AnyErrors = CError_FunctionErrors = 0;
    }
    void TearDown() override
    {
        Msg_DisposeContext(&Compiler_MessageContext);
        Msg_DisposeContext(&CodeGen_MessageContext);
        HostCapture::Remove();
        CodeGenTest::TearDown();
    }
    static std::vector<HostReport> &Reports() { return HostCapture::reports; }
    // Each row encodes to the reference assembler's bytes; a row the encoder
    // refuses fails with the message it reported.
    template <size_t N> static void ExpectRowsEncode(const EncodingRow (&rows)[N])
    {
        for (const EncodingRow &row : rows) {
            SCOPED_TRACE(row.text);
            try {
                EXPECT_EQ(Hex(Encode(row.build())), row.bytes);
            } catch (...) {
                ADD_FAILURE() << (Reports().empty() ? std::string("no report") : Reports().back().text);
                Asm.finalLayout = false;
            }
        }
    }
    // The last report names the failed check.
    static bool LastReportNames(const char *function, int line)
    {
        if (Reports().empty())
            return false;
        std::string expected = std::string("'") + function + "' (line " + std::to_string(line) + ")";
        return Reports().back().text.find(expected) != std::string::npos;
    }
};
