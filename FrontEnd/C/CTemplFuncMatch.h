// The type matcher shared by partial specialisations and function-template
// deduction: a pattern written in terms of one parameter list against the
// types and arguments an instance is made with.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "FrontEnd/C/CTemplTool.h"

// What the parameters of one list are bound to while a pattern is matched,
// by position.
struct TemplMatchBindings {
    std::vector<TemplArg *> args;
    uint8_t level = 0;
    // Patterns that are expressions of parameters (`HoldInt<-N>`): their
    // values are compared once every parameter is bound.
    std::vector<std::pair<ENode *, ENode *>> computed;
    // Function-template deduction: a dependent qualified name, or a computed
    // argument that cannot be evaluated, deduces nothing and fits; the
    // instance's type is compared afterwards.
    bool loose = false;
};
// The pattern type `p` (with the word `pq`) against the argument type `a`
// (with `aq`); the pattern's parameters of the bound level take what they
// stand for, less the qualifiers the pattern puts on them.
bool CTemplFunc_MatchTypes(Type *p, uint32_t pq, Type *a, uint32_t aq, TemplMatchBindings &b);
// A dependent pattern type: a parameter of the bound level, a class-template
// id, an array of dependent bound, another dependent form.
bool CTemplFunc_MatchDependent(TemplDepType *d, uint32_t pq, Type *a, uint32_t aq, TemplMatchBindings &b);
// Result and parameters in turn; both lists end together.
bool CTemplFunc_MatchFuncTypes(FunctionType *x, FunctionType *y, TemplMatchBindings &b);
// A class-template id against an instance of the same template (of its
// primary, for an id of a partial specialisation): the argument lists.
bool CTemplFunc_MatchClassTemplate(TemplDepType *id, uint32_t pq, TemplClassInst *inst, uint32_t aq,
                                   TemplMatchBindings &b);
// Pattern arguments against arguments, kind by kind; both lists end together.
bool CTemplFunc_MatchArgLists(TemplArg *pattern, TemplArg *args, TemplMatchBindings &b);
// The patterns that are expressions of parameters give the values they were
// matched with. `strict`: one that cannot be evaluated fails (partial
// specialisations); otherwise it fits, as deduction checks the instance's
// type afterwards.
bool CTemplFunc_ComputedArgsAgree(const TemplMatchBindings &b, bool strict);
