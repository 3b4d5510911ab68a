// Whole-structure assignments split into member copies: which split, and
// the members, offsets and types of the copies.
#include <gtest/gtest.h>

#include <deque>
#include <tuple>
#include <vector>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroAggregateAssignment.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"

namespace {

// Structure types and locals are made by hand, copies between them are appended to a linear list,
// and the result of the split is read back from the optimizer's own list. A test first builds its
// types and copies, then calls Finish, then runs the decomposition, and only then looks at the
// list. Finish has to follow the last appended node, because it publishes both ends of the list
// and sets the reference flags over all of it. The deques own what nodes and types point to, so
// these pointers hold until the fixture goes.
class IroAggregateAssignmentTest : public PoolTest {
public:
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    std::deque<StructField> fields;
    std::deque<StructType> structs;
    std::deque<PointerType> pointers;
    LinearNode *head = nullptr, *tail = nullptr;

    void SetUp() override
    {
        PoolTest::SetUp();
        IRO_InitOpAssigns();
        IRO_ResetLinear();
    }
    void TearDown() override
    {
        IRO_ResetLinear();
        PoolTest::TearDown();
    }

    // Size and offsets are taken as given and never computed, so the caller states the layout.
    // Members of a union are all given offset 0, and a member may itself be a type made here.
    StructType *Struct(std::vector<std::pair<Type *, uint32_t>> members, uint32_t size,
                       uint8_t stype = STRUCT_KIND_STRUCT)
    {
        StructType *s = Zeroed(structs);
        s->kind = TK_STRUCT;
        s->size = size;
        s->stype = stype;
        s->defined = 1;
        // Points at the link to fill next: first the structure's own list head, then the last
        // field's next. Fields thus keep the order of the argument, and the first needs no special
        // case.
        StructField **at = &s->members;
        for (auto &[type, offset] : members) {
            StructField *f = Zeroed(fields);
            f->type = type;
            f->offset = offset;
            *at = f;
            at = &f->next;
        }
        return s;
    }
    LinearNode *Add(uint8_t kind, uint8_t op, Type *type, LinearNode *a = nullptr, LinearNode *b = nullptr)
    {
        return AppendLinear(head, tail, kind, op, type, a, b);
    }
    Object *Var(Type *type)
    {
        Object *o = Zeroed(objects);
        o->datatype = DATA_KIND_LOCAL;
        o->type = type;
        return o;
    }
    LinearNode *Load(Object *o)
    {
        // Each load gets a pointer type of its own, aimed at the variable's type: the reference is
        // typed as that pointer, the indirection as the variable itself.
        PointerType *p = Zeroed(pointers);
        p->kind = TK_POINTER;
        p->size = 4;
        p->target = o->type;
        LinearNode *r = Add(LK_OPERAND, EOBJREF, p);
        r->enode = RefNode(enodes, o);
        return Add(LK_MONADIC, EINDIRECT, o->type, r);
    }
    LinearNode *Copy(Object *to, Object *from)
    {
        // The target's nodes precede the source's. Copy(a, b) appends five: reference and
        // indirection of a, the same for b, then the assignment, which is returned so that a test
        // can watch it or use it as an operand.
        LinearNode *target = Load(to);
        IRO_MarkAssignedTarget(target, false);
        return Add(LK_DIADIC, EASS, to->type, target, Load(from));
    }
    void Finish()
    {
        // The decomposition takes no list argument; it is reached through these two globals.
        IRO_FirstLinear = head;
        IRO_LastLinear = tail;
        IRO_SetReffedFlags(head);
    }
    // (offset, size, destination) of every member copy, in list order.
    std::vector<std::tuple<uint32_t, uint32_t, Object *>> MemberCopies()
    {
        std::vector<std::tuple<uint32_t, uint32_t, Object *>> out;
        for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
            // Copies of structure type are passed over, be they whole assignments or members moved
            // as a block, so just the scalar copies are listed.
            if (n->kind != LK_DIADIC || n->op != EASS || n->type->kind == TK_STRUCT)
                continue;
            // The left side is an indirection, and its operand is the address: either a bare
            // reference, which leaves the offset at 0, or a sum of reference and constant. A copy
            // to a + 6 yields offset 6 and object a.
            LinearNode *address = n->a->a;
            uint32_t offset = 0;
            if (address->kind == LK_DIADIC) {
                offset = uint32_t(IRO_IntConstValue(address->b));
                address = address->a;
            }
            out.emplace_back(offset, n->type->size, address->enode->object);
        }
        return out;
    }
};

TEST_F(IroAggregateAssignmentTest, AStructureCopyBecomesItsMembers)
{
    // struct { int x; struct { short y, z; } s; }
    StructType *inner = Struct({{&stsignedshort, 0}, {&stsignedshort, 2}}, 4);
    // The inner structure sits at 4, so its shorts land at 4 + 0 = 4 and 4 + 2 = 6 in the outer
    // one.
    StructType *outer = Struct({{&stsignedint, 0}, {inner, 4}}, 8);
    Object *a = Var(outer), *b = Var(outer);
    LinearNode *whole = Copy(a, b);
    Finish();
    EXPECT_TRUE(IRO_DecomposeAssignments());
    using C = std::tuple<uint32_t, uint32_t, Object *>;
    EXPECT_EQ(MemberCopies(), (std::vector<C>{C{0, 4, a}, C{4, 2, a}, C{6, 2, a}}));
    // The old assignment keeps its node but turns into a no-op, so the pointer taken before the
    // pass can still be checked.
    EXPECT_EQ(whole->kind, LK_NOP);
    // Every copy is a statement of its own: nothing reads its value.
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (n->kind == LK_DIADIC && n->op == EASS) {
            EXPECT_FALSE(n->flags & LN_REFFED);
        }
}

TEST_F(IroAggregateAssignmentTest, CopiesThatStayWhole)
{
    struct Case {
        const char *what;
        std::vector<std::pair<Type *, uint32_t>> members;
        uint8_t stype;
        bool valueUsed;
    };
    const Case cases[] = {
        {"its value is used", {{&stsignedint, 0}, {&stsignedint, 4}}, STRUCT_KIND_STRUCT, true},
        {"a union", {{&stsignedint, 0}, {&stsignedshort, 0}}, STRUCT_KIND_UNION, false},
    };
    for (const Case &c : cases) {
        // Each case starts an empty list; without this its nodes would be appended to those of the
        // case before.
        head = tail = nullptr;
        IRO_ResetLinear();
        StructType *s = Struct(c.members, 8, c.stype);
        Object *a = Var(s), *b = Var(s), *x = Var(s);
        LinearNode *inner = Copy(a, b);
        if (c.valueUsed) {
            // The outer assignment takes the inner one as its right operand, so the inner value is
            // read and must survive as a whole.
            LinearNode *target = Load(x);
            IRO_MarkAssignedTarget(target, false);
            Add(LK_DIADIC, EASS, s, target, inner);  // x = (a = b)
        }
        Finish();
        EXPECT_FALSE(IRO_DecomposeAssignments()) << c.what;
        EXPECT_EQ(inner->kind, LK_DIADIC) << c.what;
        // A copy left whole has a structure type, which MemberCopies skips, so an empty result
        // means that no scalar copy was made.
        EXPECT_TRUE(MemberCopies().empty()) << c.what;
    }
}

TEST_F(IroAggregateAssignmentTest, FieldsMoveThroughTheirFieldAndFloatsAsBytes)
{
    // struct { unsigned a : 3; float f; union { int i; short h; } u; }
    BitfieldType field{};
    field.kind = TK_BITFIELD;
    field.size = 4;
    // The copy is expected to have this underlying type, while the address below each side keeps
    // the field's type.
    field.bitfieldType = &stunsignedint;
    field.offset = 2;
    field.bitlength = 3;
    StructType *either = Struct({{&stsignedint, 0}, {&stsignedshort, 0}}, 4, STRUCT_KIND_UNION);
    StructType *s = Struct({{&field, 0}, {&stfloat, 4}, {either, 8}}, 12);
    Object *a = Var(s), *b = Var(s);
    Copy(a, b);
    Finish();
    EXPECT_TRUE(IRO_DecomposeAssignments());
    // Collected here and not by MemberCopies, which would drop the float's and the union's copies
    // because both have structure types.
    std::vector<LinearNode *> copies;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (n->kind == LK_DIADIC && n->op == EASS)
            copies.push_back(n);
    // Fatal on a mismatch, since the lines below index the three copies.
    ASSERT_EQ(copies.size(), 3u);
    // The field is read and written through its field, so the bits beside
    // it stay; the float's bytes never pass the floating unit; the union
    // moves whole.
    for (LinearNode *side : {copies[0]->a, copies[0]->b}) {
        ASSERT_EQ(side->a->op, EBITFIELD);
        EXPECT_EQ(side->a->type, &field);
    }
    EXPECT_EQ(copies[0]->type, &stunsignedint);
    EXPECT_EQ(copies[1]->type->kind, TK_STRUCT);
    EXPECT_EQ(copies[1]->type->size, 4u);
    // Compared by pointer: the union's copy uses the member's own type, not one built to match its
    // size.
    EXPECT_EQ(copies[2]->type, either);
}

}  // namespace
