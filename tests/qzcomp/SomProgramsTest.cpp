// Direct-to-SOM programs built by qzcomp and qzlink at every optimization
// level against the tests' SOM runtime (runtime/som.c), run under Wine.
// clang builds no SOM classes, so each program's output is written here,
// worked out by hand from its source under som/.
#include <gtest/gtest.h>

#include <string>

#include "qzcomp/ProgramBuild.h"

namespace {

using namespace programbuild;

const std::string kSom = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/som/";
const char kPrefix[] = "qz-som";

struct SomProgram {
    const char *name;
    const char *secondUnit;  // or null
    const char *output;
};

const SomProgram kPrograms[] = {
    {"objects", nullptr,
     // new Shape, new Square: bases' somInit first.
     "Shape made\nShape made\nSquare made\n"
     // Square's area is Shape's (through the parent call) plus its own.
     "4 5\n"
     // After scaling by 2 Shape's describe calls the object's area.
     "shape of area 4\nsquare: shape of area 17\nside 16\n"
     // Scaling by 0 leaves exception 3, which the check reports and clears.
     "som: exception 3\nafter the check 0\n"
     // The root's somPrintSelf names the object's class.
     "a Shape\n"
     // Release: the class's own somUninit before its bases'.
     "Shape released\nSquare released\nShape released\n"
     // The local Square, scaled by 3, is released as its scope ends.
     "Shape made\nSquare made\nSquare released\nShape released\nin scope 37\n"
     // Label: Square's data and Named's apart; Named's override prints.
     "Shape made\nSquare made\nboth 440\nnamed 40\nSquare released\nShape released\n"},
    // Both classes' objects come from Pooled's operator new, which sees the
    // class object, and go back through its operator delete.
    {"allocation", nullptr,
     "new for a class\nnew for a class\n7 14 live 2\ndelete for a class\ndelete for a class\nlive 0\n"},
    // get leaves exception 9 behind; ref's reference is added to in place.
    {"results", nullptr, "som: exception 9\n5 6 8\n"},
    {"versions", "versions_2",
     "Widget made\nmade 31\nsom: object not created\nchecked null\nsom: object not created\ncombined null\n"},
};

class SomProgramsTest : public ScratchDirTest<kPrefix> {
protected:
    // The start-up code, the SOM runtime and msvcrt's import library.
    std::string Runtime() { return programbuild::Runtime(dir_, {"start.c", "som.c", "som_dispatch.s"}); }
};

TEST_F(SomProgramsTest, RunWithTheTestsRuntime)
{
    const std::string runtime = Runtime();
    const std::string qzcomp =
        Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " -I" + Quote(std::string(QZ_SOURCE_DIR) + "/tests/runtime");
    for (const SomProgram &p : kPrograms) {
        for (const std::string &level : kLevels) {
            SCOPED_TRACE(std::string(p.name) + " " + level);
            std::string objects;
            bool compiled = true;
            for (const char *unit : {p.name, p.secondUnit}) {
                if (!unit)
                    continue;
                const std::string obj = dir_ + "/" + BuildStem(unit, level) + ".obj";
                ToolResult r =
                    RunTool(qzcomp + " " + level + " -c " + Quote(kSom + unit + ".cc") + " -o " + Quote(obj));
                EXPECT_EQ(r.status, 0) << r.output;
                compiled = compiled && r.status == 0;
                objects += " " + Quote(obj);
            }
            if (!compiled)
                continue;
            const std::string exe = dir_ + "/" + BuildStem(p.name, level) + ".exe";
            ToolResult linked = RunTool(QzLink(exe, objects + runtime));
            ASSERT_EQ(linked.status, 0) << linked.output;
            ToolResult ran = RunUnderWine(exe, 60);
            EXPECT_EQ(ran.status, 0);
            std::string want;
            for (const char *c = p.output; *c; ++c)
                want += *c == '\n' ? std::string("\r\n") : std::string(1, *c);  // msvcrt writes text mode
            EXPECT_EQ(ran.output, want);
        }
    }
}

}  // namespace
