// Fatal consistency checks of the project model. A failure means the calling
// framework code misused a list or record: it is reported with the module,
// line, function and the condition's text, then the program aborts. The checks
// stay active in release builds (they guard memory safety, not debugging).
#pragma once

namespace qzproj {
[[noreturn]] void AssertFailed(const char *module, int line, const char *function, const char *text);
}

#define CLPROJ_ASSERT(module, cond, text)                                                                              \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::qzproj::AssertFailed((module), __LINE__, __func__, (text));                                              \
    } while (0)
