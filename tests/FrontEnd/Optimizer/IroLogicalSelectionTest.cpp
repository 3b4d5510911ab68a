// Chains of tests of one value against constants, rewritten into range
// checks and mask tests, printed back as C-like text.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <deque>
#include <string>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroLogicalSelection.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Common/NameTable.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"

namespace {

// Turns compact table rows into front-end trees or statement lists, runs the logical-selection
// rewrite on them and compares the printed result with exact text. A chain becomes one nested ||
// or && tree for NormalizeLogicalOrdering; a jump run becomes a linked list of conditional gotos
// for IRO_CollapseLogicalSelections. Both kinds of test share the fixture's tree builders and its
// printer, which tells x from y by object identity.
struct Chain {
    const char *name;
    uint8_t op;                   // ELOR or ELAND
    std::vector<int64_t> values;  // tested in this order; INT64_MAX tests y instead of x
    Type *type;                   // of x
    // Allows a 64-bit mask. The values 0, 1, 2, 40, 41, 42 span 43 bits: with it they form one
    // window whose mask is 7 + (7 << 40) = 7696581394439, without it two range checks.
    bool useLongLong;
    // For 1, 3, 5 the lowest value is subtracted, giving the offsets 0, 2, 4. The largest offset,
    // 4, bounds the range check, and the mask is 1 + 4 + 16 = 21.
    const char *expected;
};

// GoogleTest finds this overload by the argument's namespace and shows the row's name in messages
// instead of its raw bytes.
void PrintTo(const Chain &c, std::ostream *os) { *os << c.name; }

// A marker in the value list, so no row can test x against this number itself.
const int64_t kOther = INT64_MAX;
// The distance from here to 7 does not fit a signed 64-bit integer. In the row that uses it, 1, 3,
// 5, 7 still share a window, with mask 1 + 4 + 16 + 64 = 85, while this value keeps its plain
// comparison.
const int64_t kMin = INT64_MIN;

// The Part's cases and the edges around them.
const Chain kChains[] = {
    {"three in one window",
     ELOR,
     {1, 3, 5},
     &stsignedint,
     true,
     "((((unsigned)x - 1) <= 4) && !!(21 & (1 << ((unsigned)x - 1))))"},
    {"two tests do not pay", ELOR, {1, 2}, &stsignedint, true, "((x == 1) || (x == 2))"},
    {"a window without gaps is its range", ELOR, {4, 5, 6, 7}, &stsignedint, true, "(((unsigned)x - 4) <= 3)"},
    {"the dual chain",
     ELAND,
     {1, 3, 5},
     &stsignedint,
     true,
     "((((unsigned)x - 1) > 4) || !!!(21 & (1 << ((unsigned)x - 1))))"},
    {"two 32-bit windows",
     ELOR,
     {0, 1, 2, 40, 41, 42},
     &stsignedint,
     false,
     "((((unsigned)x - 0) <= 2) || (((unsigned)x - 40) <= 2))"},
    {"one 64-bit window",
     ELOR,
     {0, 1, 2, 40, 41, 42},
     &stsignedint,
     true,
     "((((unsigned)x - 0) <= 42) && !!(7696581394439 & (1 << ((ull)x - 0))))"},
    {"another tested value cuts the chain",
     ELOR,
     {3, kOther, 5},
     &stsignedint,
     true,
     "(((x == 3) || (y == 4)) || (x == 5))"},
    {"the rest stays in front",
     ELOR,
     {kOther, 1, 3, 5},
     &stsignedint,
     true,
     "((y == 4) || ((((unsigned)x - 1) <= 4) && !!(21 & (1 << ((unsigned)x - 1)))))"},
    {"repeated values are one", ELOR, {2, 2, 2}, &stsignedint, true, "(x == 2)"},
    {"an overflowing spread orders unsigned",
     ELOR,
     {1, kMin, 3, 5, 7},
     &stsignedlonglong,
     true,
     "(((((ull)x - 1) <= 6) && !!(85 & (1 << ((unsigned)x - 1)))) || (x == -9223372036854775808))"},
    {"negative values",
     ELOR,
     {-1, -3, 2, 20},
     &stsignedint,
     true,
     "((((unsigned)x - 4294967293) <= 23) && !!(8388645 & (1 << ((unsigned)x - 4294967293))))"},
};

class SelectionFixture : public PoolTest {
protected:
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    Object *x = nullptr, *y = nullptr;
    uint8_t savedLongLong = 0;

    void SetUp() override
    {
        PoolTest::SetUp();
        IRO_InitOpAssigns();
        savedLongLong = copts.opt_collapselogicalselectionintobittest_uselonglong;
        x = Zeroed(objects);
        y = Zeroed(objects);
    }
    void TearDown() override
    {
        copts.opt_collapselogicalselectionintobittest_uselonglong = savedLongLong;
        PoolTest::TearDown();
    }

    ENode *E(uint8_t kind, Type *type, ENode *left = nullptr, ENode *right = nullptr)
    {
        ENode *e = Zeroed(enodes);
        e->type = kind;
        e->rtype = type;
        e->left = left;
        e->right = right;
        return e;
    }
    // Builds new nodes at each call, so no two leaves of a tree share a load that a rewrite in
    // place could change for both.
    ENode *Load(Object *o, Type *type)
    {
        ENode *ref = E(EOBJREF, &stvoidptr);
        ref->object = o;
        return E(EINDIRECT, type, ref);
    }

    // Each binary operation gets its own parentheses, so the comparison checks the grouping of the
    // result as well as its operators.
    std::string Print(const ENode *e)
    {
        char buffer[64];
        switch (e->type) {
        case EINTCONST: std::snprintf(buffer, sizeof buffer, "%" PRId64, CInt64_GetLongLong(e->intval)); return buffer;
        // Whatever is not x prints as y, so the text is only meaningful for trees that load these
        // two objects.
        case EINDIRECT: return e->left->object == x ? "x" : "y";
        case ETYPCON:
            // Only unsigned long long is told apart; a conversion to any other type prints as
            // unsigned.
            return std::string("(") + (e->rtype == &stunsignedlonglong ? "ull" : "unsigned") + ")" + Print(e->left);
        case ELOGNOT: return "!" + Print(e->left);
        default: break;
        }
        // An operator without a case below prints as "?", which no expected text contains, so an
        // unforeseen node fails the comparison.
        const char *op = "?";
        switch (e->type) {
        case ELOR: op = "||"; break;
        case ELAND: op = "&&"; break;
        case EEQU: op = "=="; break;
        case ENOTEQU: op = "!="; break;
        case ELESSEQU: op = "<="; break;
        case EGREATER: op = ">"; break;
        case ESUB: op = "-"; break;
        case EAND: op = "&"; break;
        case ESHL: op = "<<"; break;
        default: break;
        }
        return "(" + Print(e->left) + " " + op + " " + Print(e->right) + ")";
    }
};

class IroLogicalSelectionTest : public SelectionFixture, public ::testing::WithParamInterface<Chain> {};

TEST_P(IroLogicalSelectionTest, RewritesTheChain)
{
    const Chain &c = GetParam();
    copts.opt_collapselogicalselectionintobittest_uselonglong = c.useLongLong;
    x->type = c.type;
    y->type = &stsignedint;
    x->datatype = y->datatype = DATA_KIND_LOCAL;
    ENode *tree = nullptr;
    for (int64_t v : c.values) {
        // The marker turns into a test of y against 4, in int whatever type the row gives x; it
        // prints as y == 4.
        bool other = v == kOther;
        ENode *constant = E(EINTCONST, other ? &stsignedint : c.type);
        constant->intval = CInt64_FromLongLong(other ? 4 : v);
        // An || chain is made of equalities and an && chain of inequalities, each the negated form
        // of the other.
        ENode *leaf = E(c.op == ELOR ? EEQU : ENOTEQU, &stsignedint, Load(other ? y : x, other ? &stsignedint : c.type),
                        constant);
        // Nests to the left, as the parser groups a || b || c: the values 1, 3, 5 give ((x == 1 ||
        // x == 3) || x == 5).
        tree = tree ? E(c.op, &stsignedint, tree, leaf) : leaf;
    }
    // Takes the address of the root because the rewrite may put another node there.
    NormalizeLogicalOrdering(&tree);
    EXPECT_EQ(Print(tree), c.expected);
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name and requires the
// names to be unique. Rows that differ in punctuation alone would therefore collide.
template <typename Row> std::string RowName(const ::testing::TestParamInfo<Row> &info)
{
    std::string name;
    // The cast matters because isalnum is undefined for negative values, which a plain char may
    // hold.
    for (const char *p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Chains, IroLogicalSelectionTest, ::testing::ValuesIn(kChains), RowName<Chain>);

// The runs of conditional jumps the front end makes of a condition's || and
// &&. A statement is written "<kind><test><value><label>": kind 'i' (if goto)
// or 'n' (if-not goto), test '=' or '!' (x == value or x != value; 'y' tests
// y == value), then the target L, E, F or R; a lone label letter is its
// label statement. R is also the target of a goto elsewhere.
struct JumpRun {
    const char *name;
    std::vector<std::string> statements;
    // Does not widen the masks of jumps: one row sets it with the values 0 to 2 and 40 to 42 and
    // still expects two windows.
    bool useLongLong;
    // With jumps to L on 1, 3 and 5, a value outside 1 to 5 has to fall through, so the range
    // check jumps to N, past the mask test. Where an inverted jump to E ends the run, the range
    // check can go to E directly.
    const char *expected;  // printed back; N names a label the rewrite made
};

void PrintTo(const JumpRun &r, std::ostream *os) { *os << r.name; }

const JumpRun kRuns[] = {
    {"an if's || ends in the inverted jump",
     {"i=1F", "i=3F", "n=5E", "F"},
     true,
     "if ((((unsigned)x - 1) > 4)) goto E; ifnot ((21 & (1 << ((unsigned)x - 1)))) goto E; F:"},
    {"jumps to one label",
     {"i=1L", "i=3L", "i=5L"},
     true,
     "if ((((unsigned)x - 1) > 4)) goto N; if ((21 & (1 << ((unsigned)x - 1)))) goto L; N:"},
    {"an && chain's jumps",
     {"n!1E", "n!3E", "n!5E"},
     true,
     "if ((((unsigned)x - 1) > 4)) goto N; if ((21 & (1 << ((unsigned)x - 1)))) goto E; N:"},
    {"a window without gaps is one range jump",
     {"i=4L", "i=5L", "i=6L", "i=7L"},
     true,
     "if ((((unsigned)x - 4) <= 3)) goto L;"},
    {"two windows, the last inverted",
     {"i=0F", "i=1F", "i=2F", "i=40F", "i=41F", "n=42E", "F"},
     false,
     "if ((((unsigned)x - 0) <= 2)) goto F; if ((((unsigned)x - 40) > 2)) goto E; F:"},
    {"jumps test 32-bit masks only",
     {"i=0L", "i=1L", "i=2L", "i=40L", "i=41L", "i=42L"},
     true,
     "if ((((unsigned)x - 0) <= 2)) goto L; if ((((unsigned)x - 40) <= 2)) goto L;"},
    {"two tests do not pay", {"i=1L", "i=3L"}, true, "if ((x == 1)) goto L; if ((x == 3)) goto L;"},
    {"a label reached from elsewhere cuts the run",
     {"i=1L", "i=3L", "R", "i=5L", "i=7L", "i=9L"},
     true,
     "if ((x == 1)) goto L; if ((x == 3)) goto L; R: if ((((unsigned)x - 5) > 4)) goto N; "
     "if ((21 & (1 << ((unsigned)x - 5)))) goto L; N:"},
    {"a label only fallen into does not",
     {"i=1L", "F", "i=3L", "i=5L"},
     true,
     "if ((((unsigned)x - 1) > 4)) goto N; if ((21 & (1 << ((unsigned)x - 1)))) goto L; N: F:"},
    {"another tested value ends the run",
     {"i=1L", "iy4L", "i=3L", "i=5L"},
     true,
     "if ((x == 1)) goto L; if ((y == 4)) goto L; if ((x == 3)) goto L; if ((x == 5)) goto L;"},
    {"another label ends the run",
     {"i=1L", "i=3L", "i=5E", "i=7E"},
     true,
     "if ((x == 1)) goto L; if ((x == 3)) goto L; if ((x == 5)) goto E; if ((x == 7)) goto E;"},
    {"an inverted jump with code before the label stays",
     {"i=1F", "i=3F", "n=5E", "iy4L", "F"},
     true,
     "if ((x == 1)) goto F; if ((x == 3)) goto F; ifnot ((x == 5)) goto E; if ((y == 4)) goto L; F:"},
    {"labels only before it do not",
     {"i=1F", "i=3F", "n=5E", "L", "F"},
     true,
     "if ((((unsigned)x - 1) > 4)) goto E; ifnot ((21 & (1 << ((unsigned)x - 1)))) goto E; L: F:"},
};

class IroJumpRunTest : public SelectionFixture {
protected:
    void SetUp() override
    {
        SelectionFixture::SetUp();
        NameTable_Init();  // new labels take unique names
    }

    std::deque<Statement> statements;
    std::deque<CodeLabel> labels;
    // One slot for each capital letter, filled on first use, so every mention of a letter in a row
    // means the same label. Other characters would index outside the array.
    CodeLabel *named[26] = {};

    CodeLabel *Label(char c)
    {
        CodeLabel *&l = named[c - 'A'];
        if (!l)
            l = Zeroed(labels);
        return l;
    }
    // Any label not created through Label prints as N, so a row must not use N as a letter of its
    // own.
    std::string LabelName(const CodeLabel *l)
    {
        for (int i = 0; i < 26; ++i)
            if (named[i] == l)
                return std::string(1, char('A' + i));
        return "N";
    }
};

class IroJumpRunRows : public IroJumpRunTest, public ::testing::WithParamInterface<JumpRun> {};

TEST_P(IroJumpRunRows, RewritesTheRun)
{
    const JumpRun &r = GetParam();
    copts.opt_collapselogicalselectionintobittest_uselonglong = r.useLongLong;
    x->type = y->type = &stsignedint;
    x->datatype = y->datatype = DATA_KIND_LOCAL;
    // A goto to R ahead of the run, as from elsewhere in the function.
    Statement *head = Zeroed(statements);
    // Stays in front of every run, also in rows without R, so the list handed to the rewrite is
    // never empty and printing can start after it.
    head->type = ST_GOTO;
    head->label = Label('R');
    Statement *at = head;
    for (const std::string &text : r.statements) {
        Statement *s = Zeroed(statements);
        if (text.size() == 1) {
            s->type = ST_LABEL;
            s->label = Label(text[0]);
            // The label also points back at its statement; the printer checks this link after the
            // rewrite.
            s->label->stmt = s;
        } else {
            s->type = text[0] == 'i' ? ST_IFGOTO : ST_IFNGOTO;
            ENode *constant = E(EINTCONST, &stsignedint);
            // Drops the kind, the test and the label letter: "i=40F" has five characters, so two
            // are taken from position 2, giving 40.
            constant->intval = CInt64_FromLongLong(std::stoll(text.substr(2, text.size() - 3)));
            // The 'y' test is an equality as well, since only '!' selects x != value.
            s->expr =
                E(text[1] == '!' ? ENOTEQU : EEQU, &stsignedint, Load(text[1] == 'y' ? y : x, &stsignedint), constant);
            s->label = Label(text.back());
        }
        at->next = s;
        at = s;
    }
    IRO_CollapseLogicalSelections(head);
    std::string printed;
    for (Statement *s = head->next; s; s = s->next) {
        std::string one;
        // A label whose link no longer leads to the statement found in the list prints "(lost)"
        // and fails the row. This covers labels the rewrite adds too.
        if (s->type == ST_LABEL)
            one = (s->label->stmt == s ? "" : "(lost)") + LabelName(s->label) + ":";
        else if (s->type == ST_IFGOTO || s->type == ST_IFNGOTO)
            one = std::string(s->type == ST_IFGOTO ? "if (" : "ifnot (") + Print(s->expr) + ") goto " +
                  LabelName(s->label) + ";";
        else if (s->type != ST_NOP)
            one = "?";
        if (!one.empty())
            printed += (printed.empty() ? "" : " ") + one;
    }
    EXPECT_EQ(printed, r.expected);
}

INSTANTIATE_TEST_SUITE_P(Runs, IroJumpRunRows, ::testing::ValuesIn(kRuns), RowName<JumpRun>);

}  // namespace
