/*
 * Feeds short pieces of C source to the statement parser and checks the statement list, labels,
 * flags and error numbers that come out. The fixture opens a function scope and makes its own head
 * node the start of the list; Body sends text through the lexer and parses it, and the tests then
 * walk the list from head. Some tests call the statement, switch or loop helpers directly instead.
 * Options, current token and insertion point are global state, so a second Body in one test adds
 * to the same list unless head and the statement state are reset first.
 */
#include "FrontEnd/C/CFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEndFixture.h"
#include "tests/FrontEnd/C/CompileDoubles.h"

namespace {

// Statements parsed from source text inside a function `int f(void)`, with
// a few global variables, and the statement list they leave behind.
class StmtTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // The token functions linked into this test are doubles; this makes them read the pushed
        // text through the real lexer.
        CompileDoubles_UseRealTokens();
        // Statement expressions, case ranges and run-time values in braces, all used below, are
        // GNU forms or need this option outside C99.
        copts.gcc_extensions = 1;
        CExpr_ResetState();
        ScopeRecord *g = CScope_GlobalNamespace;
        for (const char *name : {"a", "b", "c", "x"})
            Var(g, name);
        function = Func(g, "f", FuncType({}, &stsignedint));
        CScope_SetFunctionScope(function, &saved);
        // head is a dummy node: the first parsed statement hangs off head.next, so an empty list
        // is a null head.next.
        CFunc_SetupNewFunction(nullptr, &head, false);
    }
    void TearDown() override
    {
        CScope_RestoreScope(&saved);
        CFunc_Cleanup();
        CompileDoubles::realTokens = false;
        lexer_reset_lookahead();
        lexer_reset_keywords();
        // Some tests switch to C99 or C++ or turn the extensions off, so the options go back to
        // zero for whichever test runs next.
        std::memset(&copts, 0, sizeof copts);
        FrontEndTest::TearDown();
    }

    // Parses the text as statements up to the end.
    void Body(const std::string &text)
    {
        // The added semicolon is a sentinel. Parsing stops at a semicolon that stands where a
        // statement would begin, so an empty statement at the top level of the text would end it
        // early.
        std::string whole = text + " ;";
        // The lexer gets a buffer of its own, because the std::string dies when this function
        // returns. The closing zero is copied but not counted in the length passed on.
        char *copy = static_cast<char *>(Mem_GlobalAlloc(std::uint32_t(whole.size() + 1)));
        std::memcpy(copy, whole.c_str(), whole.size() + 1);
        ASSERT_NE(lexer_push_string("t.c", copy, std::uint32_t(whole.size()), false), nullptr);
        // The statement parser starts from the current token, so the first one has to be read
        // before the loop.
        CurTokenCode = CPrep_NextToken();
        StatementContext ctx{};
        ctx.resulttype = &stsignedint;
        // A zero token also ends the loop, so text that swallows the sentinel fails the check
        // below instead of looping on.
        while (CurTokenCode != ';' && CurTokenCode != 0)
            CFunc_ParseStatement(&ctx);
        EXPECT_EQ(CurTokenCode, ';') << text;
    }

    // The vector is a snapshot in list order, but its pointers are the live nodes: later changes
    // to a statement show through, later insertions do not.
    std::vector<Statement *> List() const
    {
        std::vector<Statement *> out;
        for (Statement *s = head.next; s; s = s->next)
            out.push_back(s);
        return out;
    }
    int Count(uint8_t kind) const
    {
        int n = 0;
        for (Statement *s : List())
            n += s->type == kind;
        return n;
    }
    // The expression statements that read the variable `name` by itself.
    std::vector<Statement *> Uses(const char *name) const
    {
        std::vector<Statement *> out;
        for (Statement *s : List()) {
            ENode *e = s->type == ST_EXPRESSION ? s->expr : nullptr;
            // A plain read is an EINDIRECT over the variable's EOBJREF. `a;` matches, while `a++;`
            // has EPOSTINC at its root and does not.
            if (e && e->type == EINDIRECT && e->left->type == EOBJREF &&
                !std::strcmp(e->left->object->name->text, name))
                out.push_back(s);
        }
        return out;
    }

    Object *function = nullptr;
    ScopeState saved{};
    Statement head{};
};

TEST_F(StmtTest, AnEndlessWhileHasNoConditionalJump)
{
    Body("while (1) { a++; }");
    EXPECT_EQ(Count(ST_IFGOTO) + Count(ST_IFNGOTO), 0);
    // The bottom test of the constant became a jump back to the top label.
    std::vector<Statement *> list = List();
    Statement *top = nullptr;
    for (Statement *s : list)
        if (s->type == ST_LABEL && !top)
            top = s;
    bool jumpsBack = false;
    for (Statement *s : list)
        jumpsBack |= s->type == ST_GOTO && s->label == top->label;
    EXPECT_TRUE(jumpsBack);
}

TEST_F(StmtTest, LogicalAndInAnIfBecomesTwoConditionalJumps)
{
    // A false `a` must already skip the body without evaluating `b`, hence one jump-if-false per
    // operand and a shared target.
    Body("if (a && b) x++;");
    std::vector<Statement *> jumps;
    for (Statement *s : List()) {
        if (s->type == ST_IFGOTO || s->type == ST_IFNGOTO)
            jumps.push_back(s);
        if (s->expr) {
            EXPECT_NE(s->expr->type, ELAND);
        }
    }
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_EQ(jumps[0]->type, ST_IFNGOTO);
    EXPECT_EQ(jumps[1]->type, ST_IFNGOTO);
    // Both leave for the same else label, which is placed after the then-part.
    EXPECT_EQ(jumps[0]->label, jumps[1]->label);
    // A label record and its place in the list are separate things: stmt links the record to the
    // ST_LABEL statement once it has been placed.
    ASSERT_NE(jumps[0]->label->stmt, nullptr);
    EXPECT_EQ(jumps[0]->label->stmt->type, ST_LABEL);
}

TEST_F(StmtTest, LogicalOrJumpsToTheBodyWhenTheLeftSideHolds)
{
    // A true `a` jumps forward into the body and a false `b` jumps past it, so the two jumps have
    // opposite kinds and different targets.
    Body("if (a || b) x++;");
    std::vector<Statement *> jumps;
    for (Statement *s : List())
        if (s->type == ST_IFGOTO || s->type == ST_IFNGOTO)
            jumps.push_back(s);
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_EQ(jumps[0]->type, ST_IFGOTO);
    EXPECT_EQ(jumps[1]->type, ST_IFNGOTO);
    EXPECT_NE(jumps[0]->label, jumps[1]->label);
}

// The weight of a body nested in n loops, and that after leaving them all.
struct WeightCase {
    int depth;
    uint16_t weight;
};

class LoopWeightTest : public StmtTest, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(LoopWeightTest, NestedLoopBodiesWeighMore)
{
    // Depth 1 gives `while (c) { a; } b;`, so a lies in the innermost body and b after the last
    // closing brace.
    std::string text;
    for (int i = 0; i < GetParam().depth; ++i)
        text += "while (c) { ";
    text += "a; ";
    for (int i = 0; i < GetParam().depth; ++i)
        text += "} ";
    text += "b;";
    Body(text);
    ASSERT_EQ(Uses("a").size(), 1u);
    ASSERT_EQ(Uses("b").size(), 1u);
    EXPECT_EQ(Uses("a")[0]->loopWeight, GetParam().weight);
    // Leaving the loops must bring the weight back to 1 from every depth. Dividing by 8 per level
    // would not do this for the deeper rows, whose weights grow by addition.
    EXPECT_EQ(Uses("b")[0]->loopWeight, 1);
}

// Up to depth 4 each level multiplies by 8: 8 * 8 * 8 = 512, then 4096. Beyond that a level adds
// 4096, giving 8192 and 12288. Multiplying on would reach 262144 at depth 6, which does not fit
// the 16-bit field.
INSTANTIATE_TEST_SUITE_P(Depths, LoopWeightTest,
                         ::testing::Values(WeightCase{0, 1}, WeightCase{1, 8}, WeightCase{3, 512}, WeightCase{4, 4096},
                                           WeightCase{5, 8192}, WeightCase{6, 12288}));

TEST_F(StmtTest, LoopTestsCarryTheLoopFlag)
{
    Body("while (a) b++; do c++; while (x);");
    int flagged = 0;
    for (Statement *s : List())
        if (s->type == ST_IFGOTO || s->type == ST_IFNGOTO)
            flagged += (s->flags & STMT_FLAG_LOOPTEST) != 0;
    // One flagged jump comes from the while and one from the do. Both conditions are variables, so
    // neither test folds away as the constant in `while (1)` does.
    EXPECT_EQ(flagged, 2);
}

TEST_F(StmtTest, ASwitchWithoutCasesEvaluatesItsValueAndJumpsToTheEnd)
{
    Body("switch (x) { }");
    std::vector<Statement *> list = List();
    // The value is still evaluated, since a switch operand may have side effects even when there
    // is nothing to select. The jump after it must lead to the statement that closes the list.
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0]->type, ST_EXPRESSION);
    EXPECT_EQ(list[1]->type, ST_GOTO);
    EXPECT_EQ(Count(ST_SWITCH), 0);
    EXPECT_EQ(list[1]->label->stmt, list.back());
}

TEST_F(StmtTest, AnEmptyForLoopIsTopLabelContinueLabelJumpAndBreakLabel)
{
    Body("for (;;) {}");
    std::vector<uint8_t> kinds;
    for (Statement *s : List())
        kinds.push_back(s->type);
    // The continue label stands between the empty body and the jump back, so a continue would
    // start the next round; the break label lies behind that jump, where the loop is left.
    EXPECT_EQ(kinds, (std::vector<uint8_t>{ST_LABEL, ST_LABEL, ST_GOTO, ST_LABEL}));
}

// Cases of one switch and the errors they must give.
struct CaseErrorRow {
    const char *body;
    // The whole list is compared, so an extra report fails the row just as a missing one does.
    std::vector<int> errors;
};

class SwitchCaseTest : public StmtTest, public ::testing::WithParamInterface<CaseErrorRow> {};

TEST_P(SwitchCaseTest, CaseValuesAreCheckedAgainstEachOther)
{
    Body(GetParam().body);
    EXPECT_EQ(Numbers(), GetParam().errors) << GetParam().body;
}

// 73 stands for a repeated value and also for overlap, as 3 lies within 1 ... 5. 267 is a range
// whose low end exceeds its high end, 74 a second default, and 70 a case or break with nothing
// around it to belong to.
INSTANTIATE_TEST_SUITE_P(Cases, SwitchCaseTest,
                         ::testing::Values(CaseErrorRow{"switch (x) { case 1: case 2: break; }", {}},
                                           CaseErrorRow{"switch (x) { case 1: a++; case 1: break; }", {73}},
                                           CaseErrorRow{"switch (x) { case 5 ... 1: break; }", {267}},
                                           CaseErrorRow{"switch (x) { case 3: case 1 ... 5: break; }", {73}},
                                           CaseErrorRow{"switch (x) { default: default: break; }", {74}},
                                           CaseErrorRow{"case 1: a++;", {70}}, CaseErrorRow{"break;", {70}}));

TEST_F(StmtTest, InABoolSwitchEveryNonZeroCaseIsOne)
{
    SwitchInfo info{};
    info.type = &stbool;
    // The value is converted to the switch's type before it is stored: 2 becomes 1 as a bool.
    CFunc_AddSwitchCase(&info, CExpr_NewIntConst(&stsignedint, 2), nullptr, CFunc_NewLabel());
    EXPECT_EQ(info.cases->low.lo, 1u);
    EXPECT_TRUE(Numbers().empty());
    // This 1 collides with the stored 1, although the source values 2 and 1 differ. Comparing the
    // unconverted constants would miss the duplicate.
    CFunc_AddSwitchCase(&info, CExpr_NewIntConst(&stsignedint, 1), nullptr, CFunc_NewLabel());
    EXPECT_EQ(Numbers(), std::vector<int>{73});
}

TEST_F(StmtTest, AStatementExpressionRunsItsStatementsBeforeItsUser)
{
    Body("x = ({ a++; b; });");
    // This pass lifts the inner statements into the list ahead of the statement that uses the
    // value: `a++` comes first, then the assignment to x with the ESTMT node gone from its right
    // side.
    CFunc_PostProcessStatements(&head);
    std::vector<Statement *> list = List();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0]->type, ST_EXPRESSION);
    EXPECT_EQ(list[0]->expr->type, EPOSTINC);
    ASSERT_EQ(list[1]->type, ST_EXPRESSION);
    ASSERT_EQ(list[1]->expr->type, EASS);
    EXPECT_NE(list[1]->expr->right->type, ESTMT);
}

TEST_F(StmtTest, AnEmptyStatementExpressionIsAVoidExpression)
{
    Body("({ });");
    CFunc_PostProcessStatements(&head);
    std::vector<Statement *> list = List();
    // The statement is not dropped but keeps a void expression, so later code still finds a valid
    // node in its expr.
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0]->type, ST_EXPRESSION);
    EXPECT_NE(list[0]->expr->type, ESTMT);
    EXPECT_EQ(list[0]->expr->rtype->kind, TK_VOID);
}

TEST_F(StmtTest, AStatementExpressionWithoutValueKeepsItsLabels)
{
    Body("({ if (a) b++; });");
    CFunc_PostProcessStatements(&head);
    // The jump of the if still has its label in the list.
    for (Statement *s : List())
        if (s->type == ST_IFNGOTO) {
            // A non-null stmt is not enough: a label statement lost while the inner statements
            // were lifted out would still be pointed to, so its node is also searched for in the
            // list.
            ASSERT_NE(s->label->stmt, nullptr);
            bool inList = false;
            for (Statement *t : List())
                inList |= t == s->label->stmt;
            EXPECT_TRUE(inList);
        }
}

TEST_F(StmtTest, LabelsAreSharedBetweenJumpsAndTheirDefinition)
{
    Body("goto out; a++; out: b++;");
    // The goto meets the name before its definition. `out:` has to complete that same record
    // rather than add a second one, which would leave the jump with an unplaced label.
    EXPECT_EQ(CFunc_UserLabels->next, nullptr);
    ASSERT_NE(CFunc_UserLabels->stmt, nullptr);
    EXPECT_EQ(List()[0]->label, CFunc_UserLabels);
    EXPECT_TRUE(Numbers().empty());
}

TEST_F(StmtTest, EndlessLoopsLeaveTheEndOfTheBodyUnreachable)
{
    Body("for (;;) ; return 0;");
    // Takes the place of the return at the end of a body: control could get here just by running
    // off the end.
    Statement *implicitReturn = CFunc_AppendStatement(ST_RETURN);
    // Marking follows the flow from head. The loop has no condition and no break, so nothing
    // behind it is reached.
    CFunc_MarkReachable(&head);
    EXPECT_FALSE(implicitReturn->marked);
}

TEST_F(StmtTest, AnInsertedStatementTakesItsNeighboursPositionWeightAndActions)
{
    Body("a++; while (c) { b++; }");
    Statement *first = List()[0];
    // `b++` is not a plain read, so Uses does not find it; the loop below picks the post-increment
    // that is not the first statement. Being inside the while, it has a weight other than 1, which
    // shows that the weight was copied.
    Statement *inLoop = Uses("b").empty() ? nullptr : Uses("b")[0];
    for (Statement *s : List())
        if (s->type == ST_EXPRESSION && s->expr->type == EPOSTINC && s != first)
            inLoop = s;
    ASSERT_NE(inLoop, nullptr);
    // If an insertion in the middle moved this point, statements appended afterwards would land
    // inside the loop.
    Statement *last = CFunc_InsertionPoint();
    Statement *inserted = CFunc_InsertStatement(ST_NOP, inLoop);
    EXPECT_EQ(inserted->loopWeight, inLoop->loopWeight);
    EXPECT_EQ(inserted->sourcePos.line, inLoop->sourcePos.line);
    EXPECT_EQ(inserted->actions, inLoop->actions);
    EXPECT_EQ(inLoop->next, inserted);
    // The insertion point stays where it was.
    EXPECT_EQ(CFunc_InsertionPoint(), last);
}

TEST_F(StmtTest, ADuplicatedStatementPutsTheNewKindInFront)
{
    Body("a++;");
    Statement *s = List()[0];
    ENode *e = s->expr;
    // Set by hand so that the check below can tell a cleared flag from one that was never there.
    s->flags = STMT_FLAG_LOOPTEST;
    Statement *front = CFunc_DuplicateStatement(ST_NOP, s);
    // The node itself takes the new kind and its old contents move to a new node behind it.
    // Pointers to s, such as the next of the statement before, therefore reach the new front
    // without being changed.
    EXPECT_EQ(front, s);
    EXPECT_EQ(s->type, ST_NOP);
    EXPECT_EQ(s->flags, 0);
    ASSERT_NE(s->next, nullptr);
    EXPECT_EQ(s->next->type, ST_EXPRESSION);
    EXPECT_EQ(s->next->expr, e);
}

TEST_F(StmtTest, FindLabelIgnoresVariables)
{
    Body("x: a++;");
    // The lookup takes its name from CurTokenName, not from an argument. `a` is a variable alone
    // and gives null, while `x` is both a global and a label and must give the label.
    CurTokenName = N("a");
    EXPECT_EQ(CFunc_FindLabel(), nullptr);
    CurTokenName = N("x");
    EXPECT_EQ(CFunc_FindLabel(), CFunc_UserLabels);
}

TEST_F(StmtTest, AnElementLoopRunsItsBodyAtLeastOnce)
{
    Type *ptr = CDecl_NewPointerType(&stsignedint);
    // Start and end are equal, so a loop tested at the top would not run at all. Here the body and
    // the step come before the first comparison, which means a caller must have at least one
    // element to visit.
    ENode *start = CExpr_NewIntConst(ptr, 0x1000);
    ENode *end = CExpr_NewIntConst(ptr, 0x1000);
    // The callback builds the body from the running pointer; here the body is merely the pointer
    // itself, which gives the first ST_EXPRESSION after the label.
    EXPECT_EQ(CFunc_GenArrayLoop(nullptr, ptr, start, end, CExpr_NewIntConst(&stsignedint, 4), nullptr,
                                 [](ENode *p1, ENode *) { return p1; }),
              nullptr);
    std::vector<uint8_t> kinds;
    for (Statement *s : List())
        kinds.push_back(s->type);
    // p1 = start; L: body; p1 += step; if !(p1 == end) goto L
    EXPECT_EQ(kinds, (std::vector<uint8_t>{ST_EXPRESSION, ST_LABEL, ST_EXPRESSION, ST_EXPRESSION, ST_IFNGOTO}));
    Statement *test = List().back();
    EXPECT_EQ(test->label->stmt, List()[1]);
    EXPECT_TRUE(test->flags & STMT_FLAG_LOOPTEST);
    EXPECT_EQ(test->expr->type, EEQU);
    EXPECT_EQ(List()[3]->expr->type, EADDASS);
}

// What the initialization code of the locals declared in a body does, one
// word per assignment or call along each statement's comma chain: "clear"
// (the runtime's __clear), "copy" (a block copy from a static image object)
// or "set" (any other assignment).
std::vector<std::string> InitShapes(const std::vector<Statement *> &list)
{
    std::vector<std::string> out;
    std::vector<ENode *> pending;
    for (Statement *s : list)
        if (s->type == ST_EXPRESSION && s->expr->type != ESCOPEBEGIN && s->expr->type != ESCOPEEND)
            pending.push_back(s->expr);
    for (size_t i = 0; i < pending.size(); ++i) {
        // Comma chains nest to the left: `((p, q), r)` is collected as r, q, p, and walking the
        // vector backwards restores the order of evaluation.
        std::vector<ENode *> chain;
        for (ENode *e = pending[i]; e; e = nullptr) {
            while (e->type == ECOMMA) {
                chain.push_back(e->right);
                e = e->left;
            }
            chain.push_back(e);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            ENode *e = *it;
            // The callee is compared by identity with the runtime's object, so a call to another
            // function counts as "other". A copy needs a static source and an aggregate type:
            // `struct U w = u` reads a local and is therefore a "set".
            if (e->type == EFUNCCALL && e->left->type == EOBJREF && e->left->object == CParser_Runtime.clear)
                out.push_back("clear");
            else if (e->type == EASS && e->right->type == EINDIRECT && e->right->left->type == EOBJREF &&
                     e->right->left->object->sclass == SCLASS_STATIC &&
                     (e->rtype->kind == TK_STRUCT || e->rtype->kind == TK_ARRAY))
                out.push_back("copy");
            else if (e->type == EASS)
                out.push_back("set");
            else
                out.push_back("other");
        }
    }
    return out;
}

// The local that the body's last declaration entered.
Object *LastDeclared(const std::vector<Statement *> &list)
{
    // Later declarations overwrite earlier ones, so after two Body calls this gives the local of
    // the second. Null means that nothing was declared.
    Object *o = nullptr;
    for (Statement *s : list)
        if (s->type == ST_EXPRESSION && s->expr->type == ESCOPEBEGIN)
            o = s->expr->object;
    return o;
}

TEST_F(StmtTest, InitializedLocalsBecomeClearingCopiesAndAssignments)
{
    struct Case {
        const char *body;
        std::vector<std::string> shapes;
    };
    // Zeros are cleared in one go and then overwritten: `{ 0, x, b }` gives a clear and two sets.
    // A non-zero constant calls for a static image instead, as in `{ 1, x }`, and `{ x, b }` fills
    // the whole array and needs neither. Constants whose value is known produce no code.
    const Case cases[] = {
        {"int v;", {}},
        {"int v = x + 1;", {"set"}},
        {"int v = { x };", {"set"}},
        {"int v[100] = { 0 };", {"clear"}},
        {"int v[3] = { 0, x, b };", {"clear", "set", "set"}},
        {"int v[2] = { x, b };", {"set", "set"}},
        {"int v[4] = { 1, x };", {"copy", "set"}},
        {"struct S { int p, q; } s = { 1, 2 };", {"copy"}},
        {"struct T { int p, q; } t = { 0 };", {"clear"}},
        {"struct U { int p, q; } u = { 1, 2 }; struct U w = u;", {"copy", "set"}},
        {"char s[] = \"abc\";", {"copy"}},
        {"const int k = 5;", {}},
        {"const double d = 1.5;", {}},
        {"const int k = x;", {"set"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // All rows share one fixture, so the list is emptied and the insertion point returns to
        // head; otherwise the shapes of earlier rows would be counted again.
        head.next = nullptr;
        CFunc_ResetStatementState(&head);
        ClearReports();
        copts.c9x = 1;
        // The braces give each row its own scope, so that v and k can be declared again.
        Body(std::string("{ ") + c.body + " }");
        EXPECT_TRUE(Numbers().empty()) << (Reports().empty() ? "" : Reports()[0].text);
        EXPECT_EQ(InitShapes(List()), c.shapes);
    }
}

TEST_F(StmtTest, ALocalStringArrayTakesTheLiteralsSize)
{
    Body("{ char s[] = \"abc\"; }");
    Object *s = LastDeclared(List());
    ASSERT_NE(s, nullptr);
    // The array has no bound in the source: three letters and the closing zero make 4.
    EXPECT_EQ(s->type->size, 4u);
    EXPECT_EQ(s->datatype, DATA_KIND_LOCAL);
}

TEST_F(StmtTest, ALocalConstantBecomesAStaticThatKeepsItsValue)
{
    Body("{ const int k = 5; }");
    Object *k = LastDeclared(List());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->datatype, DATA_KIND_DATA);
    EXPECT_EQ(k->sclass, SCLASS_STATIC);
    EXPECT_TRUE(k->qual & Q_VALUE_KNOWN);
    EXPECT_EQ(k->word2, 5u);
    // Nothing took it from memory: it has no data yet.
    EXPECT_FALSE(k->flags & OBJECT_FLAGS_DEFINED);

    // This adds to the list that already holds k; d is found because its declaration comes later.
    Body("{ const double d = 1.5; }");
    Object *d = LastDeclared(List());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sclass, SCLASS_STATIC);
    EXPECT_EQ(CInit_KnownFloatValue(d), 1.5);
    // A read of it is the constant itself.
    ENode *read = CExpr_FoldConstObject(CExpr_NewObjectLValue(d));
    ASSERT_EQ(read->type, EFLOATCONST);
    EXPECT_EQ(read->floatval, 1.5);
}

TEST_F(StmtTest, InitializersOfLocalsReportWhatIsWrong)
{
    struct Case {
        const char *body;
        int error;
    };
    // 48 is for more values than elements and 75 for several values given to a scalar.
    const Case cases[] = {
        {"int v[2] = { 1, 2, 3 };", 48},
        {"int v = { 1, 2 };", 75},
        {"int v[2] = { x, b };", 25},  // run-time values need C99 or the GNU extensions
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        ClearReports();
        copts.gcc_extensions = 0;
        copts.c9x = 0;
        Body(std::string("{ ") + c.body + " }");
        std::vector<int> numbers = Numbers();
        // The number may stand anywhere among the reports, so follow-on errors do not fail a row.
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), c.error), numbers.end());
    }
}

TEST_F(StmtTest, AReferenceIsBoundToItsObjectOrToATemporary)
{
    copts.cplusplus = 1;
    Body("{ int &s = x; const int &r = 3; }");
    EXPECT_TRUE(Numbers().empty()) << (Reports().empty() ? "" : Reports()[0].text);
    // A binding appears as an assignment whose right side is the address bound, in order of
    // declaration.
    std::vector<ENode *> binds;
    for (Statement *st : List())
        if (st->type == ST_EXPRESSION && st->expr->type == EASS)
            binds.push_back(st->expr);
    ASSERT_EQ(binds.size(), 2u);
    // s takes x's address.
    ASSERT_EQ(binds[0]->right->type, EOBJREF);
    EXPECT_STREQ(binds[0]->right->object->name->text, "x");
    // r takes the address of a local temporary that holds 3.
    ENode *comma = binds[1]->right;
    // The comma stores 3 in the temporary first and then yields its address; the other order would
    // bind the reference before the value exists.
    ASSERT_EQ(comma->type, ECOMMA);
    ASSERT_EQ(comma->left->type, EASS);
    ASSERT_EQ(comma->left->left->left->type, EOBJREF);
    Object *temporary = comma->left->left->left->object;
    EXPECT_EQ(temporary->datatype, DATA_KIND_LOCAL);
    EXPECT_EQ(comma->left->right->intval.lo, 3u);
    ASSERT_EQ(comma->right->type, EOBJREF);
    // The object written and the object bound must be the same one, or r would refer to storage
    // without the 3.
    EXPECT_EQ(comma->right->object, temporary);
}

}  // namespace
