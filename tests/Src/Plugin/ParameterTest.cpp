/*
 * Feeds short word lists through the tokenizer into Params_Parse, one parameter record at a time,
 * and checks the return value, the bytes left in the record's variable and the messages logged.
 * The fixture's apply() does the usual round: clear the log, tokenize, push a list and an option
 * frame, parse, pop. The token position survives that round, so a test can then ask what was
 * consumed. Tests that need a special starting token, or no frames at all, run the steps by hand.
 * Param_IsDefault and Param_Help are checked on the same kinds of record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Src/OSLib/MacFileTypes.h"
#include "Src/OSLib/Posix.h"
#include "Src/Plugin/Parameter.h"
#include "tests/Src/Plugin/ParserTestSupport.h"

using namespace parsertest;

namespace {

class ParameterTest : public ParserTest {
protected:
    void SetUp() override
    {
        ParserTest::SetUp();
        // Set after the base SetUp so that these values are the ones in force. The '-' lets "-c"
        // read as an option, and ',' and '=' act as separators in the words used below.
        argSyntax = {"-", ',', '=', '=', '@', "", " "};
    }

    // Reads and applies `param` as the parameter of an option "-opt" given
    // `words` after it.
    int apply(PARAM_T *param, const std::vector<std::string> &words, int flags = 0)
    {
        // Each call starts with an empty log, so a check after several calls sees the messages of
        // the last one.
        messages().clear();
        tokenize(words);
        // The option frame sits on top of the list frame, so the pops below must run in the
        // opposite order. A CLPRecoveryJump thrown by Params_Parse skips both pops, which is why
        // the tests expecting one make that their last call.
        Args_Push(OSTACK_LIST, &list, nullptr);
        Args_Push(OSTACK_OPTION, &option, "opt");
        std::snprintf(curopt, sizeof curopt, "opt");
        int result = Params_Parse(param, flags);
        Args_Pop(OSTACK_OPTION);
        Args_Pop(OSTACK_LIST);
        return result;
    }

    // Any count other than one gives a placeholder text, so a comparison fails showing the count
    // instead of indexing an empty log.
    std::string onlyMessage() const
    {
        if (messages().size() != 1)
            return "<" + std::to_string(messages().size()) + " messages>";
        return messages()[0].text;
    }

    OptionList list = {nullptr, 0, nullptr};
    Option option = {"opt", 0, nullptr, nullptr, nullptr, nullptr};
};

// Ending of messages reported while the option frame is in place. The two messages that accompany
// a CLPRecoveryJump are compared without it.
const std::string kSuffix = "\nwhile parsing option '-opt'";

// One row: the word to parse, the limits of the record, and what must come back. With result 0,
// `stored` is 77, meaning that nothing was written.
struct NumberCase {
    const char *text;
    // Width of the variable in bytes: 1, 2 or 4.
    uint8_t size;
    // Nonzero turns a value out of range into a warning and stores the nearest bound: 12 in 0 - 8
    // becomes 8, and 1 in 2 - 8 becomes 2. With zero the same situation is an error.
    uint8_t clip;
    // Both zero means the full range of the width, so 65536 in two bytes is reported against 0 -
    // 65535.
    uint32_t lo, hi;
    int result;
    uint32_t stored;
    const char *message;  // "" for none
    int kind;
};

TEST_F(ParameterTest, Numbers)
{
    // The prefix picks the base: 0x, 0X or $ for hexadecimal, a leading 0 for octal, otherwise
    // decimal. Thus 0x1F is 1*16+15 and 037 is 3*8+7, both 31, while "08" fails because 8 is no
    // octal digit. A value beyond 32 bits gets the overflow message; one that fits 32 bits but not
    // the record gets the range message.
    const NumberCase cases[] = {
        {"0x1F", 4, 0, 0, 0, 1, 31, "", 0},
        {"0X1f", 4, 0, 0, 0, 1, 31, "", 0},
        {"$1F", 4, 0, 0, 0, 1, 31, "", 0},
        {"037", 4, 0, 0, 0, 1, 31, "", 0},
        {"31", 4, 0, 0, 0, 1, 31, "", 0},
        {"0", 4, 0, 0, 0, 1, 0, "", 0},
        {"08", 4, 0, 0, 0, 0, 77, "Invalid octal constant '08'", CLP_ERROR},
        {"12a", 4, 0, 0, 0, 0, 77, "Invalid decimal constant '12a'", CLP_ERROR},
        {"0x", 4, 0, 0, 0, 0, 77, "Invalid hexadecimal constant '0x'", CLP_ERROR},
        {"$g", 4, 0, 0, 0, 0, 77, "Invalid hexadecimal constant '$g'", CLP_ERROR},
        {"", 4, 0, 0, 0, 0, 77, "Invalid constant ''", CLP_ERROR},
        {"1.5", 4, 0, 0, 0, 0, 77, "Invalid decimal constant '1.5'", CLP_ERROR},
        {"4294967296", 4, 0, 0, 0, 0, 77, "Numeric constant '4294967296' overflowed 32-bit range", CLP_ERROR},
        {"99999999999999999999999", 4, 0, 0, 0, 0, 77,
         "Numeric constant '99999999999999999999999' overflowed 32-bit range", CLP_ERROR},
        {"4294967295", 4, 0, 0, 0, 1, 4294967295u, "", 0},
        {"65535", 2, 0, 0, 0, 1, 65535, "", 0},
        {"65536", 2, 0, 0, 0, 0, 77, "Numeric constant 65536 is out of the legal range 0 - 65535", CLP_ERROR},
        {"256", 1, 0, 0, 0, 0, 77, "Numeric constant 256 is out of the legal range 0 - 255", CLP_ERROR},
        {"12", 1, 1, 0, 8, 1, 8, "Numeric constant 12 is out of the legal range 0 - 8; clipping to 8", CLP_WARNING},
        {"1", 1, 1, 2, 8, 1, 2, "Numeric constant 1 is out of the legal range 2 - 8; clipping to 2", CLP_WARNING},
        {"9", 1, 0, 2, 8, 0, 77, "Numeric constant 9 is out of the legal range 2 - 8", CLP_ERROR},
        {"5", 1, 0, 2, 8, 1, 5, "", 0},
    };
    for (const auto &c : cases) {
        // Filled with a marker byte so that stray writes show up. A four-byte variable at storage
        // + 1 takes up exactly the rest of the array.
        unsigned char storage[5] = {0x4D, 0x4D, 0x4D, 0x4D, 0x4D};
        // An odd address: the variables need not be aligned.
        NUM_T record = {{PT_NUMBER, 0, nullptr, nullptr}, c.size, c.clip, c.lo, c.hi, storage + 1};
        EXPECT_EQ(apply(&record, {c.text}), c.result) << c.text;
        // Starts as the value failing rows expect; it is replaced below when the parse succeeds.
        uint32_t stored = 77;
        if (c.result) {
            if (c.size == 1)
                stored = storage[1];
            if (c.size == 2) {
                // Copied with memcpy because storage + 1 may not be aligned for a uint16_t.
                uint16_t v;
                std::memcpy(&v, storage + 1, 2);
                stored = v;
                EXPECT_EQ(storage[3], 0x4D) << "nothing beyond two bytes";
            }
            if (c.size == 4)
                std::memcpy(&stored, storage + 1, 4);
        } else {
            EXPECT_EQ(storage[1], 0x4D) << c.text << ": nothing stored";
        }
        EXPECT_EQ(stored, c.stored) << c.text;
        if (*c.message) {
            EXPECT_EQ(onlyMessage(), c.message + kSuffix) << c.text;
            // The count was already checked above; this guard keeps a failure there from turning
            // into an access to an empty vector.
            if (!messages().empty()) {
                EXPECT_EQ(messages()[0].kind, c.kind) << c.text;
            }
        } else {
            EXPECT_TRUE(messages().empty()) << c.text << ": " << onlyMessage();
        }
    }
}

TEST_F(ParameterTest, Strings)
{
    char var[64];
    // The size of 64 includes the terminator, which leaves 63 characters for text.
    STRING_T record = {{PT_STRING, 0, nullptr, nullptr}, 64, 0, var};
    std::string s63(63, 'x');
    EXPECT_EQ(apply(&record, {s63}), 1);
    EXPECT_EQ(std::string(var), s63);
    EXPECT_TRUE(messages().empty());

    // 16 + 43 + 5 = 64 characters, one too many. The parse fails, yet the first 63 are still
    // stored, and the message shortens the text to its first 16 and last 5 characters.
    std::string s64 = "ABCDEFGHIJKLMNOP" + std::string(43, 'y') + "vwxyz";
    EXPECT_EQ(apply(&record, {s64}), 0);
    EXPECT_EQ(std::string(var), s64.substr(0, 63));
    EXPECT_EQ(onlyMessage(),
              "String constant 'ABCDEFGHIJKLMNOP...vwxyz' too long, expected maximum 63 characters" + kSuffix);

    unsigned char pvar[16];
    // The 1 selects a length byte in front of the text: "hello" is stored as 5 followed by its
    // five characters.
    STRING_T prefixed = {{PT_STRING, 0, nullptr, nullptr}, 16, 1, reinterpret_cast<char *>(pvar)};
    EXPECT_EQ(apply(&prefixed, {"hello"}), 1);
    EXPECT_EQ(pvar[0], 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(pvar + 1), 5), "hello");
}

struct IdentCase {
    uint8_t which;
    const char *text;
    std::vector<std::string> warnings;
};

// Bad characters are reported as warnings, one for each, in the order they occur, and the text is
// stored unchanged. PT_SYMBOL accepts '?', '@', '.' and '#' in these rows, whereas PT_IDENT
// complains about '.'.
TEST_F(ParameterTest, IdentifiersAndSymbols)
{
    const IdentCase cases[] = {
        {PT_IDENT, "a$_9", {}},
        {PT_IDENT, "9abc", {"Identifier '9abc' cannot start with a digit"}},
        {PT_IDENT,
         "a-b.c",
         {"Identifier 'a-b.c' cannot contain the character '-'",
          "Identifier 'a-b.c' cannot contain the character '.'"}},
        {PT_SYMBOL, "?f@@YAHXZ", {}},
        {PT_SYMBOL, "_x.y$#", {}},
        {PT_SYMBOL, "a-b", {"Identifier 'a-b' cannot contain the character '-'"}},
    };
    for (const auto &c : cases) {
        char var[32];
        STRING_T record = {{c.which, 0, nullptr, nullptr}, 32, 0, var};
        EXPECT_EQ(apply(&record, {c.text}), 1) << c.text << ": warnings do not fail";
        EXPECT_STREQ(var, c.text);
        std::vector<std::string> expected;
        for (auto &w : c.warnings)
            expected.push_back(w + kSuffix);
        EXPECT_EQ(texts(CLP_WARNING), expected) << c.text;
    }
}

// PT_ONOFF stores 1 for "on" and PT_OFFON stores 0; the negated flag inverts that once more, so
// PT_OFFON with "on" and the flag ends at 1. Case is ignored.
TEST_F(ParameterTest, OnOff)
{
    struct Case {
        uint8_t which;
        const char *text;
        int flags;
        int result;
        uint8_t stored;
    } cases[] = {
        {PT_ONOFF, "ON", 0, 1, 1},
        {PT_ONOFF, "off", 0, 1, 0},
        {PT_OFFON, "on", 0, 1, 0},
        {PT_OFFON, "Off", 0, 1, 1},
        {PT_ONOFF, "on", PARAMPARSEFLAGS_NEGATED, 1, 0},
        {PT_OFFON, "on", PARAMPARSEFLAGS_NEGATED, 1, 1},
        {PT_ONOFF, "maybe", 0, 0, 9},
    };
    for (const auto &c : cases) {
        // 9 is neither possible result, so the failing row can show that the variable was left
        // alone.
        uint8_t var = 9;
        ONOFF_T record = {{c.which, 0, nullptr, nullptr}, &var};
        EXPECT_EQ(apply(&record, {c.text}, c.flags), c.result) << c.text;
        EXPECT_EQ(var, c.stored) << c.text;
    }
    // Relies on "maybe" being the last row, since each apply() clears the log.
    EXPECT_EQ(onlyMessage(), "Expected 'on' or 'off', but got 'maybe'" + kSuffix);
}

TEST_F(ParameterTest, FourCharacterCodes)
{
    uint32_t code = 0;
    FILETYPE_T record = {{PT_FILETYPE, 0, nullptr, nullptr}, &code, 0};
    EXPECT_EQ(apply(&record, {"ab"}), 1);
    // The first character lands in the highest byte and short codes are padded with spaces: 'a'
    // 0x61, 'b' 0x62, then 0x20 twice.
    EXPECT_EQ(code, 0x61622020u);
    EXPECT_EQ(apply(&record, {"TEXT"}), 1);
    EXPECT_EQ(code, 0x54455854u);
    EXPECT_EQ(apply(&record, {"abcde"}), 0);
    // The code from the previous call is still there: a text that is too long stores nothing.
    EXPECT_EQ(code, 0x54455854u);
    EXPECT_EQ(onlyMessage(), "Four-char type 'abcde' is too long, expected maximum four characters" + kSuffix);
}

TEST_F(ParameterTest, FilePaths)
{
    char cwd[256];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // For the root directory the base is empty, as "/" + "/x.c" would give a double slash.
    std::string base = std::string(cwd) == "/" ? "" : cwd;

    char var[300];
    FILEPATH_T record = {{PT_FILEPATH, 0, nullptr, nullptr}, 0, nullptr, var, 255};
    // A relative path is made absolute and "sub/.." is folded away, without this test creating any
    // "sub".
    EXPECT_EQ(apply(&record, {"sub/../x.c"}), 1);
    EXPECT_EQ(std::string(var), base + "/x.c");
    // Empty text stays empty; it does not become the current directory.
    EXPECT_EQ(apply(&record, {""}), 1);
    EXPECT_STREQ(var, "");

    unsigned char pvar[256];
    // Here the path is stored behind a length byte, and a maximum of 0 does not reject its 8
    // characters.
    FILEPATH_T prefixed = {{PT_FILEPATH, 0, nullptr, nullptr}, 1, nullptr, reinterpret_cast<char *>(pvar), 0};
    EXPECT_EQ(apply(&prefixed, {"/tmp/y.h"}), 1);
    EXPECT_EQ(pvar[0], 8);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(pvar + 1), 8), "/tmp/y.h");

    // Unlike an overlong string, an overlong path is not cut to fit: the old content must survive.
    // The message shows the last 32 of the path's 34 characters after "...".
    FILEPATH_T shortVar = {{PT_FILEPATH, 0, nullptr, nullptr}, 0, nullptr, var, 20};
    std::strcpy(var, "keep");
    EXPECT_EQ(apply(&shortVar, {"/a/very/long/directory/name/file.c"}), 0);
    EXPECT_STREQ(var, "keep");
    EXPECT_EQ(onlyMessage(), "Filename or directory '.../very/long/directory/name/file.c' is too long, "
                             "expected maximum 20 characters" +
                                 kSuffix);

    // The name of 300 characters is refused as a path, with a system error text, instead of being
    // measured against the record's maximum of 255.
    std::string tooLong = "/" + std::string(300, 'p');
    EXPECT_EQ(apply(&record, {tooLong}), 0);
    EXPECT_EQ(onlyMessage(), "File path '" + tooLong + "' not accepted\n(" + OS_GetErrText(36) + ")" + kSuffix);
}

TEST_F(ParameterTest, BitsAndFixedValues)
{
    uint8_t byte = 0xF0;
    // The first mask is switched on and the second off: 0xF0 without 0x10 is 0xE0, plus 0x01 gives
    // 0xE1. The record counts as default when the variable already has both properties, so 0x11
    // does not.
    MASK_T mask = {{PT_MASK, PF_NOARG, nullptr, nullptr}, 1, 0x01, 0x10, &byte};
    EXPECT_EQ(apply(&mask, {}), 1);
    EXPECT_EQ(byte, 0xE1);
    EXPECT_TRUE(Param_IsDefault(&mask));
    byte = 0x11;
    EXPECT_FALSE(Param_IsDefault(&mask));
    // Negation swaps the two masks: from 0x11, bit 0x01 is cleared and 0x10 is kept on, leaving
    // 0x10.
    EXPECT_EQ(apply(&mask, {}, PARAMPARSEFLAGS_NEGATED), 1);
    EXPECT_EQ(byte, 0x10);

    // Uses an odd address again, with the highest and the lowest bit of a four-byte mask.
    unsigned char wide[5] = {0, 0, 0, 0, 0};
    MASK_T mask4 = {{PT_MASK, PF_NOARG, nullptr, nullptr}, 4, 0x80000001u, 0, wide + 1};
    EXPECT_EQ(apply(&mask4, {}), 1);
    uint32_t w;
    std::memcpy(&w, wide + 1, 4);
    EXPECT_EQ(w, 0x80000001u);

    uint16_t half = 0x0F0F;
    // The bits are flipped, not set: 0x0F0F xor 0x0101 is 0x0E0E.
    TOGGLE_T toggle = {{PT_TOGGLE, PF_NOARG, nullptr, nullptr}, 2, 0x0101, &half};
    EXPECT_FALSE(Param_IsDefault(&toggle));
    EXPECT_EQ(apply(&toggle, {}), 1);
    EXPECT_EQ(half, 0x0E0E);

    uint8_t flag = 7;
    // Overwrites the whole variable, 7 becoming 1, and is default once the variable equals the
    // value.
    SET_T set1 = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &flag};
    EXPECT_FALSE(Param_IsDefault(&set1));
    EXPECT_EQ(apply(&set1, {}), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(Param_IsDefault(&set1));
    EXPECT_EQ(apply(&set1, {}, PARAMPARSEFLAGS_NEGATED), 1);
    EXPECT_EQ(flag, 0);
    SET_T set5 = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 5, &flag};
    EXPECT_EQ(apply(&set5, {}, PARAMPARSEFLAGS_NEGATED), 1);
    EXPECT_EQ(flag, 5) << "only 0 and 1 are inverted";

    char text[16] = "old";
    SETSTRING_T setText = {{PT_SETSTRING, PF_NOARG, nullptr, nullptr}, "new", 0, text};
    EXPECT_FALSE(Param_IsDefault(&setText));
    EXPECT_EQ(apply(&setText, {}), 1);
    EXPECT_STREQ(text, "new");
    EXPECT_TRUE(Param_IsDefault(&setText));
    char ptext[16] = {};
    // The text carries its own length byte, 2, in front of "hi". The hex escape ends there because
    // 'h' is no hex digit. The comparison below takes three bytes so that the length byte is
    // included.
    SETSTRING_T setPText = {{PT_SETSTRING, PF_NOARG, nullptr, nullptr}, "\x02hi", 1, ptext};
    EXPECT_EQ(apply(&setPText, {}), 1);
    EXPECT_EQ(std::string(ptext, 3), "\x02hi");
    EXPECT_TRUE(Param_IsDefault(&setPText));
    EXPECT_TRUE(messages().empty());
}

// Log shared by handler() and setter(), living as long as the process, so a test must clear it
// before counting on its content.
std::vector<std::string> seen;

// Records what a callback was given, and returns 0 for the text "bad" so that a failing callback
// can be tested.
int handler(const char *option, void *arg, const char *text, int flags)
{
    seen.push_back(std::string(option) + "|" + static_cast<const char *>(arg) + "|" + (text ? text : "(null)") + "|" +
                   std::to_string(flags));
    return std::string(text ? text : "") != "bad";
}

// Tells a missing value from an empty one: a null value logs "X", an empty one "X=.". The closing
// dot marks where the value ends.
int setter(const char *name, const char *value)
{
    seen.push_back(std::string(name) + (value ? std::string("=") + value + "." : std::string()));
    return 1;
}

TEST_F(ParameterTest, CallbacksAndVariables)
{
    seen.clear();
    GENERIC_T callback = {{PT_CALLBACK, 0, nullptr, nullptr}, handler, const_cast<char *>("data"), nullptr};
    EXPECT_EQ(apply(&callback, {"value"}), 1);
    EXPECT_EQ(apply(&callback, {"bad"}), 0);
    // The callback sees flags of 16 although apply() passed 0, and its return value of 0 for "bad"
    // became the result of the parse.
    EXPECT_EQ(seen, (std::vector<std::string>{"opt|data|value|16", "opt|data|bad|16"}));

    seen.clear();
    VARIABLE_T variable = {{PT_VARIABLE, PF_OPTARG | PF_VALUE, nullptr, nullptr}, setter, nullptr};
    EXPECT_EQ(apply(&variable, {"X"}), 1);
    EXPECT_EQ(apply(&variable, {"X="}), 1);
    EXPECT_EQ(apply(&variable, {"X=1"}), 1);
    EXPECT_EQ(apply(&variable, {"Y=a b"}), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"X", "X=.", "X=1.", "Y=a b."}));
    // PF_OPTARG does not make the name itself optional; without any word the parse fails.
    EXPECT_EQ(apply(&variable, {}), 0);
    EXPECT_EQ(onlyMessage(), "Variable name missing" + kSuffix);

    // Not executed: the value part is read too, and nothing is called.
    seen.clear();
    // Run without apply(), so no frames are pushed. The second word shows where reading stops: the
    // current token must be the end of "X=1", not "next".
    tokenize({"X=1", "next"});
    EXPECT_EQ(Params_Parse(&variable, PARAMPARSEFLAGS_NOT_EXECUTED), 1);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Tok_Current()->kind, TOK_END_OF_ARG);
}

TEST_F(ParameterTest, IfArgument)
{
    uint8_t level = 0;
    NUM_T withArg = {{PT_NUMBER, 0, "n", nullptr}, 1, 0, 0, 9, &level};
    SET_T withoutArg = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 4, &level};
    // Chooses between two records by whether an argument is present: "7" goes to the number
    // record, no word to the one that sets 4. A malformed argument such as "x" still goes to the
    // number record and fails there.
    IFARG_T record = {{PT_IFARG, PF_OPTARG, nullptr, nullptr}, &withArg, "level n", &withoutArg, "level 4"};
    EXPECT_EQ(apply(&record, {"7"}), 1);
    EXPECT_EQ(level, 7);
    EXPECT_EQ(apply(&record, {}), 1);
    EXPECT_EQ(level, 4);
    EXPECT_EQ(apply(&record, {"x"}), 0);
    EXPECT_EQ(onlyMessage(), "Invalid decimal constant 'x'" + kSuffix);

    IFARG_T noWith = {{PT_IFARG, PF_OPTARG, nullptr, nullptr}, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(apply(&noWith, {}), 1) << "nothing happens without either";
    // With an argument present the null record would have to be applied, which raises the recovery
    // jump.
    EXPECT_THROW(apply(&noWith, {"3"}), CLPRecoveryJump);
    EXPECT_EQ(messages().back().text, "PARAM_T is NULL");
}

TEST_F(ParameterTest, ArgumentShapes)
{
    // The variable is null throughout, as these calls test how the argument is found, not what is
    // stored.
    STRING_T required = {{PT_STRING, 0, nullptr, nullptr}, 32, 0, nullptr};
    EXPECT_EQ(apply(&required, {}), 0);
    EXPECT_EQ(onlyMessage(), "Argument(s) expected" + kSuffix);
    EXPECT_EQ(apply(&required, {"-c"}), 0);
    EXPECT_EQ(onlyMessage(), "Expected parameter, but got option" + kSuffix);
    EXPECT_EQ(apply(&required, {",x"}), 1) << "a separator in front is stepped over";

    GENERIC_T none = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, handler, const_cast<char *>("n"), nullptr};
    // "=x" splits into an empty text, '=' and "x". The steps are done by hand so that parsing can
    // begin at the '='.
    tokenize({"=x"});
    Args_Push(OSTACK_LIST, &list, nullptr);
    Args_Push(OSTACK_OPTION, &option, "opt");
    Tok_Advance();  // past the empty text before '='
    messages().clear();
    EXPECT_EQ(Params_Parse(&none, 0), 0);
    EXPECT_EQ(onlyMessage(), "Encountered extraneous arguments" + kSuffix);
    // Goes back to the start and again past the empty text, so that the next parse also begins at
    // '='.
    Tok_Rewind();
    Tok_Advance();
    EXPECT_EQ(Params_Parse(&none, PARAMPARSEFLAGS_KEYWORDS), 1) << "an option with keywords steps over '='";
    EXPECT_STREQ(Tok_Current()->text, "x");
    Tok_Rewind();
    Tok_Advance();
    EXPECT_EQ(Params_Parse(&none, PARAMPARSEFLAGS_NESTED), 1) << "inside a keyword list '=' is left alone";
    EXPECT_EQ(Tok_Current()->kind, TOK_EQUALS);
    Args_Pop(OSTACK_OPTION);
    Args_Pop(OSTACK_LIST);

    // 16 is not a kind the parser handles, so it raises the recovery jump instead of returning 0.
    PARAM_T bogus = {16, 0, nullptr, nullptr};
    EXPECT_THROW(apply(&bogus, {}), CLPRecoveryJump);
    EXPECT_EQ(messages().back().text, "Unhandled PARAM_T (16)");
}

TEST_F(ParameterTest, OptionalArgumentSkipsNonTextFiles)
{
    // Files beginning with these 8 bytes get a type that does not count as text.
    static const FileTypeMapping mapping[] = {{0x42494E46, "QZBINARY", 8, 0, nullptr}};  // 'BINF'
    static const FileTypeMappingList mappingList = {1, mapping};
    // Keeps the list from being added a second time if the test is repeated in one process.
    static bool registered = false;
    if (!registered)
        OS_AddFileTypeMappingList(nullptr, &mappingList);
    registered = true;

    char tmpl[] = "/tmp/qzparamXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string bin = std::string(tmpl) + "/lib.bin", text = std::string(tmpl) + "/notes.txt";
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before the parse looks at it.
    std::ofstream(bin) << "QZBINARY and more";
    std::ofstream(text) << "plain words";

    char var[256] = "unset";
    STRING_T optional = {{PT_STRING, PF_OPTARG, nullptr, nullptr}, 256, 0, var};
    // Refusing the file is no failure: the parse returns 1, warns, and applies the parameter as if
    // no argument had been given.
    EXPECT_EQ(apply(&optional, {bin}), 1);
    EXPECT_STREQ(var, "") << "applied without an argument";
    EXPECT_EQ(onlyMessage(), "Not using non-text file '" + bin + "' as optional argument" + kSuffix);
    EXPECT_EQ(messages()[0].kind, CLP_WARNING);
    EXPECT_STREQ(Tok_Current()->text, bin.c_str()) << "the word stays for the next item";

    EXPECT_EQ(apply(&optional, {text}), 1);
    EXPECT_EQ(std::string(var), text);
    EXPECT_TRUE(messages().empty());

    EXPECT_EQ(apply(&optional, {"", "later"}), 1);
    EXPECT_STREQ(var, "") << "an empty piece means no argument";
    EXPECT_EQ(Tok_Current()->kind, TOK_END_OF_ARG);

    std::remove(bin.c_str());
    std::remove(text.c_str());
    rmdir(tmpl);
}

// Within a parse the names of the current directory are read once; the
// answers must be those of looking each word up on the file system.
TEST_F(ParameterTest, OptionalArgumentInAParseSkipsNonTextFilesOfTheCurrentDirectory)
{
    // Uses its own signature, so the test does not depend on the mapping added by the one before.
    static const FileTypeMapping mapping[] = {{0x42494E47, "QZBINARX", 8, 0, nullptr}};  // 'BING'
    static const FileTypeMappingList mappingList = {1, mapping};
    static bool registered = false;
    if (!registered)
        OS_AddFileTypeMappingList(nullptr, &mappingList);
    registered = true;

    char tmpl[] = "/tmp/qzparamXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // Bare words such as "lib.bin" are looked up in the current directory, so the test has to move
    // there and return at the end.
    ASSERT_EQ(chdir(tmpl), 0);
    std::ofstream("lib.bin") << "QZBINARX and more";
    std::ofstream("notes.txt") << "plain words";
    mkdir("sub", 0777);
    std::ofstream("sub/deep.bin") << "QZBINARX too";

    // A word is refused when it leads to an existing non-text file, by whatever path. Absent
    // names, directories and text files are taken. "LIB.BIN" counts as absent, which presumes a
    // file system that distinguishes case.
    struct Case {
        const char *word;
        bool taken;
    } cases[] = {
        {"lib.bin", false},   {"notes.txt", true},     {"absent.bin", true},      {"sub", true},
        {"./lib.bin", false}, {"sub/deep.bin", false}, {"sub/../lib.bin", false}, {"LIB.BIN", true},
    };
    // The same table runs with and without the directory names being held, and both rounds must
    // agree.
    for (bool inParse : {true, false}) {
        // Must come after the files above are created, because the names are read once for the
        // parse.
        if (inParse)
            Param_BeginFileNames();
        for (const Case &c : cases) {
            char var[256] = "unset";
            STRING_T optional = {{PT_STRING, PF_OPTARG, nullptr, nullptr}, 256, 0, var};
            EXPECT_EQ(apply(&optional, {c.word}), 1) << c.word;
            EXPECT_EQ(std::string(var), c.taken ? c.word : "") << c.word << (inParse ? " in a parse" : "");
            EXPECT_EQ(messages().empty(), c.taken) << c.word;
        }
        if (inParse)
            Param_EndFileNames();
    }

    // These names are relative, so they are removed before leaving the directory, and "sub" is
    // emptied before its rmdir.
    std::remove("sub/deep.bin");
    rmdir("sub");
    std::remove("lib.bin");
    std::remove("notes.txt");
    ASSERT_EQ(chdir(before), 0);
    rmdir(tmpl);
}

TEST_F(ParameterTest, HelpTexts)
{
    struct Expect {
        const char *name, *description, *current;
    };
    // Turns the three results into strings, writing "(null)" for a null pointer, so that they can
    // be compared as one vector.
    auto help = [](PARAM_T *p) {
        const char *n, *d, *c;
        Param_Help(p, &n, &d, &c);
        return std::vector<std::string>{n ? n : "(null)", d ? d : "(null)", c ? c : "(null)"};
    };
    uint8_t small = 3;
    NUM_T num1 = {{PT_NUMBER, 0, nullptr, nullptr}, 1, 0, 0, 8, &small};
    EXPECT_EQ(help(&num1), (std::vector<std::string>{"byte", "range 0 - 8", "3"}));
    uint32_t big = 0x20000;
    // A name given in the record replaces the default one for its width. The larger numbers are
    // shown in hexadecimal, while the range 0 - 8 above stays decimal.
    NUM_T num4 = {{PT_NUMBER, 0, "size", nullptr}, 4, 0, 0, 0x100000, &big};
    EXPECT_EQ(help(&num4), (std::vector<std::string>{"size", "range 0x0 - 0x100000", "0x20000"}));
    // With both bounds zero there is no range to describe, and with a null variable no current
    // value.
    NUM_T num2 = {{PT_NUMBER, 0, nullptr, nullptr}, 2, 0, 0, 0, nullptr};
    EXPECT_EQ(help(&num2), (std::vector<std::string>{"short", "(null)", "(null)"}));

    char str[8] = "";
    // The maximum is one less than the size of 8, for the terminator, and an empty string is shown
    // as "none".
    STRING_T s = {{PT_IDENT, 0, nullptr, nullptr}, 8, 0, str};
    EXPECT_EQ(help(&s), (std::vector<std::string>{"identifier", "maximum length 7 chars", "none"}));
    std::strcpy(str, "abc");
    EXPECT_EQ(help(&s)[2], "'abc'");

    uint8_t on = 1;
    // The stored 1 reads as "off" because this kind is inverted.
    ONOFF_T offon = {{PT_OFFON, 0, nullptr, nullptr}, &on};
    EXPECT_EQ(help(&offon), (std::vector<std::string>{"off|on", "(null)", "off"}));

    uint32_t type = 0x54455854;
    // The final 1 makes the name "creator"; the code is shown as its four characters, 0x54 being
    // 'T'.
    FILETYPE_T ft = {{PT_FILETYPE, 0, nullptr, nullptr}, &type, 1};
    EXPECT_EQ(help(&ft), (std::vector<std::string>{"creator", "(null)", "'TEXT'"}));

    // A callback taking no argument has no name to show, while one that takes an argument but
    // names none gets "xxx".
    GENERIC_T cbNoArg = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, handler, nullptr, "does it"};
    EXPECT_EQ(help(&cbNoArg), (std::vector<std::string>{"(null)", "does it", "(null)"}));
    GENERIC_T cbArg = {{PT_CALLBACK, 0, nullptr, nullptr}, handler, nullptr, nullptr};
    EXPECT_EQ(help(&cbArg)[0], "xxx");

    // The brackets mark the value as optional under PF_OPTARG; without that flag the name is
    // followed by "=...".
    VARIABLE_T var = {{PT_VARIABLE, PF_OPTARG, "name", nullptr}, setter, "value"};
    EXPECT_EQ(help(&var)[0], "name[=value]");
    VARIABLE_T var2 = {{PT_VARIABLE, 0, nullptr, nullptr}, setter, nullptr};
    EXPECT_EQ(help(&var2)[0], "var=...");

    uint8_t level = 2;
    NUM_T withArg = {{PT_NUMBER, 0, "n", nullptr}, 1, 0, 0, 0, &level};
    SET_T withoutArg = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 4, &level};
    // The name comes from the inner number record, in brackets. Its current value, 2, is worked
    // into the description, so the outer record reports none of its own.
    IFARG_T ifarg = {{PT_IFARG, PF_OPTARG, nullptr, nullptr}, &withArg, "level n", &withoutArg, "level 4"};
    EXPECT_EQ(help(&ifarg), (std::vector<std::string>{"[n]", "level n (default is 2), else level 4", "(null)"}));
    // A name on the outer record wins over the inner one, and a missing description reads
    // "nothing".
    IFARG_T ifargOne = {{PT_IFARG, PF_OPTARG, "lvl", nullptr}, &withArg, nullptr, &withoutArg, "level 4"};
    EXPECT_EQ(help(&ifargOne)[0], "[lvl]");
    EXPECT_EQ(help(&ifargOne)[1], "nothing, else level 4");

    PARAM_T plain = {PT_NONE, PF_NOARG, nullptr, nullptr};
    EXPECT_EQ(help(&plain), (std::vector<std::string>{"(null)", "(null)", "(null)"}));
    // A record without a variable has nothing to compare, so it is not reported as default.
    EXPECT_FALSE(Param_IsDefault(&plain));
}

}  // namespace
