// Differential test: the decorated names a Visual C++-compatible compiler
// made for data/names.cc (listed in data/names.txt) are read by our
// unmangler and by llvm-undname. Where the two describe the same
// declaration in different spellings, a rewrite rule below brings the
// spellings together; where our reading differs on purpose, the name and our
// exact text stand in the table of differences.

#include "BackEnd/x86/Linker/UnmangleX86.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string FindUndname()
{
    if (const char *path = std::getenv("PATH")) {
        std::string dirs = path;
        std::size_t start = 0;
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            std::string candidate = dirs.substr(start, end - start) + "/llvm-undname";
            if (end > start && access(candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
    }
    if (access("/usr/bin/llvm-undname", X_OK) == 0)
        return "/usr/bin/llvm-undname";
    return "";
}

std::vector<std::string> ReadNames()
{
    std::ifstream in(std::string(QZ_SOURCE_DIR) + "/tests/BackEnd/x86/Linker/data/names.txt");
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            names.push_back(line);
    return names;
}

// What llvm-undname makes of each name; a name it cannot read is absent.
// For input from a file it writes the name, the declaration (missing on
// failure) and an empty line.
std::map<std::string, std::string> RunUndname(const std::string &program, const std::vector<std::string> &names)
{
    char path[] = "/tmp/qz-undname-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string input;
    for (const std::string &n : names)
        input += n + "\n";
    EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fd);
    std::string command = program + " < " + path + " 2>/dev/null";
    std::string output;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, n);
        pclose(pipe);
    }
    unlink(path);

    std::map<std::string, std::string> result;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t end = output.find("\n\n", pos);
        if (end == std::string::npos)
            end = output.size();
        std::string block = output.substr(pos, end - pos);
        std::size_t nl = block.find('\n');
        if (nl != std::string::npos)
            result[block.substr(0, nl)] = block.substr(nl + 1);
        pos = end + 2;
    }
    return result;
}

std::string Ours(const std::string &name)
{
    char buffer[8192];
    const char *text = UnmangleX86_UnmangleSymbol(name.c_str(), buffer, sizeof buffer, true, false, true);
    return text != nullptr ? text : name;  // as the program prints it
}

struct Rewrite {
    const char *why;
    const char *pattern;
    const char *replacement;
    bool ours;
    bool theirs;
};

const Rewrite kRewrites[] = {
    {"our verbose text has a blank of its own before the calling convention", " {2,}", " ", true, false},
    {"pointer declarators: \"( __cdecl *)\" against \"(__cdecl *)\"", "\\( ", "(", true, true},
    {"llvm-undname binds '*' and '&' to what follows (\"int *const\", \"A *x\")", "([*&]) ", "$1", true, true},
    {"we part closing brackets, \"> >\"", "> >", ">>", true, true},
    {"llvm-undname names 64-bit integers the Microsoft way", "__int64", "long long", false, true},
    {"llvm-undname quotes function and number scopes", "`([^`']*)'::", "$1::", false, true},
    {"the base a virtual table is for is read and not shown", "\\{for `[^']*'\\}", "", false, true},
};

// Rewrites of llvm-undname's text for some kinds of names only.
struct NameRewrite {
    const char *why;
    const char *name;
    const char *pattern;
    const char *replacement;
};

const NameRewrite kNameRewrites[] = {
    {"the type of data with type code 4 (locals of a function) is read and not shown", "@4HA$", "^int ", ""},
};

std::string Normalize(std::string text, bool ours, const std::string &name = "")
{
    if (!ours) {
        for (const NameRewrite &r : kNameRewrites) {
            if (std::regex_search(name, std::regex(r.name)))
                text = std::regex_replace(text, std::regex(r.pattern), r.replacement);
        }
    }
    for (const Rewrite &r : kRewrites) {
        if (ours ? r.ours : r.theirs)
            text = std::regex_replace(text, std::regex(r.pattern), r.replacement);
    }
    return text;
}

// Names our unmangler does not read: printed unchanged.
const char *const kUnreadPrefixes[] = {
    "??_R1", "??_R2", "??_R3", "??_R4",  // RTTI descriptors other than the type descriptor
    "??_C@",                             // string literals
};

// Our reading where it differs from llvm-undname's, beyond the rewrites.
const std::map<std::string, std::string> kDifferences = {
    // A conversion operator's return type is its name, not shown in front.
    {"??BBase@@QBEHXZ", "public:  __thiscall Base::operator int(void) const"},
    {"??BBase@@QBEPBDXZ", "public:  __thiscall Base::operator char const *(void) const"},
    // Array pointees keep the array in front of the declarator.
    {"?f_array_pointer@@YAXPAY03H@Z", "void  __cdecl f_array_pointer(int [4] *)"},
    {"?f_array_reference@@YAXAAY123H@Z", "void  __cdecl f_array_reference(int [3][4] &)"},
    // A reference to a function has no parentheses.
    {"?f_function_reference@@YAXA6AXH@Z@Z", "void  __cdecl f_function_reference(void  __cdecl (int) &)"},
    // The class of a member pointer is read and not shown.
    {"?f_member_function_pointer@@YAXP8Base@@AEXH@Z@Z",
     "void  __cdecl f_member_function_pointer(void ( __thiscall *)(int))"},
    {"?f_member_pointer@@YAXPQBase@@H@Z", "void  __cdecl f_member_pointer(int *)"},
    // A function type as a return type stays in front of the name.
    {"?f_returns_callback@@YAP6AXH@ZH@Z", "void ( __cdecl *)(int)  __cdecl f_returns_callback(int)"},
    // The storage qualifier of a pointer variable is shown after it.
    {"?global_pointer_to_const@@3PBHB", "int const * const global_pointer_to_const"},
    // A reference adds its qualifier even after the same one of a pointer.
    {"?f_list_ref@@YAXABQBV?$List@H@lib@@@Z", "void  __cdecl f_list_ref(class lib::List<int> const * const const &)"},
    // C names, which llvm-undname does not read.
    {"$stateUnwindMap$?use_everything@@YAHXZ", "$stateUnwindMap$?use_everything@@YAHXZ"},
    {"@c_fastcall@8", "__fastcall(8) c_fastcall"},
    {"@feat.00", "@feat.00"},
    {"___CxxFrameHandler3", "__CxxFrameHandler3"},
    {"___RTtypeid", "__RTtypeid"},
    {"___ehhandler$?use_everything@@YAHXZ", "__ehhandler$?use_everything@@YAHXZ"},
    {"__fltused", "_fltused"},
    {"_c_data", "c_data"},
    {"_c_function", "c_function"},
    {"_c_stdcall@12", "__stdcall(12) c_stdcall"},
};

TEST(UnmangleX86Differential, AgreesWithLlvmUndname)
{
    std::string undname = FindUndname();
    ASSERT_FALSE(undname.empty()) << "llvm-undname is needed for this test (package llvm)";
    std::vector<std::string> names = ReadNames();
    ASSERT_GT(names.size(), 100u) << "data/names.txt is missing or short";
    std::map<std::string, std::string> theirs = RunUndname(undname, names);
    ASSERT_GT(theirs.size(), 100u) << "llvm-undname read almost nothing";

    std::set<std::string> seen;
    int compared = 0;
    for (const std::string &name : names) {
        std::string ours = Ours(name);
        auto diff = kDifferences.find(name);
        if (diff != kDifferences.end()) {
            seen.insert(name);
            EXPECT_EQ(ours, diff->second) << name;
            // An entry that no longer differs belongs to the comparison.
            auto t = theirs.find(name);
            if (t != theirs.end()) {
                EXPECT_NE(Normalize(ours, true), Normalize(t->second, false, name)) << name << ": not a difference";
            }
            continue;
        }
        bool unread = false;
        for (const char *prefix : kUnreadPrefixes)
            unread = unread || name.rfind(prefix, 0) == 0;
        if (unread) {
            EXPECT_EQ(ours, name) << name << " should be printed unchanged";
            EXPECT_TRUE(theirs.count(name)) << name << ": llvm-undname reads it";
            continue;
        }
        auto t = theirs.find(name);
        if (t == theirs.end()) {
            ADD_FAILURE() << name << ": llvm-undname cannot read it; ours: " << ours;
            continue;
        }
        EXPECT_EQ(Normalize(ours, true), Normalize(t->second, false, name))
            << name << "\n  ours:         " << ours << "\n  llvm-undname: " << t->second;
        ++compared;
    }
    for (const auto &entry : kDifferences)
        EXPECT_TRUE(seen.count(entry.first)) << entry.first << " is not in names.txt";
    EXPECT_GT(compared, 100);
}

}  // namespace
