#include "FrontEnd/Common/CPrepLexer.h"

#include "PoolFixture.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Common/CPrepMacro.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SourceText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Event {
    std::string name;
    std::int32_t line, depth;
    int event;
};
std::vector<Event> gEvents;
int gNewLines = 0;

void OnFile(SourceFile *, NameNode *name, std::int32_t line, std::int32_t depth, bool, int event)
{
    gEvents.push_back({name ? name->text : "", line, depth, event});
}
void OnNewLine() { ++gNewLines; }

// The lexer's streams and directives over texts in memory.
class LexerTest : public PoolTest {
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        std::memset(&copts, 0, sizeof copts);
        NameTable_Init();
        PrepCallbacks hooks{};
        hooks.fileEvent = OnFile;
        hooks.newLine = OnNewLine;
        CPreprocessor_Setup(nullptr, nullptr, &hooks);
        gEvents.clear();
        gNewLines = 0;
    }
    void TearDown() override
    {
        CPreprocessor_Cleanup();
        PoolTest::TearDown();
    }
    void Main(const std::string &text)
    {
        source = text;
        file = SourceFile{};
        file.name = NameTable_GetName("/src/m.c");
        file.text = source.c_str();
        file.length = static_cast<std::uint32_t>(source.size());
        ASSERT_TRUE(lexer_push_file(&file, false, true));
    }
    std::string Next()
    {
        LexToken token{};
        std::int16_t code = lexer_next_token(&token);
        return code ? lexer_get_token_text(&token, 0) : "<end>";
    }
    std::string source;
    SourceFile file{};
};

TEST_F(LexerTest, NoStream)
{
    EXPECT_EQ(lexer_get_include_depth(), 0);
    EXPECT_TRUE(lexer_get_stream_flag());
    EXPECT_EQ(lexer_get_current_file(), nullptr);
    EXPECT_EQ(lexer_get_current_linenum(), 0);
    LexToken token{};
    EXPECT_EQ(lexer_next_token(&token), 0);
}

TEST_F(LexerTest, LineDirectiveRenumbersAndNamesTheFile)
{
    Main("a\n#line 100 \"x.c\"\nb\nc\n#line 7\nd\n# 20 \"y.c\" 1 3\ne\n");
    EXPECT_EQ(Next(), "a");
    EXPECT_EQ(Next(), "\n");
    EXPECT_EQ(Next(), "b");
    EXPECT_EQ(lexer_get_current_linenum(), 100);
    EXPECT_STREQ(lexer_get_current_filename()->text, "x.c");
    EXPECT_EQ(Next(), "\n");
    EXPECT_EQ(Next(), "c");
    EXPECT_EQ(lexer_get_current_linenum(), 101);
    Next();
    EXPECT_EQ(Next(), "d");
    EXPECT_EQ(lexer_get_current_linenum(), 7);
    EXPECT_STREQ(lexer_get_current_filename()->text, "x.c");  // the name stays
    Next();
    EXPECT_EQ(Next(), "e");
    EXPECT_EQ(lexer_get_current_linenum(), 20);
    EXPECT_STREQ(lexer_get_current_filename()->text, "y.c");

    // Flattening: the real place, or with re-entry the renumbered one.
    LexToken token{};
    SourceRef ref{};
    lexer_get_current_sourceref(&ref);
    SourceRef real = ref;
    lexer_flattensourceref(&real, 0);
    EXPECT_EQ(real.source, &file);
    SourceRef mapped = ref;
    lexer_flattensourceref(&mapped, 1);
    EXPECT_STREQ(mapped.source->name->text, "y.c");
    EXPECT_EQ(SourceRef_Line(mapped), 20u);
    EXPECT_EQ(lexer_next_token(&token), kLexEndOfLine);
    EXPECT_EQ(Next(), "<end>");

    ASSERT_EQ(gEvents.size(), 4u);
    EXPECT_EQ(gEvents[1].name, "x.c");
    EXPECT_EQ(gEvents[1].line, 100);
    EXPECT_EQ(gEvents[1].event, 2);
}

TEST_F(LexerTest, LinesAreCountedOncePerLineEnd)
{
    Main("a\nb \\\n c\n\n#\nd");
    while (Next() != "<end>") {}
    // The spliced line counts as a source line but ends no line.
    EXPECT_EQ(lexer_get_total_lines(), 5);
    EXPECT_EQ(gNewLines, 4);
}

TEST_F(LexerTest, PushedStringIsReadFirstThenTheFile)
{
    Main("m\n");
    SourceFile *text = lexer_push_string("(pushed)", "p", 1, true);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(lexer_get_include_depth(), 1);
    EXPECT_TRUE(lexer_get_stream_flag());
    EXPECT_EQ(Next(), "p");
    EXPECT_EQ(Next(), "m");
    EXPECT_EQ(lexer_get_include_depth(), 0);
    // A position in the pushed text flattens to where it was pushed.
    SourceRef ref{text, 0, 1, 0, 0};
    lexer_flattensourceref(&ref, 0);
    EXPECT_EQ(ref.source, &file);
}

TEST_F(LexerTest, ContextTextListsTheEnclosingStreams)
{
    Main("m\nn\n");
    EXPECT_EQ(Next(), "m");
    Next();
    EXPECT_EQ(Next(), "n");
    EXPECT_EQ(lexer_context_text(false, true), nullptr);  // the main file
    EXPECT_EQ(lexer_context_text(true, true), nullptr);   // nothing around it
    lexer_push_string("(one)", "a", 1, true);
    lexer_push_string("(two)", "b", 1, true);
    lexer_push_string("(three)", "c", 1, true);
    EXPECT_EQ(Next(), "c");
    const char *text = lexer_context_text(false, true);
    ASSERT_NE(text, nullptr);
    // A pushed text is named by the file it was pushed in, with its own line.
    EXPECT_STREQ(text, "\tm.c:1\n\tm.c:1\n\tm.c:2\n");
}

TEST_F(LexerTest, HashInsideALineIsAToken)
{
    Main("a # b\n");
    EXPECT_EQ(Next(), "a");
    EXPECT_EQ(Next(), "#");
    EXPECT_EQ(Next(), "b");
}

TEST_F(LexerTest, ExcerptOfAUtf16TextIsDecoded)
{
    std::string text("\xff\xfe"
                     "x\0=\0\xe9\0;\0",
                     10);
    SourceFile f{};
    f.name = NameTable_GetName("/src/w.c");
    f.text = text.data();
    f.length = static_cast<std::uint32_t>(text.size());
    f.encoding = 5;
    KXMessageRef ref;
    char excerpt[128];
    ASSERT_TRUE(sourcetext_format_range(&ref, excerpt, sizeof excerpt, &f, 6, 8));
    EXPECT_STREQ(excerpt, "x=\xe9;");
    EXPECT_EQ(ref.tokenOffset, 2);
    EXPECT_EQ(ref.tokenLength, 1);
    EXPECT_STREQ(ref.sourceFile.path, "/src/w.c");
    sourcetext_free_lines(&f);
}

}  // namespace

// Names are found through a map beside the chains; removing records from
// it, with many names sharing probe runs, must leave every other name
// findable, and a removed redefinition must uncover the record beneath.
// A precompiled image read over a record replaces its body in place; the
// next expansion gives the new body, not the one expanded before.
TEST_F(LexerTest, MacroExpandsToTheBodyItHoldsNow)
{
    MacroRecord *m = lexer_macro_define_text("M", "1 + 1");
    MacroRecord *n = lexer_macro_define_text("N", "( 2 )");
    Main("M M\n");
    EXPECT_EQ(Next(), "1");
    EXPECT_EQ(Next(), "+");
    EXPECT_EQ(Next(), "1");
    m->body = n->body;
    m->bodyLength = n->bodyLength;
    EXPECT_EQ(Next(), "(");
    EXPECT_EQ(Next(), "2");
    EXPECT_EQ(Next(), ")");
}

// A token carried through nested expansions shares its text with every copy
// of it: a name or an operator keeps no bytes, a number its bytes once however
// deep it goes. Texts kept before the store grew past a block stay readable,
// and the file's end forgets them.
TEST_F(LexerTest, NestedExpansionsKeepEachTextOnce)
{
    std::string numbers;
    for (int i = 0; i < 3000; ++i)
        numbers += " " + std::to_string(1000000 + i);
    Main("#define ID(x) x\n#define TWICE(x) ID(ID(x))\nTWICE(TWICE(alpha + 12345)) ;\nID(" + numbers + ")\n");
    auto word = [this] {
        std::string text;
        do
            text = Next();
        while (text == "\n");
        return text;
    };
    for (const char *expected : {"alpha", "+", "12345", ";"})
        EXPECT_EQ(word(), expected);
    EXPECT_EQ(lexer_macro_kept_text_size(), 6u);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(word(), std::to_string(1000000 + i)) << i;
    EXPECT_EQ(word(), "<end>");
    EXPECT_EQ(lexer_macro_kept_text_size(), 6u + 3000 * 8);
    lexer_macro_term();
    EXPECT_EQ(lexer_macro_kept_text_size(), 0u);
}

TEST_F(LexerTest, MacroLookupSurvivesRemovalsAndRedefinitions)
{
    constexpr int kNames = 5000;
    // Uneven lengths scatter the nodes, so the map's probe runs form.
    auto nameOf = [](int i) {
        std::string name = "M";
        name += std::to_string(i);
        name.append(static_cast<std::size_t>(i * 7919 % 37), '_');
        return name;
    };
    std::vector<MacroRecord *> records;
    for (int i = 0; i < kNames; ++i)
        records.push_back(lexer_macro_define_text(nameOf(i).c_str(), "1"));
    for (int i = 0; i < kNames; i += 3)
        lexer_macro_remove(records[i]);
    NameNode *shadowed = NameTable_GetName(nameOf(1).c_str());
    MacroRecord *inner = records[1];
    MacroRecord *outer = lexer_macro_new(shadowed, 0);
    lexer_macro_insert(outer);
    EXPECT_EQ(lexer_macro_lookup(shadowed), outer);
    lexer_macro_remove(outer);
    EXPECT_EQ(lexer_macro_lookup(shadowed), inner);
    for (int i = 0; i < kNames; ++i) {
        MacroRecord *found = lexer_macro_lookup(NameTable_GetName(nameOf(i).c_str()));
        EXPECT_EQ(found, i % 3 == 0 ? nullptr : records[i]) << nameOf(i);
    }
    lexer_clear_macro_table();
    EXPECT_EQ(lexer_macro_lookup(shadowed), nullptr);
}
