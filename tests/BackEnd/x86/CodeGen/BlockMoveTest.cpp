// Short block moves: each chunk of a constant source is the constant's bytes
// at that chunk's offset, so a 3-byte constant writes its own third byte.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"

namespace {

// Runs the two block-move generators on hand-built operands and inspects the instruction list they
// leave, without assembling or linking anything. Each test empties the list, appends a NOOP as the
// insertion point and calls a generator. The first two then walk InstList from its head, checking
// the bytes taken from a constant source and the volatile mark on string instructions. The last
// expects an internal error for a register source.
class BlockMoveTest : public CodeGenMessagesTest {};

TEST_F(BlockMoveTest, ConstantSourceWritesEachByteOfItsOwn)
{
    struct {
        uint32_t size, value;
        std::vector<std::pair<int8_t, uint32_t>> stores;  // (size code, value) of each chunk
    } cases[] = {
        {3, 0x00332211, {{SZ_WORD, 0x2211}, {SZ_BYTE, 0x33}}},
        {4, 0x44332211, {{SZ_DWORD, 0x44332211}}},
        {1, 0x000000AB, {{SZ_BYTE, 0xAB}}},
    };
    for (auto &c : cases) {
        ResetInsts();
        RegAll_ResetVirtRegs();
        Inst *at = AppendInst(X(OP_NOOP, SZ_NONE));
        Oper dest = M(3, 8), src = I(c.value);
        CodeGen_GenMoveBytes(&at, &dest, &src, c.size);
        std::vector<std::pair<int8_t, uint32_t>> loads;
        std::vector<int32_t> displacements;
        for (Inst *i = InstList.first; i; i = i->next) {
            if (i->opcode != OP_MOV)
                continue;
            // Only the bits the chunk stores are compared. For size 3 the source is 0x00332211:
            // the word chunk must give 0x2211 and the byte chunk 0x33, whatever higher bits the
            // operand still carries.
            uint32_t mask = i->size == SZ_DWORD ? 0xFFFFFFFFu : i->size == SZ_WORD ? 0xFFFFu : 0xFFu;
            if (i->op[1].mode == OmConst)
                loads.push_back({i->size, Oper_GetIntConst(&i->op[1]) & mask});
            else
                displacements.push_back(i->op[0].disp);
        }
        EXPECT_EQ(loads, c.stores) << c.size;
        // This must stop the test on a mismatch, because the loop below indexes c.stores by k and
        // would run past its end if there were more stores than chunks.
        ASSERT_EQ(displacements.size(), c.stores.size());
        // Chunks follow each other without gaps from the target's own displacement, so size 3
        // expects the word at 8 and the byte at 10.
        int32_t disp = 8;
        for (std::size_t k = 0; k < displacements.size(); ++k) {
            EXPECT_EQ(displacements[k], disp);
            disp += c.stores[k].first == SZ_DWORD ? 4 : c.stores[k].first == SZ_WORD ? 2 : 1;
        }
    }
}

// A string move names no operand, so a volatile copy is marked on the
// string instructions themselves, counted (REP) or not; the count's load
// is no access.
TEST_F(BlockMoveTest, AVolatileCopyMarksItsStringInstructions)
{
    struct Row {
        const char *text;
        bool destVolatile, srcVolatile;
        uint32_t size;
    };
    const Row rows[] = {
        {"plain, counted", false, false, 66},
        {"volatile target, counted", true, false, 66},
        {"volatile source, counted", false, true, 66},
        {"volatile target, short", true, false, 19},
        {"plain, short", false, false, 19},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        RegAll_ResetVirtRegs();
        Inst *at = AppendInst(X(OP_NOOP, SZ_NONE));
        Oper dest = r.destVolatile ? VM(3, 8) : M(3, 8), src = r.srcVolatile ? VM(2) : M(2);
        CodeGen_GenMoveBytesString(&at, &dest, &src, r.size);
        int strings = 0;
        for (Inst *i = InstList.first; i; i = i->next) {
            bool isString = i->opcode == OP_MOVSD || i->opcode == OP_MOVSW || i->opcode == OP_MOVSB;
            if (!isString && i->opcode != OP_LEA) {
                EXPECT_FALSE(i->flags & INST_VOLATILE) << i->opcode;
            }
            if (!isString)
                continue;
            ++strings;
            Inst_ComputeEffects(i, INST_STALE);
            EXPECT_EQ(bool(i->flags & INST_VOLATILE), r.destVolatile || r.srcVolatile) << i->opcode;
        }
        // Neither 66 nor 19 is a multiple of four, so dword moves alone cannot cover them. The
        // count also keeps the loop from passing on a list with no string instructions.
        EXPECT_GT(strings, 1);
    }
}

TEST_F(BlockMoveTest, RegisterSourceIsAnInternalError)
{
    ResetInsts();
    Inst *at = AppendInst(X(OP_NOOP, SZ_NONE));
    Oper dest = M(3, 0), src = R(1);
    EXPECT_THROW(CodeGen_GenMoveBytes(&at, &dest, &src, 3), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("GenMoveBytesMov", 160));
}

}  // namespace
