// Function bodies as the statement parser hands them to the back end: the
// statement list, its labels, and the body record of one function.
//
// Only the records are here so far; the statement parser joins this module
// later.
#pragma once

#include <cstdint>

#include "FrontEnd/Common/CPrepLexer.h"

struct ENode;
struct NameNode;
struct Object;

// A label of a function body. `number` is the back end's code-label number,
// 0xFFFFFFFF until the back end numbers it.
struct CodeLabel {
    CodeLabel *next;
    NameNode *name;
    uint32_t number;
};

// Statement kinds.
enum : uint8_t {
    ST_NOP = 1,
    ST_LABEL = 2,
    ST_GOTO = 3,
    ST_EXPRESSION = 4,
    ST_SWITCH = 5,
    ST_IFGOTO = 6,
    ST_IFNGOTO = 7,
    ST_RETURN = 8,
    ST_BEGINCATCH = 12,
    ST_ENDCATCH = 13,
    ST_ENDCATCHDTOR = 14,
    ST_GOTOEXPR = 15,
    ST_ASM = 16,
};

struct Statement {
    Statement *next;
    uint8_t type;
    uint16_t loopWeight;  // 1 outside loops
    ENode *expr;
    CodeLabel *label;
    void *actions;        // exception actions in force, or null
    SourceRef sourcePos;
};

// An object in a list (the function's parameters).
struct ObjectList {
    ObjectList *next;
    Object *object;
};

struct FunctionBody {
    Statement *statements;
    Object *function;      // null for the file's static initializer
    uint8_t flags;
    uint8_t isStaticInit;
    SourceRef begin, end;
};

// The parameter objects of the function being compiled, in order; the
// declaration of the function's body sets them.
extern ObjectList *CFunc_Arguments;

// ---- parameter lists -------------------------------------------------------

struct DeclaratorInfo;
struct FunctionParam;
// With the first token after `(` current: the parameters, null for
// `(void)`, or the old-style marker for a K&R identifier list (the names
// are in the record). Leaves the `)` current.
FunctionParam *CFunc_ParseParameterList(DeclaratorInfo *info);
