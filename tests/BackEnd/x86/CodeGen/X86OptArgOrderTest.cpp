// The order the back end tells the optimizer a call's arguments are computed
// in: an expanded built-in function keeps its fixed order, any other call
// the order its arguments are passed in (stack arguments last one first,
// then the register arguments), which the code generator follows.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/FunctionCall.h"
#include "BackEnd/x86/CodeGen/StatementBuilder.h"
#include "BackEnd/x86/CodeGen/X86Opt.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CLibrary.h"

#include <vector>

using namespace sb;

namespace {

// Builds calls of several conventions and checks the list of argument indexes that
// X86Opt_GetArgOrder writes for each. The helpers make the constants, library functions and
// variadic types, the table pairs each call with its expected list, and one loop at the end runs
// the table. The option for inline intrinsics is set anew for each row, because the same atan2
// call gives {0, 1} with it and {1, 0} without it.
class X86OptArgOrderTest : public CodeGenTest {};

Type *Double() { return &stdouble; }

ENode *F(double v)
{
    ENode *e = Node(EFLOATCONST, Double());
    e->floatval = v;
    return e;
}

Object *Library(const char *name, FunctionType *type)
{
    // The mark is set on the type passed in, not on a copy. A type given to this helper must not
    // be shared with a function meant to be unmarked, which is why the unmarked atan2 row has its
    // own type, twoDoubles.
    type->flags |= FUNC_FLAGS_STDLIB;
    return Function(name, type);
}

FunctionType *Variadic(FunctionType *type)
{
    // The type needs at least one parameter, since the loop reads last->next before testing
    // anything. The ellipsis is one shared object linked in at the end, so nothing may be appended
    // after it.
    FunctionParam *last = type->args;
    while (last->next)
        last = last->next;
    last->next = &CDecl_EllipsisParam;
    return type;
}

TEST_F(X86OptArgOrderTest, TheOrderTheCodeGeneratorComputesTheArgumentsIn)
{
    struct Row {
        const char *what;
        bool inlineIntrinsics;
        ENode *call;
        // Entry k is the index of the argument computed k-th. For a fastcall taking (double, int,
        // int) the list {0, 2, 1} means the double on the stack first, then argument 2 for EDX,
        // then argument 1 for ECX.
        std::vector<uint16_t> order;
    };
    FunctionType *twoDoubles = Func(Double(), {Double(), Double()});
    Object *pointer = Local("fp", PtrTo(Func(Int(), {Double(), Int(), Int()}, FUNC_CALL_FASTCALL)));
    ENode *throughPointer = Node(EFUNCCALL, Int(), Var(pointer));
    // tail points at the link to fill next, so the arguments are appended in source order without
    // a special case for the first one.
    ENodeList **tail = &throughPointer->args;
    for (ENode *a : {F(1), Const(2), Const(3)}) {
        auto *l = make<ENodeList>();
        l->node = a;
        *tail = l;
        tail = &l->next;
    }
    const Row rows[] = {
        {"atan2 expanded: first to last",
         true,
         Call(Library("atan2", Func(Double(), {Double(), Double()})), {F(1), F(2)}),
         {0, 1}},
        {"pow expanded: last to first",
         true,
         Call(Library("pow", Func(Double(), {Double(), Double()})), {F(1), F(2)}),
         {1, 0}},
        {"atan2 not expanded: passed as any call",
         false,
         Call(Library("atan2", Func(Double(), {Double(), Double()})), {F(1), F(2)}),
         {1, 0}},
        {"atan2 without the library mark", true, Call(Function("atan2", twoDoubles), {F(1), F(2)}), {1, 0}},
        {"cdecl",
         false,
         Call(Function("plain", Func(Int(), {Int(), Int(), Int()})), {Const(1), Const(2), Const(3)}),
         {2, 1, 0}},
        {"stdcall",
         false,
         Call(Function("std", Func(Int(), {Int(), Int(), Int()}, FUNC_CALL_STDCALL)), {Const(1), Const(2), Const(3)}),
         {2, 1, 0}},
        {"fastcall: the stack argument, then EDX and ECX",
         false,
         Call(Function("fast", Func(Int(), {Int(), Int(), Int()}, FUNC_CALL_FASTCALL)), {Const(1), Const(2), Const(3)}),
         {2, 1, 0}},
        {"fastcall with a double first",
         false,
         Call(Function("fastd", Func(Int(), {Double(), Int(), Int()}, FUNC_CALL_FASTCALL)), {F(1), Const(2), Const(3)}),
         {0, 2, 1}},
        {"fastcall with a double between",
         false,
         Call(Function("fastm", Func(Int(), {Int(), Double(), Int()}, FUNC_CALL_FASTCALL)), {Const(1), F(2), Const(3)}),
         {1, 2, 0}},
        {"fastcall through a pointer", false, throughPointer, {0, 2, 1}},
        {"variadic",
         false,
         Call(Function("va", Variadic(Func(Int(), {PtrTo(SChar())}))), {Const(0, PtrTo(SChar())), Const(2), F(3)}),
         {2, 1, 0}},
        {"variadic fastcall: all on the stack",
         false,
         Call(Function("vafast", Variadic(Func(Int(), {Int()}, FUNC_CALL_FASTCALL))), {Const(1), Const(2), Const(3)}),
         {2, 1, 0}},
        {"no arguments", false, Call(Function("none", Func(Int(), {})), {}), {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        copts.inline_intrinsics = r.inlineIntrinsics;
        uint16_t order[8];
        // 0xFFFF is no argument index here, so an untouched slot can be told from a written one.
        // With eight slots a row may hold at most seven arguments, or the check one past the end
        // would leave the array.
        std::fill(std::begin(order), std::end(order), uint16_t(0xFFFF));
        // The result is 1 even for the call without arguments, where no slot may be written.
        EXPECT_EQ(X86Opt_GetArgOrder(r.call, order), 1);
        EXPECT_EQ(std::vector<uint16_t>(order, order + r.order.size()), r.order);
        // nothing past the call's own arguments
        EXPECT_EQ(order[r.order.size()], 0xFFFF);
    }
}

}  // namespace
