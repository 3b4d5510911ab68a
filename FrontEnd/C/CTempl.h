// Template declarations and template argument lists.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CTemplTool.h"

struct ClassType;

struct SourceFile;
// Where the template declaration being read began, for its browse record.
void CTempl_DeclarationStart(SourceFile **file, uint32_t *start);

// A class template's own members named from outside it (`X<T>::`) while
// a template declaration is read: they see that declaration's parameters
// until it ends.
void CTempl_EnterOwnMembers(ClassType *classTemplate);
// The same for an instance named in a member template's definition after
// `template<>` (`template<> template<class T> void C<1>::f(T)`).
void CTempl_EnterInstanceMembers(ClassType *instance);
// The next template declaration read is a member template's definition an
// instance of its class reads again: its parameters sit `classLevels`
// deeper, and it defines the instance's member template unless the
// instance has a definition of its own. `names`, when the definition names
// the class's parameters otherwise than the class does, binds those names
// above the instance's members: the member template's instances read there.
void CTempl_ReplayMemberTemplate(uint8_t classLevels, ScopeRecord *names);

// Resets the module state at the start of each compile.
void CTempl_Init();
// Called with `template` current at namespace scope (class null) or in a
// class body; reads the whole declaration and leaves its last token
// (`;`, or `;` made current after a body) current.
void CTempl_ParseTemplateDecl(ClassType *tclass, uint8_t access);
// `<...>` at the current token, against `params` when known; `>` is left
// current. Null for `<>` and after a report.
TemplArg *CTempl_ParseTemplArgList(TemplateParam *params, bool global);
// Whether a class template whose parameters are `given` fits a template
// template parameter whose own parameters are `wanted`.
bool CTempl_TemplTemplParamsFit(TemplateParam *wanted, TemplateParam *given);
// `<...>` after a class template's name (`<` current): the instance, or a
// dependent type when an argument is dependent; `>` is left current. The
// type int after a report.
Type *CTempl_ClassTemplateId(ClassType *classTemplate);
// `<...>` after a template template parameter (`<` current): a dependent
// type; `>` is left current. The type int after a report.
Type *CTempl_TemplTemplParamId(TemplDepType *param);
