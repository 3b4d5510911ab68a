// The integer colouring's dead stores: a temporary that one instruction
// writes and nothing reads goes with that instruction, unless the
// instruction does more than make the value.
#include <functional>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"

namespace {

// The order fixes the register numbers that R and M are given: EAX is 0, ECX 1, EDX 2 and EBX 3,
// as x86 numbers them.
enum : uint16_t { EAX, ECX, EDX, EBX };

class GenRegAllDeadStoreTest : public CodeGenTest {
protected:
    void SetUp() override
    {
        CodeGenTest::SetUp();
        ResetInsts();
        copts.optimization_level = 2;
        // The colouring and the dead-store option are separate switches; the row "without the
        // option" clears only the latter, so its move stays although nothing reads it.
        copts.register_coloring = 1;
        copts.opt_dead_assignments = 1;
    }
};

TEST_F(GenRegAllDeadStoreTest, AValueNobodyReadsGoesWithItsDefinition)
{
    struct Row {
        const char *name;
        std::function<Inst *(uint16_t)> define;  // the instruction naming the temporary
        bool read;                               // a later instruction reads it
        bool option;
        // The temporary then comes from RegAll_NewForcedTemp(EAX), and its unread constant has to
        // stay.
        bool forced;
        bool gone;
    };
    const Row rows[] = {
        {"a constant", [](uint16_t t) { return X(OP_MOV, SZ_DWORD, R(t), I(5)); }, false, true, false, true},
        {"a load", [](uint16_t t) { return X(OP_MOV, SZ_DWORD, R(t), M(EBX, 8)); }, false, true, false, true},
        {"an address", [](uint16_t t) { return X(OP_LEA, SZ_DWORD, R(t), M(EBX, 4)); }, false, true, false, true},
        {"a volatile load", [](uint16_t t) { return X(OP_MOV, SZ_DWORD, R(t), VM(EBX)); }, false, true, false, false},
        {"a value read later", [](uint16_t t) { return X(OP_MOV, SZ_DWORD, R(t), I(5)); }, true, true, false, false},
        {"an update that also sets the flags", [](uint16_t t) { return X(OP_ADD, SZ_DWORD, R(t), I(1)); }, false, true,
         false, false},
        {"without the option", [](uint16_t t) { return X(OP_MOV, SZ_DWORD, R(t), I(5)); }, false, false, false, false},
        {"a register forced to EAX", [](uint16_t t) { return X(OP_MOV, SZ_DWORD, R(t), I(5)); }, false, true, true,
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Instructions and virtual registers are both started afresh, so a temporary of one row
        // cannot meet those of the row before.
        ResetInsts();
        RegAll_ResetVirtRegs();
        copts.opt_dead_assignments = row.option;
        uint16_t t = row.forced ? RegAll_NewForcedTemp(EAX).reg : RegAll_NewVirtReg(0);
        Inst *def = Add(row.define(t));
        Add(X(OP_MOV, SZ_DWORD, R(ECX), I(1)));
        if (row.read)
            Add(X(OP_ADD, SZ_DWORD, R(EDX), R(t)));
        Add(X(OP_RETN, SZ_NONE));
        RegAll_AllocateIntegerRegs();
        // A dead definition becomes OP_NOOP in place, so def still points at its record. The count
        // that follows leaves such records out: 2 when the definition goes (the move to ECX and
        // the return), 3 when it stays unread, 4 when the addition reads it.
        EXPECT_EQ(def->opcode == OP_NOOP, row.gone);
        // the other instructions stay
        EXPECT_EQ(Opcodes().size(), size_t(row.read ? 3 : 2) + (row.gone ? 0 : 1));
    }
}

}  // namespace
