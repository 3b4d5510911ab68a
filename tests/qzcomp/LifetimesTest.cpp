// When C++ objects are built and destroyed, generated: parts of every kind
// (a user constructor and destructor, only one of them, neither, a table
// pointer, a virtual base of their own, plain data) placed as a base, a
// virtual base, a member and a member array at offset 0 and further in
// (short, and long enough to be built and copied by loops), each
// default-initialised, value-initialised and copied; and the same parts as
// locals, local arrays, new and new[] objects with and without
// `()`, static arrays, and temporaries bound to a reference (of their class
// or a base, or an aggregate's member), passed by value and living to the
// end of a full expression. Every constructor prints an
// event and, in turn, throws: each case runs again and again with the
// throw at its first, second ... constructor until a run completes, and the
// events after the throw (what is destroyed, what is freed) must be those
// of clang's build. A value that value-initialisation must leave zero is
// printed over memory filled with other bytes first.
//
// One program per placement and one of the objects; clang and lld-link
// build each once, qzcomp and qzlink at every level in both exception
// models, and each of ours must print what clang's prints under Wine. A
// case whose events differ is reported with what it does.
//
// Each case keeps to what C++98 fixes: one class temporary per call, whose
// arguments are evaluated in an order of the compiler's choosing; no
// destructor throws (clang's are noexcept). Copies that C++98 lets a
// compiler elide (`X x = X()`, a temporary passed by value) are elided by
// both builds, so they stay in.
//
// QZ_LIFETIMES_ONLY=REGEX builds only the programs whose names match it
// whole; QZ_LIFETIMES_KEEP=DIR writes the generated programs into DIR too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace {

using namespace programbuild;

// A part: its name, whether value-initialisation zero-fills it (it has no
// constructor of the user's, so its `v` is printed), and its definition.
struct Part {
    const char *name;
    bool zeroed;
    const char *definition;
};

const Part kParts[] = {
    {"C", false, ""},  // defined in the prologue: every other part holds one
    {"N", false, "struct N { int id, v; N() : id(++serial) { made(\"N\", id); } };\n"},
    {"D", true, "struct D { C c; int v; ~D() { gone(\"D\", c.id); } };\n"},
    {"K", false,
     "struct K { C c; int v; K() { made(\"K\", c.id); } K(const K &o) : c(o.c), v(o.v) { made(\"K\", c.id, o.c.id); } "
     "};\n"},
    {"E", true, "struct E { int v; ~E() { gone(\"E\", 0); } };\n"},
    {"P", true, "struct P { C c; int v; };\n"},
    {"Q", true, "struct Q { C c; int v; virtual int f() { return v; } };\n"},
    {"W", true, "struct W : virtual C { int w; ~W() { gone(\"W\", id); } };\n"},
    {"Z", true, "struct Z { int v; };\n"},
};

// The member whose value-initialised value a case prints.
std::string ZeroedMember(const Part &p) { return std::string(p.name) == "W" ? "w" : "v"; }

const char kPrologue[] = R"(extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned);
extern "C" void free(void *);
static int throwAt, built, serial;
volatile int four = 4;
static void made(const char *k, int id, int from = 0)
{
    if (from)
        printf(" +%s%d<%d\n", k, id, from);
    else
        printf(" +%s%d\n", k, id);
    if (++built == throwAt) {
        printf(" throw\n");
        throw built;
    }
}
static void gone(const char *k, int id) { printf(" -%s%d\n", k, id); }
static void fill(void *p, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        ((volatile unsigned char *)p)[i] = 0x55;
}
void *operator new(unsigned n) { printf(" new\n"); void *p = malloc(n); fill(p, n); return p; }
void operator delete(void *p) { if (p) printf(" delete\n"); free(p); }
void *operator new[](unsigned n) { printf(" new[]\n"); void *p = malloc(n); fill(p, n); return p; }
void operator delete[](void *p) { if (p) printf(" delete[]\n"); free(p); }
// What the stack holds where a case's objects will be.
static void dirty() { volatile unsigned char a[4096]; fill((void *)a, sizeof a); }
static void mark() { printf(" mark\n"); }
struct C {
    int id, v;
    C() : id(++serial) { made("C", id); }
    C(const C &o) : id(++serial), v(o.v) { made("C", id, o.id); }
    ~C() { gone("C", id); }
};
// A local of a destructor body, whose constructor never throws.
struct L {
    L() { printf(" +L\n"); }
    ~L() { printf(" -L\n"); }
};
struct Pre { C c; };
)";

const char kDriver[] = R"(static void run(int number, void (*body)())
{
    printf("== %d\n", number);
    for (throwAt = 1;; ++throwAt) {
        built = serial = 0;
        dirty();
        try {
            body();
            printf(" done\n");
            return;
        } catch (int) {
            printf(" caught\n");
        }
    }
}
)";

// Where the part sits in the class around it, and how that class's
// constructor initialises it.
enum class Init { Default, Value, Copy };
const char *const kInitNames[] = {"default", "value", "copy"};

struct Placement {
    const char *name;
    // The class around the part: its head up to the constructor, with @S for
    // its name, @X for the part, @M for the class between them whose virtual
    // base the part is; `x` names the part's object.
    const char *head;
    const char *valueInit;  // the mem-initializer of `Init::Value`
    const char *valueOf;    // the part's zeroed member in `s`, with @V for its name
};

const Placement kPlacements[] = {
    {"base", "struct @S : Pre, @X { C m;", "@X()", "static_cast<@X &>(s).@V"},
    {"vbase", "struct @M : virtual @X { C m; };\nstruct @S : Pre, @M { C m;", "@X()", "static_cast<@X &>(s).@V"},
    {"member", "struct @S : Pre { C a; @X x; C b; C m;", "x()", "s.x.@V"},
    {"array0", "struct @S { @X x[2]; C m;", "x()", "s.x[1].@V"},
    {"arrayN", "struct @S { int pad; @X x[3]; C m;", "x()", "s.x[2].@V"},
    {"array5", "struct @S { int pad; @X x[5]; C m;", "x()", "s.x[4].@V"},
};

std::string Replace(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// One program: its text and what each case number does.
struct Source {
    std::string name, text;
    std::map<int, std::string> cases;
};

class Builder {
public:
    explicit Builder(std::string name) { source_.name = std::move(name); }

    // A case: its definitions at namespace scope, its body's statements.
    void Case(const std::string &what, const std::string &definitions, const std::string &body)
    {
        const int n = int(source_.cases.size()) + 1;
        source_.cases[n] = what;
        defs_ << definitions << "static void case" << n << "()\n{\n" << body << "}\n";
    }

    Source Finish()
    {
        std::ostringstream text;
        text << kPrologue;
        for (const Part &p : kParts)
            text << p.definition;
        text << defs_.str() << kDriver << "int main()\n{\n";
        for (const auto &c : source_.cases)
            text << "    run(" << c.first << ", case" << c.first << ");\n";
        text << "    printf(\"== end\\n\");\n    return 0;\n}\n";
        source_.text = text.str();
        return source_;
    }

private:
    Source source_;
    std::ostringstream defs_;
};

std::string ZeroedValue(const Part &p, const std::string &expression)
{
    return p.zeroed ? "    printf(\" v=%d\\n\", " + expression + ");\n" : "";
}

// A class per part and initialisation around it at one placement.
Source PlacementProgram(const Placement &pl)
{
    Builder b(std::string("place_") + pl.name);
    for (const Part &p : kParts) {
        const std::string X = p.name;
        for (int init = 0; init < 3; ++init) {
            const std::string S = std::string("S_") + pl.name + "_" + X + "_" + kInitNames[init];
            auto named = [&](const std::string &text) {
                return Replace(Replace(Replace(Replace(text, "@S", S), "@M", "M_" + S), "@X", X), "@V",
                               ZeroedMember(p));
            };
            const std::string mi = init == int(Init::Value) ? " : " + named(pl.valueInit) : "";
            const std::string defs = named(pl.head) + "\n    " + S + "()" + mi + " { made(\"S\", m.id); }\n    ~" + S +
                                     "() { L y; gone(\"S\", m.id); }\n};\n";
            std::string body;
            if (init == int(Init::Copy)) {
                body = "    " + S + " a;\n    " + S + " s(a);\n";
            } else {
                body = "    " + S + " s;\n";
                if (init == int(Init::Value))
                    body += ZeroedValue(p, named(pl.valueOf));
            }
            // A whole object on the heap as well, for the members; its
            // value-initialised part is zeroed over the filled block.
            if (std::string(pl.name) == "member" && init != int(Init::Copy))
                body += "    delete new " + S + ";\n";
            b.Case(std::string(kInitNames[init]) + " part " + X + " as " + pl.name + " of " + S, defs, body);
        }
    }
    return b.Finish();
}

// The parts as objects of their own.
Source ObjectsProgram()
{
    Builder b("objects");
    for (const Part &p : kParts) {
        const std::string X = p.name, v = ZeroedMember(p);
        auto uses = [&](const std::string &what, const std::string &defs, const std::string &body) {
            b.Case(what + " of " + X, Replace(defs, "@X", X), Replace(body, "@X", X));
        };
        uses("a local", "", "    @X x;\n");
        uses("a copy", "", "    @X a;\n    @X b(a);\n    @X c = a;\n");
        uses("a value-initialised local", "", "    @X x = @X();\n" + ZeroedValue(p, "x." + v));
        uses("a local array", "", "    @X a[3];\n");
        uses("a local array of ten", "", "    @X a[10];\n");
        uses("a new object", "", "    @X *p = new @X;\n    delete p;\n");
        uses("a value-initialised new object", "",
             "    @X *p = new @X();\n" + ZeroedValue(p, "p->" + v) + "    delete p;\n");
        uses("a new array", "", "    @X *p = new @X[3];\n    delete[] p;\n");
        uses("a value-initialised new array", "",
             "    @X *p = new @X[3]();\n" + ZeroedValue(p, "p[2]." + v) + "    delete[] p;\n");
        uses("a new array of run-time length", "", "    @X *p = new @X[four];\n    delete[] p;\n");
        uses("a static array", "static void statics_@X() { static @X a[2]; }\n", "    statics_@X();\n");
        uses("a global array, built before main", "@X global_@X[2];\n", "    printf(\" global\\n\");\n");
        uses("a temporary bound to a reference", "",
             "    const @X &r = @X();\n" + ZeroedValue(p, "r." + v) + "    printf(\" bound\\n\");\n");
        uses("a temporary of a derived class bound to a reference", "struct Derived_@X : @X {};\n",
             "    const @X &r = Derived_@X();\n    printf(\" bound\\n\");\n");
        uses("a temporary bound to an aggregate's reference member", "struct Holder_@X { const @X &r; int n; };\n",
             "    Holder_@X h = {@X(), 1};\n    printf(\" bound %d\\n\", h.n);\n");
        uses("a temporary argument", "static void take_@X(@X) { printf(\" take\\n\"); }\n", "    take_@X(@X());\n");
        uses("temporaries of a full expression", "", "    (@X(), C(), mark());\n    printf(\" after\\n\");\n");
        if (p.zeroed)
            uses("a value-initialised temporary's value", "", "    printf(\" v=%d\\n\", @X()." + v + ");\n");
    }
    return b.Finish();
}

std::vector<Source> Sources()
{
    std::vector<Source> all;
    for (const Placement &pl : kPlacements)
        all.push_back(PlacementProgram(pl));
    all.push_back(ObjectsProgram());
    return all;
}

// The output of each case, by its number (0 for what main prints first,
// kEnd for what it prints after the last).
constexpr int kEnd = 1 << 30;
std::map<int, std::string> Segments(const std::string &output)
{
    std::map<int, std::string> segments;
    std::istringstream in(output);
    std::string line;
    int current = 0;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) {
            current = line == "== end" ? kEnd : std::atoi(line.c_str() + 3);
            continue;
        }
        segments[current] += line + "\n";
    }
    return segments;
}

// The cases whose events differ, each with what it does and the first
// event where they part.
std::string Differences(const std::string &ours, const std::string &clangs, const std::map<int, std::string> &cases)
{
    const auto a = Segments(ours), b = Segments(clangs);
    std::string out;
    int shown = 0;
    for (const auto &[key, expected] : b) {
        auto found = a.find(key);
        const std::string actual = found == a.end() ? "<missing>\n" : found->second;
        if (actual == expected)
            continue;
        if (++shown > 6)
            break;
        auto c = cases.find(key);
        const std::string what = key == 0 ? "before the cases" : key == kEnd ? "after the cases" : c->second;
        std::istringstream x(actual), y(expected);
        std::string lx, ly;
        for (int event = 1;; ++event) {
            const bool mx = bool(std::getline(x, lx)), my = bool(std::getline(y, ly));
            if (!mx && !my)
                break;
            if (mx && my && lx == ly)
                continue;
            out += "  case " + std::to_string(key) + " (" + what + "), event " + std::to_string(event) + ": ours \"" +
                   (mx ? lx : "<none>") + "\", clang's \"" + (my ? ly : "<none>") + "\"\n";
            break;
        }
    }
    return out;
}

}  // namespace

constexpr char kScratchPrefix[] = "qz-lifetimes";

class LifetimesTest : public ScratchDirTest<kScratchPrefix> {};

TEST_F(LifetimesTest, EveryPartBuiltAndDestroyedAsClangsBuildDoes)
{
    ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    const std::string runtime = Runtime(dir_), clangExceptions = ClangExceptionRuntime(dir_);
    const char *only = std::getenv("QZ_LIFETIMES_ONLY");
    const std::regex subset(only && *only ? only : ".*");
    const char *keep = std::getenv("QZ_LIFETIMES_KEEP");
    std::vector<Source> sources;
    for (Source &s : Sources()) {
        if (keep && *keep)
            std::ofstream(std::string(keep) + "/" + s.name + ".cc") << s.text;
        if (std::regex_match(s.name, subset))
            sources.push_back(std::move(s));
    }
    ASSERT_FALSE(sources.empty()) << "QZ_LIFETIMES_ONLY matches no program";
    const std::string bin = std::string(QZ_BINARY_DIR);
    std::vector<std::string> settings;
    for (const char *model : {"", " -exceptions ms"})
        for (const std::string &level : kLevels)
            settings.push_back(level + model);
    std::vector<ToolResult> expected(sources.size());
    std::vector<std::string> failures(sources.size());
    std::vector<std::string> srcs(sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
        srcs[i] = Write(sources[i].name + ".cc", sources[i].text);
    OnWorkers(sources.size(), 2, 8, [&](size_t i) {
        const Source &s = sources[i];
        const std::string obj = Quote(dir_ + "/" + s.name + "-clang.obj"), exe = dir_ + "/" + s.name + "-clang.exe";
        ToolResult r = RunTool("clang --target=i686-pc-windows-msvc -mno-sse -O0 -w -fexceptions -fcxx-exceptions "
                               "-fno-rtti -fno-threadsafe-statics -mstack-probe-size=1000000 -c " +
                               Quote(srcs[i]) + " -o " + obj);
        if (r.status == 0)
            r = RunTool(ClangLink(exe, obj + runtime + clangExceptions));
        if (r.status != 0) {
            failures[i] = "clang's build: " + r.output;
            return;
        }
        expected[i] = RunUnderWine(exe, 120);
        if (expected[i].status != 0 || expected[i].output.find("== end") == std::string::npos)
            failures[i] = "clang's build exits with " + std::to_string(expected[i].status);
    });
    std::vector<std::string> results(sources.size() * settings.size());
    OnWorkers(results.size(), 2, 8, [&](size_t k) {
        const size_t i = k / settings.size();
        const std::string &setting = settings[k % settings.size()];
        if (!failures[i].empty())
            return;
        const Source &s = sources[i];
        const bool ms = setting.find("-exceptions ms") != std::string::npos;
        const std::string stem = BuildStem(s.name + "-qz", setting);
        const std::string obj = Quote(dir_ + "/" + stem + ".obj"), exe = dir_ + "/" + stem + ".exe";
        ToolResult r = RunTool("timeout 300 " + Quote(bin + "/qzcomp") + " -c " + setting + ExtraFlags() + " " +
                               Quote(srcs[i]) + " -o " + obj);
        if (r.status == 0)
            r = RunTool(QzLink(exe, obj + runtime + (ms ? clangExceptions : "")));
        if (r.status != 0) {
            results[k] = setting + ": build failed\n" + r.output.substr(0, 2000) + "\n";
            return;
        }
        const ToolResult ran = RunUnderWine(exe, 120);
        if (ran.status != expected[i].status || ran.output != expected[i].output)
            results[k] = setting + ": exits with " + std::to_string(ran.status) + "\n" +
                         Differences(ran.output, expected[i].output, s.cases);
    });
    for (size_t k = 0; k < results.size(); ++k)
        failures[k / settings.size()] += results[k];
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_TRUE(failures[i].empty()) << sources[i].name << ":\n" << failures[i];
}
