#include "FrontEnd/Optimizer/IroStdFunc.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CLibrary.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <cstring>

// At most one of the two flags is set at a time; with both false, nothing is known about errno.
bool IRO_ErrnoNamed = false;
NameNode *IRO_ErrnoName = nullptr;
bool IRO_ErrnoUnnamed = false;

namespace {

// Token codes of the pragma lexer.
constexpr std::int16_t kIdentifier = -3;
constexpr std::int16_t kEllipsis = 371;

// Rows must stay in strcmp order, or the binary search misses names that are present. Digits sort
// before letters, so log10, log10f, log10l and log1p come before log2 and logb. A null second
// field leaves calls of that name as they are.
const StdFuncRow kStdFuncTable[] = {
    {"abs", nullptr},     {"acos", nullptr},     {"acosf", nullptr},   {"acosh", nullptr},    {"acoshf", nullptr},
    {"acoshl", nullptr},  {"acosl", nullptr},    {"asin", nullptr},    {"asinf", nullptr},    {"asinh", nullptr},
    {"asinhf", nullptr},  {"asinhl", nullptr},   {"asinl", nullptr},   {"atan", nullptr},     {"atanf", nullptr},
    {"atanh", nullptr},   {"atanhf", nullptr},   {"atanhl", nullptr},  {"atanl", nullptr},    {"cbrt", nullptr},
    {"cbrtf", nullptr},   {"cbrtl", nullptr},    {"ceil", nullptr},    {"ceilf", nullptr},    {"ceill", nullptr},
    {"cos", nullptr},     {"cosf", nullptr},     {"cosl", nullptr},    {"erf", nullptr},      {"erff", nullptr},
    {"erfl", nullptr},    {"fabs", nullptr},     {"fabsf", nullptr},   {"fabsl", nullptr},    {"floor", nullptr},
    {"floorf", nullptr},  {"floorl", nullptr},   {"ilogb", nullptr},   {"ilogbf", nullptr},   {"ilogbl", nullptr},
    {"isdigit", nullptr}, {"isxdigit", nullptr}, {"labs", nullptr},    {"llabs", nullptr},    {"llrint", nullptr},
    {"llrintf", nullptr}, {"llrintl", nullptr},  {"llround", nullptr}, {"llroundf", nullptr}, {"llroundl", nullptr},
    {"log", nullptr},     {"log10", nullptr},    {"log10f", nullptr},  {"log10l", nullptr},   {"log1p", nullptr},
    {"log1pf", nullptr},  {"log1pl", nullptr},   {"log2", nullptr},    {"log2f", nullptr},    {"log2l", nullptr},
    {"logb", nullptr},    {"logbf", nullptr},    {"logbl", nullptr},   {"logf", nullptr},     {"logl", nullptr},
    {"lrint", nullptr},   {"lrintf", nullptr},   {"lrintl", nullptr},  {"lround", nullptr},   {"lroundf", nullptr},
    {"lroundl", nullptr}, {"memcmp", nullptr},   {"round", nullptr},   {"roundf", nullptr},   {"roundl", nullptr},
    {"sin", nullptr},     {"sinf", nullptr},     {"sinl", nullptr},    {"sqrt", nullptr},     {"sqrtf", nullptr},
    {"sqrtl", nullptr},   {"strcmp", nullptr},   {"strcspn", nullptr}, {"strlen", nullptr},   {"strncmp", nullptr},
    {"strspn", nullptr},  {"tan", nullptr},      {"tanf", nullptr},    {"tanh", nullptr},     {"tanhf", nullptr},
    {"tanhl", nullptr},   {"tanl", nullptr},     {"trunc", nullptr},   {"truncf", nullptr},   {"truncl", nullptr},
};
constexpr int kStdFuncCount = int(sizeof kStdFuncTable / sizeof kStdFuncTable[0]);
// Catches a row added or dropped by accident; change the number together with the table.
static_assert(kStdFuncCount == 95);

// Halves the closed range lo..hi until a name matches. For "sin" the probes are 47 (llround), 71
// (memcmp), 83 (strlen), 77 (sinl), 74 (roundl) and 75, the match. For an absent name lo passes hi
// and the result is null.
const StdFuncRow *findRow(const char *name)
{
    int lo = 0, hi = kStdFuncCount - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = StdFunc_CompareName(name, &kStdFuncTable[mid]);
        if (c == 0)
            return &kStdFuncTable[mid];
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

bool isFunctionObject(const Object *o) { return o && o->type && o->type->kind == TK_FUNC; }

}  // namespace

int StdFunc_CompareName(const char *name, const StdFuncRow *row) { return std::strcmp(name, row->name); }

void IRO_ResetErrnoModel()
{
    IRO_ErrnoNamed = IRO_ErrnoUnnamed = false;
    IRO_ErrnoName = nullptr;
}

// A named errno counts only if its name has text; the unnamed form counts by itself.
bool IRO_IsErrnoKnown() { return (IRO_ErrnoNamed && IRO_ErrnoName && IRO_ErrnoName->text[0]) || IRO_ErrnoUnnamed; }

// Gives the first match in list order, or null when errno has no name or no listed variable fits.
IroVar *IRO_FindErrnoVar()
{
    if (!IRO_ErrnoNamed || !IRO_ErrnoName)
        return nullptr;
    for (IroVar *v = IRO_FirstVar; v; v = v->next) {
        Object *o = v->object;
        // Names are compared by node pointer, not by text. A static object is passed over even if
        // its name matches.
        if (!o || o->name != IRO_ErrnoName || (o->datatype != 0 && o->datatype != 2) || o->sclass == SCLASS_STATIC)
            continue;
        // In C++ a namespace member qualifies only from the global namespace or std; an object
        // with no namespace recorded also passes.
        if (copts.cplusplus && o->nspace && o->nspace != CScope_GlobalNamespace && !CScope_IsStdNamespace(o->nspace))
            continue;
        return v;
    }
    return nullptr;
}

std::uint8_t IRO_PragmaErrnoName()
{
    std::int16_t t = CPrep_PragmaLex();
    NameNode *name = nullptr;
    if (t == kIdentifier)
        name = CurTokenName;
    else if (t != kEllipsis)
        return 0;
    // Nothing may follow the argument.
    if (CPrep_PragmaTokensQueued() || !lexer_at_end_of_line())
        return 0;
    if (name) {
        IRO_ErrnoNamed = true;
        IRO_ErrnoName = name;
        IRO_ErrnoUnnamed = false;
    } else {
        IRO_ErrnoNamed = false;
        IRO_ErrnoName = nullptr;
        IRO_ErrnoUnnamed = true;
    }
    return 1;
}

bool IRO_IsStdLibFunction(Object *object)
{
    return isFunctionObject(object) && (static_cast<FunctionType *>(object->type)->flags & FUNC_FLAGS_STDLIB);
}

// False also comes back for functions not flagged as standard library, so it does not by itself
// mean that a call has no effects.
bool IRO_StdFuncMayHaveEffects(Object *object)
{
    return IRO_IsStdLibFunction(object) && !(static_cast<FunctionType *>(object->type)->flags & FUNC_FLAGS_PURE);
}

void IRO_EvaluateStandardFunctionCalls(LinearNode *first)
{
    for (LinearNode *n = first; n; n = n->next) {
        // Only a callee that is a plain object reference can be identified; a call through a
        // computed pointer is skipped.
        if (n->kind != LK_FUNCCALL || !n->callee || n->callee->kind != LK_OPERAND || !n->callee->enode ||
            n->callee->enode->type != EOBJREF)
            continue;
        Object *o = n->callee->enode->object;
        // The type's flag is tested before the name, so a user's own unflagged function called
        // "sin" never reaches the table.
        if (!o || !o->name || !IRO_IsStdLibFunction(o))
            continue;
        const StdFuncRow *row = findRow(o->name->text);
        if (!row || !row->evaluate)
            continue;
        LinearList list{nullptr, nullptr};
        // No evaluator is built yet: every row above has an empty slot.
        row->evaluate(n, &list);
    }
}
