// The errno model (which object is errno, named by the pragma `errno_name`)
// and the pass over calls of recognised standard library functions.
#pragma once

#include <cstdint>

struct IroVar;
struct LinearNode;
struct LinearList;
struct NameNode;
struct Object;

void IRO_ResetErrnoModel();
bool IRO_IsErrnoKnown();
IroVar *IRO_FindErrnoVar();
// The pragma's handler: an identifier or "..."; anything else fails and
// leaves the model as it was.
std::uint8_t IRO_PragmaErrnoName();
void IRO_EvaluateStandardFunctionCalls(LinearNode *first);
bool IRO_IsStdLibFunction(Object *object);
bool IRO_StdFuncMayHaveEffects(Object *object);

using StdFuncEvaluator = bool (*)(LinearNode *call, LinearList *out);
struct StdFuncRow {
    const char *name;
    StdFuncEvaluator evaluate;
};
int StdFunc_CompareName(const char *name, const StdFuncRow *row);

extern bool IRO_ErrnoNamed;
extern NameNode *IRO_ErrnoName;
extern bool IRO_ErrnoUnnamed;
