// The back end's answer to whether a call argument must be computed into
// a temporary before the call: when it calls alloca.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/X86Opt.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"

namespace {

// Checks when X86Opt_CallsAlloca finds an alloca call in an expression, and that
// X86Opt_ArgNeedsTemp asks for a temporary for such an argument. The helpers build small
// expression trees from nodes, object references and calls, with functions optionally placed in a
// namespace. The answer depends on the tree, on the flags argument and on the global options
// copts, which the tests set before they call the hook.
class X86OptCallHooksTest : public CodeGenTest {
protected:
    static ENode *Node(uint8_t type, ENode *left = nullptr, ENode *right = nullptr)
    {
        auto *e = static_cast<ENode *>(Mem_GlobalAlloc(sizeof(ENode)));
        *e = ENode{};
        e->type = type;
        e->left = left;
        e->right = right;
        return e;
    }
    static ENode *Ref(Object *o)
    {
        ENode *e = Node(EOBJREF);
        e->object = o;
        return e;
    }
    static ENode *Call(ENode *function, std::initializer_list<ENode *> args)
    {
        ENode *e = Node(EFUNCCALL, function);
        // tail is the address of the link to fill next, which keeps the arguments in the given
        // order; an empty list leaves args null.
        ENodeList **tail = &e->args;
        for (ENode *a : args) {
            auto *l = static_cast<ENodeList *>(Mem_GlobalAlloc(sizeof(ENodeList)));
            *l = ENodeList{};
            l->node = a;
            *tail = l;
            tail = &l->next;
        }
        return e;
    }
    static ScopeRecord *Space(const char *name)
    {
        auto *s = static_cast<ScopeRecord *>(Mem_GlobalAlloc(sizeof(ScopeRecord)));
        *s = ScopeRecord{};
        // The space hangs directly below the global namespace, so Space("std") stands for the
        // top-level std and not for a nested one.
        s->parent = CScope_GlobalNamespace;
        s->name = NameTable_GetName(name);
        return s;
    }
    Object *Function(const char *name, ScopeRecord *space = nullptr)
    {
        Object *f = Obj(name, DATA_KIND_FUNCTION);
        // The name stays the same whatever the namespace, so rows can differ in the namespace
        // alone.
        f->nspace = space;
        return f;
    }
};

TEST_F(X86OptCallHooksTest, AllocaByNameWhereverTheArgumentHoldsIt)
{
    ENode *n = Ref(Obj("n", DATA_KIND_LOCAL));
    // Several rows hold this same call, some inside larger trees.
    ENode *alloca = Call(Ref(Function("alloca")), {n});
    struct Row {
        const char *what;
        ENode *e;
        // Bit 0 turns on the test by name: the same alloca call is found with 1 and not with 0.
        int flags;
        bool cplusplus;
        bool expected;
    };
    const Row rows[] = {
        {"alloca", alloca, 1, false, true},
        {"_alloca", Call(Ref(Function("_alloca")), {n}), 1, false, true},
        {"__alloca", Call(Ref(Function("__alloca")), {n}), 1, false, true},
        {"alloca without the name test", alloca, 0, false, false},
        {"another function", Call(Ref(Function("allocate")), {n}), 1, false, false},
        {"under a conversion", Node(ETYPCON, alloca), 1, false, true},
        {"in a sum", Node(EADD, n, alloca), 1, false, true},
        {"in a conditional's third operand",
         [&] {
             ENode *c = Node(ECOND, n, n);
             // The first two operands are plain values, so the call is found only if the search
             // also visits third.
             c->third = alloca;
             return c;
         }(),
         1, false, true},
        // The arguments are searched without the flags' bits 1 and 2.
        {"an argument of another call", Call(Ref(Function("g")), {alloca}), 1, false, true},
        {"a call through a pointer", Call(Node(EINDIRECT, n), {alloca}), 1, false, false},
        {"a plain value", n, 1, false, false},
        {"std::alloca in C++", Call(Ref(Function("alloca", Space("std"))), {n}), 1, true, true},
        {"a namespace's own alloca in C++", Call(Ref(Function("alloca", Space("mine"))), {n}), 1, true, false},
        {"a namespace's alloca in C", Call(Ref(Function("alloca", Space("mine"))), {n}), 1, false, true},
    };
    for (const Row &r : rows) {
        // The namespace counts only in C++. The alloca of namespace "mine" is rejected there but
        // accepted in C, where the name alone decides.
        copts.cplusplus = r.cplusplus;
        EXPECT_EQ(X86Opt_CallsAlloca(r.e, r.flags), r.expected) << r.what;
    }
}

TEST_F(X86OptCallHooksTest, ARealignedFrameCountsEveryDirectCall)
{
    ENode *g = Call(Ref(Function("g")), {});
    // This has to run before the option is set, as it shows that the call to g alone does not
    // count.
    EXPECT_FALSE(X86Opt_CallsAlloca(g, 1));
    copts.global_align_stack_frame = 1;
    EXPECT_TRUE(X86Opt_CallsAlloca(g, 1));
    // Even with the option set, a call through a pointer is not counted.
    EXPECT_FALSE(X86Opt_CallsAlloca(Call(Node(EINDIRECT, Ref(Obj("p", DATA_KIND_LOCAL))), {}), 1));
}

TEST_F(X86OptCallHooksTest, AnAllocaArgumentGoesToATemporary)
{
    ENode *alloca = Call(Ref(Function("alloca")), {Ref(Obj("n", DATA_KIND_LOCAL))});
    ENode *other = Ref(Obj("k", DATA_KIND_LOCAL));
    ENode *direct = Call(Ref(Function("f")), {alloca, other});
    // The callee is a pointer here, yet the expected answers match those of the direct call: what
    // matters is whether the argument itself calls alloca. The plain argument k needs no temporary
    // even beside one that does.
    ENode *indirect = Call(Node(EINDIRECT, Ref(Obj("p", DATA_KIND_LOCAL))), {alloca, other});
    EXPECT_TRUE(X86Opt_ArgNeedsTemp(alloca, direct));
    EXPECT_FALSE(X86Opt_ArgNeedsTemp(other, direct));
    EXPECT_TRUE(X86Opt_ArgNeedsTemp(alloca, indirect));
    EXPECT_FALSE(X86Opt_ArgNeedsTemp(other, indirect));
}

}  // namespace
