// The back-end flow graph kept up to date while instructions are linked and
// unlinked: block boundaries, edges, dominators, reachability, dead-code
// removal and register lifetimes.
#include <algorithm>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "FrontEnd/Common/SmallBitVector.h"

namespace {

class BEFlowGraphTest : public CodeGenTest {
protected:
    void SetUp() override
    {
        CodeGenTest::SetUp();
        ResetInsts();
        for (int k = 0; k < 3; ++k)
            RegAll_NewVirtReg(0);  // 8, 9 and 10
    }
    static int Blocks()
    {
        int n = 0;
        for (BEFNode *b = BEF_FirstNode; b; b = b->next)
            ++n;
        return n;
    }
    static bool HasEdge(BEFNode *from, BEFNode *to)
    {
        for (uint16_t k = 0; k < from->succCount; ++k)
            if (from->succs[k] == to)
                return true;
        return false;
    }
    // A compare chain of `cases` branches into case blocks that join, a loop
    // from the default back to the chain, a jump into the first block and an
    // unreachable two-block cycle: long dominator paths, many predecessors on
    // one block, an entry with a predecessor and blocks nothing reaches.
    static void BuildSwitchChain(int cases)
    {
        uint32_t top = CodeGen_NewLabel(), def = CodeGen_NewLabel(), join = CodeGen_NewLabel();
        uint32_t start = CodeGen_NewLabel(), u1 = CodeGen_NewLabel(), u2 = CodeGen_NewLabel();
        std::vector<uint32_t> caseLabels;
        AppendInst(Label(start));
        AppendInst(X(OP_MOV, SZ_DWORD, R(0), I(0)));
        AppendInst(Label(top));
        for (int k = 0; k < cases; ++k) {
            caseLabels.push_back(CodeGen_NewLabel());
            AppendInst(X(OP_CMP, SZ_DWORD, R(0), I(k)));
            AppendInst(X(OP_JCC, SZ_NONE, L(caseLabels.back()), Oper{}, Oper{}, 4));
        }
        AppendInst(X(OP_JMP, SZ_NONE, L(def)));
        for (int k = 0; k < cases; ++k) {
            AppendInst(Label(caseLabels[k]));
            AppendInst(X(OP_MOV, SZ_DWORD, R(1), I(k)));
            AppendInst(X(OP_JMP, SZ_NONE, L(join)));
        }
        AppendInst(Label(def));
        AppendInst(X(OP_ADD, SZ_DWORD, R(0), I(1)));
        AppendInst(X(OP_JCC, SZ_NONE, L(top), Oper{}, Oper{}, 4));
        AppendInst(X(OP_JCC, SZ_NONE, L(start), Oper{}, Oper{}, 5));
        AppendInst(Label(join));
        AppendInst(X(OP_RETN, SZ_NONE));
        AppendInst(Label(u1));
        AppendInst(X(OP_JMP, SZ_NONE, L(u2)));
        AppendInst(Label(u2));
        AppendInst(X(OP_JMP, SZ_NONE, L(u1)));
    }
};

TEST_F(BEFlowGraphTest, BlockEndMarks)
{
    uint32_t l = CodeGen_NewLabel();
    Inst *jcc = AppendInst(X(OP_JCC, SZ_NONE, L(l), Oper{}, Oper{}, 4));
    Inst *jmp = AppendInst(X(OP_JMP, SZ_NONE, L(l)));
    AppendInst(Label(l));
    Inst *ret = AppendInst(X(OP_RETN, SZ_NONE));
    EXPECT_EQ(jcc->flags & (INST_ENDNODE | INST_FALLTHROUGH), INST_ENDNODE | INST_FALLTHROUGH);
    EXPECT_EQ(jmp->flags & (INST_ENDNODE | INST_FALLTHROUGH), INST_ENDNODE);
    EXPECT_EQ(ret->flags & (INST_ENDNODE | INST_FALLTHROUGH), INST_ENDNODE);
    EXPECT_EQ(Blocks(), 3);
    EXPECT_NE(jcc->node, jmp->node);
    EXPECT_EQ(BEF_FindLabelNode(l), ret->node);
}

TEST_F(BEFlowGraphTest, InsertingSplitsAndDeletingMerges)
{
    Inst *a = AppendInst(X(OP_MOV, SZ_DWORD, R(0), I(1)));
    Inst *b = AppendInst(X(OP_MOV, SZ_DWORD, R(1), I(2)));
    Inst *c = AppendInst(X(OP_MOV, SZ_DWORD, R(2), I(3)));
    EXPECT_EQ(Blocks(), 1);
    // A label in the middle starts a block of its own.
    uint32_t l = CodeGen_NewLabel();
    Inst *label = InsInstAfter(a, Label(l));
    EXPECT_EQ(Blocks(), 2);
    EXPECT_EQ(a->node->last, a);
    EXPECT_EQ(label->node, b->node);
    EXPECT_EQ(label->node->first, label);
    // A jump in the middle ends its block.
    Inst *jmp = InsInstAfter(b, X(OP_JMP, SZ_NONE, L(l)));
    EXPECT_EQ(Blocks(), 3);
    EXPECT_EQ(jmp->node->last, jmp);
    EXPECT_EQ(c->node->first, c);
    // Deleting the jump merges its block with the next; deleting the label
    // merges the rest.
    RemoveInst(jmp);
    EXPECT_EQ(Blocks(), 2);
    EXPECT_EQ(b->node, c->node);
    RemoveInst(label);
    EXPECT_EQ(Blocks(), 1);
    EXPECT_EQ(a->node, c->node);
    EXPECT_EQ(a->node->first, a);
    EXPECT_EQ(a->node->last, c);
    EXPECT_EQ(BEF_FindLabelNode(l), nullptr);
}

TEST_F(BEFlowGraphTest, EdgesAndDominators)
{
    // top: jcc else; mov; jmp join; else: mov; join: ret
    uint32_t elseL = CodeGen_NewLabel(), join = CodeGen_NewLabel();
    Inst *test = AppendInst(X(OP_CMP, SZ_DWORD, R(0), I(0)));
    Inst *jcc = AppendInst(X(OP_JCC, SZ_NONE, L(elseL), Oper{}, Oper{}, 4));
    Inst *thenMov = AppendInst(X(OP_MOV, SZ_DWORD, R(1), I(1)));
    AppendInst(X(OP_JMP, SZ_NONE, L(join)));
    Inst *elseLabel = AppendInst(Label(elseL));
    AppendInst(X(OP_MOV, SZ_DWORD, R(1), I(2)));
    Inst *joinLabel = AppendInst(Label(join));
    AppendInst(X(OP_RETN, SZ_NONE));
    EXPECT_TRUE(BEF_RefreshFlowgraph());
    EXPECT_FALSE(BEF_RefreshFlowgraph());
    BEFNode *entry = test->node, *thenB = thenMov->node, *elseB = elseLabel->node, *joinB = joinLabel->node;
    EXPECT_EQ(entry, jcc->node);
    EXPECT_TRUE(HasEdge(entry, thenB));
    EXPECT_TRUE(HasEdge(entry, elseB));
    EXPECT_TRUE(HasEdge(thenB, joinB));
    EXPECT_TRUE(HasEdge(elseB, joinB));
    EXPECT_EQ(joinB->predCount, 2);
    EXPECT_EQ(entry->predCount, 0);
    EXPECT_TRUE(BEF_Dominates(entry, joinB));
    EXPECT_FALSE(BEF_Dominates(thenB, joinB));
    EXPECT_FALSE(BEF_Dominates(elseB, joinB));
    EXPECT_TRUE(BEF_Dominates(joinB, joinB));
    EXPECT_TRUE(elseB->flags & BEF_LABEL_TARGET);
}

// A floating compare that branches, before the x87 pass lowers it, reaches
// its label as a jump does; one that sets a register falls through only.
TEST_F(BEFlowGraphTest, AFloatingCompareThatBranchesReachesItsLabel)
{
    for (bool branches : {true, false}) {
        SCOPED_TRACE(branches ? "to a label" : "into a register");
        ResetInsts();
        uint32_t target = CodeGen_NewLabel();
        Oper a = RegisterOf(OmFPReg, RegAll_NewVirtReg(1)), b = RegisterOf(OmFPReg, RegAll_NewVirtReg(1));
        Inst *compare = AppendInst(X(OP_PS_FCMPCCT, SZ_QWORD, branches ? L(target) : R(0), a, b, 4));
        Inst *next = AppendInst(X(OP_MOV, SZ_DWORD, R(1), I(1)));
        AppendInst(X(OP_RETN, SZ_NONE));
        Inst *at = AppendInst(Label(target));
        AppendInst(X(OP_RETN, SZ_NONE));
        BEF_RefreshFlowgraph();
        EXPECT_EQ(HasEdge(compare->node, at->node), branches);
        EXPECT_EQ(at->node->predCount, branches ? 1u : 0u);
        if (branches) {
            EXPECT_TRUE(HasEdge(compare->node, next->node));
        }
    }
}

TEST_F(BEFlowGraphTest, DominatorsMatchTheirDefinition)
{
    BuildSwitchChain(6);
    BEF_RefreshFlowgraph();
    // dom(b) = {b} plus the intersection over the predecessors, iterated
    // down from "every block" to the greatest solution; entries dominate
    // only themselves.
    std::vector<BEFNode *> blocks;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        blocks.push_back(b);
    size_t n = blocks.size();
    auto index = [&](const BEFNode *b) { return size_t(std::find(blocks.begin(), blocks.end(), b) - blocks.begin()); };
    std::vector<std::vector<bool>> dom(n, std::vector<bool>(n, true));
    auto isEntry = [&](size_t k) { return k == 0 || blocks[k]->predCount == 0; };
    for (size_t k = 0; k < n; ++k)
        if (isEntry(k)) {
            dom[k].assign(n, false);
            dom[k][k] = true;
        }
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = 0; k < n; ++k) {
            if (isEntry(k))
                continue;
            std::vector<bool> meet(n, true);
            for (uint32_t p = 0; p < blocks[k]->predCount; ++p)
                for (size_t j = 0; j < n; ++j)
                    meet[j] = meet[j] && dom[index(blocks[k]->preds[p])][j];
            meet[k] = true;
            if (meet != dom[k]) {
                dom[k] = meet;
                changed = true;
            }
        }
    }
    ASSERT_GT(blocks[0]->predCount, 0u);  // the entry is a loop head
    int strict = 0;
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b) {
            EXPECT_EQ(BEF_Dominates(blocks[a], blocks[b]), bool(dom[b][a])) << a << " dominates " << b;
            strict += a != b && dom[b][a];
        }
    EXPECT_GT(strict, 20);  // the fixture has real chains, not only self-dominance
}

TEST_F(BEFlowGraphTest, DominatorWorkGrowsWithTheGraphOnly)
{
    // A set per block costs blocks squared; the tree must not.
    BuildSwitchChain(20000);
    BEF_RefreshFlowgraph();
    uint64_t size = 0;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        size += 1 + b->succCount;
    EXPECT_GT(size, 80000u);
    EXPECT_LT(BEF_DominatorSteps(), 8 * size);
    // The join's immediate dominator is the chain's first compare block,
    // 20,000 blocks up.
    BEFNode *join = nullptr;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        if (b->first->opcode == OP_RETN || (b->first->next && b->first->next->opcode == OP_RETN))
            join = b;
    ASSERT_NE(join, nullptr);
    ASSERT_NE(join->idom, nullptr);
    EXPECT_EQ(join->idom->first->opcode, OP_LABEL);
    EXPECT_EQ(join->idom->first->next->opcode, OP_CMP);
    EXPECT_EQ(join->idom->first->next->op[1].value, 0);
}

TEST_F(BEFlowGraphTest, IndirectJumpReachesEveryBlock)
{
    uint32_t l = CodeGen_NewLabel();
    Inst *jmp = AppendInst(X(OP_JMP, SZ_DWORD, R(0)));
    AppendInst(Label(l));
    AppendInst(X(OP_RETN, SZ_NONE));
    BEF_RefreshFlowgraph();
    EXPECT_EQ(jmp->node->succCount, 2);
    EXPECT_TRUE(HasEdge(jmp->node, jmp->node));
}

TEST_F(BEFlowGraphTest, DeadCodeAndRedundantLabels)
{
    // jmp L; L: mov; ret; dead: mov (unreachable)
    uint32_t l = CodeGen_NewLabel();
    Inst *first = AppendInst(X(OP_MOV, SZ_DWORD, R(0), I(1)));
    AppendInst(X(OP_JMP, SZ_NONE, L(l)));
    AppendInst(Label(l));
    Inst *mov = AppendInst(X(OP_MOV, SZ_DWORD, R(1), I(2)));
    AppendInst(X(OP_RETN, SZ_NONE));
    AppendInst(X(OP_MOV, SZ_DWORD, R(2), I(3)));
    AppendInst(X(OP_RETN, SZ_NONE));
    BEF_Refresh(true);
    std::vector<uint16_t> ops;
    for (Inst *i = InstList.first; i; i = i->next)
        ops.push_back(i->opcode);
    EXPECT_EQ(ops, (std::vector<uint16_t>{OP_MOV, OP_MOV, OP_RETN}));
    EXPECT_EQ(Blocks(), 1);
    EXPECT_EQ(first->node, mov->node);
    EXPECT_EQ(BEF_FindLabelNode(l), nullptr);
}

TEST_F(BEFlowGraphTest, RegisterLifetimes)
{
    // 0: mov v8, 1   1: mov v9, 2   2: add v9, v8   3: mov eax, v9   4: mov v10, 5 (dead)   5: ret
    AppendInst(X(OP_MOV, SZ_DWORD, R(8), I(1)));
    AppendInst(X(OP_MOV, SZ_DWORD, R(9), I(2)));
    AppendInst(X(OP_ADD, SZ_DWORD, R(9), R(8)));
    AppendInst(X(OP_MOV, SZ_DWORD, R(0), R(9)));
    AppendInst(X(OP_MOV, SZ_DWORD, R(10), I(5)));
    AppendInst(X(OP_RETN, SZ_NONE));
    SmallBitVector *lifetimes[3] = {};
    BEF_ComputeLifetimes(lifetimes, 8, 11, true);
    auto bits = [&](int k) {
        std::string s;
        for (uint32_t i = 0; i < 6; ++i)
            s += SmallBitVector_TestBit(i, lifetimes[k]) ? '1' : '0';
        return s;
    };
    EXPECT_EQ(bits(0), "111000");  // written at 0, read at 2
    EXPECT_EQ(bits(1), "011100");  // written at 1, read at 2 and 3
    EXPECT_EQ(bits(2), "000010");  // a dead store holds its register there only
    for (SmallBitVector *&v : lifetimes)
        SmallBitVector_Delete(&v);
}

TEST_F(BEFlowGraphTest, LifetimesFollowLoops)
{
    // 0: mov v8, 0   1: top:   2: add v8, 1   3: cmp v8, 10   4: jcc top   5: ret
    uint32_t top = CodeGen_NewLabel();
    AppendInst(X(OP_MOV, SZ_DWORD, R(8), I(0)));
    AppendInst(Label(top));
    AppendInst(X(OP_ADD, SZ_DWORD, R(8), I(1)));
    AppendInst(X(OP_CMP, SZ_DWORD, R(8), I(10)));
    AppendInst(X(OP_JCC, SZ_NONE, L(top), Oper{}, Oper{}, 4));
    AppendInst(X(OP_RETN, SZ_NONE));
    SmallBitVector *lifetime[1] = {};
    BEF_ComputeLifetimes(lifetime, 8, 9, false);
    std::string s;
    for (uint32_t i = 0; i < 6; ++i)
        s += SmallBitVector_TestBit(i, lifetime[0]) ? '1' : '0';
    EXPECT_EQ(s, "111110");  // live around the back edge, not after the loop
    SmallBitVector_Delete(&lifetime[0]);
}

// Block liveness of a vector class: each block's sets of the class's own
// kind, by the instructions' use bits or by the reading a caller gives.
TEST_F(BEFlowGraphTest, BlockLivenessOfAVectorClass)
{
    // x8 carried around the loop; x9 written by a conversion of x10 in the
    // loop, which the use bits say does not read x9 and the reading given
    // here says keeps x9's upper part, so reads it.
    // entry: movs x8, x10   loop: top: adds x8, x10; cvtf2fs x9, x8; jcc top   exit: ret
    auto keepsUpperPart = [](const Inst *i, uint8_t *reads, uint8_t *writes) {
        *reads = i->opcode == OP_CVTF2FS || i->opcode == OP_ADDS ? 0x7 : 0x6;
        *writes = 0x1;
    };
    struct Row {
        const char *what;
        BEFOperandEffects operands;
        std::string entryIn, loopIn, loopOut;  // x8, x9, x10
    } rows[] = {
        {"the use bits", nullptr, "001", "101", "101"},
        {"a reading of the caller's", keepsUpperPart, "011", "111", "111"},
    };
    for (int k = 0; k < 3; ++k)
        RegAll_NewVirtReg(3);  // x8, x9 and x10
    uint32_t top = CodeGen_NewLabel();
    AppendInst(X(OP_MOVS, SZ_QWORD, XMM(8), XMM(10)));
    Inst *head = AppendInst(Label(top));
    AppendInst(X(OP_ADDS, SZ_QWORD, XMM(8), XMM(10)));
    AppendInst(X(OP_CVTF2FS, SZ_DWORD, XMM(9), XMM(8), Oper{}, kNoCC, SZ_QWORD));
    AppendInst(X(OP_JCC, SZ_NONE, L(top), Oper{}, Oper{}, 4));
    Inst *ret = AppendInst(X(OP_RETN, SZ_NONE));
    const int kind = BEF_LivenessKind(OmXMMReg);
    auto bits = [](const SmallBitVector *set) {
        std::string s;
        for (uint32_t r = 8; r < 11; ++r)
            s += SmallBitVector_TestBit(r, set) ? '1' : '0';
        return s;
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        BEF_ComputeLiveness(OmXMMReg, 8, 11, false, row.operands);
        EXPECT_EQ(bits(BEF_FirstNode->liveIn[kind]), row.entryIn);
        EXPECT_EQ(bits(head->node->liveIn[kind]), row.loopIn);
        EXPECT_EQ(bits(head->node->liveOut[kind]), row.loopOut);
        EXPECT_EQ(bits(ret->node->liveIn[kind]), "000");
    }
}

TEST_F(BEFlowGraphTest, LifetimesOfRegistersLiveTogether)
{
    // Values that die out of the order they came to life in, and a value
    // carried over a loop with a forward branch inside it to a read after it.
    auto lifetimes = [](uint16_t count, uint32_t length) {
        std::vector<SmallBitVector *> sets(count, nullptr);
        BEF_ComputeLifetimes(sets.data(), 8, uint16_t(8 + count), true);
        std::vector<std::string> out;
        for (SmallBitVector *&v : sets) {
            std::string bits;
            for (uint32_t i = 0; i < length; ++i)
                bits += SmallBitVector_TestBit(i, v) ? '1' : '0';
            out.push_back(bits);
            SmallBitVector_Delete(&v);
        }
        return out;
    };
    AppendInst(X(OP_MOV, SZ_DWORD, R(8), I(1)));
    AppendInst(X(OP_MOV, SZ_DWORD, R(9), I(2)));
    AppendInst(X(OP_MOV, SZ_DWORD, R(10), I(3)));
    AppendInst(X(OP_MOV, SZ_DWORD, R(0), R(8)));
    AppendInst(X(OP_ADD, SZ_DWORD, R(9), R(10)));
    AppendInst(X(OP_MOV, SZ_DWORD, R(8), I(4)));
    AppendInst(X(OP_MOV, SZ_DWORD, R(0), R(10)));
    AppendInst(X(OP_MOV, SZ_DWORD, R(0), R(9)));
    AppendInst(X(OP_RETN, SZ_NONE));
    EXPECT_EQ(lifetimes(3, 9), (std::vector<std::string>{"111101000", "011111110", "001111100"}));

    ResetInsts();
    // 0: mov v8, 7  1: mov v9, 0  2: top:  3: cmp v9, 3  4: jcc mid  5: add v9, 1
    // 6: mid:  7: add v9, 2  8: cmp v9, 100  9: jcc top  10: mov eax, v8  11: ret
    uint32_t top = CodeGen_NewLabel(), mid = CodeGen_NewLabel();
    AppendInst(X(OP_MOV, SZ_DWORD, R(8), I(7)));
    AppendInst(X(OP_MOV, SZ_DWORD, R(9), I(0)));
    AppendInst(Label(top));
    AppendInst(X(OP_CMP, SZ_DWORD, R(9), I(3)));
    AppendInst(X(OP_JCC, SZ_NONE, L(mid), Oper{}, Oper{}, 4));
    AppendInst(X(OP_ADD, SZ_DWORD, R(9), I(1)));
    AppendInst(Label(mid));
    AppendInst(X(OP_ADD, SZ_DWORD, R(9), I(2)));
    AppendInst(X(OP_CMP, SZ_DWORD, R(9), I(100)));
    AppendInst(X(OP_JCC, SZ_NONE, L(top), Oper{}, Oper{}, 4));
    AppendInst(X(OP_MOV, SZ_DWORD, R(0), R(8)));
    AppendInst(X(OP_RETN, SZ_NONE));
    EXPECT_EQ(lifetimes(2, 12), (std::vector<std::string>{"111111111110", "011111111100"}));
}

}  // namespace
