// The parser plug-in's requests and the output-name handler against a fake
// framework: which project file an output name goes to, pending names,
// output directories and the link output name.
#include <string>
#include <vector>

#include "Src/Library/ParserHandlers.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugins/CLPlugins.h"
#include "tests/Src/Library/FakeFramework.h"
#include "tests/Src/Plugin/ParserTestSupport.h"

namespace {

using parsertest::messages;

constexpr std::uint32_t kText = 0x54455854;  // 'TEXT'
constexpr std::uint32_t kObj = 0x4F424A20;   // 'OBJ '

// One call of the fake SetOutputFileName callback. The name is copied into a std::string, so the
// record stays good after the caller reuses its buffer.
struct NameSent {
    std::int32_t file;
    std::int16_t kind;
    std::string name;
};

// The index is the project file number. The fake's callbacks capture nothing, so what they read
// and record lives at namespace scope and SetUp has to empty it.
std::vector<std::uint32_t> gFileTypes;
std::vector<NameSent> gNamesSent;

class ParserRequestTest : public parsertest::ParserTest {
protected:
    void SetUp() override
    {
        // The base SetUp wipes tool and parseopts, so the tool fields and the context below can
        // only be set after it.
        ParserTest::SetUp();
        tool.plugintype = KXDROPINCOMPILERTYPE;
        tool.toolInfo = "Test Tool";
        tool.copyright = "2026";
        gFileTypes.clear();
        gNamesSent.clear();
        // Knows file numbers 0 to size - 1 and refuses a negative or larger one. Only the type
        // word is filled in; the rest of the record is zeroed.
        fake.base.GetFileInfo = [](KXCtx, std::int32_t file, std::uint8_t, KXFileEntryInfoOS *info) -> KXResult {
            if (file < 0 || size_t(file) >= gFileTypes.size())
                return kKXFileNotInProject;
            *info = {};
            info->word794 = gFileTypes[size_t(file)];
            return kKXNoErr;
        };
        fake.parserTable.SetFileOutputName = [](KXCtx, std::int32_t file, std::int16_t kind,
                                                const char *name) -> KXResult {
            gNamesSent.push_back({file, kind, name});
            return kKXNoErr;
        };
        // The base fixture does not reset this global, so it is saved here, started from zero and
        // put back by TearDown.
        savedCmdLine = pCmdLine;
        pCmdLine = {};
        parseopts.context = fake.ParserContext();
    }

    void TearDown() override
    {
        pCmdLine = savedCmdLine;
        ParserState_Clear();
        ParserTest::TearDown();
    }

    // Sets the types and the context's file count together, so that the count and GetFileInfo
    // agree. A test may call it again to swap in another project.
    void files(std::vector<std::uint32_t> types)
    {
        gFileTypes = std::move(types);
        fake.ParserContext()->numFiles = std::int32_t(gFileTypes.size());
    }

    // Hands the handler one output name, as the option "o" would. It answers 1 for an accepted
    // name and 0 for a refused one.
    int output(const char *value) { return OutputHandler("o", nullptr, value, 0); }

    FakeFramework fake{FakeFramework::kPars};
    CmdLinePanel savedCmdLine{};
};

TEST_F(ParserRequestTest, RequestsWithoutAToolRecord)
{
    pTool = nullptr;
    KXPluginPrivateContext *context = fake.ParserContext();
    context->request = 2;
    EXPECT_EQ(Parser_PluginMain(context), 2);
    context->request = 7;
    EXPECT_EQ(Parser_PluginMain(context), 0);
    pTool = &tool;
}

TEST_F(ParserRequestTest, OutputNameGoesToTheLastTextFile)
{
    pCmdLine.state = 2;  // compile only
    files({kText, kText});
    EXPECT_EQ(output("b.o"), 1);
    ASSERT_EQ(gNamesSent.size(), 1u);
    EXPECT_EQ(gNamesSent[0].file, 1);
    EXPECT_EQ(gNamesSent[0].kind, 1);  // no stage given: object code
    EXPECT_EQ(gNamesSent[0].name, "b.o");
    // The name was sent at once, so nothing is left pending in outputName.
    EXPECT_EQ(parseopts.outputPlacement, 1);
    EXPECT_EQ(parseopts.outputName[0], 0);

    gNamesSent.clear();
    // File 1 is now an object file, so the choice falls back to file 0, the last one of type TEXT.
    files({kText, kObj});
    EXPECT_EQ(output("a.o"), 1);
    ASSERT_EQ(gNamesSent.size(), 1u);
    EXPECT_EQ(gNamesSent[0].file, 0);

    gNamesSent.clear();
    // With no text file at all, the last file of whatever type takes the name. The output mode 2
    // set below arrives as kind 2.
    files({kObj, kObj});
    parseopts.outputMode = 2;
    EXPECT_EQ(output("x.i"), 1);
    ASSERT_EQ(gNamesSent.size(), 1u);
    EXPECT_EQ(gNamesSent[0].file, 1);
    EXPECT_EQ(gNamesSent[0].kind, 2);
}

TEST_F(ParserRequestTest, OutputNameBeforeAnyFile)
{
    pCmdLine.state = 2;
    // There is no file to take the name yet, so it is kept in outputName with placement 2 until
    // parsing ends.
    files({});
    EXPECT_EQ(output("early.o"), 1);
    EXPECT_TRUE(gNamesSent.empty());
    EXPECT_EQ(parseopts.outputPlacement, 2);
    EXPECT_STREQ(parseopts.outputName, "early.o");

    // A second one while the first is pending.
    EXPECT_EQ(output("late.o"), 0);
    EXPECT_EQ(messages().back().text, "Only one output filename allowed; 'late.o' not accepted");

    messages().clear();
    skippedPlainWords = 0;
    FinishOutputFileName();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Output filenames found without source; 'early.o' not accepted");
    // The pending name is dropped even though it was refused.
    EXPECT_EQ(parseopts.outputName[0], 0);
}

// Before the build is known to link, a compiler's name waits for the end of
// parsing: the image's when it links, else the file's it would have named.
TEST_F(ParserRequestTest, UndecidedNameNamesTheImageOrTheFile)
{
    // pCmdLine.state is still 0 from SetUp, which is the undecided case: the handler accepts the
    // name but sends it nowhere.
    files({kText, kObj});
    EXPECT_EQ(output("a.exe"), 1);
    EXPECT_TRUE(gNamesSent.empty());
    FinishOutputFileName();
    EXPECT_TRUE(gNamesSent.empty());
    EXPECT_EQ(parseopts.linkOutputGiven, 1);
    EXPECT_STREQ(parseopts.linkOutputName, "a.exe");

    // The image name is taken back by hand, so the next output name starts as if none had been
    // given.
    parseopts.linkOutputGiven = 0;
    parseopts.linkOutputName[0] = 0;
    EXPECT_EQ(output("a.o"), 1);
    pCmdLine.state = 2;  // -c came later
    FinishOutputFileName();
    ASSERT_EQ(gNamesSent.size(), 1u);
    EXPECT_EQ(gNamesSent[0].file, 0);
    EXPECT_EQ(gNamesSent[0].name, "a.o");
    EXPECT_EQ(parseopts.linkOutputGiven, 0);
}

TEST_F(ParserRequestTest, PendingNameGoesToTheLastFileAtTheEnd)
{
    files({kText, kText, kText});
    // Plants a pending name without going through the handler, so that FinishOutputFileName is
    // checked alone. Of three text files, number 2 is the last.
    std::snprintf(parseopts.outputName, sizeof parseopts.outputName, "%s", "c.o");
    parseopts.outputPlacement = 1;
    FinishOutputFileName();
    ASSERT_EQ(gNamesSent.size(), 1u);
    EXPECT_EQ(gNamesSent[0].file, 2);

    // Dependencies only: the name is the make file's.
    gNamesSent.clear();
    std::snprintf(parseopts.outputName, sizeof parseopts.outputName, "%s", "deps.mk");
    pCmdLine.stages = 8;
    FinishOutputFileName();
    EXPECT_TRUE(gNamesSent.empty());
    EXPECT_STREQ(pCmdLineCompiler.outMakefile, "deps.mk");
    // SetUp does not reset this panel, so the name is cleared by hand to keep it out of later
    // tests.
    pCmdLineCompiler.outMakefile[0] = 0;
}

TEST_F(ParserRequestTest, OutputDirectoryOnlyOnce)
{
    // /tmp has to exist as a directory here. It is given without a final slash and reaches the
    // framework with one added.
    EXPECT_EQ(output("/tmp"), 1);
    EXPECT_TRUE(fake.Called("SetOutputFileDirectory"));
    EXPECT_STREQ(fake.seenSpec.path.s, "/tmp/");
    // Repeating the very same directory is refused too.
    EXPECT_EQ(output("/tmp"), 0);
    EXPECT_EQ(messages().back().text, "Only one output directory allowed, '/tmp' not accepted");
}

TEST_F(ParserRequestTest, LinkOutputNameOfTheCompiler)
{
    // Once the build is known to link, the name becomes the image's straight away, without waiting
    // for FinishOutputFileName.
    pCmdLine.state = 3;
    EXPECT_EQ(output("prog.exe"), 1);
    EXPECT_STREQ(parseopts.linkOutputName, "prog.exe");
    EXPECT_TRUE(gNamesSent.empty());
    EXPECT_EQ(output("other.exe"), 0);
    EXPECT_EQ(messages().back().text, "Only one output filename allowed; 'other.exe' not accepted");

    // Disassembly alone writes per-file output even while linking.
    parseopts.linkOutputGiven = 0;
    pCmdLine.toDisk = 4;
    files({kText});
    EXPECT_EQ(output("a.dis"), 1);
    ASSERT_EQ(gNamesSent.size(), 1u);
    EXPECT_EQ(gNamesSent[0].name, "a.dis");
}

}  // namespace
