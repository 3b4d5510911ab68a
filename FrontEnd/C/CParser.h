// Objects, built-in types and type queries of the parser.
//
// Only what the support library reads so far is declared here; the parser
// completes the records and the queries.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CDecl.h"

enum : uint8_t {
    DATA_KIND_DATA = 0,
    DATA_KIND_LOCAL = 1,
    DATA_KIND_ABSOLUTE = 2,
    DATA_KIND_FUNCTION = 3,
    DATA_KIND_VFUNCTION = 4,
};

// Storage-class keyword codes.
enum : uint16_t {
    SCLASS_AUTO = 256,
    SCLASS_REGISTER = 257,
    SCLASS_STATIC = 258,
    SCLASS_EXTERN = 259,
    SCLASS_TYPEDEF = 260,
};

struct Object {
    uint8_t otype;     // scope entry kind, always 5
    uint8_t access;
    uint8_t datatype;  // data kind
    uint8_t attribute;
    ScopeRecord *nspace;
    NameNode *name;
    Type *type;
    uint32_t qual;
    uint16_t sclass;
    uint8_t flags;
};

// The shared built-in records, one per integral code.
extern IntegralType stbool, stchar, stsignedchar, stunsignedchar, stwchar, stsignedshort,
    stunsignedshort, stsignedint, stunsignedint, stsignedlong, stunsignedlong, stsignedlonglong,
    stunsignedlonglong, stfloat, stdouble, stlongdouble;
extern Type stvoid;

// True for the built-in unsigned integer types (through an enumeration's
// underlying type), for char when `unsigned_char` is on, and for pointers.
bool CParser_IsUnsignedType(const Type *type);

// Arrays are looked through to their element; a pointer or member pointer
// gives its own qualifier word, any other type the word passed in.
uint32_t CParser_GetTypeQualifiers(const Type *type, uint32_t qual);

// The function whose body is being compiled, null outside function bodies.
// STAND-IN until function-body parsing is built.
extern Object *CParser_StandInCurrentFunction;

// The shared parameter-list markers, recognised by address: "..." ends a
// variadic list; the old-style marker is the whole list of a function
// declared with empty parentheses. STAND-INS until declarations are built.
extern FunctionParam CParser_EllipsisParam;
extern FunctionParam CParser_OldStyleParam;

struct CompilerRequestState;
// The top-level loop: parses the whole translation unit from the token
// stream (a stand-in until the parser is built).
void CParser_ParseTopLevel(CompilerRequestState* state);
