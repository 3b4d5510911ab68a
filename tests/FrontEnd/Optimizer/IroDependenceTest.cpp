// The dependence table over one hand-built loop:
//
//   i = 0; goto T; L: <statements>; i++; T: if (i < bound) goto L;
//
// each row's statements are stores of array elements, scalars or a pointer
// target, of a constant, a load, or a load plus one; every row is asked with
// 16-byte vectors and in the strict form loop reversal uses.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroDependenceAnalysis.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"
#include "tests/FrontEnd/Optimizer/LinearEvaluate.h"

namespace {

// One access: an element of array `array` at i + offset (`scaled` through
// `index`'s own element when set, as b[c[i]]), a scalar, or *p.
struct Access {
    char
        what;  // 'a', 'b', 'c' arrays of int, 'q' of char, 'f' of float; 'x' a scalar; 'p' through a pointer, 'r' through a float pointer; 0 none
    int offset;
    char index = 0;      // the array whose element is the index
    bool shift = false;  // the index scaled by a shift, as the front end may emit it
};

struct Statement1 {
    Access store;
    Access load;  // none: a constant is stored
    bool plusOne = false;
};

class IroDependenceTest : public PoolTest {
protected:
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    std::deque<CodeLabel> labels;
    std::deque<NameNode> names;  // distinct names keep distinct globals apart
    LinearNode *head = nullptr, *tail = nullptr;
    Object *i = nullptr, *n = nullptr, *x = nullptr, *p = nullptr, *r = nullptr;
    Object *arrays[5] = {};
    PointerType *intPtr = nullptr, *charPtr = nullptr, *floatPtr = nullptr;

    void SetUp() override
    {
        PoolTest::SetUp();
        IRO_InitOpAssigns();
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        IRO_ResetLinear();
    }
    void TearDown() override
    {
        IRO_ClearLoopAssignments();
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        IRO_FreeLoops();
        IRO_ResetFlowGraph();
        IRO_ResetLinear();
        PoolTest::TearDown();
    }
    Object *Var(Type *type, uint8_t kind = DATA_KIND_LOCAL)
    {
        Object *o = Zeroed(objects);
        o->datatype = kind;
        o->type = type;
        o->name = Zeroed(names);
        return o;
    }
    LinearNode *Add(uint8_t kind, uint8_t op = 0, LinearNode *a = nullptr, LinearNode *b = nullptr,
                    Type *type = &stsignedint)
    {
        return AppendLinear(head, tail, kind, op, type, a, b);
    }
    LinearNode *Ref(Object *o, Type *type = &stsignedint)
    {
        LinearNode *node = Add(LK_OPERAND, EOBJREF, nullptr, nullptr, type);
        node->enode = RefNode(enodes, o);
        node->flags |= LN_IND;
        return node;
    }
    LinearNode *Int(int32_t v)
    {
        LinearNode *node = Add(LK_OPERAND, EINTCONST);
        node->enode = IntNode(enodes, v, &stsignedint);
        return node;
    }
    LinearNode *Load(Object *o) { return Add(LK_MONADIC, EINDIRECT, Ref(o), nullptr, o->type); }

    // The indirection of an access, its address built as the front end
    // builds a subscript: base + (i + k) * size, or base + ((i + k) << 2).
    LinearNode *Place(const Access &a)
    {
        if (a.what == 'x')
            return Load(x);
        if (a.what == 'p')
            return Add(LK_MONADIC, EINDIRECT, Load(p));
        if (a.what == 'r')
            return Add(LK_MONADIC, EINDIRECT, Load(r), nullptr, &stfloat);
        bool bytes = a.what == 'q', floats = a.what == 'f';
        Object *array = arrays[bytes ? 3 : floats ? 4 : a.what - 'a'];
        LinearNode *index = a.index ? Place(Access{a.index, a.offset}) : Load(i);
        if (!a.index && a.offset)
            index = Add(LK_DIADIC, EADD, index, Int(a.offset));
        LinearNode *scaled =
            a.shift ? Add(LK_DIADIC, ESHL, index, Int(bytes ? 0 : 2)) : Add(LK_DIADIC, EMUL, index, Int(bytes ? 1 : 4));
        Type *ptr = bytes ? charPtr : floats ? floatPtr : intPtr;
        LinearNode *address = Add(LK_DIADIC, EADD, Ref(array, ptr), scaled, ptr);
        Type *element = bytes ? static_cast<Type *>(&stchar) : floats ? static_cast<Type *>(&stfloat) : &stsignedint;
        return Add(LK_MONADIC, EINDIRECT, address, nullptr, element);
    }

    void Build(const std::vector<Statement1> &body, bool constantBound)
    {
        head = tail = nullptr;
        intPtr = CDecl_NewPointerType(&stsignedint);
        charPtr = CDecl_NewPointerType(&stchar);
        floatPtr = CDecl_NewPointerType(&stfloat);
        i = Var(&stsignedint);
        n = Var(&stsignedint);
        x = Var(&stsignedint);
        p = Var(intPtr);
        r = Var(floatPtr);
        for (int k = 0; k < 3; ++k)
            arrays[k] = Var(&stsignedint, DATA_KIND_DATA);
        arrays[3] = Var(&stchar, DATA_KIND_DATA);
        arrays[4] = Var(&stfloat, DATA_KIND_DATA);
        LinearNode *target = Load(i);
        target->flags |= LN_ASSIGNED;
        Add(LK_DIADIC, EASS, target, Int(0));
        CodeLabel *loop = Zeroed(labels), *test = Zeroed(labels);
        Add(LK_GOTO)->label = test;
        Add(LK_LABEL)->label = loop;
        tail->flags |= LN_BLOCK_START;
        for (const Statement1 &s : body) {
            LinearNode *value = s.load.what ? Place(s.load) : Int(7);
            if (s.plusOne)
                value = Add(LK_DIADIC, EADD, value, Int(1));
            LinearNode *place = Place(s.store);
            place->flags |= LN_ASSIGNED;
            Add(LK_DIADIC, EASS, place, value, place->type);
        }
        LinearNode *counter = Load(i);
        counter->flags |= LN_ASSIGNED;
        Add(LK_MONADIC, EPOSTINC, counter);
        Add(LK_LABEL)->label = test;
        tail->flags |= LN_BLOCK_START;
        LinearNode *condition = Add(LK_DIADIC, ELESS, Load(i), constantBound ? Int(10) : Load(n));
        Add(LK_IF, 0, nullptr, condition)->label = loop;
        Add(LK_RETURN);
        Add(LK_END);
        ASSERT_NO_FATAL_FAILURE(AnalyzeLoops(head, tail));
        IRO_AnalyzeLoop(IRO_LoopList);
        ASSERT_NE(IRO_LoopList->induction, nullptr);
        ASSERT_EQ(IRO_LoopList->induction->var->object, i);
    }
};

TEST_F(IroDependenceTest, StoresAgainstLoadsAndStores)
{
    struct Row {
        const char *what;
        std::vector<Statement1> body;
        bool constantBound;
        bool loadStrong, loadStrict;    // store-load with 16-byte vectors; strict
        bool storeStrong, storeStrict;  // store-store
    } rows[] = {
        {"a[i] = a[i] + 1: the same element in the same pass",
         {{{'a', 0}, {'a', 0}, true}},
         false,
         false,
         false,
         false,
         false},
        {"a[i] = a[i] + 1 scaled by a shift",
         {{{'a', 0, 0, true}, {'a', 0, 0, true}, true}},
         false,
         false,
         false,
         false,
         false},
        {"a[i+1] = a[i]: the next pass reads what this one stored, within a vector",
         {{{'a', 1}, {'a', 0}}},
         false,
         true,
         true,
         false,
         false},
        {"a[i+4] = a[i]: a whole vector further on", {{{'a', 4}, {'a', 0}}}, false, false, true, false, false},
        {"a[i] = a[i+1]: the load runs ahead of the stores", {{{'a', 0}, {'a', 1}}}, false, false, true, false, false},
        {"a[i] = 7; a[i+1] = 7: the second store is overwritten a pass later",
         {{{'a', 0}, {}}, {{'a', 1}, {}}},
         false,
         false,
         false,
         true,
         true},
        {"a[i+1] = 7; a[i] = 7: each element's last store is the sequential one",
         {{{'a', 1}, {}}, {{'a', 0}, {}}},
         false,
         false,
         false,
         false,
         true},
        {"x = x + a[i]: a scalar read and written",
         {{{'x', 0}, {'x', 0}, true}, {{'b', 0}, {'a', 0}}},
         false,
         false,
         true,
         false,
         false},
        {"b[c[i]] = a[i]: an index read from another array",
         {{{'b', 0, 'c'}, {'a', 0}}},
         false,
         false,
         true,
         false,
         false},
        {"a[i+100] = a[i] over 0 .. 10: further apart than the loop reaches",
         {{{'a', 100}, {'a', 0}}},
         true,
         false,
         false,
         false,
         false},
        {"a[i+100] = a[i] under an invariant bound", {{{'a', 100}, {'a', 0}}}, false, false, true, false, false},
        {"a[i+1] = a[i] over 0 .. 10 within the span", {{{'a', 1}, {'a', 0}}}, true, true, true, false, false},
        {"*p = 7: no base object", {{{'p', 0}, {}}}, false, true, true, false, false},
        {"q[i+8] = q[i] on bytes: half a vector", {{{'q', 8}, {'q', 0}}}, false, true, true, false, false},
        {"q[i+16] = q[i] on bytes: a whole vector", {{{'q', 16}, {'q', 0}}}, false, false, true, false, false},
        {"a[i] = q[i]: different arrays", {{{'a', 0}, {'q', 0}}}, false, false, false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Build(row.body, row.constantBound);
        if (HasFatalFailure())
            return;
        int32_t refs = 0;
        ASSERT_NE(IRO_CollectLoopAssignments(IRO_LoopList, nullptr, &refs), nullptr);
        EXPECT_GT(refs, 0);
        EXPECT_EQ(StoreLoadOverlap(16, 16, 0, refs), row.loadStrong);
        EXPECT_EQ(StoreLoadOverlap(0, 0, 1, refs), row.loadStrict);
        EXPECT_EQ(StoreStoreOverlap(16, 16, 0, refs), row.storeStrong);
        EXPECT_EQ(StoreStoreOverlap(0, 0, 1, refs), row.storeStrict);
        IRO_ClearLoopAssignments();
    }
}

// A store through a pointer has no base object, so pointer analysis decides
// the pair. Inside the loop passes it has no maps: it may only tell the
// accesses apart by type, in its type mode, where a character access and
// one of the same type still overlap.
TEST_F(IroDependenceTest, WithoutABaseObjectPointerAnalysisDecides)
{
    struct Row {
        const char *what;
        char store, load;
        uint8_t analysis, mode;
        bool strong;
    } rows[] = {
        {"*r = a[i], analysis off", 'r', 'a', 0, 2, true},
        {"*r = a[i], mode addr without maps", 'r', 'a', 1, 0, true},
        {"*r = a[i], mode type: a float store among int and pointer loads", 'r', 'a', 1, 2, false},
        {"*r = q[i], mode type: a character access", 'r', 'q', 1, 2, true},
        {"*r = f[i], mode type: the same type", 'r', 'f', 1, 2, true},
        {"*p = f[i], mode type: an int store may write the counter", 'p', 'f', 1, 2, true},
    };
    struct Restore {
        uint8_t analysis = copts.opt_pointer_analysis, mode = copts.opt_pointer_analysis_mode;
        ~Restore()
        {
            copts.opt_pointer_analysis = analysis;
            copts.opt_pointer_analysis_mode = mode;
        }
    } restore;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Build({{{row.store, 0}, {row.load, 0}}}, false);
        if (HasFatalFailure())
            break;
        copts.opt_pointer_analysis = row.analysis;
        copts.opt_pointer_analysis_mode = row.mode;
        int32_t refs = 0;
        ASSERT_NE(IRO_CollectLoopAssignments(IRO_LoopList, nullptr, &refs), nullptr);
        EXPECT_EQ(StoreLoadOverlap(16, 16, 0, refs), row.strong);
        EXPECT_EQ(StoreLoadOverlap(0, 0, 1, refs), row.strong);
        IRO_ClearLoopAssignments();
    }
}

// The classification: unit-stride accesses get the vector marks and reach
// the callback with their element size; an index read from memory does not.
TEST_F(IroDependenceTest, UnitStrideAccessesAreMarkedForVectors)
{
    Build({{{'b', 0, 'c'}, {'q', 2}}}, false);
    static std::vector<uint32_t> sizes;
    sizes.clear();
    int32_t refs = 0;
    LoopAssignment *a = IRO_CollectLoopAssignments(
        IRO_LoopList, [](uint32_t size, MemRef *) { sizes.push_back(size); }, &refs);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(IRO_LastLoopStore(), a->store);
    // q[i+2] (bytes) and the index c[i] (ints)
    EXPECT_EQ(sizes, (std::vector<uint32_t>{1, 4}));
    EXPECT_TRUE(a->store->flags & MR_IV_INDIRECT);
    EXPECT_FALSE(a->store->flags & MR_UNIT_STRIDE);
    EXPECT_FALSE(a->store->node->flags & LN_VEC_OP);
    bool sawBytes = false;
    for (MemRef *r = a->loads; r; r = r->next)
        if (r->node->type == &stchar) {
            sawBytes = true;
            EXPECT_TRUE(r->flags & MR_UNIT_STRIDE);
            EXPECT_TRUE(r->node->flags & LN_VEC_OP_BASE);
        }
    EXPECT_TRUE(sawBytes);
}

}  // namespace
