// Function bodies as the statement parser hands them to the back end: the
// statement list, its labels, and the body record of one function.
//
// Only the records are here so far; the statement parser joins this module
// later.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CInt64.h"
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

struct Type;

// One constant case of a switch: a value (low = high) or a range.
struct SwitchCase {
    SwitchCase *next;
    CodeLabel *label;
    CInt64 low, high;
};

// The cases of a switch statement.
struct SwitchInfo {
    SwitchCase *cases;        // newest first
    void *dependentcases;     // cases whose values depend on template parameters
    CodeLabel *defaultlabel;  // the default label, or the break label
    Type *type;               // the selector's type
};

struct Statement {
    Statement *next;
    uint8_t type;
    uint16_t loopWeight;  // 1 outside loops
    ENode *expr;
    CodeLabel *label;
    SwitchInfo *switchInfo;  // ST_SWITCH: its cases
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

// ---- stand-ins until function bodies land --------------------------------
// Generate a compiler-made function whose body returns one expression, or a
// wrapper returning a constructor call with its default arguments; until
// bodies are built they report that they are not implemented (CFunc.cpp).
struct Object;
struct ENode;
void CFunc_GenerateDeferredBody(Object *object, ENode *body);
void CFunc_GenerateDeferredBody2(Object *object, void *wrapped);
// ---- end of the stand-ins ------------------------------------------------

// ---- parameter lists -------------------------------------------------------

struct DeclaratorInfo;
struct FunctionParam;
// With the first token after `(` current: the parameters, null for
// `(void)`, or the old-style marker for a K&R identifier list (the names
// are in the record). Leaves the `)` current.
FunctionParam *CFunc_ParseParameterList(DeclaratorInfo *info);
