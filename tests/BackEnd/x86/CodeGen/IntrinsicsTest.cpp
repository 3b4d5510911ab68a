// Which calls the optimizer may take for expanded intrinsics, and in which
// order their arguments are evaluated: atan2 first to last, every other
// row last to first, a hidden result pointer counted as an argument.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/Intrinsics.h"
#include "BackEnd/x86/CodeGen/StatementBuilder.h"
#include "FrontEnd/C/CLibrary.h"

#include <vector>

using namespace sb;

namespace {

// Hands hand-built call trees to Intrinsics_ArgumentOrder and checks its return value and the
// order array it fills. The helpers supply types and operands, and each row pairs a call with the
// inline_intrinsics setting it runs under. A row with an empty order expects 0, meaning the call
// is not taken; the others expect 1.
class IntrinsicsOrderTest : public CodeGenTest {};

Type *Double() { return &stdouble; }

// The two-int structure div returns.
Type *DivResult()
{
    // Built back to front, so that the first member can link to the second, which sits 4 bytes in,
    // after the first int.
    auto *second = make<StructField>();
    second->type = Int();
    second->offset = 4;
    auto *first = make<StructField>();
    first->type = Int();
    first->next = second;
    auto *t = make<StructType>();
    t->kind = TK_STRUCT;
    t->size = 8;
    t->members = first;
    return t;
}

ENode *F(double v)
{
    ENode *e = Node(EFLOATCONST, Double());
    e->floatval = v;
    return e;
}

ENode *Marked(ENode *call, bool mark)
{
    // The mark lives on the callee's function type, not on the call, so it has to be set before
    // the order is asked for.
    if (mark)
        static_cast<FunctionType *>(call->left->object->type)->flags |= FUNC_FLAGS_STDLIB;
    return call;
}

TEST_F(IntrinsicsOrderTest, ArgumentOrderFollowsTheRow)
{
    struct Row {
        const char *what;
        bool inlineIntrinsics;
        ENode *call;
        std::vector<uint16_t> order;  // empty: not an expanded intrinsic
    };
    // The prototype lists two ints but the call passes three arguments: the result pointer is
    // number 0, 7 is number 1 and 2 is number 2, hence the expected order 2, 1, 0.
    Object *divFn = Function("div", Func(DivResult(), {Int(), Int()}));
    static_cast<FunctionType *>(divFn->type)->flags |= FUNC_FLAGS_STDLIB;
    ENode *divCall = Call(divFn, {Const(0, PtrTo(DivResult())), Const(7), Const(2)});
    const Row rows[] = {
        {"atan2",
         true,
         Marked(Call(Function("atan2", Func(Double(), {Double(), Double()})), {F(1), F(2)}), true),
         {0, 1}},
        {"pow", true, Marked(Call(Function("pow", Func(Double(), {Double(), Double()})), {F(1), F(2)}), true), {1, 0}},
        {"div through its hidden result", true, divCall, {2, 1, 0}},
        {"_alloca needs no option", false, Call(Function("_alloca", Func(PtrTo(Int()), {UInt()})), {Const(4)}), {0}},
        {"a library name needs the option",
         false,
         Marked(Call(Function("abs", Func(Int(), {Int()})), {Const(-1)}), true),
         {}},
        {"a library name needs the mark", true, Call(Function("abs", Func(Int(), {Int()})), {Const(-1)}), {}},
        {"the prefix needs the mark too", true, Call(Function("__builtin_abs", Func(Int(), {Int()})), {Const(-1)}), {}},
        {"an unknown name", true, Call(Function("frobnicate", Func(Int(), {Int()})), {Const(1)}), {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        copts.inline_intrinsics = r.inlineIntrinsics;
        uint16_t order[8] = {};
        int got = Intrinsics_ArgumentOrder(r.call, order);
        EXPECT_EQ(got, r.order.empty() ? 0 : 1);
        // A refused call has no order to compare, and slots beyond the row's own length go
        // unchecked.
        if (got) {
            EXPECT_EQ(std::vector<uint16_t>(order, order + r.order.size()), r.order);
        }
    }
}

}  // namespace
