/*
 * Holds the state of the parse request and a changeable copy of the command line. One vector owns
 * the texts, and a second vector of pointers is rebuilt over them after every change, so
 * parseopts.args describes the current words. Pointers taken from the old argv must not be kept
 * across a change.
 */
#include "Src/Plugin/ParserState.h"

#include <cstring>
#include <string>
#include <vector>

#include "Src/Plugin/Targets.h"

ParserState parseopts = {};
CmdLinePanel pCmdLine = {};
CmdLineCompilerPanel pCmdLineCompiler = {};
CmdLineLinkerPanel pCmdLineLinker = {};
ArgList linkargs = {};
ArgList prelinkargs = {};
ArgList postlinkargs = {};

namespace {

// The private copy of the command line: its texts and the vector over them.
std::vector<std::string> gArgTexts;
std::vector<char *> gArgPointers;
KXArgVector gArgVector;

void Rebuild()
{
    gArgPointers.clear();
    for (std::string &text : gArgTexts)
        gArgPointers.push_back(text.data());
    // Ends argv like a C argument vector; argc does not count it.
    gArgPointers.push_back(nullptr);
    gArgVector.argc = int32_t(gArgTexts.size());
    gArgVector.argv = gArgPointers.data();
    gArgVector.word3 = nullptr;
    parseopts.args = &gArgVector;
}

}  // namespace

bool Parser_IsCompilerTool() { return pTool && pTool->plugintype == kCompilerToolType; }

void ParserState_Clear()
{
    // This also nulls parseopts.args, so Rebuild has to come after it.
    parseopts = {};
    gArgTexts.clear();
    Rebuild();
}

void ParserState_SetCommandLine(const KXArgVector *args)
{
    gArgTexts.clear();
    if (args)
        for (int32_t i = 0; i < args->argc; i++)
            gArgTexts.emplace_back(args->argv[i] ? args->argv[i] : "");
    Rebuild();
}

void ParserState_InsertArguments(int count, const char *const *words)
{
    // Index 0 is the program name. With "prog --a x", the words go in at index 2, before "x".
    size_t at = gArgTexts.empty() ? 0 : 1;
    while (at < gArgTexts.size() && gArgTexts[at].compare(0, 2, "--") == 0)
        at++;
    gArgTexts.insert(gArgTexts.begin() + long(at), words, words + count);
    Rebuild();
}

void ParserState_RemoveArgument(int index)
{
    // An index out of range removes nothing.
    if (index >= 0 && size_t(index) < gArgTexts.size())
        gArgTexts.erase(gArgTexts.begin() + index);
    Rebuild();
}
