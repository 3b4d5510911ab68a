// Function templates: deduction of their arguments, their ordering by
// specialisation, and their instances.
#pragma once

#include <cstdint>
#include <vector>

#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CTemplTool.h"

struct ClassType;
struct Initializer;
struct InlineBody;
struct DeclaratorInfo;
struct ENodeList;
struct Object;
struct ScopeRecord;
struct TemplArg;

// One instance of a function template: made once per argument list.
struct FuncTemplInstance {
    FuncTemplInstance *next;
    TemplArg *args;
    TemplArg *nameArgs;  // the arguments as the decorated name shows them, made on first use
    Object *object;
    ScopeRecord *argScope;
    uint8_t instantiated;  // its body was queued
    uint8_t explicitlySpecialised;
    uint8_t elsewhere;  // `template __dont_instantiate ...`: defined in another unit
};

// A function template: its parameters, its function object and the saved
// declaration and body.
struct FuncTemplateRecord {
    TemplateInfo templ;
    FuncTemplateRecord *next;
    NameNode *name;
    TokenList body;         // from `{`, `:` or `try` to the end
    TokenList declaration;  // after the template head up to and with the body's first token
    Object *function;
    FuncTemplInstance *instances;  // newest first
    ClassType *tclass;
    InlineBody *packed;         // the body read at the definition, or null
    uint8_t isStatic;           // a static member
    ScopeRecord *readingScope;  // a friend defined in a class: that class's scope, which instances read in
    // A member template of a class-template instance defined outside its
    // class under other names for the class's parameters: the scope that
    // binds those names, in which its instances read the declaration and
    // the body. Null when the instance's member scope binds them.
    ScopeRecord *definitionScope;
};

// The dependent node of a local defined in a packed template body: the
// local (an EOBJREF), its initialiser's expressions in `args` (a brace
// list's elements in order, a nested list as a braced-list node), and in
// `payloadWord` 0 without initialiser, else the initialiser's kind plus one.
constexpr uint8_t TEMPLDEP_LOCAL_DEFINITION = 23;
// The same for a static local: its initialisation is guarded, per instance.
constexpr uint8_t TEMPLDEP_LOCAL_STATIC = 24;
// A nested brace list of such an initialiser: its elements in `args`.
constexpr uint8_t TEMPLDEP_BRACED_LIST = 26;
// A designator of such a list, kept at its place in the list: the
// index or the first of a range in `left`, the last in `right`, a member's
// name in `payload`.
constexpr uint8_t TEMPLDEP_DESIGNATOR = 27;
// The conversion of `this` to a base in a packed member body of a class
// with a dependent base beside others, whose places only the instance
// knows: `this` in `left`, the base in `payloadType`. Each instance makes
// the conversion for its own class.
constexpr uint8_t TEMPLDEP_BASE_OF_THIS = 28;
// A member-pointer value of the class whose member body is read packed (a
// member's address, `&C::m`, or a conversion from or to a pointer to one
// of its members, `int C::*m = &Base::q`), whose offsets and functions only
// the instance knows: the member's name or the value converted in `left`,
// the type wanted in the node's type. Each instance makes it for its own
// class.
constexpr uint8_t TEMPLDEP_MEMBER_POINTER = 29;

// The member form of a member template's type (or of an instance's).
FunctionType *CTemplFunc_MethodType(FunctionType *type, ClassType *tclass, bool isStatic);
// Enters a new function template into the chain of the compile.
void CTemplFunc_AddTemplate(FuncTemplateRecord *r);
// The record of a function template's object, null for any other object.
FuncTemplateRecord *CTemplFunc_RecordOf(Object *templ);
// The chain of all function templates of the compile, newest first.
FuncTemplateRecord *CTemplFunc_Chain();
// An instance loaded from a precompiled header, with the instance whose
// body first used it (the one CTemplFunc_InstanceUser gave when written).
void CTemplFunc_RestoreInstance(FuncTemplateRecord *r, FuncTemplInstance *inst, FuncTemplInstance *user);
FuncTemplInstance *CTemplFunc_InstanceUser(Object *instance);
// The record of a function-template instance; null for any other function.
FuncTemplInstance *CTemplFunc_InstanceRecord(Object *instance);

// Deduces the template's arguments from a call (explicit ones first) and
// gives the instance, or null when deduction fails (no error: the
// template is then no candidate).
Object *CTemplFunc_DeduceFromCall(Object *templ, TemplArg *explicitArgs, ENodeList *args);
// Deduces from a target function type (an address taken, a declaration
// naming a specialisation): exact matching.
Object *CTemplFunc_InstantiateForType(Object *templ, Type *target, TemplArg *explicitArgs);
// The instance the explicit arguments name when they give every parameter
// (`&S::f<int>` with no target to deduce from), null otherwise.
Object *CTemplFunc_InstanceForArgs(Object *templ, TemplArg *explicitArgs);
// A conversion-function template: its result type deduced from the target
// of the conversion.
Object *CTemplFunc_DeduceFromFuncType(Object *templ, Type *target, uint32_t qual);
// `operator T()` named where the class declares no such conversion: the
// instance of its (or a base's) conversion template for T, null when none
// deduces.
Object *CTemplFunc_ConversionInstance(ClassType *tclass, Type *type, uint32_t qual);
// The instance for a complete argument list, made on first request.
FuncTemplInstance *CTemplFunc_GetInstance(FuncTemplateRecord *r, TemplArg *args);
// The template an instance's object was made from, or null.
Object *CTemplFunc_TemplateOf(Object *instance);
// While an instance's declaration is read again with its arguments (its
// parameter types, their defaults): the function template it is made from,
// whose friends may name what the declaration names. Null otherwise.
Object *CTemplFunc_DeclaringTemplate();
// An instance was chosen where it is referenced: its body is queued once.
void CTemplFunc_UseInstance(Object *instance);
// Gives the instances not yet instantiated the parameter names of the
// template's definition.
void CTemplFunc_TakeParamNames(FuncTemplateRecord *r, FunctionType *definition);
// A definition read after instances of the template were referenced: those
// instances get their bodies.
void CTemplFunc_UseReferencedInstances(FuncTemplateRecord *r);

// Partial ordering: A is at least as specialised as B when B's parameters
// deduce from A's parameter types.
bool CTemplFunc_AtLeastAsSpecialized(Object *a, Object *b);
bool CTemplFunc_IsMoreSpecialized(Object *a, Object *b);
// How many function templates a set of names holds (through aliases).
int CTemplFunc_TemplatesInSet(struct ScopeObjectList *list);
// The same for a call of `argCount` arguments: the parameters that take
// defaults take no part.
bool CTemplFunc_IsMoreSpecializedForCall(Object *a, Object *b, int argCount);
// Two conversion templates by their result types.
bool CTemplFunc_IsMoreSpecializedConversion(Object *a, Object *b);

// `template void f<int>(int);` (`elsewhere` with `__dont_instantiate`) and
// `template<> void f<int>(int) ...`, the declarator read (the token after it
// current). The specialisation gives the instance object the definition
// goes to, null after message 236.
void CTemplFunc_ExplicitInstantiation(DeclaratorInfo *info, TemplArg *explicitArgs, bool elsewhere);
Object *CTemplFunc_ExplicitSpecialization(DeclaratorInfo *info, TemplArg *explicitArgs);
// `template<> int A<char>::f() ...`: the member of the class-template
// instance (or the instance of its member template) the definition goes to,
// null after message 236.
Object *CTemplFunc_MemberSpecialization(DeclaratorInfo *info, TemplArg *explicitArgs);
// `template<> int A<char>::m = 1;` (or without an initializer, declared
// only), the declarator read: the instance's static data member is defined
// here, and the template's definition is not made for it.
void CTemplFunc_DataMemberSpecialization(DeclaratorInfo *info);
// A definition of the static data member about to be read (the token after
// its declarator current) that its explicit specialisation replaces: its
// tokens up to `;` are passed over and the result is true.
bool CTemplFunc_PassOverDataDefinition(Object *member);
// `template int A<int>::f();`: the member of the class-template instance
// (or the instance of its member template) is defined here.
void CTemplFunc_InstantiateMember(DeclaratorInfo *info, TemplArg *explicitArgs, bool elsewhere);
// At the end of the unit: message 134 for each member named by an explicit
// instantiation that was defined nowhere.
void CTemplFunc_CheckExplicitMembers();
// Defines the explicit instances whose bodies came after their explicit
// instantiation (a member template of a class-template instance), or reports
// those still without one; true when there were any.
bool CTemplFunc_SettleExplicitInstances();
// A function definition about to be read (its first token current) that a
// specialised member already has: its tokens are passed over and the
// result is true.
bool CTemplFunc_PassOverBody(Object *function);
// The member's explicit specialisation has been read (with its body or as
// defined elsewhere): the template's body is not made for it.
bool CTemplFunc_HasSpecialisedBody(const Object *function);

// `<...>` after a declarator's name that names a function template (`<`
// current): the explicit arguments, the token after `>` current; null and
// nothing read for any other name.
TemplArg *CTemplFunc_DeclaratorArgs(NameNode *name, ScopeRecord *qualifier);

// ---- bodies read at the definition -------------------------------------

// Reads the template's body now, its parameters dependent types, and keeps
// it packed in the record; false (the body left to its tokens) when the
// body holds what the packed road does not instantiate.
bool CTemplFunc_ParseFuncTemplBody(FuncTemplateRecord *r);
// Reads a member body of class template `templ` (an inline one, `first`:
// the class's own parameters are those it sees) and keeps it packed in
// `def`; left to its tokens when the packed road does not instantiate it.
// A definition outside the class without its parameter lists is message 130.
struct ClassTemplateRecord;
struct TemplMemberDef;
void CTemplFunc_ParseClassTemplMemberBody(ClassTemplateRecord *templ, TemplMemberDef *def, bool first);
// The same for a definition outside the class, whose parameters the body
// sees by the names of `written`, the definition's own type.
void CTemplFunc_ParseClassTemplMemberDefinition(ClassTemplateRecord *templ, TemplMemberDef *def, bool first,
                                                const FunctionType *written);
// The instance `instance` of a member or template function `templ`, with
// the arguments `args`, may be made from its packed body `body`.
bool CTemplFunc_PackedBodyFits(Object *templ, Object *instance, TemplArg *args, const InlineBody *body);
// While such a body is read: a local whose type or initialiser is
// dependent (its definition is made per instance), and the refusal of what
// the packed road does not instantiate (nothing happens outside such a
// body).
void CTemplFunc_DependentLocal(Object *local, Initializer *init);
// A pointer to an array of a template's body one of whose bounds names a
// local (known only at run time): the packed road makes no such pointer.
bool CTemplFunc_PointsToRunTimeArray(Type *t);
// A dependent local as `CTemplFunc_DependentLocal` keeps it; one whose
// array bound names a local is a variable-length array each instance
// makes, and the body may read it.
void CTemplFunc_VariableLengthLocal(Object *local, Initializer *init);
// A static local of such a body: each instance makes, names and
// initialises an object of its own, which the instance's body refers to.
void CTemplFunc_LocalStatic(Object *local, Initializer *init);
void CTemplFunc_RefuseBody();
// Two member function types take the same parameters after `this` and have
// the same const and volatile.
struct FunctionType;
bool CTemplFunc_SameMemberSignature(const FunctionType *a, const FunctionType *b);
// The body read holds only what the substitution rebuilds (refused
// otherwise).
struct Statement;
void CTemplFunc_CheckTemplateBody(Statement *statements);
// The instance's body is made from the packed body (not from the tokens).
bool CTemplFunc_UsesPackedBody(FuncTemplateRecord *r, FuncTemplInstance *inst);
// The body of `function` from a packed template body, the substitution's
// arguments put in; generated like any other function.
// A member body of class template `pattern` reaches `this` and the
// members of its instance (the class `function` belongs to).
// `dependentResult`: the template's result type depends on its
// parameters, so its returns hold values not yet converted to it.
bool CTemplFunc_InstantiateBody(TemplSubstContext *ctx, Object *function, InlineBody *body,
                                ClassType *pattern = nullptr, bool dependentResult = false);
// While a member body of a class template is read packed: the data member
// at `offset` of the object `lv` of that template, or of a class it
// declares that a call of its function gives behind a pointer or
// reference, as the name each instance looks up in its own class (the
// template's layout is not an instance's); null for any other access.
ENode *CTemplFunc_PatternMemberAccess(ENode *lv, Type *type, int32_t offset);
// A step from the class template whose member body is being read packed to
// one of its bases at a place that is not 0, or to a virtual base, that is
// not kept for the instance (a member pointer's offset): a body that takes
// it is left to its tokens when the place can differ between instances.
void CTemplFunc_PatternBaseStep(ClassType *from, bool moved);
// While a member body of a class template with a dependent base is read
// packed: `this->name` (`object` the class's own object) of a name the
// template itself does not have, as the access each instance makes in its
// own class, whose bases have it; null for any other access.
ENode *CTemplFunc_DependentBaseMember(ENode *object, ClassType *c, NameNode *name);
// `this->B<T>::` before the current token in a member body read at the
// definition, B<T> a dependent base: the qualified member as the body
// names it without `this->`; null for any other form.
ENode *CTemplFunc_DependentBaseQualifiedMember(ENode *object, ClassType *c);
// A return in a member body read at the definition whose value the
// instance converts: `this` or `*this` to a dependent base the result
// names, a pointer to the class other than `this` to another base.
bool CTemplFunc_KeepsReturnValue(const ENode *value, Type *result);
// A member body read at the definition naming member functions of its
// class (`list`, not `qualified`) one of which gives the class by value,
// on `this` (`object`, or null for the name alone): the call kept by name
// for the instance.
ENode *CTemplFunc_OwnValueMember(struct ScopeObjectList *list, bool qualified, ENode *object);
// A member body read at the definition calling static member functions of
// its class (`list`, the current token the call's `(`) one of which gives
// or takes the class by value (`static C make(int)`): the call as
// `C<T...>::name(args)`, which each instance makes of its own function;
// null for any other name.
ENode *CTemplFunc_OwnStaticCall(struct ScopeObjectList *list);
// While a member body of a class template with a dependent base beside
// another base, or one whose instances place its bases (its own table or
// virtual-base pointers beside a member of a parameter's type), is read
// packed: the step of `p` along `path` from the template's class to a base,
// kept for the instance to make (the template's offsets are no instance's);
// null for any other path. A body stepping back (`reverse`) is refused.
ENode *CTemplFunc_PatternBasePath(struct ClassPath *path, ENode *p, bool reverse);
// In a member body of a class template read packed, a member-pointer
// value of `type` (a member's name, an `EOBJACCESS`, or a value converted
// to `type`) that points into the class or converts from such a pointer:
// the value kept for the instance to make; null for any other value.
ENode *CTemplFunc_PatternMemberPointer(ENode *value, Type *type);
// Whether member-pointer values are being read for a packed member body.
bool CTemplFunc_ReadsPatternMembers();
// While a member body of a class template is read to be kept, an
// enumerator of the class's enumeration with a value that depends on the
// parameters: the class's own member of that name, looked up in each
// instance (null when the body is not such or the enumerator not the
// class's).
ENode *CTemplFunc_PatternEnumerator(const EnumConstEntry *entry);
// While a member body of a class template is read to be kept, the class's
// own name as a type: the class named with its own parameters, which each
// instance substitutes to itself (null otherwise).
Type *CTemplFunc_PatternOwnType(Type *type);
// While a member body of a class template is read to be kept, the type a
// size or alignment query names when it is of the class's own making (the
// class, a class or enumeration it declares), named so that each instance
// folds its own (null for a type the same in every instance).
Type *CTemplFunc_PatternQueryType(Type *type);
// While a body is read to be kept, the type `typeid` names when it is of
// the class's own making (the class, a class or enumeration it declares,
// pointers and arrays of them), named so that each instance takes its own
// identity (null for a type the same in every instance).
Type *CTemplFunc_PatternIdentityType(Type *type);
// While a body is read to be kept, the type `__typeof__` gives for the
// operand `e`: of a dependent expression the type each instance finds for
// it, of the class's own making the class as each instance names it (null
// for any other type, which is the operand's as it is).
Type *CTemplFunc_PatternTypeofType(ENode *e);
// The type of the operand a `__typeof__` of a kept body named, for the
// instance `ctx` makes (in a member body the instance's `this` and members).
ENode *CTemplFunc_SubstTypeofOperand(ENode *operand, TemplSubstContext *ctx);
// While a member body of a class template is read to be kept, a static
// data member of the class whose type is of the class's own making (the
// class, a class it declares, pointers and arrays of them): the class's
// own member of that name (`C<T>::zero`), which each instance finds in
// itself, of its own layout (null for any other object).
ENode *CTemplFunc_PatternStaticMember(Object *o);
// While a body is read to be kept, a cast of a pointer to (or an array of)
// a parameter's type to a pointer to a known type without const: kept as
// the cast for each instance to make of its own pointer, whose target may
// be const.
bool CTemplFunc_KeepsPointerCast(const ENode *operand, Type *type);
// An instance whose template has a packed body, made at the next
// CTemplFunc_InstantiatePending; true from it when any was made.
void CTemplFunc_QueuePackedBody(FuncTemplateRecord *r, FuncTemplInstance *inst, std::vector<TemplChainLink> chain);
bool CTemplFunc_InstantiatePending();
void CTemplFunc_ResetBodies();

void CTemplFunc_Reset();
