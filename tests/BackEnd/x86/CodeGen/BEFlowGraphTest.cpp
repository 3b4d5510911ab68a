// The back-end flow graph kept up to date while instructions are linked and
// unlinked: block boundaries, edges, dominators, reachability, dead-code
// removal and register lifetimes.
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "FrontEnd/Common/SmallBitVector.h"

namespace {

class BEFlowGraphTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        ResetInsts();
        for (int k = 0; k < 3; ++k)
            RegAll_NewVirtReg(0);  // 8, 9 and 10
    }
    static int Blocks() {
        int n = 0;
        for (BEFNode *b = BEF_FirstNode; b; b = b->next)
            ++n;
        return n;
    }
    static bool HasEdge(BEFNode *from, BEFNode *to) {
        for (uint16_t k = 0; k < from->succCount; ++k)
            if (from->succs[k] == to)
                return true;
        return false;
    }
};

TEST_F(BEFlowGraphTest, BlockEndMarks) {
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

TEST_F(BEFlowGraphTest, InsertingSplitsAndDeletingMerges) {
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

TEST_F(BEFlowGraphTest, EdgesAndDominators) {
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

TEST_F(BEFlowGraphTest, IndirectJumpReachesEveryBlock) {
    uint32_t l = CodeGen_NewLabel();
    Inst *jmp = AppendInst(X(OP_JMP, SZ_DWORD, R(0)));
    AppendInst(Label(l));
    AppendInst(X(OP_RETN, SZ_NONE));
    BEF_RefreshFlowgraph();
    EXPECT_EQ(jmp->node->succCount, 2);
    EXPECT_TRUE(HasEdge(jmp->node, jmp->node));
}

TEST_F(BEFlowGraphTest, DeadCodeAndRedundantLabels) {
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

TEST_F(BEFlowGraphTest, RegisterLifetimes) {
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

TEST_F(BEFlowGraphTest, LifetimesFollowLoops) {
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

}  // namespace
