// The optimizer's tree utilities over hand-built linear trees and front-end
// expression trees.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "Src/Library/PluginOS.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/Src/Library/FakeFramework.h"

namespace {

// A back end's asm description: the one statement named calls.
Statement *gCallingAsm = nullptr;
// Stands in the kAsmEffectsSlot hook during NodeQueries. The statement is matched by address, so
// its contents play no part, and a null statement reads as one that does not call as long as
// gCallingAsm points somewhere.
void DescribeAsm(Statement *statement, AsmEffects *effects)
{
    // Clears the whole description first, so calls is the one effect that can come out set,
    // whatever the caller's storage held before.
    std::memset(static_cast<void *>(effects), 0, sizeof *effects);
    effects->calls = statement == gCallingAsm;
}

// Builders for the two kinds of tree under test: E and its helpers make front-end ENodes, N and
// its helpers make LinearNodes, and Operand joins them by wrapping an ENode as a linear leaf. The
// fixture owns all they make, and GoogleTest builds a new fixture for each test, so trees may
// share nodes freely and nothing is released by hand.
class IroUtilTest : public PoolTest {
protected:
    // Deques, because the builders hand out raw pointers: emplace_back on a deque leaves the
    // elements already there in place, whereas a growing vector would move them and break the
    // links between nodes.
    std::deque<LinearNode> nodes;
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    std::deque<ENodeList> lists;
    // One argument array per call node. A node's args points into the vector's own buffer, so a
    // stored vector must not be resized afterwards.
    std::deque<std::vector<LinearNode *>> argArrays;

    // The optimizer's set-up fills the operator tables before any function;
    // these tests ask the utilities without it.
    void SetUp() override
    {
        PoolTest::SetUp();
        IRO_InitOpTables();
    }

    // The name is for the reader of the test and is dropped here. Variables are told apart by
    // address, so two calls with the same name give two different variables.
    Object *Var(const char *)
    {
        objects.emplace_back();
        Object *o = &objects.back();
        std::memset(static_cast<void *>(o), 0, sizeof *o);
        o->datatype = DATA_KIND_LOCAL;
        o->type = &stsignedint;
        return o;
    }
    // Note the two fields: type holds the operator kind, rtype the C type of the result. The rest
    // is zeroed, so flags are clear and a call has no arguments until a test links some.
    ENode *E(uint8_t kind, Type *type = &stsignedint, ENode *left = nullptr, ENode *right = nullptr)
    {
        enodes.emplace_back();
        ENode *e = &enodes.back();
        std::memset(static_cast<void *>(e), 0, sizeof *e);
        e->type = kind;
        e->rtype = type;
        e->left = left;
        e->right = right;
        return e;
    }
    ENode *EInt(int64_t v)
    {
        ENode *e = E(EINTCONST);
        // The 64-bit value is split into two words: 1 << 40 gives lo 0 and hi 256, and -1 gives lo
        // 0xFFFFFFFF and hi -1. The shift is done unsigned so that no sign bits are involved in
        // it.
        e->intval.lo = uint32_t(v);
        e->intval.hi = int32_t(uint32_t(uint64_t(v) >> 32));
        return e;
    }
    ENode *ERef(Object *o)
    {
        ENode *e = E(EOBJREF, &stsignedint);
        e->object = o;
        return e;
    }
    // A variable's value is an EINDIRECT over its reference. A bare ERef only names the place,
    // which is what an assignment target uses.
    ENode *ELoad(Object *o) { return E(EINDIRECT, &stsignedint, ERef(o)); }

    // Each node starts as a signed int with index 0, no flags and no next. Tests that depend on
    // indexes, types or list links set them afterwards.
    LinearNode *N(uint8_t kind, uint8_t op = 0, LinearNode *a = nullptr, LinearNode *b = nullptr,
                  LinearNode *c = nullptr)
    {
        nodes.emplace_back();
        LinearNode *n = &nodes.back();
        std::memset(static_cast<void *>(n), 0, sizeof *n);
        n->kind = kind;
        n->op = op;
        n->type = &stsignedint;
        n->a = a;
        n->b = b;
        n->c = c;
        return n;
    }
    // The node's op repeats the ENode's kind, but its type is given separately and may differ from
    // the ENode's rtype; ConstantTests uses this to retype an integer constant.
    LinearNode *Operand(ENode *e, Type *type = &stsignedint)
    {
        LinearNode *n = N(LK_OPERAND, e->type);
        n->enode = e;
        n->type = type;
        return n;
    }
    LinearNode *Int(int64_t v) { return Operand(EInt(v)); }
    LinearNode *Float(double v)
    {
        ENode *e = E(EFLOATCONST, &stdouble);
        e->floatval = v;
        return Operand(e, &stdouble);
    }
    LinearNode *Load(Object *o) { return N(LK_MONADIC, EINDIRECT, Operand(ERef(o))); }
    LinearNode *Bin(uint8_t op, LinearNode *a, LinearNode *b) { return N(LK_DIADIC, op, a, b); }
    // The arguments are taken by value and moved into argArrays before args is pointed at them, so
    // a braced list at the call site does not leave the node with a dangling pointer.
    LinearNode *Call(LinearNode *callee, std::vector<LinearNode *> args)
    {
        LinearNode *n = N(LK_FUNCCALL);
        argArrays.push_back(std::move(args));
        n->callee = callee;
        n->argCount = int16_t(argArrays.back().size());
        n->args = argArrays.back().data();
        return n;
    }
};

TEST_F(IroUtilTest, ConstantTests)
{
    // Starts at a value no row expects. The first row, Int(0), is no power of two yet wants
    // exponent 0, so the query has to write its result even when it answers 0.
    int e = 99;
    struct Case {
        LinearNode *node;
        int zero, one, minusOne, power, exponent;
    } cases[] = {
        {Int(0), 1, 0, 0, 0, 0},     {Int(1), 0, 1, 0, 1, 0},     {Int(6), 0, 0, 0, 0, 0},
        {Int(64), 0, 0, 0, 1, 6},    {Int(-1), 0, 0, 1, 0, 0},    {Int(int64_t(1) << 40), 0, 0, 0, 1, 40},
        {Float(0.0), 1, 0, 0, 0, 0}, {Float(1.0), 0, 1, 0, 0, 0}, {Float(-1.0), 0, 0, 1, 0, 0},
    };
    // The variable e is carried from row to row: after 64 leaves 6 in it, -1 must bring it back to
    // 0. The 1 << 40 row has a zero low word, so the zero and power tests must look at the high
    // word too. Floating 1.0 counts as one but not as a power of two.
    for (auto &c : cases) {
        EXPECT_EQ(IRO_IsZeroConst(c.node), c.zero);
        EXPECT_EQ(IRO_IsOneConst(c.node), c.one);
        EXPECT_EQ(IRO_IsMinusOneConst(c.node), c.minusOne);
        EXPECT_EQ(IRO_IsPowerOf2Const(c.node, &e), c.power);
        EXPECT_EQ(e, c.exponent);
        EXPECT_EQ(IRO_IsConstOperand(c.node), 1);
    }
    // an integer constant of pointer type is not an integer-constant operand
    LinearNode *p = Operand(EInt(4), &stvoid);
    // The node's own type decides here, not that of the ENode under it, which is still a signed
    // int. It remains a constant in the wider sense.
    EXPECT_EQ(IRO_IsIntConstOperand(p), 0);
    EXPECT_EQ(IRO_IsConstOperand(p), 1);
}

TEST_F(IroUtilTest, NodeQueries)
{
    Object *x = Var("x");
    LinearNode *load = Load(x);
    EXPECT_EQ(IRO_GetDirectLoadVar(load), x);
    // The load has to be the root of the tree; one buried in a sum does not count.
    EXPECT_EQ(IRO_GetDirectLoadVar(Bin(EADD, load, Int(1))), nullptr);
    EXPECT_EQ(IRO_GetEqualityTestVar(Bin(EEQU, Load(x), Int(3))), x);
    // Only equality qualifies: on the true side of x == 3 the variable has a known value, while x
    // != 3 fixes nothing.
    EXPECT_EQ(IRO_GetEqualityTestVar(Bin(ENOTEQU, Load(x), Int(3))), nullptr);
    EXPECT_EQ(IRO_GetEqualityTestVar(nullptr), nullptr);
    LinearNode *leftmost = Operand(ERef(x));
    // The search goes down through the first operand of binary and unary nodes until it meets a
    // leaf. A call on that path ends it with null, as the next check shows, and the callee is not
    // taken for the leaf.
    EXPECT_EQ(IRO_LeftmostOperand(Bin(EADD, N(LK_MONADIC, EINDIRECT, leftmost), Int(2))), leftmost);
    EXPECT_EQ(IRO_LeftmostOperand(Bin(EADD, Call(Operand(ERef(x)), {}), Int(2))), nullptr);

    EXPECT_EQ(IRO_IsBooleanValued(Bin(ELESS, Load(x), Int(1))), 1);
    EXPECT_EQ(IRO_IsBooleanValued(N(LK_MONADIC, ELOGNOT, Load(x))), 1);
    // A conversion is looked through: the logical or beneath it makes the result 0 or 1 although
    // the node's type is int.
    EXPECT_EQ(IRO_IsBooleanValued(N(LK_MONADIC, ETYPCON, Bin(ELOR, Load(x), Int(0)))), 1);
    EXPECT_EQ(IRO_IsBooleanValued(Bin(EADD, Load(x), Int(1))), 0);
    LinearNode *b = Load(x);
    // With the bool type even a plain load qualifies, whatever its operator.
    b->type = &stbool;
    EXPECT_EQ(IRO_IsBooleanValued(b), 1);

    EXPECT_EQ(IRO_IsAssignmentNode(Bin(EADDASS, Load(x), Int(1))), 1);
    EXPECT_EQ(IRO_IsAssignmentNode(Bin(EADD, Load(x), Int(1))), 0);
    EXPECT_EQ(IRO_IsSideEffectNode(Call(Operand(ERef(x)), {})), 1);
    EXPECT_EQ(IRO_IsSideEffectNode(N(LK_ASM)), 1);

    LinearNode *cond = Load(x);
    // An If keeps its condition in the second operand, b, whereas a return keeps its value in a.
    // Builders that mix them up give a node with no expression.
    LinearNode *ifNode = N(LK_IF, 0, nullptr, cond);
    EXPECT_EQ(IRO_GetNodeExpr(ifNode), cond);
    EXPECT_EQ(IRO_GetNodeExpr(N(LK_RETURN)), nullptr);
    EXPECT_EQ(IRO_GetNodeExpr(N(LK_LABEL)), nullptr);
    // Kind 14 is not one the query accepts. It raises an error instead of answering null, so null
    // reliably means a node without an expression.
    EXPECT_THROW(IRO_GetNodeExpr(N(14)), CErrorRecovery);

    // a call through a pointer may always throw
    EXPECT_EQ(IRO_NodeMayThrow(Call(Load(x), {})), 1);
    EXPECT_EQ(IRO_NodeMayThrow(Bin(EADD, Load(x), Int(1))), 0);
    // an asm statement raises when the back end's description says it calls
    Statement callsStatement{}, plainStatement{};
    // Set before the hook is installed, so the null statement asked about further down cannot
    // match it.
    gCallingAsm = &callsStatement;
    auto asmNode = [&](Statement *s) {
        LinearNode *n = N(LK_ASM);
        n->asmStatement = s;
        return n;
    };
    EXPECT_EQ(IRO_NodeMayThrow(asmNode(&callsStatement)), 0);  // no description: opaque, raises nothing
    // The hook table is global and outlives this test, so the old entry is put back at the end.
    // The checks in between are EXPECTs, which carry on after a failure and so still reach the
    // restore.
    OptHook saved = IRO_Hooks[kAsmEffectsSlot];
    // The slot stores a generic function pointer and the cast silences type checking, so
    // DescribeAsm's parameters must be kept in step by hand with what the optimizer passes.
    IRO_Hooks[kAsmEffectsSlot] = reinterpret_cast<OptHook>(&DescribeAsm);
    EXPECT_EQ(IRO_NodeMayThrow(asmNode(&callsStatement)), 1);
    EXPECT_EQ(IRO_NodeMayThrow(asmNode(&plainStatement)), 0);
    EXPECT_EQ(IRO_NodeMayThrow(asmNode(nullptr)), 0);
    IRO_Hooks[kAsmEffectsSlot] = saved;
}

TEST_F(IroUtilTest, StructuralAndSemanticEquality)
{
    Object *a = Var("a"), *b = Var("b"), *c = Var("c");
    // Each use builds new nodes, so an equal answer comes from comparing contents and not from
    // meeting the same pointer twice.
    auto sum3 = [&] { return Bin(EADD, Bin(EADD, Load(a), Load(b)), Load(c)); };
    auto sum3Rotated = [&] { return Bin(EADD, Load(c), Bin(EADD, Load(a), Load(b))); };
    EXPECT_EQ(IRO_TreesEqual(sum3(), sum3()), 1);
    EXPECT_EQ(IRO_TreesEqual(sum3(), sum3Rotated()), 0);
    // Here (a + b) + c is matched with c + (a + b), which needs regrouping as well as swapping.
    // The next line asks the other way round, since the answer must not depend on argument order.
    EXPECT_EQ(IRO_ExprsSameSemantically(sum3(), sum3Rotated()), 1);
    EXPECT_EQ(IRO_ExprsSameSemantically(sum3Rotated(), sum3()), 1);
    // subtraction neither associates nor commutes
    EXPECT_EQ(IRO_ExprsSameSemantically(Bin(ESUB, Load(a), Load(b)), Bin(ESUB, Load(b), Load(a))), 0);

    // with an assignment inside: operand for operand, swapped once
    auto withAssign = [&](bool swapped) {
        LinearNode *ass = Bin(EASS, Operand(ERef(a)), Int(1));
        return swapped ? Bin(EADD, Load(c), Bin(EADD, ass, Load(b))) : Bin(EADD, Bin(EADD, ass, Load(b)), Load(c));
    };
    EXPECT_EQ(IRO_ExprsSameSemantically(withAssign(false), withAssign(false)), 1);
    EXPECT_EQ(IRO_ExprsSameSemantically(withAssign(false), withAssign(true)), 0);
    LinearNode *vol = Load(b);
    // The qualifier sits on the load node, not on the variable. It is enough to stop a + b from
    // matching b + a, though addition commutes.
    vol->qualifiers = LQ_VOLATILE;
    vol->type = &stsignedint;
    LinearNode *vol2 = Load(b);
    vol2->qualifiers = LQ_VOLATILE;
    EXPECT_EQ(IRO_ExprsSameSemantically(Bin(EADD, Load(a), vol), Bin(EADD, vol2, Load(a))), 0);
    // without side effects a commutative pair matches crossed
    EXPECT_EQ(IRO_ExprsSameSemantically(Bin(EEQU, Load(a), Load(b)), Bin(EEQU, Load(b), Load(a))), 1);

    // eleven terms are never equal
    auto chain = [&](int terms) {
        LinearNode *t = Load(a);
        for (int k = 1; k < terms; ++k)
            t = Bin(EADD, t, Int(k));
        return t;
    };
    EXPECT_EQ(IRO_ExprsSameSemantically(chain(10), chain(10)), 1);
    EXPECT_EQ(IRO_ExprsSameSemantically(chain(11), chain(11)), 0);

    // calls: semantically equal, never structurally
    LinearNode *f1 = Call(Operand(ERef(c)), {Load(a)}), *f2 = Call(Operand(ERef(c)), {Load(a)});
    EXPECT_EQ(IRO_ExprsSameSemantically(f1, f2), 1);
    EXPECT_EQ(IRO_TreesEqual(f1, f2), 0);
    EXPECT_EQ(IRO_ExprsSameSemantically(f1, Call(Operand(ERef(c)), {Load(b)})), 0);

    // floating zeros never equal anything
    EXPECT_EQ(IRO_TreesEqual(Float(0.0), Float(0.0)), 0);
    EXPECT_EQ(IRO_ExprsSameSemantically(Float(0.0), Float(0.0)), 0);
    EXPECT_EQ(IRO_TreesEqual(Float(2.5), Float(2.5)), 1);
    EXPECT_EQ(IRO_ExprsSameSemantically(Float(2.5), Float(2.5)), 1);
    EXPECT_EQ(IRO_TreesEqual(Float(2.5), Float(3.5)), 0);

    // qualifier bit 0x200 is ignored, the others are not
    LinearNode *q1 = Load(a), *q2 = Load(a);
    // With the ignored bit masked off, q1 is left with no qualifiers and equals the plain q2. Once
    // q2 is const the two differ in a bit that counts.
    q1->qualifiers = LQ_IGNORED;
    EXPECT_EQ(IRO_TreesEqual(q1, q2), 1);
    q2->qualifiers = LQ_CONST;
    EXPECT_EQ(IRO_TreesEqual(q1, q2), 0);

    // an assignment is the same as its target
    LinearNode *target = Operand(ERef(a));
    EXPECT_EQ(VarsSame(Bin(EASS, target, Int(1)), target), 1);
}

// String literals are one value when the pools give them one place: equal
// bytes, length, Pascal form and element size, and storage may be shared.
TEST_F(IroUtilTest, StringLiteralsEqualByTheirBytes)
{
    // Every literal gets its own copy of the bytes, so equality cannot come from a shared pointer.
    // The length covers the terminator when the caller counts it: "abc" with 4 includes the zero
    // byte, with 3 it does not.
    auto literal = [&](const char *bytes, uint32_t length, Type *element, bool pascal) {
        ENode *e = E(ESTRINGCONST, CDecl_NewPointerType(CDecl_NewArrayType(element, length)));
        char *copy = static_cast<char *>(Mem_GlobalAlloc(length));
        std::memcpy(copy, bytes, length);
        e->string = copy;
        e->length = length;
        e->pascal = pascal;
        return e;
    };
    // Each row is compared with the char literal "abc" of length 4, not Pascal. An unequal row
    // changes one property only, so a failure points at the property that was overlooked.
    struct Row {
        const char *what;
        const char *bytes;
        uint32_t length;
        Type *element;
        bool pascal;
        bool equal;
    } rows[] = {
        {"the same bytes", "abc", 4, &stchar, false, true},
        {"another byte", "abd", 4, &stchar, false, false},
        {"a prefix", "abc", 3, &stchar, false, false},
        {"a Pascal string", "abc", 4, &stchar, true, false},
        {"wide elements", "abc", 4, &stunsignedshort, false, false},
    };
    // With dont_reuse_strings set, even identical bytes must compare unequal, since two literals
    // then have two addresses. A literal still equals itself in both modes, because it is one node
    // with one place.
    for (bool ownStorage : {false, true}) {
        copts.dont_reuse_strings = ownStorage;
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.what) + (ownStorage ? ", each literal its own storage" : ""));
            ENode *first = literal("abc", 4, &stchar, false);
            ENode *second = literal(row.bytes, row.length, row.element, row.pascal);
            int expected = row.equal && !ownStorage;
            EXPECT_EQ(IRO_ENodesEqual(first, second), expected);
            EXPECT_EQ(IRO_TreesEqual(Operand(first, first->rtype), Operand(second, second->rtype)), expected);
            EXPECT_EQ(IRO_ENodesEqual(first, first), 1);
        }
    }
    // The option is a global, so it is cleared again for the tests that run later in this process.
    copts.dont_reuse_strings = 0;
}

TEST_F(IroUtilTest, SideEffects)
{
    Object *a = Var("a"), *v = Var("v");
    // Volatile is set on the variable this time. The search then answers with the operand that
    // names it, not with the load around that operand.
    v->qual = Q_VOLATILE;
    LinearNode *ass = Bin(EASS, Operand(ERef(a)), Int(1));
    LinearNode *tree = Bin(EADD, Load(a), ass);
    // The answer is the node with the effect, not a yes or no, so callers can tell which part of
    // the tree has it.
    EXPECT_EQ(IRO_FindSideEffect(tree), ass);
    EXPECT_EQ(IRO_FindSideEffect(Bin(EADD, Load(a), Int(1))), nullptr);
    LinearNode *vref = Operand(ERef(v));
    EXPECT_EQ(IRO_FindSideEffect(N(LK_MONADIC, EINDIRECT, vref)), vref);
    LinearNode *call = Call(Operand(ERef(a)), {});
    EXPECT_EQ(IRO_FindSideEffect(Bin(EADD, Int(2), call)), call);

    LinearNode *ret = N(LK_RETURN, 0, tree);
    EXPECT_EQ(IRO_NodeHasSideEffect(ret), 1);
    EXPECT_EQ(IRO_NodeHasSideEffect(N(LK_RETURN, 0, Load(a))), 0);
    // A return without a value has a null expression, which must be accepted and counts as having
    // no effect.
    EXPECT_EQ(IRO_NodeHasSideEffect(N(LK_RETURN)), 0);
    // Containment goes by node identity: ass is found two levels below the return, while vref,
    // which is in no part of this tree, is not.
    EXPECT_EQ(IRO_TreeContainsNode(ret, ass), 1);
    EXPECT_EQ(IRO_TreeContainsNode(ret, vref), 0);

    // front-end trees
    EXPECT_EQ(IRO_ENodeHasSideEffects(E(EADD, &stsignedint, ELoad(a), EInt(1))), 0);
    EXPECT_EQ(IRO_ENodeHasSideEffects(E(EADD, &stsignedint, ELoad(a), E(EPOSTINC, &stsignedint, ELoad(a)))), 1);
    EXPECT_EQ(IRO_ENodeHasSideEffects(ELoad(v)), 1);
    ENode *flagged = ELoad(a);
    // Either mark is enough: here the variable is ordinary and only the load itself is flagged.
    flagged->flags = Q_VOLATILE;
    EXPECT_EQ(IRO_ENodeHasSideEffects(flagged), 1);
    ENode *call2 = E(EFUNCCALL, &stsignedint, ERef(a));
    EXPECT_EQ(IRO_ENodeHasSideEffects(E(EMUL, &stsignedint, EInt(3), call2)), 1);
}

struct Trace {
    std::string text;
};

// Writes each visit as a sign and the node's index, plus on the way in and minus on the way out.
// The walkers pass arg through untyped, so it must point to a Trace.
void record(LinearNode *node, int pre, void *arg)
{
    auto *t = static_cast<Trace *>(arg);
    t->text += (pre ? "+" : "-") + std::to_string(node->index) + " ";
}

TEST_F(IroUtilTest, LinearWalkers)
{
    Object *a = Var("a");
    LinearNode *x = Int(1), *y = Int(2), *callee = Operand(ERef(a)), *arg = Int(3);
    LinearNode *sum = Bin(EADD, x, y);
    LinearNode *call = Call(callee, {arg});
    // N leaves every index at 0, so the nodes are numbered here to be told apart in the traces.
    x->index = 1, y->index = 2, sum->index = 3, callee->index = 4, arg->index = 5, call->index = 6;
    Trace pre, post, both;
    IRO_WalkTree(sum, record, &pre);
    // Read as: enter the sum (3), enter and leave 1, enter and leave 2, leave the sum. A leaf also
    // gets both visits.
    EXPECT_EQ(pre.text, "+3 +1 -1 +2 -2 -3 ");
    IRO_WalkTreePostOrder(sum, record, &post);
    EXPECT_EQ(post.text, "-1 -2 -3 ");
    IRO_WalkTreePostOrder(call, record, &both);
    // The callee comes first, then the arguments, and the call itself last, once all its operands
    // are done.
    EXPECT_EQ(both.text, "-4 -5 -6 ");

    // a range: labels and value-less returns are skipped, an If walks its
    // condition, an Asm gets a visit of its own
    LinearNode *label = N(LK_LABEL), *emptyReturn = N(LK_RETURN), *asmNode = N(LK_ASM);
    LinearNode *ifNode = N(LK_IF, 0, nullptr, sum);
    asmNode->index = 9;
    label->next = ifNode;
    ifNode->next = emptyReturn;
    emptyReturn->next = asmNode;
    asmNode->next = call;
    Trace range;
    // The last node is part of the range: the asm is visited, and the walk stops there although
    // the call is linked after it.
    IRO_WalkNodeRange(label, asmNode, record, &range);
    EXPECT_EQ(range.text, "+3 +1 -1 +2 -2 -3 +9 -9 ");

    Trace direct;
    IRO_ForEachOperandExpr(call, record, &direct);
    // Only the direct operands are passed on, the callee and then each argument, marked as
    // pre-visits. The call itself gets no visit.
    EXPECT_EQ(direct.text, "+4 +5 ");
    Trace none;
    IRO_ForEachOperandExpr(emptyReturn, record, &none);
    IRO_ApplyToNodeExpr(emptyReturn, record, &none);
    EXPECT_EQ(none.text, "");
    Trace expr;
    IRO_ApplyToNodeExpr(ifNode, record, &expr);
    // The callback sees just the root of the condition. Operands 1 and 2 below it are not walked,
    // unlike in the range walk above.
    EXPECT_EQ(expr.text, "+3 ");

    LinearNode *bad = N(20);
    EXPECT_THROW(IRO_WalkNodeRange(bad, bad, record, &none), CErrorRecovery);
}

// The default of 255 matches none of the kinds in the trees walked here, so a trace stops nowhere
// unless a test sets stopAt.
struct ETrace {
    std::string text;
    uint8_t stopAt = 255;
};

// The callback receives the slot that holds the node, not the node, which is what lets a callback
// replace it. Returning 0 on the way in keeps the walker out of the node's operands.
int recordE(ENode **slot, int flag, void *arg)
{
    auto *t = static_cast<ETrace *>(arg);
    t->text += (flag == 1 ? "+" : "-") + std::to_string((*slot)->type) + " ";
    return (*slot)->type != t->stopAt;
}

TEST_F(IroUtilTest, FrontEndWalker)
{
    Object *a = Var("a");
    ENode *call = E(EFUNCCALL, &stsignedint, ERef(a));
    lists.emplace_back();
    lists.back().node = EInt(7);
    call->args = &lists.back();
    ENode *tree = E(EADD, &stsignedint, ELoad(a), call);
    ETrace both;
    IRO_WalkENodeTree(&tree, recordE, IRO_WALK_PRE | IRO_WALK_POST, &both);
    // The numbers are the operator kinds: 15 the sum, 4 the load, 58 a variable reference, 56 the
    // call and 52 the constant. They are written out as literals, so renumbering the kinds changes
    // this text.
    EXPECT_EQ(both.text, "+15 +4 +58 -58 -4 +56 +58 -58 +52 -52 -56 -15 ");
    // a pre-visit answering 0 skips the operands and the post-visit
    ETrace stopped;
    stopped.stopAt = EINDIRECT;
    IRO_WalkENodeTree(&tree, recordE, IRO_WALK_PRE | IRO_WALK_POST, &stopped);
    // The load shows its +4 but neither its operand nor a -4, and the walk goes on with the call.
    // Stopping at one node does not end the whole walk.
    EXPECT_EQ(stopped.text, "+15 +4 +56 +58 -58 +52 -52 -56 -15 ");

    // a callback may replace the node in its slot
    ENode *replacement = EInt(1);
    struct Swap {
        ENode *from, *to;
    } swap{call, replacement};
    IRO_WalkENodeTree(
        &tree,
        [](ENode **slot, int, void *arg) {
            auto *s = static_cast<Swap *>(arg);
            if (*slot == s->from)
                *slot = s->to;
            return 1;
        },
        IRO_WALK_PRE, &swap);
    // The parent's own link has changed, so the replacement is in the tree itself and not only in
    // what the walker saw.
    EXPECT_EQ(tree->right, replacement);

    ENode *null = nullptr;
    // A null root and a kind the walker does not know are both errors, not empty trees.
    EXPECT_THROW(IRO_WalkENodeTree(&null, recordE, IRO_WALK_PRE, &both), CErrorRecovery);
    ENode *odd = E(ETEMPLDEP);
    EXPECT_THROW(IRO_WalkENodeTree(&odd, recordE, IRO_WALK_PRE, &both), CErrorRecovery);
}

TEST_F(IroUtilTest, FrontEndEquality)
{
    Object *a = Var("a"), *b = Var("b");
    auto sum = [&](bool swapped) {
        return swapped ? E(EADD, &stsignedint, ELoad(b), ELoad(a)) : E(EADD, &stsignedint, ELoad(a), ELoad(b));
    };
    EXPECT_EQ(IRO_ENodesEqual(sum(false), sum(false)), 1);
    // The ordinary comparison accepts a + b for b + a; the strict one, asked next, wants the
    // operands in the same places.
    EXPECT_EQ(IRO_ENodesEqual(sum(false), sum(true)), 1);
    EXPECT_EQ(IRO_ENodesEqualStrict(sum(false), sum(true)), 0);
    EXPECT_EQ(IRO_ENodesEqualStrict(sum(false), sum(false)), 1);
    // not commutative, or a side effect in the first tree: straight only
    EXPECT_EQ(IRO_ENodesEqual(E(ESUB, &stsignedint, ELoad(a), ELoad(b)), E(ESUB, &stsignedint, ELoad(b), ELoad(a))), 0);
    // The increment changes a while the sum is being evaluated, so the crossed match is refused
    // and only the straight one is left.
    auto withInc = [&](bool swapped) {
        ENode *inc = E(EPOSTINC, &stsignedint, ELoad(a));
        return swapped ? E(EADD, &stsignedint, ELoad(b), inc) : E(EADD, &stsignedint, inc, ELoad(b));
    };
    EXPECT_EQ(IRO_ENodesEqual(withInc(false), withInc(true)), 0);
    EXPECT_EQ(IRO_ENodesEqual(withInc(false), withInc(false)), 1);
    // constants, flags and types
    EXPECT_EQ(IRO_ENodesEqual(EInt(5), EInt(5)), 1);
    EXPECT_EQ(IRO_ENodesEqual(EInt(5), EInt(6)), 0);
    ENode *flagged = EInt(5);
    // As with linear qualifiers, bit 0x200 plays no part in the comparison, while bit 0x1 does.
    flagged->flags = 0x200;
    EXPECT_EQ(IRO_ENodesEqual(EInt(5), flagged), 1);
    flagged->flags = 0x1;
    EXPECT_EQ(IRO_ENodesEqual(EInt(5), flagged), 0);
    ENode *shortConst = EInt(5);
    // The value is still 5. The result type alone makes the two constants differ.
    shortConst->rtype = &stsignedshort;
    EXPECT_EQ(IRO_ENodesEqual(EInt(5), shortConst), 0);
    // calls compare callee and every argument
    auto call = [&](int arg) {
        ENode *c = E(EFUNCCALL, &stsignedint, ERef(a));
        lists.emplace_back();
        lists.back().node = EInt(arg);
        c->args = &lists.back();
        return c;
    };
    EXPECT_EQ(IRO_ENodesEqual(call(1), call(1)), 1);
    EXPECT_EQ(IRO_ENodesEqual(call(1), call(2)), 0);
    // One argument against none: the lists must also end together.
    EXPECT_EQ(IRO_ENodesEqual(call(1), E(EFUNCCALL, &stsignedint, ERef(a))), 0);
    // a conditional assignment is never equal
    ENode *ca = E(ECONDASS, &stsignedint, ELoad(a), ELoad(b));
    ca->third = EInt(1);
    // Not even the very same node equals itself here, so a caller cannot take identity to imply
    // equality for this operator.
    EXPECT_EQ(IRO_ENodesEqual(ca, ca), 0);
    EXPECT_EQ(IRO_IsIntConstENode(EInt(3)), 1);
    EXPECT_EQ(IRO_IsIntConstENode(ELoad(a)), 0);
}

// The optimizer's long passes ask the host for a user break, rationed by the
// process clock: a break leaves for the request's recovery point with
// nothing of the file kept, no break lets the pass go on.
KXResult gBreakAnswer = kKXNoErr;

// The rebuilt tree written out: operators by name, loads of variables by
// the variable's name, constants by value, with each node's type size.
std::string Shape(const LinearNode *n, const std::vector<std::pair<Object *, char>> &names)
{
    if (!n)
        return "?";
    // The size after the slash exposes conversions: a signed char load of x prints as x/1, an int
    // load as x/4. A node without a type prints 0.
    auto size = "/" + std::to_string(n->type ? n->type->size : 0);
    switch (n->kind) {
    case LK_OPERAND:
        // A variable is printed by its letter only if names lists it, so a test has to enter every
        // variable its trees use.
        if (n->enode->type == EOBJREF)
            for (auto [o, c] : names)
                if (o == n->enode->object)
                    return std::string(1, c);
        // Takes the low word as signed, so -7 prints as -7. The high word is left out, which suits
        // the small constants of these rows.
        return std::to_string(int32_t(n->enode->intval.lo));
    case LK_MONADIC:
        if (n->op == EINDIRECT)
            return Shape(n->a, names) + size;
        return std::string(n->op == ETYPCON   ? "conv"
                           : n->op == ELOGNOT ? "not"
                                              : "op") +
               size + "(" + Shape(n->a, names) + ")";
    case LK_DIADIC: {
        const char *op = n->op == EMUL ? "*" : n->op == EADD ? "+" : n->op == ESUB ? "-" : "op";
        return "(" + Shape(n->a, names) + " " + op + size + " " + Shape(n->b, names) + ")";
    }
    case LK_FUNCCALL: return Shape(n->callee, names) + "()";
    default: return "kind" + std::to_string(n->kind);
    }
}

TEST_F(IroUtilTest, RebuildsTheModelInThePatternsShape)
{
    Object *x = Var("x"), *y = Var("y"), *g = Var("g");
    const std::vector<std::pair<Object *, char>> names = {{x, 'x'}, {y, 'y'}, {g, 'g'}};
    auto conv = [&](Type *t, LinearNode *v) {
        LinearNode *c = N(LK_MONADIC, ETYPCON, v);
        c->type = t;
        return c;
    };
    auto notNot = [&](LinearNode *v) {
        // Both nots are given the bool type on the next line; otherwise the inner one would stay
        // int and print with size 4.
        LinearNode *n = N(LK_MONADIC, ELOGNOT, N(LK_MONADIC, ELOGNOT, v));
        n->type = n->a->type = &stbool;
        return n;
    };
    auto charLoad = [&](Object *o) {
        LinearNode *l = Load(o);
        l->type = &stsignedchar;
        return l;
    };
    struct Row {
        const char *what;
        LinearNode *pattern, *model;
        const char *shape;  // empty: the shapes do not match
    };
    // The result follows the pattern's order and conversions. Where pattern is y * x and model x *
    // y, the output is y * x; a conversion only the model has is dropped, and one only the pattern
    // has is added. Operands do not change places across a call, and constants, variables and
    // operators must agree.
    const Row rows[] = {
        {"same shape", Bin(EMUL, Load(x), Load(y)), Bin(EMUL, Load(x), Load(y)), "(x/4 */4 y/4)"},
        {"a commutative operation with its operands the other way", Bin(EMUL, Load(y), Load(x)),
         Bin(EMUL, Load(x), Load(y)), "(y/4 */4 x/4)"},
        {"a subtraction the other way", Bin(ESUB, Load(y), Load(x)), Bin(ESUB, Load(x), Load(y)), ""},
        {"a swap past a call", Bin(EADD, Load(y), Call(Operand(ERef(g)), {})),
         Bin(EADD, Call(Operand(ERef(g)), {}), Load(y)), ""},
        {"a conversion only the model has", Bin(EADD, charLoad(x), Int(3)),
         Bin(EADD, conv(&stsignedint, charLoad(x)), Int(3)), "(x/1 +/4 3)"},
        {"a conversion only the pattern has", conv(&stsignedchar, Bin(EADD, Load(x), Int(3))),
         Bin(EADD, Load(x), Int(3)), "conv/1((x/4 +/4 3))"},
        {"two nots facing the model's conversion", notNot(Bin(EADD, Load(x), Int(1))),
         conv(&stbool, Bin(EADD, Load(x), Int(1))), "not/1(not/1((x/4 +/4 1)))"},
        {"a constant written otherwise", Bin(EADD, Load(x), Int(-7)), Bin(EADD, Load(x), Int(7)), ""},
        {"another variable", Bin(EADD, Load(x), Load(g)), Bin(EADD, Load(x), Load(y)), ""},
        {"another operator", Bin(EADD, Load(x), Int(7)), Bin(ESUB, Load(x), Int(7)), ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A node already in the list stays there whatever the outcome.
        LinearList list{nullptr, nullptr};
        // Marks where the list ended before the rebuild. After a failed match it must again be the
        // last node with nothing behind it, so nodes added before the mismatch was found must not
        // stay linked.
        LinearNode *before = Int(0);
        IRO_ListAppend(list, before);
        // Taken before the rebuild: nodes made by it are numbered from here on, which the loop
        // below checks.
        const uint32_t counter = IRO_NumLinear;
        int matched = IRO_RebuildInLinearShape(row.pattern, row.model, &list);
        EXPECT_EQ(matched, *row.shape ? 1 : 0);
        if (!matched) {
            EXPECT_EQ(list.last, before);
            EXPECT_EQ(before->next, nullptr);
            continue;
        }
        // Operands are appended before the nodes that use them, so the last node in the list is
        // the root of the rebuilt tree.
        EXPECT_EQ(Shape(list.last, names), row.shape);
        // New nodes in operand order after the old one, each with a fresh
        // index and read by its user.
        for (LinearNode *n = before->next; n; n = n->next) {
            EXPECT_GE(n->index, counter);
            EXPECT_TRUE(n->flags & LN_REFFED);
            // The model's root must not be linked in itself: the list receives new nodes.
            EXPECT_NE(n, row.model);
        }
    }
}

TEST(IroUserBreakTest, ABreakLeavesForTheRecoveryPointAndNoBreakGoesOn)
{
    FakeFramework fake;
    // The answer is read from the global on each request, so the test can change it between polls
    // without installing another callback.
    fake.base.UserBreak = [](KXCtx) -> KXCB { return gBreakAnswer; };
    CompilerRequestState state{};
    state.context = fake.Context();
    // The test needs a non-null handle here so that it can see whether the break clears it; it is
    // only ever compared with null.
    state.objectData.objectData = reinterpret_cast<KXMemHandle>(&state);
    // The global points at a local of this test, so it must be reset before the function returns.
    Compiler_CurrentState = &state;
    // Long enough for the ration to let the host be asked.
    auto poll = [] {
        IRO_ResetBreakTick();
        // Keeps asking until the clock has moved on by 12, because a single check may fall within
        // the ration and never reach the host. A break throws out of the loop early.
        for (int32_t start = PluginOS_Clock(); PluginOS_Clock() - start < 12;)
            IRO_CheckUserBreak();
    };
    gBreakAnswer = kKXNoErr;
    EXPECT_NO_THROW(poll());
    EXPECT_NE(state.objectData.objectData, nullptr);
    gBreakAnswer = kKXUserBreak;
    EXPECT_THROW(poll(), CErrorRecovery);
    Compiler_CurrentState = nullptr;
    gBreakAnswer = kKXNoErr;
    EXPECT_EQ(state.objectData.objectData, nullptr);
    // A user break is also recorded as an error. The flag is global, so it is cleared on the next
    // line for the tests that follow.
    EXPECT_EQ(CError_AnyErrors, 1);
    CError_AnyErrors = 0;
}

}  // namespace
