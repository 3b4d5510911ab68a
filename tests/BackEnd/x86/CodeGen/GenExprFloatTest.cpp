// The float pseudo-operations the floating generators emit, the x87 code
// the stack pass makes of them, and the pooled constants in the object.
#include <limits>
#include <string>

#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/ProgramRun.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"

using namespace sb;

namespace {

ENode *FConst(double v, Type *t = &stdouble)
{
    ENode *e = Node(EFLOATCONST, t);
    e->floatval = v;
    return e;
}

class GenExprFloatTest : public ProgramRunTest {
protected:
    // The opcodes of the instruction list, in order.
    static std::vector<uint16_t> Opcodes()
    {
        std::vector<uint16_t> out;
        for (Inst *i = InstList.first; i; i = i->next)
            out.push_back(i->opcode);
        return out;
    }
    static int Count(uint16_t opcode)
    {
        int n = 0;
        for (Inst *i = InstList.first; i; i = i->next)
            n += i->opcode == opcode;
        return n;
    }
    static Inst *Find(uint16_t opcode)
    {
        for (Inst *i = InstList.first; i; i = i->next)
            if (i->opcode == opcode)
                return i;
        return nullptr;
    }
};

// x / c is a product only where 1/c is exact: a power of two whose
// reciprocal is no infinity (a subnormal power's may be, or may be exact).
TEST_F(GenExprFloatTest, DivisionByAConstantBecomesAProductOnlyForPowersOfTwo)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double c;
        bool product;
    } cases[] = {{4.0, true},          {0.5, true},
                 {-2.0, true},         {3.0, false},
                 {5.0, false},         {10.0, false},
                 {0.0, false},         {0x1p1023, true},
                 {0x1p-1022, true},    {0x1p-1023, true},
                 {-0x1p-1023, true},   {0x1p-1024, false},
                 {0x1p-1074, false},   {0x1.8p-1074 * 2, false},
                 {0x1.8p-1030, false}, {infinity, false},
                 {-infinity, false}};
    for (auto &k : cases) {
        SCOPED_TRACE(k.c);
        ResetInsts();
        Object *x = Local("x", &stdouble);
        ENode *div = Bin(EDIV, Var(x), FConst(k.c));
        Oper r;
        GenExpr_GenFloatArith(div, &r);
        EXPECT_EQ(Count(OP_PS_FMUL), k.product ? 1 : 0);
        EXPECT_EQ(Count(OP_PS_FDIV), k.product ? 0 : 1);
        // the tree is left as it was
        EXPECT_EQ(div->type, EDIV);
        EXPECT_EQ(div->right->floatval, k.c);
    }
}

// Exchanging the operands of a compare must not change the tree: generated
// twice it gives the same relation.
TEST_F(GenExprFloatTest, CompareExchangesOperandsWithoutChangingTheTree)
{
    Object *x = Local("x", &stdouble), *y = Local("y", &stdouble);
    ENode *lt = Bin(ELESS, Var(x), Bin(EMUL, Var(y), Var(y)), Int());
    uint8_t conditions[2];
    for (int round = 0; round < 2; ++round) {
        ResetInsts();
        try {
            GenExpr_GenFloatCompare(lt, true, false, Oper_Label(CodeGen_NewLabel()), SZ_NONE);
        } catch (...) {
            FAIL() << Reported();
        }
        Inst *cmp = Find(OP_PS_FCMPCCT);
        ASSERT_NE(cmp, nullptr);
        conditions[round] = cmp->cc;
        EXPECT_EQ(lt->type, ELESS);
    }
    // x < t is t > x once t goes first
    EXPECT_EQ(conditions[0], CC_A);
    EXPECT_EQ(conditions[1], CC_A);
}

// The unsigned 64-bit store of a value that stays live works on a copy:
// the value is stored afterwards unchanged.
TEST_F(GenExprFloatTest, UnsignedQuadwordStoreLeavesALiveValueAlone)
{
    ResetInsts();
    Oper t = GenExprFloat_NewReg();
    Oper src = Oper_Memory(5, -16), q = Oper_Memory(5, -24), keep = Oper_Memory(5, -32);
    AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &t, &src, nullptr, 3, SZ_NONE));
    AppendInst(NewInst(OP_PS_FUSTORE, kNoCC, &q, &t, nullptr, 3, SZ_QWORD));
    AppendInst(NewInst(OP_PS_FSTORE, kNoCC, &keep, &t, nullptr, 3, SZ_NONE));
    StackFloat_GenInsts();
    // FLD src, FLD ST(0) (the copy), then the 2^63 test on the copy only
    Inst *i = InstList.first;
    ASSERT_EQ(i->opcode, OP_FLD);
    EXPECT_EQ(i->op[0].opclass, OcMemory);
    i = i->next;
    ASSERT_EQ(i->opcode, OP_FLD);
    EXPECT_EQ(i->op[0].mode, OmFPReg);
    EXPECT_EQ(i->op[0].reg, 0);
    ASSERT_NE(Find(OP_FSUB), nullptr);
    // the value itself is stored by the last instruction and popped there
    Inst *last = InstList.last;
    EXPECT_EQ(last->opcode, OP_FSTP);
    EXPECT_EQ(last->op[0].disp, -32);
    EXPECT_EQ(Count(OP_PS_FUSTORE) + Count(OP_PS_FSTORE) + Count(OP_PS_FLOAD), 0);
}

// Without FCOMI and SAHF the status-word form compares a (on top) with b
// wherever b sits, and pops what it pushed or what died.
TEST_F(GenExprFloatTest, StatusWordCompareNamesTheRightOperands)
{
    ResetInsts();
    Oper a = GenExprFloat_NewReg(), b = GenExprFloat_NewReg();
    Oper ma = Oper_Memory(5, -8), mb = Oper_Memory(5, -16), keep = Oper_Memory(5, -24);
    // b is pushed first and stays live; a dies at the compare
    AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &b, &mb, nullptr, 3, SZ_NONE));
    AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &a, &ma, nullptr, 3, SZ_NONE));
    Oper target = RegAll_NewTemp();
    AppendInst(NewInst(OP_PS_FCMPCCT, CC_B, &target, &a, &b, 3, SZ_NONE));
    AppendInst(NewInst(OP_PS_FSTORE, kNoCC, &keep, &b, nullptr, 3, SZ_NONE));
    StackFloat_GenInsts();
    Inst *cmp = Find(OP_FCOMP);
    ASSERT_NE(cmp, nullptr);
    // a is on top: it is compared with b in ST(1) and popped
    EXPECT_EQ(cmp->op[0].mode, OmFPReg);
    EXPECT_EQ(cmp->op[0].reg, 1);
    EXPECT_NE(Find(OP_FNSTSW), nullptr);
    EXPECT_EQ(InstList.last->opcode, OP_FSTP);
    EXPECT_EQ(InstList.last->op[0].disp, -24);
}

// The operand forms of a subtraction follow where the operands sit: the
// popping and reversed forms save the exchange.
TEST_F(GenExprFloatTest, BinaryOperationsPickTheFormThatNeedsNoExchange)
{
    struct Case {
        const char *name;
        bool xFirst;      // x is loaded first (so y ends on top)
        bool yLives;      // y is used again afterwards
        uint16_t opcode;  // the x87 form expected
        uint16_t dest;    // its first register
        int exchanges;    // FXCH in the whole sequence (the stores included)
    } cases[] = {
        {"x on top, y dying below", false, false, OP_FSUBRP, 1, 0},
        {"y dying on top, x below", true, false, OP_FSUBP, 1, 0},
        {"x on top, y live below", false, true, OP_FSUB, 0, 0},
        // the store of x then brings it up
        {"y live on top, x below", true, true, OP_FSUB, 1, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ResetInsts();
        Oper x = GenExprFloat_NewReg(), y = GenExprFloat_NewReg();
        Oper mx = Oper_Memory(5, -8), my = Oper_Memory(5, -16), out = Oper_Memory(5, -24), out2 = Oper_Memory(5, -32);
        if (k.xFirst) {
            AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &x, &mx, nullptr, 3, SZ_NONE));
            AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &y, &my, nullptr, 3, SZ_NONE));
        } else {
            AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &y, &my, nullptr, 3, SZ_NONE));
            AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &x, &mx, nullptr, 3, SZ_NONE));
        }
        AppendInst(NewInst(OP_PS_FSUB, kNoCC, &x, &y, nullptr, 3, SZ_NONE));
        AppendInst(NewInst(OP_PS_FSTORE, kNoCC, &out, &x, nullptr, 3, SZ_NONE));
        if (k.yLives)
            AppendInst(NewInst(OP_PS_FSTORE, kNoCC, &out2, &y, nullptr, 3, SZ_NONE));
        StackFloat_GenInsts();
        EXPECT_EQ(Count(OP_FXCH), k.exchanges);
        Inst *op = Find(k.opcode);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->op[0].reg, k.dest);
        EXPECT_EQ(Count(OP_FSUB) + Count(OP_FSUBP) + Count(OP_FSUBR) + Count(OP_FSUBRP), 1);
    }
}

// The transcendental forms: an out-of-range argument goes through
// "_reduce" and the instruction is repeated; the power takes "_inline_pow"
// for a base that is not positive; each leaves one value for its result.
TEST_F(GenExprFloatTest, TranscendentalFormsKeepTheStackModelAndEncode)
{
    struct Case {
        uint16_t pseudo;
        uint16_t x87;  // the instruction expected
        int x87Count;
        bool binary;
    } cases[] = {
        {OP_PS_FSIN, OP_FSIN, 2, false}, {OP_PS_FCOS, OP_FCOS, 2, false},    {OP_PS_FTAN, OP_FPTAN, 2, false},
        {OP_PS_FPOW, OP_FYL2X, 1, true}, {OP_PS_FATAN2, OP_FPATAN, 1, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(OpcodeTable[k.pseudo].name);
        ResetInsts();
        Oper x = GenExprFloat_NewReg(), y = GenExprFloat_NewReg(), d = GenExprFloat_NewReg();
        Oper mx = Oper_Memory(5, -8), my = Oper_Memory(5, -16), out = Oper_Memory(5, -24);
        AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &x, &mx, nullptr, 3, SZ_NONE));
        if (k.binary) {
            AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &y, &my, nullptr, 3, SZ_NONE));
            AppendInst(NewInst(k.pseudo, kNoCC, &d, &x, &y, 3, SZ_NONE));
            AppendInst(NewInst(OP_PS_FSTORE, kNoCC, &out, &d, nullptr, 3, SZ_NONE));
        } else {
            AppendInst(NewInst(k.pseudo, kNoCC, &x, nullptr, nullptr, 3, SZ_NONE));
            AppendInst(NewInst(OP_PS_FSTORE, kNoCC, &out, &x, nullptr, 3, SZ_NONE));
        }
        StackFloat_GenInsts();
        EXPECT_EQ(Count(k.x87), k.x87Count);
        EXPECT_EQ(Count(OP_CALLI), k.pseudo == OP_PS_FATAN2 ? 0 : 1);
        EXPECT_EQ(InstList.last->opcode, OP_FSTP);
        EXPECT_EQ(InstList.last->op[0].disp, -24);
        // the range check's scratch slot is a local operand until the fixup
        StackFrame_FixupLocalOperands();
        std::vector<uint8_t> bytes = Assemble();
        EXPECT_FALSE(bytes.empty());
    }
    // sine and cosine at once: the cosine is on top, the sine below it
    ResetInsts();
    Oper x = GenExprFloat_NewReg(), s = GenExprFloat_NewReg(), c = GenExprFloat_NewReg();
    Oper mx = Oper_Memory(5, -8), ms = Oper_Memory(5, -16), mc = Oper_Memory(5, -24);
    AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &x, &mx, nullptr, 3, SZ_NONE));
    AppendInst(NewInst(OP_PS_FSINCOS, kNoCC, &s, &c, &x, 3, SZ_NONE));
    AppendInst(NewInst(OP_PS_FSTORE, kNoCC, &ms, &s, nullptr, 3, SZ_NONE));
    AppendInst(NewInst(OP_PS_FSTORE, kNoCC, &mc, &c, nullptr, 3, SZ_NONE));
    StackFloat_GenInsts();
    EXPECT_EQ(Count(OP_FSINCOS), 2);
    Inst *storeSine = InstList.last->prev;
    EXPECT_EQ(InstList.last->opcode, OP_FSTP);
    EXPECT_EQ(InstList.last->op[0].disp, -24);
    ASSERT_EQ(storeSine->prev->opcode, OP_FXCH);
    EXPECT_EQ(storeSine->op[0].disp, -16);
}

// Constants live in read-only objects named after their value, one per
// distinct image, doubles aligned to 8 bytes.
TEST_F(GenExprFloatTest, PooledConstantsAreNamedSharedAndAligned)
{
    Object *x = Local("x", &stdouble), *f = Local("f", &stfloat);
    Body body;
    body.expr(Bin(EASS, Var(x), Bin(EADD, Var(x), FConst(1.5))));
    body.expr(Bin(EASS, Var(x), Bin(EMUL, Var(x), FConst(1.5))));
    body.expr(Bin(EASS, Var(x), Bin(EADD, Var(x), FConst(-2.25))));
    body.expr(Bin(EASS, Var(f), Bin(EADD, Var(f), FConst(1.5, &stfloat))));
    body.ret(Const(0));
    Object *fn = Function("pool", Func(Int(), {&stdouble, &stfloat}));
    GenerateFunction(fn, body, {x, f});
    ASSERT_FALSE(CError_AnyErrors) << Reported();
    std::string obj = WriteObject("pool");
    std::string symbols = RunTool("llvm-readobj --symbols --sections '" + obj + "'").output;
    auto count = [&](const std::string &s) {
        size_t n = 0;
        for (size_t at = symbols.find(s); at != std::string::npos; at = symbols.find(s, at + 1))
            ++n;
        return n;
    };
    // 1.5 as a double (shared by two uses) and as a float; -2.25
    EXPECT_EQ(count("$1_5\n"), 2u) << symbols;
    EXPECT_EQ(count("$_2_25\n"), 1u) << symbols;
    EXPECT_NE(symbols.find("Name: @"), std::string::npos) << symbols;
    EXPECT_NE(symbols.find("IMAGE_SCN_ALIGN_8BYTES"), std::string::npos) << symbols;
}

// The pool reads its values back, and an equal image is one entry whatever
// the type that asked for it.
TEST_F(GenExprFloatTest, PooledValuesReadBack)
{
    Oper a, b, c;
    ConstPoolEntry *e1 = ConstPool_FloatConstOp(&a, 2.5L, &stdouble);
    ConstPoolEntry *e2 = ConstPool_FloatConstOp(&b, 2.5L, &stdouble);
    ConstPoolEntry *e3 = ConstPool_FloatConstOp(&c, 2.5L, &stfloat);
    EXPECT_EQ(e1, e2);
    EXPECT_NE(e1, e3);
    EXPECT_EQ(a.mode, OmPoolConst);
    EXPECT_EQ(a.ref, b.ref);
    EXPECT_EQ(ConstPool_ReadFloatConstOp(&c), 2.5L);
    uint32_t size = 0;
    const uint8_t *image = ConstPool_GetConstOpMem(&c, &size);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(image[3], 0x40);  // 2.5f is 0x40200000
    EXPECT_EQ(image[2], 0x20);
}

// A call beside an operand of a floating operation: the operand goes into
// a temporary first, so the call finds the x87 stack empty; integer
// operations are left alone.
TEST_F(GenExprFloatTest, OperandsBesideCallsAreHoistedInFloatingOperations)
{
    Object *f = Function("f", Func(&stdouble, {}));
    Object *x = Local("x", &stdouble);
    ENode *value = Bin(EMUL, Var(x), Var(x));
    value->cost = 2;
    ENode *sum = Bin(EADD, Call(f, {}), value);
    ENode *root = sum;
    CodeGen_PullOutFloatCalls(&root);
    ASSERT_EQ(root->type, ECOMMA);
    ENode *assign = root->left;
    ASSERT_EQ(assign->type, EASS);
    EXPECT_EQ(assign->right, value);
    EXPECT_EQ(root->right, sum);
    ASSERT_EQ(sum->right->type, EINDIRECT);
    EXPECT_EQ(sum->right->left->object, assign->left->left->object);
    EXPECT_EQ(sum->right->cost, 0);

    Object *g = Function("g", Func(Int(), {}));
    Object *a = Local("a", Int());
    ENode *ints = Bin(EADD, Var(a), Call(g, {}));
    ENode *intRoot = ints;
    CodeGen_PullOutFloatCalls(&intRoot);
    EXPECT_EQ(intRoot, ints);

    // an assignment of a call result: the target's need becomes 0
    ENode *target = Var(x);
    target->cost = 3;
    ENode *assignCall = Bin(EASS, target, Call(f, {}));
    ENode *assignRoot = assignCall;
    CodeGen_PullOutFloatCalls(&assignRoot);
    EXPECT_EQ(assignRoot, assignCall);
    EXPECT_EQ(target->cost, 0);
}

// The depth check after the x87 pass: every way into a label brings the
// same depth, a call finds the stack empty (a callee may leave its value),
// and the function ends empty or holding only its result.
TEST_F(GenExprFloatTest, StackCheckFollowsJumpsCallsAndTheWayOut)
{
    enum Step { Push, Pop, Call, CallWithResult, Label1, Label2, Jump1, Jump2, Branch1, Exit, Take1, JumpReg };
    const struct {
        const char *what;
        std::vector<Step> steps;
        bool resultOnStack, ok;
    } cases[] = {
        {"balanced around a call", {Push, Pop, Call, Exit}, false, true},
        {"a value across a call", {Push, Call, Pop, Exit}, false, false},
        {"a callee's value popped", {CallWithResult, Pop, Exit}, false, true},
        {"a callee's value not counted", {Call, Pop, Exit}, false, false},
        {"a loop keeping one value", {Push, Label1, Push, Pop, Branch1, Pop, Exit}, false, true},
        {"a loop that grows the stack", {Label1, Push, Branch1, Pop, Exit}, false, false},
        {"a forward branch that skips a pop", {Push, Branch1, Pop, Label1, Exit}, false, false},
        {"a label reached only from below", {Push, Jump2, Label1, Pop, Push, Label2, Branch1, Pop, Exit}, false, true},
        {"a label reached from below with another depth",
         {Push, Jump2, Label1, Pop, Label2, Branch1, Pop, Exit},
         false,
         false},
        {"the result left for the caller", {Push, Exit}, true, true},
        {"a value left where nothing is returned", {Push, Exit}, false, false},
        {"a pop of the empty stack", {Pop, Exit}, false, false},
        // label 1's address taken, then a jump to a computed address
        {"a computed jump brings its depth to a taken label", {Take1, Push, JumpReg, Label1, Pop, Exit}, false, true},
        {"a computed jump that leaves a value at a taken label", {Take1, Push, JumpReg, Label1, Exit}, false, false},
        // as the exception stub's funclets, which the run time enters
        {"code no jump reaches is not judged by a computed jump's depth",
         {Take1, Push, JumpReg, Label1, Pop, Exit, Label2, Call, Exit},
         false,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInsts();
        CodeGen_LabelCount = 3;
        Oper st0, target;
        RegClassOp(&st0, OmFPReg, nullptr, 0, kNoReg);
        Object *f = Function("f", Func(Int(), {}));
        NameRefOp(&target, f, 0);
        for (Step s : c.steps) {
            Oper label = Oper_Label(s == Label2 || s == Jump2 ? 2 : s == Exit ? 0 : 1);
            Inst *i = nullptr;
            switch (s) {
            case Push: i = NewInst(OP_FLDZ, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE); break;
            case Pop: i = NewInst(OP_FSTP, kNoCC, &st0, nullptr, nullptr, SZ_QWORD, SZ_NONE); break;
            case Call:
            case CallWithResult: {
                Oper info = Oper_Immediate(0);
                info.disp = s == CallWithResult ? 4 : 0;
                i = NewInst(OP_CALL, kNoCC, &target, nullptr, nullptr, SZ_NEAR, SZ_NONE);
                if (s == CallWithResult)
                    i->op[2] = info;  // the call-information word
                break;
            }
            case Label1:
            case Label2: i = NewInst(OP_LABEL, kNoCC, &label, nullptr, nullptr, SZ_NONE, SZ_NONE); break;
            case Jump1:
            case Jump2:
            case Exit: i = NewInst(OP_JMP, kNoCC, &label, nullptr, nullptr, SZ_NONE, SZ_NONE); break;
            case Branch1: i = NewInst(OP_JCC, CC_E, &label, nullptr, nullptr, SZ_NONE, SZ_NONE); break;
            case Take1: {
                Oper eax = Oper_Register(0);
                i = NewInst(OP_MOV, kNoCC, &eax, &label, nullptr, SZ_DWORD, SZ_NONE);
                break;
            }
            case JumpReg: {
                Oper eax = Oper_Register(0);
                i = NewInst(OP_JMP, kNoCC, &eax, nullptr, nullptr, SZ_NONE, SZ_NONE);
                break;
            }
            }
            AppendInst(i);
        }
        EXPECT_EQ(FPRegAll_CheckStack(c.resultOnStack), c.ok);
    }
}

// A load folds into the addition or multiplication that ends another
// temporary (which then carries the result under the first one's uses), or
// into a copy that takes the loaded value; subtraction and division do not
// commute, ten-byte values have no memory forms of the arithmetic, and a
// temporary still used later, or a variable's register, keeps its load.
TEST_F(GenExprFloatTest, LoadsFoldIntoTheOperationThatEndsATemporary)
{
    enum Shape { Arith, Copy };
    struct Case {
        const char *what;
        Shape shape;
        uint16_t opcode;
        int8_t size;
        bool otherLivesOn;
        bool folds;
    };
    const Case cases[] = {
        {"load then add", Arith, OP_PS_FADD, SZ_QWORD, false, true},
        {"load then multiply, single", Arith, OP_PS_FMUL, SZ_DWORD, false, true},
        {"load then subtract", Arith, OP_PS_FSUB, SZ_QWORD, false, false},
        {"load then divide", Arith, OP_PS_FDIV, SZ_QWORD, false, false},
        {"ten-byte load then add", Arith, OP_PS_FADD, SZ_TBYTE, false, false},
        {"the other temporary lives on", Arith, OP_PS_FADD, SZ_QWORD, true, false},
        {"load then copy", Copy, OP_PS_FSTORE, SZ_QWORD, false, true},
    };
    Object *g = Obj("g", DATA_KIND_DATA, &stdouble);
    Oper mem, out;
    MemClassOp(&mem, OmMem, g, 0, -1, -1, 0, 0);
    MemClassOp(&out, OmMem, g, 8, -1, -1, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInsts();
        RegAll_ResetVirtRegs();
        Oper t = FP(RegAll_NewVirtReg(1)), u = FP(RegAll_NewVirtReg(1));
        AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &u, &out, nullptr, SZ_QWORD, SZ_NONE));
        AppendInst(NewInst(OP_PS_FLOAD, kNoCC, &t, &mem, nullptr, c.size, SZ_NONE));
        if (c.shape == Arith)
            AppendInst(NewInst(c.opcode, kNoCC, &t, &u, nullptr, SZ_QWORD, SZ_NONE));
        else
            AppendInst(NewInst(OP_PS_FSTORE, kNoCC, &u, &t, nullptr, c.size, SZ_NONE));
        Inst *use =
            AppendInst(NewInst(OP_PS_FSTORE, kNoCC, &out, c.shape == Arith ? &t : &u, nullptr, SZ_QWORD, SZ_NONE));
        if (c.otherLivesOn)
            AppendInst(NewInst(OP_PS_FSTORE, kNoCC, &out, &u, nullptr, SZ_QWORD, SZ_NONE));
        EXPECT_EQ(FPRegAll_CombineLoads(), c.folds);
        if (!c.folds)
            continue;
        // one operation on u from memory, and the later use names u
        std::vector<uint16_t> ops;
        for (Inst *i = InstList.first; i; i = i->next)
            if (i->opcode != OP_NOOP)
                ops.push_back(i->opcode);
        Inst *folded = InstList.first->next;
        while (folded->opcode == OP_NOOP)
            folded = folded->next;
        EXPECT_EQ(ops.size(), 3u);
        EXPECT_EQ(folded->opcode, c.shape == Arith ? c.opcode : uint16_t(OP_PS_FLOAD));
        EXPECT_EQ(folded->op[0].reg, u.reg);
        EXPECT_EQ(folded->op[1].ref, g);
        EXPECT_EQ(folded->op[1].disp, 0);
        EXPECT_EQ(folded->size, c.size);
        EXPECT_EQ(use->op[1].reg, u.reg);
    }
    ResetInsts();
    RegAll_ResetVirtRegs();
}

}  // namespace
