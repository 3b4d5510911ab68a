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
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroLogicalSelection.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"

namespace {

struct Chain {
    const char *name;
    uint8_t op;                   // ELOR or ELAND
    std::vector<int64_t> values;  // tested in this order; INT64_MAX tests y instead of x
    Type *type;                   // of x
    bool useLongLong;
    const char *expected;
};

void PrintTo(const Chain &c, std::ostream *os) { *os << c.name; }

const int64_t kOther = INT64_MAX;
const int64_t kMin = INT64_MIN;

// The Part's cases and the edges around them.
const Chain kChains[] = {
    {"three in one window", ELOR, {1, 3, 5}, &stsignedint, true,
     "((((unsigned)x - 1) <= 4) && !!(21 & (1 << ((unsigned)x - 1))))"},
    {"two tests do not pay", ELOR, {1, 2}, &stsignedint, true, "((x == 1) || (x == 2))"},
    {"a window without gaps is its range", ELOR, {4, 5, 6, 7}, &stsignedint, true, "(((unsigned)x - 4) <= 3)"},
    {"the dual chain", ELAND, {1, 3, 5}, &stsignedint, true,
     "((((unsigned)x - 1) > 4) || !!!(21 & (1 << ((unsigned)x - 1))))"},
    {"two 32-bit windows", ELOR, {0, 1, 2, 40, 41, 42}, &stsignedint, false,
     "((((unsigned)x - 0) <= 2) || (((unsigned)x - 40) <= 2))"},
    {"one 64-bit window", ELOR, {0, 1, 2, 40, 41, 42}, &stsignedint, true,
     "((((unsigned)x - 0) <= 42) && !!(7696581394439 & (1 << ((ull)x - 0))))"},
    {"another tested value cuts the chain", ELOR, {3, kOther, 5}, &stsignedint, true,
     "(((x == 3) || (y == 4)) || (x == 5))"},
    {"the rest stays in front", ELOR, {kOther, 1, 3, 5}, &stsignedint, true,
     "((y == 4) || ((((unsigned)x - 1) <= 4) && !!(21 & (1 << ((unsigned)x - 1)))))"},
    {"repeated values are one", ELOR, {2, 2, 2}, &stsignedint, true, "(x == 2)"},
    {"an overflowing spread orders unsigned", ELOR, {1, kMin, 3, 5, 7}, &stsignedlonglong, true,
     "(((((ull)x - 1) <= 6) && !!(85 & (1 << ((unsigned)x - 1)))) || (x == -9223372036854775808))"},
    {"negative values", ELOR, {-1, -3, 2, 20}, &stsignedint, true,
     "((((unsigned)x - 4294967293) <= 23) && !!(8388645 & (1 << ((unsigned)x - 4294967293))))"},
};

class IroLogicalSelectionTest : public PoolTest, public ::testing::WithParamInterface<Chain> {
protected:
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    Object *x = nullptr, *y = nullptr;
    uint8_t savedLongLong = 0;

    void SetUp() override {
        PoolTest::SetUp();
        IRO_InitOpAssigns();
        savedLongLong = copts.opt_collapselogicalselectionintobittest_uselonglong;
        x = Zeroed(objects);
        y = Zeroed(objects);
    }
    void TearDown() override {
        copts.opt_collapselogicalselectionintobittest_uselonglong = savedLongLong;
        PoolTest::TearDown();
    }

    ENode *E(uint8_t kind, Type *type, ENode *left = nullptr, ENode *right = nullptr) {
        ENode *e = Zeroed(enodes);
        e->type = kind;
        e->rtype = type;
        e->left = left;
        e->right = right;
        return e;
    }
    ENode *Load(Object *o, Type *type) {
        ENode *ref = E(EOBJREF, &stvoidptr);
        ref->object = o;
        return E(EINDIRECT, type, ref);
    }

    std::string Print(const ENode *e) {
        char buffer[64];
        switch (e->type) {
        case EINTCONST:
            std::snprintf(buffer, sizeof buffer, "%" PRId64, CInt64_GetLongLong(e->intval));
            return buffer;
        case EINDIRECT:
            return e->left->object == x ? "x" : "y";
        case ETYPCON:
            return std::string("(") + (e->rtype == &stunsignedlonglong ? "ull" : "unsigned") + ")" + Print(e->left);
        case ELOGNOT:
            return "!" + Print(e->left);
        default:
            break;
        }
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

TEST_P(IroLogicalSelectionTest, RewritesTheChain) {
    const Chain &c = GetParam();
    copts.opt_collapselogicalselectionintobittest_uselonglong = c.useLongLong;
    x->type = c.type;
    y->type = &stsignedint;
    x->datatype = y->datatype = DATA_KIND_LOCAL;
    ENode *tree = nullptr;
    for (int64_t v : c.values) {
        bool other = v == kOther;
        ENode *constant = E(EINTCONST, other ? &stsignedint : c.type);
        constant->intval = CInt64_FromLongLong(other ? 4 : v);
        ENode *leaf = E(c.op == ELOR ? EEQU : ENOTEQU, &stsignedint, Load(other ? y : x, other ? &stsignedint : c.type),
                        constant);
        tree = tree ? E(c.op, &stsignedint, tree, leaf) : leaf;
    }
    NormalizeLogicalOrdering(&tree);
    EXPECT_EQ(Print(tree), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Chains, IroLogicalSelectionTest, ::testing::ValuesIn(kChains),
                         [](const ::testing::TestParamInfo<Chain> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
