/*
 * Feeds command lines to the tokenizer and checks the tokens, messages and failure flag that come
 * out. A test picks the syntax through ArgCompatMode, and argSyntax for the custom one, before it
 * calls tokenize, which reads them. The response-file tests write real files or use a pipe and
 * name them with '@'. The later tests walk, cut and describe the token list, and finally build an
 * argument vector from tokens, the reverse direction.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Src/Library/PluginAPI.h"
#include "tests/Src/Plugin/ParserTestSupport.h"

using namespace parsertest;

namespace {

// One table row: the syntax mode, the arguments without a program name, and the full token list
// they must give. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct TokenCase {
    const char *name;
    uint8_t mode;
    std::vector<std::string> words;
    std::vector<Token> expected;
};

class TokenizerTest : public ParserTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenizerTest, Splits)
{
    const TokenCase &c = GetParam();
    ArgCompatMode = c.mode;
    tokenize(c.words);
    EXPECT_EQ(currentTokens(), c.expected);
    EXPECT_TRUE(messages().empty());
}

// The text after an option repeats its name without the first character ("-opt" gives "pt", "-c"
// gives ""). When a separator follows the name in the same word, the whole name is repeated:
// "-x=1" gives "x". A last word that has a separator token followed by text closes with two Eoa
// instead of one. A trailing comma runs on into the next word, while "-x=" keeps an empty value
// and leaves "y" as a separate argument.
const std::vector<TokenCase> kTokenCases = {
    {"Empty", SYNTAX_NATIVE, {}, {Eol()}},
    {"OptionThenFile", SYNTAX_NATIVE, {"-c", "a.c"}, {Opt("c"), Text(""), Text("a.c"), Eoa(), Eol()}},
    {"OptionWithKeyword",
     SYNTAX_NATIVE,
     {"-opt", "level=4"},
     {Opt("opt"), Text("pt"), Text("level"), Eq(), Text("4"), Eoa(), Eoa(), Eol()}},
    {"OptionWithEquals", SYNTAX_NATIVE, {"-x=1"}, {Opt("x"), Text("x"), Eq(), Text("1"), Eoa(), Eoa(), Eol()}},
    {"DefineTwoWords",
     SYNTAX_NATIVE,
     {"-D", "X=1"},
     {Opt("D"), Text(""), Text("X"), Eq(), Text("1"), Eoa(), Eoa(), Eol()}},
    {"TwoOptions", SYNTAX_NATIVE, {"-c", "-g"}, {Opt("c"), Text(""), Eoa(), Opt("g"), Text(""), Eoa(), Eol()}},
    {"LoneDashIsText", SYNTAX_NATIVE, {"-"}, {Text("-"), Eoa(), Eol()}},
    {"SeparatorAfterOptionChar", SYNTAX_NATIVE, {"-=x"}, {Opt("=x"), Text("x"), Eoa(), Eol()}},
    {"EscapedComma", SYNTAX_NATIVE, {"a\\,b"}, {Text("a,b"), Eoa(), Eol()}},
    {"OtherBackslashKept", SYNTAX_NATIVE, {"a\\b"}, {Text("a\\b"), Eoa(), Eol()}},
    {"TrailingSeparatorRunsOn",
     SYNTAX_NATIVE,
     {"-lib", "a,", "b"},
     {Opt("lib"), Text("ib"), Text("a"), Comma(), Text("b"), Eoa(), Eol()}},
    {"LeadingSeparatorContinues", SYNTAX_NATIVE, {"a", ",b"}, {Text("a"), Comma(), Text("b"), Eoa(), Eoa(), Eol()}},
    {"EqualsAfterOptionNameKept",
     SYNTAX_NATIVE,
     {"-x=", "y"},
     {Opt("x"), Text("x"), Eq(), Text(""), Eoa(), Text("y"), Eoa(), Eol()}},
    {"CommaList",
     SYNTAX_NATIVE,
     {"-opt", "speed,level=4"},
     {Opt("opt"), Text("pt"), Text("speed"), Comma(), Text("level"), Eq(), Text("4"), Eoa(), Eoa(), Eol()}},
    {"ParserDebugLaterIsOption",
     SYNTAX_NATIVE,
     {"a", "--parser-debug"},
     {Text("a"), Eoa(), Opt("-parser-debug"), Text("parser-debug"), Eoa(), Eol()}},
    {"HighBytesKept", SYNTAX_NATIVE, {"\xC3\xA9t\xC3\xA9"}, {Text("\xC3\xA9t\xC3\xA9"), Eoa(), Eol()}},
    {"VcSlashOption",
     SYNTAX_VCSTYLE,
     {"/Fo:c:\\out"},
     {Opt("Fo"), Text("Fo"), Eq(), Text("c:\\out"), Eoa(), Eoa(), Eol()}},
    {"VcDashOption",
     SYNTAX_VCSTYLE,
     {"-c", "/nologo"},
     {Opt("c"), Text(""), Eoa(), Opt("nologo"), Text("ologo"), Eoa(), Eol()}},
    {"VcEqualsToo", SYNTAX_VCSTYLE, {"/x=1"}, {Opt("x"), Text("x"), Eq(), Text("1"), Eoa(), Eoa(), Eol()}},
    {"VcEscapedColon", SYNTAX_VCSTYLE, {"a\\:b"}, {Text("a:b"), Eoa(), Eol()}},
    {"NativeColonIsText", SYNTAX_NATIVE, {"/Fo:x"}, {Text("/Fo:x"), Eoa(), Eol()}},
    {"EscapedResponseChar", SYNTAX_NATIVE, {"\\@file"}, {Text("@file"), Eoa(), Eol()}},
};

// Names each instance after its row, so a failure reads as Cases/TokenizerTest.Splits/CommaList
// and not as a bare index.
INSTANTIATE_TEST_SUITE_P(Cases, TokenizerTest, ::testing::ValuesIn(kTokenCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A scratch directory with response files.
class ResponseFileTest : public ParserTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so its state surrounds the life of
        // the scratch directory.
        ParserTest::SetUp();
        char tmpl[] = "/tmp/qzargsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so the files go first. Only those made through
        // write() are known here; a file created in another way would keep the directory alive.
        for (auto &f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
        ParserTest::TearDown();
    }
    // Creates a file and returns its full path, ready to follow '@'. Binary mode keeps "\r\n" and
    // NUL bytes exactly as the test spelled them.
    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        files.push_back(path);
        return path;
    }
    std::string dir;
    std::vector<std::string> files;
};

TEST_F(ResponseFileTest, WordsQuotesEscapesAndComments)
{
    // Quotes keep "two words" together, and a backslash protects a quote, a space or a leading
    // '#'. An unescaped '#' at the start of a line drops that line. "@other" stays plain text, so
    // one response file does not pull in another. The last word needs no newline to be complete,
    // and "tail" follows from the command line as its own argument.
    std::string path = write("r1", "# a comment line\n"
                                   "  -c \"two words\" a\\\"b\r\n"
                                   "\\#hash @other\n"
                                   "#another\r\n\r\n"
                                   "last\\ word");
    tokenize({"@" + path, "tail"});
    EXPECT_EQ(currentTokens(),
              (std::vector<Token>{Opt("c"), Text(""), Text("two words"), Eoa(), Text("a\"b"), Eoa(), Text("#hash"),
                                  Eoa(), Text("@other"), Eoa(), Text("last word"), Eoa(), Text("tail"), Eoa(), Eol()}));
    EXPECT_TRUE(messages().empty());
}

TEST_F(ResponseFileTest, NameAfterEqualsAndSeveralFiles)
{
    std::string a = write("a.rsp", "one\n");
    std::string b = write("b.rsp", "two three\n");
    std::string empty = write("empty.rsp", "# only a comment\n\n");
    // In "@x=path" the file name is what follows the equals sign. The file with nothing but a
    // comment adds no tokens at all, not even an Eoa between its neighbours.
    tokenize({"@x=" + a, "@" + empty, "@" + b});
    EXPECT_EQ(currentTokens(),
              (std::vector<Token>{Text("one"), Eoa(), Text("two"), Eoa(), Text("three"), Eoa(), Eol()}));
}

TEST_F(ResponseFileTest, VeryLongFile)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "w" + std::to_string(i) + (i % 7 ? " " : "\n");
    std::string path = write("long.rsp", text);
    tokenize({"@" + path});
    auto tokens = currentTokens();
    // Each word gives a Text and an Eoa, so 5000 words and the final Eol make 10001 tokens, and
    // word n sits at index 2n: w4999 at 9998.
    ASSERT_EQ(tokens.size(), 10001u);
    EXPECT_EQ(tokens[0], Text("w0"));
    EXPECT_EQ(tokens[9998], Text("w4999"));
    EXPECT_EQ(tokens.back(), Eol());
}

// Forty thousand options: the list doubles, keeping its sixteen spare
// records, so the work stays linear.
TEST_F(ResponseFileTest, TokenListGrowsGeometrically)
{
    std::string text;
    for (int i = 0; i < 40000; ++i)
        text += "-DM" + std::to_string(i) + "\n";
    tokenize({"@" + write("many.rsp", text)});
    // Each "-DM" word gives Opt, Text and Eoa, which makes 120001 tokens with the Eol. Doubling 16
    // thirteen times gives 131072, the first power of two that holds them, and that is below twice
    // the count.
    ASSERT_EQ(Tok_Count(), 40000 * 3 + 1);
    int capacity = Tok_Capacity();
    EXPECT_GE(capacity, Tok_Count());
    EXPECT_LT(capacity, 2 * Tok_Count());
    EXPECT_EQ(capacity & (capacity - 1), 0) << capacity;  // 16 doubled
}

TEST_F(ResponseFileTest, MissingFileEndsTokenizing)
{
    std::string missing = dir + "/nope.rsp";
    tokenize({"a.c", "@" + missing, "b.c"});
    // The tokens read before the failure remain and the list is still closed with an Eol, but
    // "b.c" is never reached. Callers therefore have to ask Tok_Failed, as the list alone looks
    // complete.
    EXPECT_EQ(currentTokens(), (std::vector<Token>{Text("a.c"), Eoa(), Eol()}));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, CLP_ALERT);
    EXPECT_EQ(messages()[0].text, "Cannot open response  file '" + missing + "'");
    EXPECT_NE(messages()[0].line2.find("Operating system error:"), std::string::npos);
    // Error 2 is ENOENT, no such file or directory.
    EXPECT_NE(messages()[0].line2.find(OS_GetErrText(2)), std::string::npos);
    EXPECT_TRUE(Tok_Failed());
}

TEST_F(ResponseFileTest, DirectoryIsNotAResponseFile)
{
    // On Unix a directory can be opened for reading, though not read like a file, so a successful
    // open alone does not prove that a response file is there. The "-c" after it is dropped, as
    // after a missing file.
    tokenize({"@" + dir, "-c"});
    EXPECT_EQ(currentTokens(), (std::vector<Token>{Eol()}));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Cannot open response  file '" + dir + "'");
    EXPECT_TRUE(Tok_Failed());
}

// A pipe reports no size; its words are read to the end all the same.
TEST_F(ResponseFileTest, PipeIsReadToItsEnd)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string text = "-c nosuch.c\n";
    for (int i = 0; i < 2000; ++i)
        text += "w" + std::to_string(i) + " ";
    // The writer runs alongside, as the pipe holds less than the text.
    std::thread writer([&] {
        // A write to a pipe may accept only part of the data, so the loop continues from the count
        // done so far.
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        // Closing the write end is what gives the reader its end of file; without it the tokenizer
        // would wait for more input forever.
        close(fds[1]);
    });
    tokenize({"@/dev/fd/" + std::to_string(fds[0])});
    writer.join();
    close(fds[0]);
    auto tokens = currentTokens();
    // "-c nosuch.c" gives Opt, Text, Text and Eoa, the 2000 words give two tokens each, and the
    // Eol is the fifth extra one. Counting back from the end, Eol and Eoa come after the last
    // word, hence size - 3.
    ASSERT_EQ(tokens.size(), 2u * 2000 + 5);
    EXPECT_EQ(tokens[2], Text("nosuch.c"));
    EXPECT_EQ(tokens[tokens.size() - 3], Text("w1999"));
    EXPECT_TRUE(messages().empty());
}

// A NUL byte would silently end the file's words early.
TEST_F(ResponseFileTest, NulByteIsAnErrorNamingTheFile)
{
    // The explicit length is needed because a string built from the literal alone would stop at
    // the NUL.
    std::string path = write("nul.rsp", std::string("-c a.c\0b.c\n", 12));
    tokenize({"@" + path, "tail"});
    // Nothing from the file is kept, not even the words ahead of the NUL, and "tail" is not read
    // either.
    EXPECT_EQ(currentTokens(), (std::vector<Token>{Eol()}));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, CLP_ERROR);
    EXPECT_EQ(messages()[0].text, "Response file '" + path + "' contains a NUL byte");
    EXPECT_TRUE(Tok_Failed());
}

TEST_F(ResponseFileTest, PendingOptionClosedAtEndOfFile)
{
    // The file ends right after the option, without a newline or a value. The end of the file must
    // close the option with an Eoa, and this is no failure.
    std::string path = write("o.rsp", "-o");
    tokenize({"@" + path});
    EXPECT_EQ(currentTokens(), (std::vector<Token>{Opt("o"), Text(""), Eoa(), Eol()}));
    EXPECT_FALSE(Tok_Failed());
}

TEST_F(ParserTest, CustomSyntaxFillsOnlyUnsetFields)
{
    ArgCompatMode = SYNTAX_CUSTOM;
    // The '+' and ':' given here are kept, so "+x:1" is an option with a value and "-y" is mere
    // text. The response character and the help separator are unset, and tokenizing writes their
    // defaults, '@' and a space, into argSyntax itself.
    argSyntax = {"+", 0, 0, ':', 0, "", nullptr};
    tokenize({"+x:1", "-y", "@z"});
    EXPECT_EQ(currentTokens(),
              (std::vector<Token>{Opt("x"), Text("x"), Eq(), Text("1"), Eoa(), Text("-y"), Eoa(), Eol()}));
    EXPECT_EQ(argSyntax.responseChar, '@');
    EXPECT_STREQ(argSyntax.helpSeparator, " ");
    // "@z" named a response file that does not exist.
    EXPECT_TRUE(Tok_Failed());
}

TEST_F(ParserTest, ResponsePrefixComparedWithoutCase)
{
    ArgCompatMode = SYNTAX_CUSTOM;
    argSyntax = {"-", ',', '=', '=', 0, "FILE:", " "};
    tokenize({"file:", "@x"});
    // A prefix alone is not a response file; without a response character
    // '@' is plain text.
    EXPECT_EQ(currentTokens(), (std::vector<Token>{Text("file:"), Eoa(), Text("@x"), Eoa(), Eol()}));
    // "File:" matches the prefix "FILE:", and the rest of the word is the path to open.
    tokenize({"File:/nonexistent/qz.rsp"});
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Cannot open response  file '/nonexistent/qz.rsp'");
}

TEST_F(ParserTest, UnknownCompatibilityModeIsFatal)
{
    ArgCompatMode = 7;
    try {
        // A fatal error leaves tokenize by throwing CLPRecoveryJump, so the next line is reached
        // only if none was raised. The message is recorded by the time the jump is caught.
        tokenize({"a"});
        FAIL() << "no fatal error";
    } catch (const CLPRecoveryJump &jump) {
        EXPECT_EQ(jump.value, -123);
    }
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Unknown parser compatibility type (7)\n");
}

TEST_F(ParserTest, ParserDebugFirstIsRemoved)
{
    // The strings must outlive argv, which only points into them. Tok_Tokenize is called directly
    // here because the test needs to see argv edited in place: the flag is taken out, the later
    // words move down one slot, and the terminating null moves with them to argv[3]. Only as the
    // first argument does the flag have this effect; the table above shows it as an ordinary
    // option further on.
    std::vector<std::string> storage = {"prog", "--parser-debug", "-c", "a.c"};
    std::vector<char *> argv;
    for (auto &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Tok_Tokenize(4, argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(currentTokens(), (std::vector<Token>{Opt("c"), Text(""), Text("a.c"), Eoa(), Eol()}));
    EXPECT_STREQ(argv[1], "-c");
    EXPECT_STREQ(argv[2], "a.c");
    EXPECT_EQ(argv[3], nullptr);
    // The trace is split: the argument list and the tokens go to standard output, the "Got arg"
    // lines to standard error.
    EXPECT_NE(out.find("Incoming arguments: \n[prog] [-c] [a.c] \n"), std::string::npos);
    EXPECT_NE(out.find("TOKEN:  'option'\n"), std::string::npos);
    EXPECT_NE(out.find("TOKEN:  'a.c'\n"), std::string::npos);
    EXPECT_NE(err.find("Got arg = '-c'\n"), std::string::npos);
}

TEST_F(ParserTest, ArgumentTooLong)
{
    std::string huge(5000, 'a');
    huge.replace(0, 3, "BEG");
    huge.replace(huge.size() - 3, 3, "END");
    // The overlong word is reported as an error but still gives a token, cut to 4095 characters,
    // which with the terminator makes the 4096 named in the message.
    tokenize({huge});
    auto tokens = currentTokens();
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].text.size(), 4095u);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, CLP_ERROR);
    EXPECT_EQ(messages()[0].text, "Command-line argument 'BEGaaaaaaaaaaaa...aaaaaaaaaaaaaEN' is much too long, "
                                  "maximum accepted length is 4096 characters");
}

TEST_F(ParserTest, CursorOperations)
{
    tokenize({"a", "b"});  // TEXT a, EOA, TEXT b, EOA, EOL
    // Stepping back from the first token returns null and leaves the cursor there, as the Take
    // below still gets "a".
    EXPECT_EQ(Tok_Back(), nullptr);
    EXPECT_EQ(Tok_Take()->kind, TOK_TEXT);
    EXPECT_EQ(Tok_Current()->kind, TOK_END_OF_ARG);
    // Advance moves first and then returns the new token, whereas Take returns the current one and
    // then moves. Back moves one step back and returns what it lands on.
    EXPECT_STREQ(Tok_Advance()->text, "b");
    EXPECT_EQ(Tok_Back()->kind, TOK_END_OF_ARG);
    while (Tok_Take()) {}
    EXPECT_EQ(Tok_Current(), nullptr);
    EXPECT_EQ(Tok_Take(), nullptr);
    EXPECT_EQ(Tok_Advance(), nullptr);
    EXPECT_TRUE(Tok_AtEnd());
    // From past the end, one step back lands on the Eol, which still counts as the end of the
    // line.
    EXPECT_EQ(Tok_Back()->kind, TOK_END_OF_LINE);
    EXPECT_TRUE(Tok_AtEnd());
    Tok_Rewind();
    EXPECT_FALSE(Tok_AtEnd());
}

TEST_F(ParserTest, CutHandsOverTheRest)
{
    std::vector<std::string> words;
    for (int i = 0; i < 14; ++i)
        words.push_back("w" + std::to_string(i));  // 28 tokens + EOL
    tokenize(words);
    ArgToken *first = Tok_At(0);
    ArgToken *cutAt = Tok_At(4);
    // The 29 tokens have taken the list past its first 16 records. Cutting at index 4 keeps w0 and
    // w1, puts a fresh Eoa and Eol after them, and leaves the cursor on that Eoa. Pointers taken
    // before the cut stay usable because the array stays in place.
    Tok_Cut(cutAt);
    EXPECT_EQ(Tok_At(0), first) << "the array must not move";
    EXPECT_EQ(currentTokens(), (std::vector<Token>{Text("w0"), Eoa(), Text("w1"), Eoa(), Eoa(), Eol()}));
    EXPECT_EQ(Tok_Current(), Tok_At(4));
}

TEST_F(ParserTest, CopyTextAndDescribe)
{
    // Index 0 is the option, 1 its text "pt", 2 the long text and 3 the comma.
    tokenize({"-opt", "abcdefghij", ","});
    char buffer[8];
    EXPECT_STREQ(Tok_CopyText(Tok_At(0), buffer, sizeof buffer, true), "opt");
    // Eight bytes hold seven characters and the terminator. The last argument decides whether such
    // a cut is reported: false stays silent, true adds the warning checked below.
    EXPECT_STREQ(Tok_CopyText(Tok_At(2), buffer, sizeof buffer, false), "abcdefg");
    EXPECT_TRUE(messages().empty());
    EXPECT_STREQ(Tok_CopyText(Tok_At(2), buffer, sizeof buffer, true), "abcdefg");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, CLP_WARNING);
    EXPECT_EQ(messages()[0].text, "Token 'abcdefg[...cdefghij]' was truncated to 8 characters");
    EXPECT_STREQ(Tok_Describe(Tok_At(0)), "option");
    EXPECT_STREQ(Tok_Describe(Tok_At(2)), "abcdefghij");
    EXPECT_STREQ(Tok_Describe(Tok_At(3)), "comma");
    EXPECT_STREQ(Tok_CopyText(Tok_At(3), buffer, sizeof buffer, false), "comma");
    // A kind that is not known gets a fixed text, so describing it does not touch its null text
    // pointer.
    ArgToken bogus = {9, nullptr};
    EXPECT_STREQ(Tok_Describe(&bogus), "<error>");
    ArgToken eq = {TOK_EQUALS, nullptr};
    EXPECT_STREQ(Tok_Describe(&eq), "equals");
    // The wording depends on the current mode, since this syntax accepts a colon as well as an
    // equals sign between a name and its value.
    ArgCompatMode = SYNTAX_VCSTYLE;
    EXPECT_STREQ(Tok_Describe(&eq), "colon or equals");
}

TEST_F(ParserTest, ArgumentVector)
{
    ArgList list;
    ArgList_Init(&list);
    // Words start at index 1, leaving slot 0 of argv free, and last is the index of the word being
    // built.
    EXPECT_EQ(list.last, 1);
    EXPECT_EQ(list.capacity, 16);
    Arg_ToArgv(&list, TOK_OPTION, nullptr);
    Arg_ToArgv(&list, TOK_TEXT, "map");
    Arg_ToArgv(&list, TOK_EQUALS, nullptr);
    Arg_ToArgv(&list, TOK_TEXT, "x");
    Arg_ToArgv(&list, TOK_COMMA, nullptr);
    Arg_ToArgv(&list, TOK_TEXT, "y");
    Arg_ToArgv(&list, TOK_END_OF_ARG, nullptr);
    // A second end token finds no word open and adds no empty one, so the doubled Eoa the
    // tokenizer can produce is harmless here.
    Arg_ToArgv(&list, TOK_END_OF_ARG, nullptr);
    Arg_ToArgv(&list, TOK_TEXT, "b.o");
    // The flag puts the word at index 1, ahead of the finished "-map=x,y" and of "b.o", which is
    // still open. Both move up one slot, so last goes from 2 to 3.
    Arg_ToArgv(&list, TOK_TEXT | ARG_INSERT_FIRST, "first");
    EXPECT_EQ(list.last, 3);
    EXPECT_STREQ(list.argv[1], "first");
    EXPECT_STREQ(list.argv[2], "-map=x,y");
    EXPECT_STREQ(list.argv[3], "b.o");
    KXArgVector out;
    ArgList_Export(&list, &out);
    // The record is packed: read its fields by value.
    int32_t argc = out.argc;
    char **argv = out.argv;
    void *word3 = out.word3;
    EXPECT_EQ(argc, 4);
    // The exported vector shares the list's array and is not a copy, so it must not be used after
    // ArgList_Free.
    EXPECT_EQ(argv, list.argv);
    EXPECT_EQ(word3, nullptr);
    int grown = 0;
    for (int i = 0, capacity = list.capacity; i < 40000; ++i) {
        Arg_ToArgv(&list, TOK_END_OF_LINE, nullptr);
        if (list.capacity != capacity) {
            // Doubling keeps a long command line linear.
            EXPECT_EQ(list.capacity, 2 * capacity);
            capacity = list.capacity;
            ++grown;
        }
    }
    // Twelve doublings of 16 give 65536 slots, enough even if each of the 40000 calls took one.
    EXPECT_LE(grown, 12);
    EXPECT_GE(list.capacity, list.last);
    // The slot at last is null while no word is open, which keeps the vector null-terminated.
    EXPECT_EQ(list.argv[list.last], nullptr);
    ArgList_Free(&list);

    ArgList empty;
    ArgList_Init(&empty);
    ArgList_Export(&empty, &out);
    argc = out.argc;
    // last is 1 here too, but its slot is empty and does not count; above, slot 3 held "b.o" and
    // made argc 4.
    EXPECT_EQ(argc, 1);
    ArgList_Free(&empty);

    ArgList none = {};
    // On a zeroed list that ArgList_Init never saw, an end token allocates nothing.
    Arg_ToArgv(&none, TOK_END_OF_ARG, nullptr);
    EXPECT_EQ(none.argv, nullptr);
    // A kind that cannot be turned into argument text is fatal: the message is recorded and the
    // call leaves by the throw.
    EXPECT_THROW(Arg_ToArgv(&linkargs, 6, "x"), CLPRecoveryJump);
    EXPECT_EQ(messages().back().text, "Unknown token (6)");
}

}  // namespace
