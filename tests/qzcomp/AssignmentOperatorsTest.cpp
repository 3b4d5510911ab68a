// Every assignment operator a user writes, generated: = and the ten
// compound assignments, into each arithmetic target type (the integers,
// the floating types, an enumeration, and bit-fields of each integer base),
// from right operands of each arithmetic type, from integers converted to
// floating types and back, and from constants, through each form of lvalue
// (local, parameter, static, global, member through . and ->, array element,
// *p), in C and in C++. One program per language and target type; clang and
// lld-link build it once, qzcomp and qzlink at every level, and each of ours
// must print what clang's prints under Wine. A line that differs is reported
// with the statement that printed it.
//
// The values keep every case defined: small magnitudes so that nothing
// overflows a signed type or a bit-field's width and every floating value
// converted to an integer fits it; no negative value shifted left or
// converted from floating point to an unsigned type; shift counts and
// divisors of 4; and no float sum that a float does not hold exactly. Which lvalue form a combination of operator and operand
// gets with which signs, and whether the assignment's value is read,
// rotates over the forms, so that each form meets every pair of signs and
// both uses of the value.
//
// QZ_ASSIGN_ONLY=REGEX builds only the programs whose names match it whole;
// QZ_ASSIGN_KEEP=DIR writes the generated programs into DIR as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace fs = std::filesystem;

namespace {

using namespace programbuild;

enum class Kind { Int, Float, Enum };

// A target type: its spelling, its name in file names, and the start values
// a case gives it (the negative one only for a signed type).
struct Target {
    const char *type, *tag;
    Kind kind;
    bool isUnsigned;
    int size;
    const char *plus, *minus;
};

const Target kScalars[] = {
    {"char", "char", Kind::Int, false, 1, "10", "-10"},
    {"signed char", "schar", Kind::Int, false, 1, "10", "-10"},
    {"unsigned char", "uchar", Kind::Int, true, 1, "10", nullptr},
    {"short", "short", Kind::Int, false, 2, "1010", "-1010"},
    {"unsigned short", "ushort", Kind::Int, true, 2, "1010", nullptr},
    {"int", "int", Kind::Int, false, 4, "100010", "-100010"},
    {"unsigned", "uint", Kind::Int, true, 4, "100010u", nullptr},
    {"long", "long", Kind::Int, false, 4, "100010L", "-100010L"},
    {"unsigned long", "ulong", Kind::Int, true, 4, "100010UL", nullptr},
    {"long long", "llong", Kind::Int, false, 8, "12884901898LL", "-12884901898LL"},
    {"unsigned long long", "ullong", Kind::Int, true, 8, "12884901898ULL", nullptr},
    {"float", "float", Kind::Float, false, 4, "10.25f", "-10.25f"},
    {"double", "double", Kind::Float, false, 8, "10.25", "-10.25"},
    {"long double", "ldouble", Kind::Float, false, 8, "10.25L", "-10.25L"},
    {"E", "enum", Kind::Enum, false, 4, "10", "-10"},
};

// A bit-field of an integer base: the field `m` between neighbours `lo`
// (none in a char's unit) and `hi`, whose bits must survive every store.
struct Field {
    int lo, width, hi;
    const char *plus, *minus;
};
Field FieldOf(const Target &t)
{
    switch (t.size) {
    case 1: return {0, 7, 1, "10", "-10"};
    case 2: return {2, 12, 2, "100", "-100"};
    case 4: return {5, 20, 7, "1010", "-1010"};
    default: return {9, 40, 15, "17179869194LL", "-17179869194LL"};
    }
}

// A right operand: its text with a positive value and with a negative one
// (none for an unsigned type), whether its value is floating, whether it is
// a float, and whether it is large: an unsigned value with its top bit set,
// which an integer target takes by wrapping around and a floating target
// as it is (a large floating value fits no integer target).
struct Operand {
    std::string plus, minus;
    bool floating, single = false, large = false;
};

struct TypeName {
    const char *type, *tag;
    bool isUnsigned, floating;
};
const TypeName kOperandTypes[] = {
    {"char", "c", false, false},
    {"signed char", "sc", false, false},
    {"unsigned char", "uc", true, false},
    {"short", "s", false, false},
    {"unsigned short", "us", true, false},
    {"int", "i", false, false},
    {"unsigned", "u", true, false},
    {"long", "l", false, false},
    {"unsigned long", "ul", true, false},
    {"long long", "ll", false, false},
    {"unsigned long long", "ull", true, false},
    {"float", "f", false, true},
    {"double", "d", false, true},
    {"long double", "ld", false, true},
    {"E", "e", false, false},
};

std::vector<Operand> Operands()
{
    std::vector<Operand> all;
    // a variable of each type
    for (const TypeName &t : kOperandTypes)
        all.push_back({std::string("rp_") + t.tag, t.isUnsigned ? "" : std::string("rn_") + t.tag, t.floating,
                       std::string(t.tag) == "f"});
    // floating values converted to each integer type
    for (const TypeName &t : kOperandTypes) {
        if (t.floating || std::string(t.tag) == "e")
            continue;
        const std::string cast = std::string("(") + t.type + ")";
        all.push_back({cast + "rp_d", t.isUnsigned ? "" : cast + "rn_d", false});
        if (std::string(t.tag) == "i" || std::string(t.tag) == "u" || std::string(t.tag) == "ll" ||
            std::string(t.tag) == "ull")
            for (const char *from : {"f", "ld"})
                all.push_back({cast + "rp_" + from, t.isUnsigned ? "" : cast + "rn_" + from, false});
    }
    // integers converted to each floating type
    for (const char *to : {"float", "double", "long double"})
        for (const TypeName &t : kOperandTypes)
            if (std::string(t.tag) == "i" || std::string(t.tag) == "u" || std::string(t.tag) == "ll" ||
                std::string(t.tag) == "ull") {
                const std::string cast = std::string("(") + to + ")";
                all.push_back(
                    {cast + "rp_" + t.tag, t.isUnsigned ? "" : cast + "rn_" + t.tag, true, std::string(to) == "float"});
            }
    for (const Operand &c : {Operand{"4", "-4", false}, Operand{"4u", "", false}, Operand{"4LL", "-4LL", false},
                             Operand{"4.5", "-4.5", true}, Operand{"4.5f", "-4.5f", true, true}})
        all.push_back(c);
    for (const Operand &c :
         {Operand{"rb_u", "", false, false, true}, Operand{"rb_ull", "", false, false, true},
          Operand{"(unsigned)rb_d", "", false, false, true},
          Operand{"(unsigned long long)rb_ld", "", false, false, true}, Operand{"(double)rb_u", "", true, false, true},
          Operand{"(long double)rb_ull", "", true, false, true}})
        all.push_back(c);
    return all;
}

const char *const kOperators[] = {"=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^="};

bool ArithmeticOnly(const std::string &op) { return op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/="; }

// The lvalue forms. A scalar is named where it lives; a bit-field is the
// member `m` of a structure that lives there.
const char *const kForms[] = {"local", "param", "static", "global", "dot", "arrow", "element", "deref"};

// One program's text: the helpers, the right operands, a function per
// lvalue form holding its cases, and main.
class Program {
public:
    Program(const Target &t, bool bitfield, bool cplusplus) : t_(t), bitfield_(bitfield), cxx_(cplusplus) {}

    std::string Text()
    {
        const Field f = FieldOf(t_);
        std::ostringstream top;
        top << (cxx_ ? "extern \"C\" " : "") << "int printf(const char *, ...);\n"
            << "typedef enum { EN = -4, EA = 4, EB = 10 } E;\n"
            << "static void oi(int id, long long a, long long b) { printf(\"%d %lld %lld\\n\", id, a, b); }\n"
            << "static void ou(int id, unsigned long long a, unsigned long long b) "
               "{ printf(\"%d %llu %llu\\n\", id, a, b); }\n"
            << "static void of(int id, double a, double b) { printf(\"%d %.17g %.17g\\n\", id, a, b); }\n";
        for (const TypeName &r : kOperandTypes)
            top << r.type << " rp_" << r.tag << (r.isUnsigned ? ";\n" : std::string(", rn_") + r.tag + ";\n");
        top << "unsigned rb_u;\nunsigned long long rb_ull;\ndouble rb_d;\nlong double rb_ld;\nint ix;\n";
        if (bitfield_) {
            top << "struct B { ";
            if (f.lo)
                top << t_.type << " lo : " << f.lo << "; ";
            top << t_.type << " m : " << f.width << "; " << t_.type << " hi : " << f.hi << "; };\n"
                << "struct O { int x; struct B in; };\n"
                << "struct B gv, garrow, gderef, gparam, *bp, *bd;\n";
        } else {
            top << "struct H { char c; " << t_.type << " m; };\n"
                << t_.type << " gv, gderef, *dp;\n"
                << "struct H garrow, *hp;\n";
        }
        line_ = CountLines(top.str()) + 1;
        // The parameter cases' functions come first, then the form
        // functions, so that each line number is known as it is written.
        std::ostringstream params, forms;
        const std::string paramForm = Form("param", params);
        for (const char *form : kForms)
            if (std::string(form) != "param")
                forms << Form(form, params);
        std::ostringstream main;
        main << "int main(void)\n{\n";
        for (const TypeName &r : kOperandTypes) {
            const char *p = r.floating ? "4.5" : "4", *n = r.floating ? "-4.5" : "-4";
            if (std::string(r.tag) == "e")
                p = "EA", n = "EN";
            main << "    rp_" << r.tag << " = " << p << ";\n";
            if (!r.isUnsigned)
                main << "    rn_" << r.tag << " = " << n << ";\n";
        }
        main << "    rb_u = 3000000000u; rb_ull = 10000000000000000000ull; rb_d = 3e9; rb_ld = 1e19;\n"
             << "    ix = 1;\n"
             << (bitfield_ ? "    bp = &garrow; bd = &gderef;\n" : "    hp = &garrow; dp = &gderef;\n");
        for (const char *form : kForms)
            main << "    f_" << form << "();\n";
        main << "    return 0;\n}\n";
        return top.str() + params.str() + paramForm + forms.str() + main.str();
    }

    // The statement each printed id stands for.
    const std::map<int, std::string> &Cases() const { return cases_; }

private:
    const Target &t_;
    bool bitfield_, cxx_;
    int line_ = 1;  // the line the next text written starts on
    std::map<int, std::string> cases_;

    static int CountLines(const std::string &s) { return int(std::count(s.begin(), s.end(), '\n')); }

    char Printer() const
    {
        if (t_.kind == Kind::Float)
            return 'f';
        return t_.isUnsigned && t_.size == 8 ? 'u' : 'i';
    }

    // Whether a target of this language and type takes `op` from `r`.
    bool Takes(const std::string &op, const Operand &r) const
    {
        if ((t_.kind == Kind::Float || r.floating) && !ArithmeticOnly(op))
            return false;
        if (r.large && (op == std::string("<<=") || op == std::string(">>=") ||
                        (r.floating && t_.kind != Kind::Float) || (t_.kind == Kind::Enum && cxx_)))
            return false;
        // C++ has no arithmetic into an enumeration: only a value of its own type
        if (t_.kind == Kind::Enum && cxx_)
            return op == "=" && !r.floating;
        return true;
    }

    std::string RightText(const Operand &r, bool negative) const
    {
        const std::string &v = negative ? r.minus : r.plus;
        return t_.kind == Kind::Enum && cxx_ ? "(E)(" + v + ")" : v;
    }

    // The start value; in C++ an enumeration takes one of its own type. A
    // float operand meets a 64-bit target with a value whose results a
    // float holds exactly: C lets float arithmetic be done in a wider
    // format, and clang's x87 code keeps the register's precision where
    // ours rounds to float.
    std::string Start(bool negative, const Operand &r) const
    {
        const Field f = FieldOf(t_);
        std::string v = bitfield_ ? (negative ? f.minus : f.plus) : (negative ? t_.minus : t_.plus);
        if (r.single && t_.kind == Kind::Int && t_.size == 8)
            v = std::string(negative ? "-" : "") + (t_.isUnsigned ? "100010ULL" : "100010LL");
        return t_.kind == Kind::Enum && cxx_ ? "(E)" + v : v;
    }

    // The sign pairs (start, right operand) a case can have: no negative
    // start of an unsigned type or shifted left, no negative shift count,
    // and no negative floating value stored into an unsigned type.
    std::vector<std::pair<bool, bool>> Signs(const std::string &op, const Operand &r) const
    {
        const bool shift = op == "<<=" || op == ">>=";
        const bool startMinus = !t_.isUnsigned && op != "<<=";
        const bool rightMinus = !r.minus.empty() && !shift && !(t_.isUnsigned && r.floating);
        std::vector<std::pair<bool, bool>> signs = {{false, false}};
        if (startMinus)
            signs.push_back({true, false});
        if (rightMinus)
            signs.push_back({false, true});
        if (startMinus && rightMinus)
            signs.push_back({true, true});
        return signs;
    }

    // The lvalue of a form, with the declarations its function needs.
    std::string LValue(const std::string &form, std::string &decls, std::string &container) const
    {
        const std::string m = bitfield_ ? ".m" : "";
        const std::string holder = bitfield_ ? "struct B" : t_.type;
        if (form == "local") {
            decls = "    " + holder + " v;\n";
            container = "v";
            return "v" + m;
        }
        if (form == "static") {
            decls = "    static " + holder + " v;\n";
            container = "v";
            return "v" + m;
        }
        if (form == "global") {
            container = "gv";
            return "gv" + m;
        }
        if (form == "dot") {
            if (bitfield_) {
                decls = "    struct O o;\n";
                container = "o.in";
                return "o.in.m";
            }
            decls = "    struct H h;\n";
            return "h.m";
        }
        if (form == "arrow") {
            container = bitfield_ ? "(*bp)" : "";
            return bitfield_ ? "bp->m" : "hp->m";
        }
        if (form == "element") {
            decls = "    " + holder + " a[3];\n";
            container = "a[ix]";
            return "a[ix]" + m;
        }
        container = bitfield_ ? "(*bd)" : "";
        return bitfield_ ? "(*bd).m" : "*dp";
    }

    std::string Print(int id, const std::string &a, const std::string &b) const
    {
        return std::string("o") + Printer() + "(" + std::to_string(id) + ", " + a + ", " + b + ");";
    }

    // The function of one lvalue form: every operator and operand it takes.
    // A parameter is a function per case, written into `params`.
    std::string Form(const std::string &form, std::ostringstream &params)
    {
        const int formIndex = int(std::find(std::begin(kForms), std::end(kForms), form) - std::begin(kForms));
        const bool param = form == "param";
        std::string decls, container;
        const std::string lv = param ? (bitfield_ ? "p.m" : "p") : LValue(form, decls, container);
        if (param)
            container = "p";
        std::ostringstream body;
        int combo = 0;
        for (const char *op : kOperators)
            for (const Operand &r : Operands()) {
                if (!Takes(op, r))
                    continue;
                ++combo;
                const auto signs = Signs(op, r);
                const auto [startMinus, rightMinus] = signs[size_t(formIndex + combo) % signs.size()];
                const bool wanted = (formIndex + combo) % 2 == 1;
                const std::string start = Start(startMinus, r), right = RightText(r, rightMinus);
                const std::string assign = lv + " " + op + " " + right;
                if (param) {
                    // the case's function, then its call
                    const int id = line_;
                    cases_[id] = std::string(op) + " from " + right + " into a parameter, starting at " + start;
                    const std::string holder = bitfield_ ? "struct B" : t_.type;
                    params << "static void p" << id << "(" << holder << " p) { " << t_.type << " t; "
                           << (wanted ? "t = (" + assign + "); " + Print(id, "t", lv)
                                      : assign + "; " + Print(id, lv, bitfield_ ? "p.hi" : "0"))
                           << " }\n";
                    ++line_;
                    body << "    "
                         << (bitfield_ ? "b.m = " + start + "; p" + std::to_string(id) + "(b);"
                                       : "p" + std::to_string(id) + "(" + start + ");")
                         << "\n";
                    continue;
                }
                body << "    " << lv << " = " << start << "; " << (wanted ? "t = (" + assign + "); " : assign + "; ")
                     << "@" << (wanted ? "t" : lv) << "@" << (wanted ? lv : "0") << "\n";
                pending_.push_back(std::string(op) + " from " + right + " into " + form + " " + lv + ", starting at " +
                                   start + (wanted ? ", its value read" : ""));
            }
        // The function: its declarations, then the cases with their ids,
        // which are the lines they are on.
        std::ostringstream fn;
        fn << "static void f_" << form << "(void)\n{\n";
        ++line_;
        ++line_;
        std::string head = decls + "    " + t_.type + " t;\n";
        if (param && bitfield_)
            head = "    struct B b;\n";
        if (bitfield_) {
            const std::string c = param ? "b" : container;
            if (FieldOf(t_).lo)
                head += "    " + c + ".lo = -1;\n";
            head += "    " + c + ".hi = -1;\n";
        }
        fn << head;
        line_ += CountLines(head);
        std::istringstream lines(body.str());
        std::string text;
        size_t next = 0;
        while (std::getline(lines, text)) {
            if (size_t at = text.find('@'); at != std::string::npos) {
                const size_t second = text.find('@', at + 1);
                const std::string a = text.substr(at + 1, second - at - 1), b = text.substr(second + 1);
                text = text.substr(0, at) + Print(line_, a, b);
                cases_[line_] = pending_[next++];
            }
            fn << text << "\n";
            ++line_;
        }
        pending_.clear();
        if (bitfield_) {
            // the neighbours as the last store left them
            const std::string c = param ? "b" : container;
            fn << "    " << Print(line_, FieldOf(t_).lo ? c + ".lo" : "0", c + ".hi") << "\n";
            cases_[line_] = "the neighbours of the field in " + form;
            ++line_;
        }
        fn << "}\n";
        ++line_;
        return fn.str();
    }

    // What the cases of the form being written do, in order, until the
    // lines that print them are numbered.
    std::vector<std::string> pending_;
};

// The programs: per language, every scalar target and a bit-field of each
// integer base.
struct Source {
    std::string name, text;
    std::map<int, std::string> cases;
};

std::vector<Source> Sources()
{
    std::vector<Source> all;
    for (bool cxx : {false, true})
        for (bool bitfield : {false, true})
            for (const Target &t : kScalars) {
                if (bitfield && t.kind != Kind::Int)
                    continue;
                Program p(t, bitfield, cxx);
                std::string text = p.Text();
                all.push_back({std::string(bitfield ? "bf_" : "") + t.tag + (cxx ? "_cc" : "_c"), text, p.Cases()});
            }
    return all;
}

}  // namespace

constexpr char kScratchPrefix[] = "qz-assign";

class AssignmentsTest : public ScratchDirTest<kScratchPrefix> {};

TEST_F(AssignmentsTest, EveryOperatorTargetAndLValueRunsAsClangsBuild)
{
    ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    const std::string runtime = Runtime(dir_);
    const char *only = std::getenv("QZ_ASSIGN_ONLY");
    const std::regex subset(only && *only ? only : ".*");
    const char *keep = std::getenv("QZ_ASSIGN_KEEP");
    std::vector<Source> sources;
    for (Source &s : Sources()) {
        const std::string file = s.name + (s.name.compare(s.name.size() - 3, 3, "_cc") == 0 ? ".cc" : ".c");
        if (keep && *keep)
            std::ofstream(std::string(keep) + "/" + file) << s.text;
        if (std::regex_match(s.name, subset))
            sources.push_back(std::move(s));
    }
    ASSERT_FALSE(sources.empty()) << "QZ_ASSIGN_ONLY matches no program";
    const std::string bin = std::string(QZ_BINARY_DIR);
    std::vector<std::string> failures(sources.size());
    OnWorkers(sources.size(), 2, 8, [&](size_t i) {
        const Source &s = sources[i];
        const std::string ext = s.name.compare(s.name.size() - 3, 3, "_cc") == 0 ? ".cc" : ".c";
        const std::string src = Write(s.name + ext, s.text);
        std::string &failure = failures[i];
        const std::string clangObj = Quote(dir_ + "/" + s.name + "-clang.obj"),
                          clangExe = dir_ + "/" + s.name + "-clang.exe";
        ToolResult r = RunTool("clang --target=i686-pc-windows-msvc -mno-sse -O0 -w -fno-exceptions -fno-rtti "
                               "-mstack-probe-size=1000000 -c " +
                               Quote(src) + " -o " + clangObj);
        if (r.status == 0)
            r = RunTool(ClangLink(clangExe, clangObj + runtime));
        if (r.status != 0) {
            failure = "clang's build: " + r.output;
            return;
        }
        const ToolResult expected = RunUnderWine(clangExe, 60);
        if (expected.status != 0) {
            failure = "clang's build exits with " + std::to_string(expected.status);
            return;
        }
        for (const std::string &level : kLevels) {
            const std::string stem = BuildStem(s.name + "-qz", level);
            const std::string obj = Quote(dir_ + "/" + stem + ".obj"), exe = dir_ + "/" + stem + ".exe";
            r = RunTool("timeout 300 " + Quote(bin + "/qzcomp") + " -c " + level + ExtraFlags() + " " + Quote(src) +
                        " -o " + obj);
            if (r.status == 0)
                r = RunTool(QzLink(exe, obj + runtime));
            if (r.status != 0) {
                failure += level + ": build failed\n" + r.output.substr(0, 2000) + "\n";
                continue;
            }
            const ToolResult ran = RunUnderWine(exe, 60);
            if (ran.status != expected.status || ran.output != expected.output)
                failure += level + ": exits with " + std::to_string(ran.status) + "\n" +
                           CaseDifferences(ran.output, expected.output, s.cases, "line");
        }
    });
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_TRUE(failures[i].empty()) << sources[i].name << ":\n" << failures[i];
}
