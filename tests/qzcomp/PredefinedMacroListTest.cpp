// The host's listing of the predefined macros: the compiler's own, as a
// compile under the request's options defines them, before the target's.
// It lives with the program's tests because they link the preprocessor
// itself rather than the front end's test doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CPrep.h"

namespace {

// Shared by the two tests below: each points a request state at its own options, lets
// CPrep_ListPredefinedMacros call Collect once per macro, then checks what was gathered here, in
// the order reported. Collect only appends, so the list has to be cleared before each listing.
std::vector<std::pair<std::string, std::string>> gListed;

// A null value is stored as "(asked)", so such a macro still counts as listed, and a row that
// expects a real value for it fails with a readable text.
void Collect(CompilerRequestState *, MacroRecord *, const char *name, const char *value)
{
    gListed.emplace_back(name, value ? value : "(asked)");
}

// The rows fill this by position, so the member order matters: {0, 0, 1, 1} is c99 and som, {1, 1,
// 0, 0} is cplusplus and ecplusplus.
struct Settings {
    std::uint8_t cplusplus = 0, ecplusplus = 0, c99 = 0, som = 0;
};

TEST(PredefinedMacroList, TheCompilersOwnMacrosFollowTheRequestsOptionsAndComeFirst)
{
    struct Row {
        const char *what;
        Settings settings;
        // In the order of the listing, since the test compares position by position: EC++ has its
        // extra __embedded_cplusplus between __SOM_ENABLED__ and __IA64_CPP_ABI__, not at the end.
        std::vector<std::pair<std::string, std::string>> own;
    } rows[] = {
        {"C",
         {},
         {{"__STDC__", "1"},
          {"__STDC_VERSION__", "199409L"},
          {"__STDC_HOSTED__", "1"},
          {"__CASM__", "0x3205"},
          {"__QUORZL__", "0x3205"},
          {"__SOM_ENABLED__", "0"},
          {"__IA64_CPP_ABI__", "0"},
          {"__IA64_CPP_ABI_ARM__", "0"}}},
        {"C99 with SOM",
         {0, 0, 1, 1},
         {{"__STDC__", "1"},
          {"__STDC_VERSION__", "199901L"},
          {"__STDC_HOSTED__", "1"},
          {"__CASM__", "0x3205"},
          {"__QUORZL__", "0x3205"},
          {"__SOM_ENABLED__", "1"},
          {"__IA64_CPP_ABI__", "0"},
          {"__IA64_CPP_ABI_ARM__", "0"}}},
        {"C++",
         {1, 0, 0, 0},
         {{"__STDC_VERSION__", "199409L"},
          {"__STDC_HOSTED__", "1"},
          {"__CASM__", "0x3205"},
          {"__cplusplus", "199711L"},
          {"__QUORZL__", "0x3205"},
          {"__SOM_ENABLED__", "0"},
          {"__IA64_CPP_ABI__", "0"},
          {"__IA64_CPP_ABI_ARM__", "0"}}},
        {"EC++",
         {1, 1, 0, 0},
         {{"__STDC_VERSION__", "199409L"},
          {"__STDC_HOSTED__", "1"},
          {"__CASM__", "0x3205"},
          {"__cplusplus", "199711L"},
          {"__QUORZL__", "0x3205"},
          {"__SOM_ENABLED__", "0"},
          {"__embedded_cplusplus", "1"},
          {"__IA64_CPP_ABI__", "0"},
          {"__IA64_CPP_ABI_ARM__", "0"}}},
    };
    // The loop overwrites the global options for each row; this copy puts them back for the tests
    // that run later.
    const CompilerOptions saved = copts;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The listing reads the request's own options, which are not the
        // compile's global ones.
        CompilerOptions options{};
        options.cplusplus = row.settings.cplusplus;
        options.ecplusplus = row.settings.ecplusplus;
        options.c9x = row.settings.c99;
        options.direct_to_som = row.settings.som;
        copts = CompilerOptions{};
        // The opposite language from the request's. In the "C" row the globals say C++, so a
        // listing that read them would bring in __cplusplus and miss the expected __STDC__.
        copts.cplusplus = !row.settings.cplusplus;
        CompilerRequestState state{};
        state.options = &options;
        gListed.clear();
        CPrep_ListPredefinedMacros(&state, Collect);
        // Has to come before the slice below, which would run past the end of a shorter list.
        // Being strict, it also demands at least one target macro: the "C" row has 8 of its own,
        // so 9 or more must be listed.
        ASSERT_GT(gListed.size(), row.own.size());
        // The parentheses matter: with braces the deduced type would be a vector of two iterators
        // instead of a copy of the first entries.
        EXPECT_EQ(std::vector(gListed.begin(), gListed.begin() + std::ptrdiff_t(row.own.size())), row.own);
        // then the target's, none of them the compiler's own again
        for (std::size_t i = row.own.size(); i < gListed.size(); ++i)
            EXPECT_NE(gListed[i].first.rfind("__STDC", 0), 0u) << gListed[i].first;
    }
    copts = saved;
}

// The target's macros, and whether those tied to an option count as
// defined, follow the request's options; the compile's global ones are set
// the other way, so that a listing reading them shows the wrong set.
TEST(PredefinedMacroList, TheTargetsMacrosFollowTheRequestsOptions)
{
    // Filled by position as well: {4, 1, 6, 1, 1, 1, 1} is processor 4, strict 1, runtime 6 and
    // the four switches on.
    struct Target {
        std::uint16_t processor;
        std::uint8_t strict, runtime, unsignedChar, rtti, exceptions, profile;
    };
    struct Row {
        const char *what;
        // The two rows mirror each other: the request of one is the global set of the other, so
        // every member differs between the two sets.
        Target request, global;
        // Looked up by name, so order and further macros do not matter here. __profile__ is
        // present in both rows, as 1 and as 0, because the option changes its value and not
        // whether it is listed.
        std::vector<std::pair<std::string, std::string>> present;
        std::vector<std::string> absent;
    } rows[] = {
        {"k6, strict, DLL debug runtime, every option on",
         {4, 1, 6, 1, 1, 1, 1},
         {0, 0, 0, 0, 0, 0, 0},
         {{"_M_IX86", "550"},
          {"_MT", "1"},
          {"_DLL", "1"},
          {"_DEBUG", "1"},
          {"_CHAR_UNSIGNED", "1"},
          {"_CPPRTTI", "1"},
          {"_CPPUNWIND", "1"},
          {"__profile__", "1"}},
         {"i386", "_QSL_THREADSAFE"}},
        {"generic, relaxed, no runtime, every option off",
         {0, 0, 0, 0, 0, 0, 0},
         {4, 1, 6, 1, 1, 1, 1},
         {{"_M_IX86", "500"}, {"i386", "1"}, {"__profile__", "0"}},
         {"_MT", "_DLL", "_DEBUG", "_CHAR_UNSIGNED", "_CPPRTTI", "_CPPUNWIND"}},
    };
    // Used for the request and for the globals alike, each zeroed first, so the two sets differ
    // only in the members of Target.
    auto apply = [](CompilerOptions &o, const Target &t) {
        o.x86_processor = t.processor;
        o.ANSI_strict = t.strict;
        o.runtime_library = t.runtime;
        o.unsigned_char = t.unsignedChar;
        o.RTTI = t.rtti;
        o.exceptions = t.exceptions;
        o.profile = t.profile;
    };
    const CompilerOptions saved = copts;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        CompilerOptions options{};
        apply(options, row.request);
        copts = CompilerOptions{};
        apply(copts, row.global);
        CompilerRequestState state{};
        state.options = &options;
        gListed.clear();
        CPrep_ListPredefinedMacros(&state, Collect);
        for (const auto &[name, value] : row.present) {
            auto it = std::find_if(gListed.begin(), gListed.end(), [&](const auto &m) { return m.first == name; });
            // An ASSERT, because the next line dereferences the iterator, which must not be the
            // end of the list.
            ASSERT_NE(it, gListed.end()) << name;
            EXPECT_EQ(it->second, value) << name;
        }
        // Whole names are compared and values ignored, so even an entry stored as "(asked)" would
        // fail here.
        for (const std::string &name : row.absent)
            EXPECT_TRUE(std::none_of(gListed.begin(), gListed.end(), [&](const auto &m) { return m.first == name; }))
                << name;
    }
    copts = saved;
}

}  // namespace
