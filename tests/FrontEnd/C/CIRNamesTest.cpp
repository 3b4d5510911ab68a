/*
 * Checks the tables that turn expression node kinds and exception action kinds into their names.
 * Sampled enumerators are looked up and compared with their own spelling, a few are pinned to
 * fixed numbers, and kinds outside the range must give an empty string.
 */
#include "FrontEnd/C/CIRNames.h"

#include <gtest/gtest.h>

#include "FrontEnd/C/CExpr2.h"

namespace {

TEST(CIRNames, NodeKindNamesMatchTheirValues)
{
    struct Case {
        int kind;
        const char *name;
    };
    const Case cases[] = {
        {EPOSTINC, "EPOSTINC"},
        {EFORCELOAD, "EFORCELOAD"},
        {EMUL, "EMUL"},
        {ESHR, "ESHR"},
        {ELESS, "ELESS"},
        {ELOR, "ELOR"},
        {EASS, "EASS"},
        {EORASS, "EORASS"},
        {ECOMMA, "ECOMMA"},
        {EBITFIELD, "EBITFIELD"},
        {EINTCONST, "EINTCONST"},
        {ELABEL, "ELABEL"},
        {ESCOPEBEGIN, "ESCOPEBEGIN"},
        {EINITTRYCATCH, "EINITTRYCATCH"},
        {EOBJACCESS, "EOBJACCESS"},
        {EINSTRUCTION, "EINSTRUCTION"},
        {ECONDASS, "ECONDASS"},
        {EVECASS, "EVECASS"},
        {EVECSHR, "EVECSHR"},
        {EVECADDASS, "EVECADDASS"},
        {EVECSHRASS, "EVECSHRASS"},
        {EVECPREINC, "EVECPREINC"},
        {EVECMODASS, "EVECMODASS"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(CIRNames_ENodeTypeName(c.kind), c.name) << c.kind;
    // The table above looks names up through the enumerators, so it would not notice if names and
    // values shifted together. These fixed numbers do.
    EXPECT_EQ(EINTCONST, 52);
    EXPECT_EQ(EINSTRUCTION, 79);
    EXPECT_EQ(EVECMODASS, 111);
    // 112 lies just past EVECMODASS, and -1 just below the first kind.
    EXPECT_STREQ(CIRNames_ENodeTypeName(112), "");
    EXPECT_STREQ(CIRNames_ENodeTypeName(-1), "");
    // Covers the kinds that the sample leaves out: none may have an empty name.
    for (int k = 0; k < ENODE_TYPE_COUNT; ++k)
        EXPECT_NE(CIRNames_ENodeTypeName(k)[0], '\0') << k;
}

TEST(CIRNames, ExceptionActionNames)
{
    struct Case {
        int kind;
        const char *name;
    };
    const Case cases[] = {
        {EAT_DESTROYLOCAL, "EAT_DESTROYLOCAL"}, {EAT_DELETELOCALPOINTER, "EAT_DELETELOCALPOINTER"},
        {EAT_CATCHBLOCK, "EAT_CATCHBLOCK"},     {EAT_SPECIFICATION, "EAT_SPECIFICATION"},
        {EAT_ABORTINIT, "EAT_ABORTINIT"},       {EAT_DESTROYVLA, "EAT_DESTROYVLA"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(CIRNames_ExceptionActionName(c.kind), c.name) << c.kind;
    EXPECT_EQ(EAT_DELETELOCALPOINTER, 11);
    EXPECT_EQ(EAT_DESTROYVLA, 21);
    // Zero names no action, and 22 is one past EAT_DESTROYVLA.
    EXPECT_STREQ(CIRNames_ExceptionActionName(0), "");
    EXPECT_STREQ(CIRNames_ExceptionActionName(22), "");
}

}  // namespace
