// Overload resolution of calls and of operators: candidate sets (the
// functions a lookup found, member and non-member operator functions and the
// built-in operator candidates), the grading of each candidate argument by
// argument with implicit conversion sequences, the choice of the best with
// every tie-break, and ambiguity reports that list the candidates.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CExprConvMatch.h"

struct ENode;
struct ENodeList;
struct NameNode;
struct Object;
struct ScopeObjectList;
struct TemplArg;
struct Type;
struct CErrorObjectList;

// One candidate, in the per-function pool. A built-in operator candidate
// has no function and carries its operand types. `seqs` holds n + 1
// sequences: the implicit object argument (for an operator: the left
// operand), then one per argument (for an operator: the right operand).
struct OverloadCandidate {
    OverloadCandidate *next;
    Object *object;
    Object *templ;  // the function template of an instance
    Type *type1;
    uint32_t qual1;
    Type *type2;
    uint32_t qual2;
    ImplicitConvSeq *seqs;
    // A candidate of a call by name, whose arguments are its parameters one
    // for one (an operator's left operand may be its object instead): the
    // parameters past them take their defaults and no part in ordering.
    bool ofCall;
};

// What a call resolution found: the best function (null when none is
// viable) and the candidates that are as good.
struct OverloadCallResult {
    Object *best;
    CErrorObjectList *ambiguous;
    // The candidate as the name found it: a using-declaration's alias (of a
    // function or a template), whose access is the one checked.
    Object *named;
};

// Operands for the operator builder: the call when a function was chosen,
// else the converted operands of the built-in operator (right null when
// unary).
struct OverloadOperatorResult {
    ENode *call;
    ENode *left;
    ENode *right;
};

// An ambiguous choice is reported here (message 293 with the arguments);
// the equally good candidates are handed back as well.
void CConv_ResolveCall(ScopeObjectList *candidates, TemplArg *templateArgs, ENodeList *args, OverloadCallResult *out,
                       ENode *objectExpr, bool skipExplicit);
// `name` names built-in candidates in messages. With `ambiguous` the caller
// takes the list of equally good candidates; otherwise it is reported (293
// when `callArgs` is given, else 100).
OverloadCandidate *CConv_SelectBestCandidate(OverloadCandidate *list, int argCount, NameNode *name,
                                             CErrorObjectList **ambiguous, ENodeList *callArgs);
bool CConv_IsBetterCandidate(OverloadCandidate *a, OverloadCandidate *b, int argCount);
// The candidate's function; for a built-in one a made-up function in the
// global namespace named `name` taking the operand types.
Object *CConv_CandidateFunctionObject(OverloadCandidate *candidate, NameNode *name);
OverloadCandidate *CConv_AddBuiltinCandidate(OverloadCandidate *list, ENode *left, Type *leftType, uint32_t leftQual,
                                             ENode *right, Type *rightType, uint32_t rightQual);
OverloadCandidate *CConv_AddBuiltinBinaryCandidates(OverloadCandidate *list, int16_t token, ENode *left, ENode *right);
// True when overloading applied: a call was built, or the operands were
// converted for the built-in candidate that won.
bool CConv_OverloadedOperator(int16_t token, ENode *left, ENode *right, OverloadOperatorResult *out);
bool CConv_ConditionalOperator(ENode *first, ENode *second, OverloadOperatorResult *out);
OverloadCandidate *CConv_AddCallCandidate(Object *function, Type *surrogateResult, uint32_t surrogateQual,
                                          ENodeList *args, OverloadCandidate *list, int argCount);
ENode *CConv_CallClassObject(ENode *object, ENodeList *args);
