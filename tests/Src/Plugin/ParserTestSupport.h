// Shared fixture of the command-line parser tests: captures the parser's
// messages, runs the tokenizer over a vector of words and the option parser
// over registered lists the way the parser plug-in does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Src/Plugin/Arguments.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugin/Targets.h"

namespace parsertest {

struct Message {
    int kind;
    std::string text;
    std::string line2;
};

// A static inside an inline function is one object for the whole program, so the sink and the
// tests share this list. It is returned by reference so that tests can clear it.
inline std::vector<Message> &messages()
{
    static std::vector<Message> list;
    return list;
}

// A null string is stored as an empty one, because building a std::string from a null pointer is
// undefined.
inline void captureSink(int kind, const char *text, const char *line2)
{
    messages().push_back({kind, text ? text : "", line2 ? line2 : ""});
}

struct Token {
    uint16_t kind;
    std::string text;
    bool operator==(const Token &o) const { return kind == o.kind && text == o.text; }
};

inline std::ostream &operator<<(std::ostream &os, const Token &t)
{
    // Indexed by the token kind, so the order has to follow the TOK_ values 0 to 5. A larger kind
    // prints as "?".
    static const char *const names[] = {"EOL", "EOA", "TEXT", "OPT", "EQ", "COMMA"};
    os << (t.kind <= 5 ? names[t.kind] : "?");
    if (t.kind == TOK_TEXT || t.kind == TOK_OPTION)
        os << "'" << t.text << "'";
    return os;
}

inline Token Eol() { return {TOK_END_OF_LINE, ""}; }
inline Token Eoa() { return {TOK_END_OF_ARG, ""}; }
inline Token Text(const std::string &s) { return {TOK_TEXT, s}; }
inline Token Opt(const std::string &s) { return {TOK_OPTION, s}; }
inline Token Eq() { return {TOK_EQUALS, ""}; }
inline Token Comma() { return {TOK_COMMA, ""}; }

// Copies the token texts, so the result can still be compared after the tokenizer's list is
// rewound or freed.
inline std::vector<Token> currentTokens()
{
    std::vector<Token> out;
    for (int i = 0; i < Tok_Count(); ++i) {
        ArgToken *t = Tok_At(i);
        out.push_back({t->kind, t->text ? t->text : ""});
    }
    return out;
}

// Tokenizes the words after a program name.
inline void tokenize(const std::vector<std::string> &words)
{
    // Static, so that the words and the argv array outlive this call for tokens that may point
    // into them. The next call overwrites both.
    static std::vector<std::string> storage;
    static std::vector<char *> argv;
    storage = words;
    storage.insert(storage.begin(), "prog");
    argv.clear();
    // The pointers are taken only after "prog" has been inserted, since an insertion can move the
    // strings. The closing null pointer is not part of the count passed on.
    for (auto &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    Tok_Tokenize(static_cast<int>(storage.size()), argv.data());
}

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        messages().clear();
        // The sink is global, so the one found here is kept and TearDown puts it back.
        previousSink = CLPSetMessageSink(captureSink);
        CLPClearErrorsReported();
        ArgCompatMode = SYNTAX_NATIVE;
        argSyntax = {};
        tool = {};
        tool.plugintype = 0x4C696E6B;  // 'Link'
        pTool = &tool;
        parseopts = {};
        ArgList_Init(&linkargs);
        Options_Init();
    }

    void TearDown() override
    {
        Tok_Free();
        ArgList_Free(&linkargs);
        Options_Init();
        CLPSetMessageSink(previousSink);
        // The record is the fixture's; a later test must not find it.
        pTool = nullptr;
    }

    void beCompiler()
    {
        // SetUp ran Options_Init while the record still said 'Link', so it has to run again once
        // the type has changed.
        tool.plugintype = kCompilerToolType;
        Options_Init();
    }

    // Registers the lists and runs both passes; answers the pass results as
    // "first,second" (the second runs only when the first succeeded).
    std::string parse(const std::vector<OptionList *> &lists, const std::vector<std::string> &words)
    {
        CLPClearErrorsReported();
        Options_Init();
        for (OptionList *l : lists)
            Options_AddList(l);
        Options_FinishLists();
        tokenize(words);
        int first = Options_Parse(Options_GetGlobalList(), OFLAGS_FIRST_PASS);
        // A first pass can answer success and still have reported errors; either sign of trouble
        // stops the second pass. Two good passes give "1,1", while a first pass that answers 1 but
        // reports an error gives just "1".
        bool good = first && !CLPErrorsReported();
        // The second pass reads the same tokens again from the start.
        Tok_Rewind();
        std::string result = std::to_string(first);
        if (good)
            result += "," + std::to_string(Options_Parse(Options_GetGlobalList(), 0));
        return result;
    }

    std::vector<std::string> texts(int kind) const
    {
        std::vector<std::string> out;
        for (auto &m : messages())
            if (m.kind == kind)
                out.push_back(m.text);
        return out;
    }

    // Lists the collected linker arguments from index 1, leaving out slot 0 and null entries. The
    // field last is an index, not a count, hence the <= in the loop. Without an array the answer
    // is empty.
    std::vector<std::string> linkerArgs() const
    {
        std::vector<std::string> out;
        if (!linkargs.argv)
            return out;
        for (int i = 1; i <= linkargs.last; ++i)
            if (linkargs.argv[i])
                out.push_back(linkargs.argv[i]);
        return out;
    }

    ToolVersionInfo tool{};
    CLPMessageSink previousSink = nullptr;
};

}  // namespace parsertest
