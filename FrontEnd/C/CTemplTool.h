// Template tools: the records every template module shares (parameters,
// arguments, instances, the instantiation stack) and the questions asked of
// template-dependent types and expressions.
#pragma once

#include <cstdint>
#include <vector>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CPrep.h"

struct ENode;
struct ENodeList;
struct NameNode;
struct ScopeRecord;

// Parameter kinds, also the kinds of the arguments that correspond to them.
enum : uint8_t {
    TEMPL_PARAM_TYPE = 0,
    TEMPL_PARAM_NONTYPE = 1,
    TEMPL_PARAM_TEMPLATE = 2,
};

// One template parameter. Position, level and kind together are its
// identity, copied into the arguments and dependent types that stand for it.
struct TemplateParam {
    TemplateParam *next;
    NameNode *name;     // null when unnamed
    uint16_t position;  // within its list, from 0
    uint8_t level;      // the number of enclosing class templates
    uint8_t kind;
    void *first;         // type: default type; non-type: the type; template: own parameter list
    void *second;        // template: the default template (a class template type)
    uint32_t qual;       // type: the default's qualifiers; non-type: the parameter's
    ENode *defaultExpr;  // non-type only
};

// One template argument: kind 0 type, 1 non-type expression, 2 template.
struct TemplArg {
    TemplArg *next;
    uint8_t kind;
    Type *type;     // kinds 0 and 2
    ENode *expr;    // kind 1
    uint32_t qual;  // kind 0: cv-qualifiers; kind 1: 1 when the parameter is a reference
    uint16_t position;
    uint8_t level;
};

// The head shared by class-template and function-template records.
struct TemplateInfo {
    TemplateInfo *origin;  // the enclosing class template's part
    void *instanceContext;
    TemplateParam *params;
    uint8_t isClassTemplate;
};

struct ClassTemplateInstance;

// A class template, a partial specialisation or a member class of a class
// template (flags hold CLASS_FLAGS_TEMPLATE).
struct PartialSpecEntry;
struct TemplMemberDef;
struct ClassTemplateAction;
struct ClassTemplateRecord : ClassType {
    ClassTemplateRecord *chainNext;
    TemplateInfo templ;
    ClassTemplateInstance *instances;  // newest first
    TemplMemberDef *memberDefs;        // newest first
    ClassTemplateRecord *primary;      // in a partial specialisation
    PartialSpecEntry *partialSpecs;    // newest first
    ClassTemplateAction *actions;
    TokenList body;                  // from the base clause or `{` to `}`
    ClassTemplateRecord *enclosing;  // a member class template: the class template it is declared in
};

// A class-template instance (flags hold CLASS_FLAGS_TEMPL_INST).
struct TemplClassInst : ClassType {
    TemplArg *args;    // the list by which the instance is looked up
    ClassType *templ;  // the class template it is an instance of
    TemplClassInst *nextInstance;
    uint8_t instantiated;
    uint8_t explicitlySpecialised;
    uint8_t explicitlyInstantiated;
    // Its partial specialisation is being chosen: matching one can ask for
    // the instance itself (`template<class T> struct s<T, typename
    // s<T>::a>`), which is then incomplete, so the match fails instead of
    // recursing without end. Never written to a precompiled header.
    uint8_t choosingSpec;
};
struct ClassTemplateInstance : TemplClassInst {};

// The name a class is written with in its own body: an instance's is its
// template's.
NameNode *CTemplTool_WrittenClassName(ClassType *tclass);
// The type names a class template before `<`: a class template, or an
// instance named from its own body (by the name its template injects).
bool CTemplTool_IsClassTemplateName(Type *type);
// An instance of a class template, or a class inside one.
bool CTemplTool_InsideInstance(ClassType *c);
// The class a class template's bare name stands for where it is read:
// the template itself inside its own definition, an instance inside the
// instance (friends declared there included); null elsewhere.
ClassType *CTemplTool_OwnClassNamed(ClassType *classTemplate);
// The instance record of a class type; the instance bit must be set.
TemplClassInst *CTemplTool_AsTemplClassInst(ClassType *tclass);
// The template record of a class template type; the template bit must be set.
ClassTemplateRecord *CTemplTool_AsClassTemplate(ClassType *tclass);
// The parameters the explicit arguments after an overload set's name are
// read by: the longest list among its function templates when they all
// agree on the kind at each position; null when they disagree, and each
// argument is then read by what it is. Each template checks the kinds
// against its own parameters when it binds them, and of several templates
// the parameters a template template argument must have.
TemplateParam *CTemplTool_ExplicitArgParams(ScopeObjectList *set);

// One entry of the instantiation stack, newest on top.
struct TemplStack {
    TemplStack *next;  // older
    void *subject;     // a function Object or a class type
    uint8_t isFunc;
    uint8_t isPOI;  // the point of instantiation
};
extern TemplStack *CTemplTool_InstantiationTop;
// How deep instantiations nest now; a pop never takes it below 0.
extern int16_t CTemplTool_InstantiationDepth;
// Enters an instantiation of `subject`: past the depth limit the compile
// stops with message 215 and the chain of instantiations.
void CTemplTool_PushInstantiation(void *subject, bool isFunc);
void CTemplTool_PopInstantiation();
// One instantiation of a chain kept for later: work queued while others
// are under way (a member body of a class instance made inside another
// instance's body) is read inside them again, so that the depth limit and
// the report of message 215 see the whole chain.
struct TemplChainLink {
    void *subject;
    bool isFunc;
};
// The instantiations under way now, oldest first.
std::vector<TemplChainLink> CTemplTool_CurrentChain();
// Enters each link of `chain` in turn; PopChain leaves as many.
void CTemplTool_PushChain(const std::vector<TemplChainLink> &chain);
void CTemplTool_PopChain(const std::vector<TemplChainLink> &chain);

// The template instantiation nesting limit; #pragma template_depth sets it.
extern uint32_t templateDepthLimit;

// ---- template context -------------------------------------------------

// True while a template declaration is read: some enclosing scope is a
// template-parameter scope or the member scope of a class template.
bool CTemplTool_InTemplateContext();
// The scope holding the parameters of the template declaration being read;
// made and made current by CTemplTool_OpenParamScope.
ScopeRecord *CTemplTool_OpenParamScope();
// Enters a named parameter into the scope; false (after message 23) when the
// name is already a parameter there.
bool CTemplTool_DeclareTemplParam(ScopeRecord *scope, TemplateParam *param);
// The type that stands for a parameter (dependence kind 0, or 11 for a
// template template parameter).
TemplDepType *CTemplTool_ParamType(TemplateParam *param);
// The expression that stands for a non-type parameter.
ENode *CTemplTool_ParamExpr(TemplateParam *param);
// The parameter a dependent type of kind 0 or 11 stands for.
TemplateParam *CTemplTool_TypeParam(const TemplDepType *type);

// ---- dependence --------------------------------------------------------

bool CTemplTool_IsDependentType(Type *type);
// The element of an array, also of one whose bound depends on the
// parameters (`T a[N]`); null for any other type.
Type *CTemplTool_ArrayElement(Type *t);
bool CTemplTool_IsDependentExpr(ENode *e);
// `f` or `&f` naming a function template alone. Its type is the template's
// own signature, built on the template's parameters and not on those of the
// template the expression stands in.
bool CTemplTool_NamesFunctionTemplate(const ENode *e);
bool CTemplTool_ArgsAreDependent(TemplArg *args);
// The dependent operation `kind` of one or two operands, one of them
// dependent.
ENode *CTemplTool_MakeDependentOp(ENode *left, uint8_t kind, ENode *right);
// A dependent type of kind 1: the member `name` of `qualifier`.
TemplDepType *CTemplTool_DependentMember(Type *qualifier, NameNode *name);
// `P::name` of a parameter P: a member whose kind only an instance tells.
bool CTemplTool_IsQualifiedNameType(Type *type);
// `B<T>::name` of a class template's id with dependent arguments: a member
// of the instance they make, whose kind only an instance tells.
bool CTemplTool_IsTemplateIdMemberType(Type *type);
// A dependent type of kind 2: the class template named with dependent
// arguments.
TemplDepType *CTemplTool_DependentClassTemplId(ClassType *classTemplate, TemplArg *args);
// A class template named by its own parameters in order (`X<T, N>` in
// `template <class T, int N> struct X`), as a dependent id; null for a
// partial specialisation, a member class or a member template.
TemplDepType *CTemplTool_OwnTemplateId(ClassType *classTemplate);

bool CTemplTool_EqualDependentTypes(TemplDepType *a, TemplDepType *b);
bool CTemplTool_EqualDependentExprs(ENode *a, ENode *b);
bool CTemplTool_EqualTemplArgs(TemplArg *a, TemplArg *b);
// Two parameter lists with the same kinds in order, non-type parameters of
// equal types.
bool CTemplTool_EqualParamLists(TemplateParam *a, TemplateParam *b);
// The dependent type names the class template (its current instantiation).
bool CTemplTool_DependentNamesTemplate(TemplDepType *dependent, ClassType *classTemplate);
// The partial specialisation of the class template whose arguments the
// dependent type repeats, in a declaration outside every class template
// (`template <class T> int A<T *>::get()`), or null.
ClassType *CTemplTool_DependentNamesPartialSpec(TemplDepType *dependent, ClassType *classTemplate);
// The class whose base clause is being read, which its scope does not
// show yet, and the instantiation it is read in (an instance made for a
// base reads its own text, where the clause's class means nothing).
struct TemplBaseClause {
    ClassType *tclass;
    TemplStack *instantiation;
};
extern TemplBaseClause CTemplTool_BasesOf;

// An enumerator of a class template whose value depends on its parameters:
// `base` (the last written value) plus `count`. Read where the template is
// defined it is that expression, which each instance substitutes.
void CTemplTool_NoteDependentEnumerator(const EnumConstEntry *entry, ENode *base, int32_t count);
ENode *CTemplTool_DependentEnumerator(const EnumConstEntry *entry);

// Resets what lives across one compile.
void CTemplTool_Reset();

// ---- substitution -----------------------------------------------------

// The arguments template parameters stand for, found by position and
// level.
struct TemplArgBindings {
    TemplArg *args;
};
// One substitution. A parameter without an argument stays as it is (the
// defaults of a list with only the earlier arguments known).
struct TemplSubstContext {
    TemplArgBindings bindings;
    // Nothing is reported: a failure sets `failed` and the walk goes on
    // with `int` or the constant 0 in its place.
    bool tentative = false;
    bool failed = false;
    // Every parameter is bound (an instance's body): a member type that the
    // qualifier's class does not have is reported, and `int` takes its place.
    bool complete = false;
    // The class-template instance the expression is read for (a member's
    // default argument or body), or null: its template's data members
    // stand for the instance's.
    ClassType *instance = nullptr;
    // A candidate's own signature: a type no declaration could name (a
    // pointer to a reference, an array of functions, a function returning
    // an array, a member of what is no class...) fails the substitution,
    // so the arguments make no candidate. A body's types are never read
    // this way: there a reference collapses and the reader reports.
    bool signature = false;
    // A local's type in an instance's body: an array bound the arguments
    // leave to run time makes a variable-length array (as does a constant
    // bound over such an element), each recorded with its bound in
    // `vlaBounds`, inner arrays first, for the body to evaluate.
    bool variableLength = false;
    VLASizeRecord *vlaBounds = nullptr;
};
// The type with the bound arguments put in for the parameters it names:
// parameters, pointers, references, arrays, functions, member pointers and
// class-template ids (an id whose arguments are all known names the
// instance). `qual` gains a type argument's cv-qualifiers.
Type *CTemplTool_SubstType(Type *type, uint32_t *qual, TemplSubstContext *ctx);
// Whether the function template's type `type` takes the arguments `args`:
// nothing of it becomes a type no declaration could name. Nothing is
// reported.
bool CTemplTool_SignatureTakes(Type *type, TemplArg *args);
// A dependent type with the bound arguments put in: a parameter, a member
// of a dependent qualifier, an array of dependent bound, a class-template
// id; the type itself when nothing changes.
Type *CTemplTool_SubstDependentType(TemplDepType *type, uint32_t *qual, TemplSubstContext *ctx);
// A reference to a reference argument is that reference, as clang's C++98
// mode has it: the innermost reference of a chain of references.
Type *CTemplTool_CheckRefToRef(Type *reference);
// The class template named with substituted arguments: the instance once
// every argument is known, else a dependent id.
Type *CTemplTool_SubstTemplateId(ClassType *classTemplate, TemplArg *args);
// A function's parameters with the bound arguments put in, each copied; a
// trailing list marker is kept. `changed` is set when some type changed.
FunctionParam *CTemplTool_SubstParamList(FunctionParam *params, bool *changed, TemplSubstContext *ctx);
// The instance the context is read for (or one it is nested in) that is
// an instance of `templ`; null when there is none.
ClassType *CTemplTool_InstanceInContext(ClassType *templ, const TemplSubstContext *ctx);
// An argument list with the bound arguments put in; the list itself when
// nothing changes.
TemplArg *CTemplTool_SubstTemplArgs(TemplArg *args, TemplSubstContext *ctx);

// The expression with the bound arguments put in: dependent operations are
// rebuilt by the expression builders, so the result is checked, converted
// and folded as if written with the arguments; what names a parameter
// without an argument stays dependent.
ENode *CTemplTool_SubstExpr(ENode *e, TemplSubstContext *ctx);
ENodeList *CTemplTool_SubstExprList(ENodeList *list, TemplSubstContext *ctx);
// `T::name` as a value: the member of the class the qualifier becomes.
ENode *CTemplTool_SubstQualifiedName(ENode *node, TemplSubstContext *ctx);
// A name that stands for a set of functions (an overloaded-name node): its
// explicit template arguments substituted, its object expression too, and
// the data members of the instance's template mapped to the instance's.
// `callArgs` are the arguments, as written, of the dependent call it is
// the callee of (null otherwise): when one of them depends on the
// parameters the name stays a set that the call completes by
// argument-dependent lookup; with `old_depfunc_lookup` on, what the name
// finds from the current scope joins the set at once instead.
ENode *CTemplTool_SubstNameRef(ENode *set, ENodeList *callArgs, TemplSubstContext *ctx);
// The expression (a default argument) with the arguments of the function
// instance `function`, and of the class-template instances it is a member
// of, put in; read in the function's context.
ENode *CTemplTool_InstantiateFuncExpr(Object *function, ENode *e);
// The data member of the context's instance that `member` (an entry of the
// instance's template) stands for; an instance's own entry is itself.
MemberVarEntry *CTemplTool_FindContextBinding(TemplSubstContext *ctx, MemberVarEntry *member);

// A member named as the argument of a member-pointer parameter of type
// `memberPointer` (`&C::m`, `&C::f`, an overloaded or template member
// resolved against that type): the name set narrowed to the one member, in
// the global pool, which is how instances know the argument. Null when no
// member of that class and type fits, reported when `report`.
ENode *CTemplTool_ResolveMemberArg(ENode *e, Type *memberPointer, bool report);
// The arguments with each member named for a member-pointer parameter
// narrowed to the one member the parameter's type takes (a new list when
// one changes); false when a member argument fits its parameter nowhere.
bool CTemplTool_NarrowMemberArgs(TemplateParam *params, TemplArg **args);
// The member a narrowed member argument names (a data-member entry or a
// function object), null for another form.
void *CTemplTool_MemberArgEntry(const ENode *e);
// The member-pointer type of a narrowed member argument.
Type *CTemplTool_MemberArgType(ENode *e);
// A null member-function pointer as an argument: the runtime's null record
// (as a null cast to the type gives it) becomes the constant 0 of the
// type, as a null data member pointer is, so that every null argument of
// the type is the same one; null for another form.
ENode *CTemplTool_NullMemberFunctionArg(ENode *e, Type *memberPointer);
// An argument's value where the instance uses it: the constant 0 of a
// member-function pointer type is the null record again; any other value
// is itself.
ENode *CTemplTool_MemberFunctionArgValue(ENode *value);

// A local class or enumeration, or a type built from one, cannot be a
// template argument: false after message 373.
bool CTemplTool_CheckTemplArgType(Type *type);

// A default argument with the arguments given before it put in for the
// parameters it names (`class U = T*` after T = int gives int*): type
// parameters in pointers, references, arrays and functions, and non-type
// parameters named alone. What stays dependent is returned as it is.
Type *CTemplTool_SubstDefaultType(Type *type, TemplArg *args, uint32_t *qual);
ENode *CTemplTool_SubstDefaultExpr(ENode *expr, TemplArg *args);

// ---- argument scopes -----------------------------------------------------

// The arguments bound to a parameter list by position (a null slot is a
// parameter without one) as a list that binds those parameters.
TemplArg *CTemplTool_BoundArgList(TemplateParam *params, const std::vector<TemplArg *> &args);
// The scope where a template's parameter names stand for the arguments
// (by position, or as a list in parameter order); it is put between a
// scope and `parent`, the one around it.
ScopeRecord *CTemplTool_NewArgScope(ScopeRecord *parent, TemplateParam *params, const std::vector<TemplArg *> &args);
ScopeRecord *CTemplTool_NewArgScope(ScopeRecord *parent, TemplateParam *params, TemplArg *args);
