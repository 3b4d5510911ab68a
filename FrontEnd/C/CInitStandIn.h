// stand-in declarations of the initializer module's entry points for local
// declarations, until that module lands (then its own header replaces this).
#pragma once

#include <cstdint>

struct ENode;
struct Object;
struct Statement;
struct Type;

// The parsed initializer of one declarator (stand-in: a single expression).
struct Initializer {
    ENode *expr;
};

// With the current token just after the declarator: the initializer, or
// null when none follows.
Initializer *CInit_ParseInitializer(Type *type, bool bracesAhead);
void CInit_InitializeAutoObject(Object *object, Initializer *init, Statement *after, bool keepTemporary);
void CInit_InitializeStaticData(Object *object, Initializer *init, Statement *after, bool localStatic);
