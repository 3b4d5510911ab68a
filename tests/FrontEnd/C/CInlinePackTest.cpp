// Packed function bodies: the inline class of a body, the read-only marks of
// its arguments, targets packed as statement indices and unpacked onto new
// labels and new locals, and a jump out of the body refused.
#include <gtest/gtest.h>

#include <vector>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CIRNames.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEndFixture.h"

namespace {

// Builds the body of an int function "f" by hand, one statement at a time, and packs it. The order
// of the Stmt and Label calls is the order of the statements in the body, so it also gives the
// indices that the packed form uses.
class InlinePackTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // Both lists are global, so they are emptied before and after each test; otherwise the
        // arguments of one test would be packed into the body of the next.
        CFunc_Arguments = CFunc_Locals = nullptr;
        function = Alloc<Object>();
        function->datatype = DATA_KIND_FUNCTION;
        function->name = N("f");
        type = Alloc<FunctionType>();
        type->kind = TK_FUNC;
        type->result = &stsignedint;
        function->type = type;
    }
    void TearDown() override
    {
        CFunc_Arguments = CFunc_Locals = nullptr;
        FrontEndTest::TearDown();
    }

    // An int argument of the function being packed.
    Object *Argument(const char *name)
    {
        // Each argument goes into two lists, the object list that packing reads and the parameter
        // list of the function type. Both are appended to, so the first argument declared becomes
        // locals[0] of the packed body.
        Object *o = CParser_NewLocalObject(nullptr, false);
        o->name = N(name);
        o->type = &stsignedint;
        auto *cell = Alloc<ObjectList>();
        cell->object = o;
        ObjectList **tail = &CFunc_Arguments;
        // Walking by the address of the link lets an empty list and a filled one be extended by
        // the same store.
        while (*tail)
            tail = &(*tail)->next;
        *tail = cell;
        auto *p = Alloc<FunctionParam>();
        p->type = &stsignedint;
        p->name = o->name;
        FunctionParam **ptail = &type->args;
        while (*ptail)
            ptail = &(*ptail)->next;
        *ptail = p;
        return o;
    }

    Statement *Stmt(uint8_t kind, ENode *expr = nullptr)
    {
        auto *s = Alloc<Statement>();
        s->type = kind;
        s->expr = expr;
        s->loopWeight = 1;
        // The vector is kept for finding the first and last statement; the body itself is the
        // chain through next. The first statement has nothing before it to link from.
        if (!statements.empty())
            statements.back()->next = s;
        statements.push_back(s);
        return s;
    }
    // Adds a label statement at the current end of the body and ties label and statement to each
    // other, so a jump that holds the label can be traced to a place in the chain.
    CodeLabel *Label()
    {
        auto *l = Alloc<CodeLabel>();
        l->stmt = Stmt(ST_LABEL);
        l->stmt->label = l;
        return l;
    }
    static ENode *Read(Object *o) { return CExpr_NewObjectLValue(o); }
    static ENode *Int(int v) { return CExpr_NewIntConst(&stsignedint, v); }

    // Packs from the first statement on, so at least one must have been added: front() of an empty
    // vector is undefined.
    InlineBody Pack()
    {
        InlineBody body{};
        CInline_PackFunctionBody(&body, statements.front(), function, true);
        return body;
    }

    Object *function;
    FunctionType *type;
    std::vector<Statement *> statements;
};

struct ClassRow {
    const char *name;
    std::vector<uint8_t> kinds;  // the body's statement kinds; a return has a value unless marked
    bool valuelessReturn;
    uint8_t expected;
};

class InlineClassTest : public InlinePackTest, public ::testing::WithParamInterface<ClassRow> {};

TEST_P(InlineClassTest, SaysHowACallMayBeExpanded)
{
    const ClassRow &row = GetParam();
    for (uint8_t k : row.kinds) {
        // Expressions and returns get the constant 1 as their operand, and other kinds get none. A
        // row marked valueless leaves its returns without an operand.
        Statement *s = Stmt(k, k == ST_EXPRESSION || (k == ST_RETURN && !row.valuelessReturn) ? Int(1) : nullptr);
        // The operand is a plain constant and not the address of a label, which is what the last
        // row is about.
        if (k == ST_GOTOEXPR)
            s->expr = Int(4);
    }
    EXPECT_EQ(CInline_InlineClass(statements.front(), function), row.expected) << row.name;
}

// Straight expressions ending in one return with a value give 6. A second return, a label, a
// conditional jump or a missing value lowers the class to 3, and the computed goto gives 0, the
// same value as for a body that may not be expanded at all.
INSTANTIATE_TEST_SUITE_P(
    Bodies, InlineClassTest,
    ::testing::Values(ClassRow{"expressions and a final return", {ST_EXPRESSION, ST_EXPRESSION, ST_RETURN}, false, 6},
                      ClassRow{"a return without value in an int function", {ST_RETURN}, true, 3},
                      ClassRow{"two returns", {ST_RETURN, ST_RETURN}, false, 3},
                      ClassRow{"a label", {ST_LABEL, ST_RETURN}, false, 3},
                      ClassRow{"a conditional jump", {ST_IFGOTO, ST_RETURN}, false, 3},
                      ClassRow{"a computed goto to no label address", {ST_GOTOEXPR, ST_RETURN}, false, 0}));

TEST_F(InlinePackTest, NoinlineAndEllipsisBodiesAreNotExpandable)
{
    // The body is a single return with a value, with no label or jump in it, so a class of 0 can
    // come only from the function's type.
    Stmt(ST_RETURN, Int(1));
    type->flags |= FUNC_FLAGS_NOINLINE;
    EXPECT_EQ(CInline_InlineClass(statements.front(), function), 0);
    // The flag is cleared first so that the second check depends on the ellipsis alone.
    type->flags = 0;
    type->args = &CDecl_EllipsisParam;
    EXPECT_EQ(CInline_InlineClass(statements.front(), function), 0);
}

TEST_F(InlinePackTest, AnArgumentAssignedOrAddressedLosesItsReadOnlyMark)
{
    Object *read = Argument("read"), *assigned = Argument("assigned"), *addressed = Argument("addressed");
    Argument("unused");
    // The left side takes the mark from "assigned", while "read" is only loaded on the right and
    // keeps its own.
    Stmt(ST_EXPRESSION, CExpr_NewAssignment(Read(assigned), Read(read)));
    Stmt(ST_EXPRESSION, CExpr_NewObjRefNode(addressed, false));
    Stmt(ST_RETURN, Read(read));
    InlineBody body = Pack();
    ASSERT_EQ(body.argumentCount, 4);
    struct Mark {
        uint8_t referenced, readOnly;
    };
    // In the order of the Argument calls. The unused argument is still counted and stays
    // read-only, but it is not marked as referenced.
    const Mark expected[] = {{1, 1}, {1, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(body.locals[i].referenced, expected[i].referenced) << i;
        EXPECT_EQ(body.locals[i].readOnly, expected[i].readOnly) << i;
    }
}

// A load of an argument as a floating type or a word of another size (a
// structure's first member, a union's other member) reads its bytes as
// another value: the actual argument's value cannot be put in its place. A
// word of the same size is the same bits and keeps the mark.
TEST_F(InlinePackTest, AnArgumentReadAsAnotherValueLosesItsReadOnlyMark)
{
    struct Row {
        Type *read;
        uint8_t readOnly;
    };
    const Row rows[] = {{&stsignedint, 1}, {&stunsignedint, 1}, {&stunsignedchar, 0}, {&stfloat, 0}};
    const char *names[] = {"own", "word", "byte", "single"};
    for (int i = 0; i < 4; ++i) {
        ENode *load = Read(Argument(names[i]));
        // Only the type of the load changes; the argument remains an int. The load then takes the
        // argument's bytes as that type: unsigned int has the same four, unsigned char only one of
        // them, and float reads the four as another kind of number.
        load->rtype = rows[i].read;
        Stmt(ST_EXPRESSION, load);
    }
    Stmt(ST_RETURN, Int(0));
    InlineBody body = Pack();
    ASSERT_EQ(body.argumentCount, 4);
    for (int i = 0; i < 4; ++i) {
        // Losing the read-only mark does not affect the other one: every argument here is loaded,
        // so each counts as referenced.
        EXPECT_EQ(body.locals[i].referenced, 1) << names[i];
        EXPECT_EQ(body.locals[i].readOnly, rows[i].readOnly) << names[i];
    }
}

TEST_F(InlinePackTest, TargetsAndLocalsComeBackOnNewLabelsAndObjects)
{
    Object *x = Argument("x");
    // This statement puts the label at index 1, so a correct target cannot be confused with a
    // field left at zero.
    Stmt(ST_EXPRESSION, Int(0));
    CodeLabel *top = Label();
    Statement *jump = Stmt(ST_IFGOTO, Read(x));
    jump->label = top;
    Stmt(ST_RETURN, Read(x));
    InlineBody body = Pack();
    ASSERT_EQ(body.statementCount, 4);
    // The statements are 0 expression, 1 label, 2 conditional jump and 3 return, so the jump to
    // "top" is packed as 1.
    EXPECT_EQ(body.statements[2].target, 1);
    // Reading a variable is an indirection over a reference to it. In the packed form the
    // reference names a local of the body and no longer the object x.
    EXPECT_TRUE(CInline_IsPackedLocalRef(body.statements[3].expr->left));

    // Emptied so that whatever is in the list afterwards was put there by the unpacking.
    CFunc_Arguments = nullptr;
    Statement *first = CInline_UnpackFunctionBody(function, &body);
    std::vector<Statement *> made;
    for (Statement *s = first; s; s = s->next)
        made.push_back(s);
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[1]->type, ST_LABEL);
    // The jump and the label statement must share one new label, and that label must point back to
    // the new statement, not to the one that was packed.
    EXPECT_EQ(made[2]->label, made[1]->label);
    EXPECT_EQ(made[2]->label->stmt, made[1]);
    EXPECT_NE(made[2]->label, top);
    ASSERT_TRUE(CFunc_Arguments);
    Object *unpacked = CFunc_Arguments->object;
    EXPECT_NE(unpacked, x);
    // The object is new but keeps the local number of the one it was made from.
    EXPECT_EQ(unpacked->localNumber, x->localNumber);
    ASSERT_EQ(made[3]->expr->type, EINDIRECT);
    EXPECT_EQ(made[3]->expr->left->object, unpacked);
}

// The bytes of a compound literal outlive the function's pool with the body;
// one that needs code of its own is not packed.
TEST_F(InlinePackTest, ACompoundLiteralKeepsItsOwnBytes)
{
    // The image refers to this array directly, so the test can change the bytes after packing.
    uint8_t bytes[4] = {1, 2, 3, 4};
    InitImage image{};
    image.data = bytes;
    image.position = image.capacity = 4;
    ENode *literal = CExpr_NewENode(ECOMPOUNDLITERAL);
    literal->rtype = &stsignedint;
    literal->payload = &image;
    Stmt(ST_RETURN, literal);
    ASSERT_TRUE(CInline_CanPackBody(statements.front()));
    InlineBody body = Pack();
    // Changed after packing: the packed literal must still hold 1 in its first byte, which shows
    // that the data was copied and not just the structure pointing to it.
    bytes[0] = 9;
    ENode *packed = body.statements[0].expr;
    ASSERT_EQ(packed->type, ECOMPOUNDLITERAL);
    auto *copy = static_cast<InitImage *>(packed->payload);
    ASSERT_NE(copy, &image);
    ASSERT_NE(copy->data, bytes);
    EXPECT_EQ(copy->position, 4);
    EXPECT_EQ(copy->data[0], 1);
    EXPECT_EQ(copy->data[3], 4);

    // The statements still refer to this image, so giving it one dynamic initializer turns the
    // body accepted above into one that is refused.
    DynamicInit dynamic{};
    image.dynamics = &dynamic;
    EXPECT_FALSE(CInline_CanPackBody(statements.front()));
}

// A recreated local is declared where the packed one was.
TEST_F(InlinePackTest, UnpackedLocalsKeepTheirDeclaringPositions)
{
    Object *x = Argument("x");
    SourceRef at{};
    // The address serves only as a distinct pointer that is not null. The test compares it and
    // does not read a source file through it.
    at.source = reinterpret_cast<SourceFile *>(&at);
    at.line = 7;
    CFunc_SetDeclaringPosition(x, at);
    Stmt(ST_RETURN, Read(x));
    InlineBody body = Pack();
    // With the list emptied, the argument looked up below is the recreated one, so its position
    // must have come from the packed body.
    CFunc_Arguments = nullptr;
    CInline_UnpackFunctionBody(function, &body);
    ASSERT_TRUE(CFunc_Arguments);
    // The position is looked up by object, so the new object needs an entry of its own.
    const SourceRef *declared = CFunc_DeclaringPosition(CFunc_Arguments->object);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->source, at.source);
    EXPECT_EQ(declared->line, 7u);
}

// A body held as tokens that waits for its function to be referenced is no
// pending work until then; one added active is.
TEST_F(InlinePackTest, AWaitingBodyBecomesPendingWhenItsFunctionIsReferenced)
{
    // Init also empties the queue, as the last check shows, so each part of the test starts with
    // no body waiting.
    CInline_Init();
    TokenList none{};
    // The last argument says that the body waits. The type is marked as having a body held in
    // tokens at once, before anything refers to the function.
    CInline_AddDeferredBody(function, nullptr, none, true);
    EXPECT_TRUE(CInline_NoPendingFunctions());
    EXPECT_TRUE(type->flags & FUNC_FLAGS_BODY_AS_TOKENS);
    CInline_MarkObjectUsed(function);
    EXPECT_FALSE(CInline_NoPendingFunctions());
    CInline_Init();
    // Added without waiting, the same body counts as pending with no reference made.
    CInline_AddDeferredBody(function, nullptr, none, false);
    EXPECT_FALSE(CInline_NoPendingFunctions());
    CInline_Init();
    EXPECT_TRUE(CInline_NoPendingFunctions());
}

TEST_F(InlinePackTest, AJumpToALabelOutsideTheBodyIsAnInternalError)
{
    // Allocated directly and not through Stmt, so the statement is not in the chain and has no
    // index that the jump could be packed as.
    auto *outside = Alloc<Statement>();
    outside->type = ST_LABEL;
    auto *label = Alloc<CodeLabel>();
    label->stmt = outside;
    Stmt(ST_EXPRESSION, Int(0));
    Stmt(ST_GOTO)->label = label;
    // Packing gives up by throwing, so no body with an unresolved target is returned.
    EXPECT_THROW(Pack(), CErrorRecovery);
}

// A loaded body reaches the code generator only as the front end could
// have made it: a switch's value ranges run forwards and share no value, and
// an exception action's labels and locals lie in the body.
struct LoadedSwitchRow {
    const char *name;
    std::vector<std::pair<int, int>> ranges;
    bool accepted;
};

class LoadedSwitchTest : public InlinePackTest, public ::testing::WithParamInterface<LoadedSwitchRow> {};

TEST_P(LoadedSwitchTest, RangesInOrderWithoutSharedValues)
{
    Object *x = Argument("x");
    Statement *sw = Stmt(ST_SWITCH, Read(x));
    CodeLabel *out = Label();
    Stmt(ST_RETURN, Int(1));
    auto *info = Alloc<SwitchInfo>();
    info->type = &stsignedint;
    info->defaultlabel = out;
    // Makes three cases of one value each. They are put in front of the list, so it runs 2, 1, 0,
    // and all of them go to the default label, since only the values matter here.
    for (size_t n = 0; n < 3; ++n) {
        auto *c = Alloc<SwitchCase>();
        c->label = out;
        c->low = CInt64_FromLongLong(int64_t(n));
        c->high = c->low;
        c->next = info->cases;
        info->cases = c;
    }
    sw->switchInfo = info;
    InlineBody body = Pack();
    // The body must pass as it was packed; otherwise a refusal below would say nothing about the
    // ranges.
    ASSERT_TRUE(CInline_CheckLoadedBody(&body));
    InlineSwitch *loaded = body.statements[0].switchInfo;
    ASSERT_EQ(loaded->valueCases, 3);
    // The rows overwrite the packed cases in place. There are three of them, so a row may not list
    // more than three ranges.
    for (size_t n = 0; n < GetParam().ranges.size(); ++n) {
        loaded->cases[n].low = CInt64_FromLongLong(GetParam().ranges[n].first);
        loaded->cases[n].high = CInt64_FromLongLong(GetParam().ranges[n].second);
    }
    EXPECT_EQ(CInline_CheckLoadedBody(&body), GetParam().accepted);
}

// The ranges need not be sorted among themselves: "Apart" has 0 after 7 to 9 and is accepted. Each
// must have low <= high, and no value may occur twice, so 0 to 4 beside 4 to 6 fails on the shared
// 4. The range -3 to 3 runs forwards only if its ends are compared as signed numbers.
INSTANTIATE_TEST_SUITE_P(Rows, LoadedSwitchTest,
                         ::testing::Values(LoadedSwitchRow{"Apart", {{-5, -1}, {7, 9}, {0, 0}}, true},
                                           LoadedSwitchRow{"Backwards", {{3, 1}, {7, 7}, {9, 9}}, false},
                                           LoadedSwitchRow{"Overlapping", {{0, 4}, {4, 6}, {9, 9}}, false},
                                           LoadedSwitchRow{"Repeated", {{2, 2}, {2, 2}, {9, 9}}, false},
                                           LoadedSwitchRow{"AcrossZeroSigned", {{-3, 3}, {4, 4}, {10, 12}}, true}),
                         [](const ::testing::TestParamInfo<LoadedSwitchRow> &info) {
                             // The name becomes part of the test's name, for which GoogleTest
                             // takes letters, digits and underscores only; hence no spaces in the
                             // rows.
                             return std::string(info.param.name);
                         });

TEST_F(InlinePackTest, ALoadedHandlerNamesALabelAndLocalsOfItsBody)
{
    Object *x = Argument("x");
    CodeLabel *handler = Label();
    Stmt(ST_RETURN, Read(x));
    auto *a = Alloc<EHActionRecord>();
    a->kind = EAT_CATCHBLOCK;
    // The operands are plain integers that carry pointers here, op2 a local and op3 a label.
    // Packing replaces the label by a statement number.
    a->op2 = reinterpret_cast<uintptr_t>(x);
    a->op3 = reinterpret_cast<uintptr_t>(handler);
    statements.back()->actions = a;
    InlineBody body = Pack();
    ASSERT_TRUE(CInline_CheckLoadedBody(&body));
    EHActionRecord *packed = body.statements[1].actions;
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->op3, 1u);  // statement 0, plus one
    const uintptr_t good = packed->op3;
    // The body has two statements. 0 names none, 2 names the return, which is no label, and 99
    // lies past the end.
    for (uintptr_t bad : {uintptr_t(0), uintptr_t(2), uintptr_t(99)}) {
        packed->op3 = bad;
        EXPECT_FALSE(CInline_CheckLoadedBody(&body)) << bad;
    }
    // The label is made good again first, so the refusal below is due to the local alone.
    packed->op3 = good;
    packed->op2 = 12345;  // no local of the body
    EXPECT_FALSE(CInline_CheckLoadedBody(&body));
}

// A loaded body holding a node the expression walks do not follow is
// damage, refused before an expansion walks it.
TEST_F(InlinePackTest, ALoadedNodeOfAKindNoBodyHoldsIsRefused)
{
    Object *x = Argument("x");
    // The constant on the right is the node whose kind is changed below, so the check has to go
    // down into the operands of the sum to find it.
    Stmt(ST_RETURN, CExpr_NewDiadicNode(Read(x), Int(2), EADD));
    InlineBody body = Pack();
    ASSERT_TRUE(CInline_CheckLoadedBody(&body));
    ENode *sum = body.statements[0].expr;
    ASSERT_TRUE(sum && sum->right);
    ENode *operand = sum->right;
    const uint8_t kept = operand->type;
    // Only the kind is overwritten; the rest of the node stays that of an integer constant.
    for (uint8_t kind : {ELOCOBJ, EARGOBJ, ESETCONST, ESTMT, EREUSE}) {
        operand->type = kind;
        EXPECT_FALSE(CInline_CheckLoadedBody(&body)) << int(kind);
    }
    // With the old kind back the body passes again, so the refusals came from the kind and the
    // checks left nothing changed in the body.
    operand->type = kept;
    EXPECT_TRUE(CInline_CheckLoadedBody(&body));
}

}  // namespace
