// Diagnostic message texts: the front end's message templates ("%t" a type,
// "%o" an object, "%u" a text ...) filled with the printed types, names and
// objects, the lines that say where a template was being instantiated and
// the include chain. The printers also answer names as pool texts for
// debug information, browse data and listings.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "FrontEnd/C/CDecl.h"

struct Object;
struct ScopeRecord;
struct NameNode;
struct TemplArg;

// A text under construction; grows from the per-function pool.
struct CErrorBuffer {
    char *base;
    char *cursor;
    uint32_t capacity;  // bytes usable for characters at base
    uint32_t left;      // bytes still free
};

void CErrorBuffer_Init(CErrorBuffer *eb, char *buffer, uint32_t capacity);
void CErrorBuffer_AppendChar(CErrorBuffer *eb, char c);
void CErrorBuffer_AppendString(CErrorBuffer *eb, const char *text);
// Stores the terminating NUL and answers the text.
char *CErrorBuffer_Finish(CErrorBuffer *eb);

// The compiler message context's formatting hook and the formatter of every
// reporting entry point. Answers the caller's buffer when the whole text fits
// in size - 1 characters, else a per-function-pool block holding all of it;
// null (doing nothing) for a null template.
char *CError_FormatMessage(char *buffer, uint32_t size, const char *format, va_list *args);

// Name getters: NUL-terminated texts in the per-function pool.
const char *CError_GetObjectName(Object *object);
const char *CError_GetFunctionName(ScopeRecord *scope, NameNode *name, FunctionType *type);
// With `permanent` set the text lives in the global pool for the compile.
const char *CError_GetTypeName(Type *type, uint32_t qual, uint8_t permanent);
const char *CError_GetQualifiedName(ScopeRecord *scope, NameNode *name);
const char *CError_GetNameString(ScopeRecord *scope, NameNode *name);

// Message 100 naming the object and each candidate.
struct CErrorObjectList {
    CErrorObjectList *next;
    Object *object;
};
void CError_OverloadedFunctionError(Object *object, CErrorObjectList *candidates);
// Message n (149 or 293) with each '*' replaced by the call text, then one
// line per candidate.
struct ENode;
struct ENodeList;
void CError_CallError(int n, CErrorObjectList *candidates, ENode *objectExpr, ENodeList *args);
void CError_AmbiguousCallError(CErrorObjectList *candidates, ENode *objectExpr, ENodeList *args);

// Builders.
void CError_AppendQualifiers(CErrorBuffer *eb, uint32_t qual);
void CError_AppendScope(CErrorBuffer *eb, ScopeRecord *scope);
void CError_AppendType(CErrorBuffer *eb, Type *type, uint32_t qual);
void CError_AppendName(CErrorBuffer *eb, ScopeRecord *scope, NameNode *name, FunctionType *type);
void CError_AppendPointerChain(CErrorBuffer *eb, Type *type);
void CError_AppendArgList(CErrorBuffer *eb, FunctionType *type, uint8_t memberPointer);
void CError_AppendObject(CErrorBuffer *eb, Object *object);
void CError_AppendTemplArgs(CErrorBuffer *eb, TemplArg *args);
void CError_AppendDependentType(CErrorBuffer *eb, TemplDepType *type);
void CError_AppendContext(CErrorBuffer *eb);
