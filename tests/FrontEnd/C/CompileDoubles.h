// Test doubles of the subsystems the per-file compile calls that are not
// built yet (the parser's top level, the object generator). They replace the
// programs' stand-ins in the test binary, so that a test can play the part
// of the parser or the object generator inside a real compile request.
#pragma once

#include <functional>

struct CompilerRequestState;

struct CompileDoubles {
    // Runs as the parse of the translation unit; null: a parse that finds
    // nothing to report.
    static inline std::function<void(CompilerRequestState*)> parse;
    // Runs as the writing of the object; null: nothing is written.
    static inline std::function<void(CompilerRequestState*)> finish;
    static inline int parses = 0;

    static void Reset()
    {
        parse = nullptr;
        finish = nullptr;
        parses = 0;
    }
};
