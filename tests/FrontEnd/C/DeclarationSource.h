// Declarations read from source text through the real token stream, as a
// file's top level reads them, for tests of the declaration parsers.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/MemPool.h"

// Makes `text` the input, named `file`, with its first token current.
inline void ReadSource(const char *file, const std::string &text)
{
    char *copy = static_cast<char *>(Mem_GlobalAlloc(uint32_t(text.size() + 1)));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    ASSERT_NE(lexer_push_string(file, copy, uint32_t(text.size()), false), nullptr);
    CurTokenCode = CPrep_GetToken(true);
}

// Parses the declarations of `text`, at most `limit` of them, then reads the
// input to its end.
inline void DeclareSource(const char *file, const std::string &text, int limit)
{
    ReadSource(file, text);
    for (int guard = 0; CurTokenCode != 0 && guard < limit; ++guard) {
        if (CurTokenCode == ';' || CurTokenCode == '}') {
            CurTokenCode = CPrep_GetToken(true);
            continue;
        }
        DeclaratorInfo d{};
        CParser_GetDeclSpecs(&d, true);
        if (CurTokenCode == ';') {
            CurTokenCode = CPrep_GetToken(true);
            continue;
        }
        CDecl_ParseInitDeclarators(&d);
        // The error skipping of the test binary reads from its token
        // doubles: the rest of a construct is dropped here.
        if (CurTokenCode == -7)
            break;
    }
    while (CPrep_GetToken(true) != 0) {}
}
