/*
 * Checks which keyword groups are on for given language settings: each row clears the global
 * copts, sets five options and compares four predicates with the expected answers. In C the bool
 * words stay off even when bool_ is set, as the first row shows.
 */
#include "FrontEnd/C/CPrep.h"

#include "FrontEnd/C/CCompiler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CPrepKeywords, DependOnTheLanguageSettings)
{
    struct Case {
        const char *what;
        std::uint8_t cplusplus, c99, onlyStd, boolOn, wchar;
        bool inlineAsm, boolWords, wcharT, cplusplusWords;
    } cases[] = {
        {"C89, extensions", 0, 0, 0, 1, 1, true, false, false, false},
        {"C89, standard keywords only", 0, 0, 1, 0, 0, false, false, false, false},
        {"C99, standard keywords only", 0, 1, 1, 0, 0, true, false, false, false},
        {"C++ with bool and wchar_t", 1, 0, 1, 1, 1, true, true, true, true},
        {"C++ without them", 1, 0, 0, 0, 0, true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&copts, 0, sizeof copts);
        copts.cplusplus = c.cplusplus;
        copts.c9x = c.c99;
        copts.only_std_keywords = c.onlyStd;
        copts.bool_ = c.boolOn;
        copts.wchar_type = c.wchar;
        EXPECT_EQ(CPrep_KeywordInlineAsm(), c.inlineAsm);
        EXPECT_EQ(CPrep_KeywordBool(), c.boolWords);
        EXPECT_EQ(CPrep_KeywordWcharT(), c.wcharT);
        EXPECT_EQ(CPrep_KeywordCplusplus(), c.cplusplusWords);
    }
    // copts is global, so it is cleared once more for the tests that run after this one.
    std::memset(&copts, 0, sizeof copts);
}

}  // namespace
