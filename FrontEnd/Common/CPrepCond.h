// Conditional compilation: #if, #ifdef, #ifndef, #elif, #else and #endif.
#pragma once

#include <cstdint>

struct LexToken;
struct NameNode;

// Carries out a conditional directive named by `name`, the rest of the line
// unread; false when the name is no conditional directive.
bool lexer_conditional_directive(const LexToken &name);
std::int32_t lexer_conditional_depth();
// Closes the entries above `depth` (a file ended inside them).
void lexer_conditional_unwind(std::int32_t depth);
void lexer_conditional_reset();
// The name of the #ifndef just carried out, null after any other.
NameNode *lexer_conditional_guard_name();
// Whether the innermost open conditional has met an #elif or #else.
bool lexer_conditional_has_alternative();
