// Class templates: their records, the out-of-class definitions of their
// members, and their instances.
#pragma once

#include <cstdint>
#include <vector>

#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CTemplFuncMatch.h"
#include "FrontEnd/C/CTemplTool.h"

// The parser's view of the current token, kept over a replay of a
// template's saved tokens.
struct TemplReplayTokenState {
    int16_t code = CurTokenCode;
    uint8_t flags = CurTokenFlags;
    CInt64 integer = CurTokenInt;
    double floating = CurTokenFloat;
    NameNode *name = CurTokenName;
    const char *text = CurTokenText;
    int32_t length = CurTokenLength;
    uint16_t textFlag = CurTokenTextFlag;
    int16_t subCode = CurTokenSubCode;
    ~TemplReplayTokenState()
    {
        CurTokenCode = code;
        CurTokenFlags = flags;
        CurTokenInt = integer;
        CurTokenFloat = floating;
        CurTokenName = name;
        CurTokenText = text;
        CurTokenLength = length;
        CurTokenTextFlag = textFlag;
        CurTokenSubCode = subCode;
    }
};

// An instance is read once, whatever asked for it: a trial parse that
// named it sees it complete, and the errors of its text are reported rather
// than taken for the trial's failure.
struct TemplReplayNoTrap {
    ErrorTrap *saved = CError_Trap;
    TemplReplayNoTrap() { CError_Trap = nullptr; }
    ~TemplReplayNoTrap() { CError_Trap = saved; }
};

struct InlineBody;
struct Object;
struct ScopeRecord;

// An out-of-class definition of a member of a class template, or a member
// function body written in the class: kept as tokens until instantiation.
struct TemplMemberDef {
    TemplMemberDef *next;
    TemplateParam *params;  // the definition's own list when it equals the template's
    Object *member;
    TokenList tokens;
    // An out-of-class definition: the whole declaration after the template
    // head, replayed for each instance.
    TokenList declaration;
    // A body read where the class template is defined, instantiated without
    // its tokens, or null.
    InlineBody *packed;
    // Read for an instance of an enclosing template whose parameters the
    // definition names otherwise than that template does: the scope binding
    // those names (above that instance's members), which the instances of
    // this class read the definition under too; else null.
    ScopeRecord *outerNames;
};

// A partial specialisation with its argument pattern.
struct PartialSpecEntry {
    PartialSpecEntry *next;
    ClassTemplateRecord *templ;
    TemplArg *args;
};

// What a class template's body does that its class record cannot show,
// replayed in each instance: kind 3 a base whose type is dependent.
struct ClassTemplateAction {
    ClassTemplateAction *next;
    SourceRef position;
    void *payload;
    uint32_t extra;
    uint8_t access;
    uint8_t isVirtual;
    uint8_t kind;
};

// A dependent base; bases come first in an instance, so the action goes to
// the front of the list.
void CTemplClass_AddBaseAction(ClassTemplateRecord *templ, Type *base, uint8_t access, bool isVirtual);

// Reads a primary class template's declaration: the class key is current.
void CTemplClass_DeclareClassTemplate(TemplateParam *params, ClassType *enclosing, uint8_t key, bool friendDecl);
// Reads a partial specialisation's declaration: the class key is current.
void CTemplClass_DeclarePartialSpec(TemplateParam *params, ClassType *enclosing, uint8_t key);
// The instance of the template for the arguments, made when there is none.
TemplClassInst *CTemplClass_GetInstance(ClassType *classTemplate, TemplArg *args, TemplArg *written);
TemplClassInst *CTemplClass_NewInstance(ClassType *classTemplate, TemplArg *args, TemplArg *written);
// Records a member's definition (message 234 when there is one already).
TemplMemberDef *CTemplClass_AddMemberDefinition(ClassTemplateRecord *templ, Object *member, const TokenList *tokens);
// An inline member body written in the class template's body, read once
// the class is complete and kept packed when the packed road instantiates it.
void CTemplClass_NoteInlineBody(ClassTemplateRecord *templ, TemplMemberDef *d);
// A member definition whose packed body a precompiled header kept: the
// loading compile's instances make their bodies from it.
void CTemplClass_RestorePackedBody(TemplMemberDef *d);
// The class template owning a member class record (the record itself).
ClassTemplateRecord *CTemplClass_OwningTemplate(ClassType *tclass);
// The outermost class template that is, or encloses, the class with no
// instance between them (each of its instances has its own copy of the
// class), or null: the template an out-of-class definition's first list
// belongs to.
ClassTemplateRecord *CTemplClass_OutermostTemplate(ClassType *tclass);
// An out-of-class member definition kept whole after the template's
// instances were made: each of them reads it too.
// Under `parse_mfunc_templ`: the body of the out-of-class member function
// definition `d`, whose own type is `written`, read packed where it is
// written (left to its tokens when it cannot be).
struct FunctionType;
void CTemplClass_ReadMemberDefinition(ClassTemplateRecord *templ, TemplMemberDef *d, FunctionType *written);
void CTemplClass_DefineInInstances(ClassTemplateRecord *templ, TemplMemberDef *d);

// `template<...> struct A<T>::In { ... };` with the class key current: a
// class member of a class template defined outside it, for the template
// and each of its instances; with a second list, a member class template so
// defined; after `template<>`, a member class template of an instance
// defined for that instance alone. False, nothing read, for any other class.
bool CTemplClass_DefineMemberClass(TemplateParam *params, bool specialised);
// Instantiates a class-template instance; true when the class is complete.
// The body is read again with the parameters naming the arguments; the
// definitions of its members wait for CTemplClass_InstantiatePending.
bool CTemplClass_Instantiate(ClassType *instance);
// A member class defined in the body of the instance being instantiated
// (`:` or `{` current, the class key and name read): its body, when a `;`
// follows, is kept to be read when the class must be complete, so that an
// explicit specialisation (`template<> struct X<int>::In { ... };`) can
// still give it another; the `;` is left current. False, nothing read,
// otherwise.
bool CTemplClass_DeferMemberClass(ClassType *member, uint8_t key);
// Reads the kept body of a member class of an instance; true when there
// was one.
bool CTemplClass_CompleteMemberClass(ClassType *member);
// Reads every member class body still kept (a precompiled header ends
// with all of them read).
void CTemplClass_CompleteMemberClasses();
// `template class X<int>;` instantiates every member of the instance;
// with `__dont_instantiate` the class is complete and its members are
// defined elsewhere. A member class of an instance (`template struct
// X<int>::In;`) is taken the same way. False when the class cannot be made
// complete.
bool CTemplClass_ExplicitInstantiation(ClassType *instance, bool elsewhere);
// Takes an inline member body (or a friend's) of a class inside an instance: it is read at
// the end of the namespace-scope declaration, when every class it names may
// be complete. False for other classes.
bool CTemplClass_QueueMemberBody(Object *function, ClassType *context, const TokenList *tokens);
// Reads the member bodies and out-of-class member definitions the
// instances made so far wait for; called between namespace-scope
// declarations.
void CTemplClass_InstantiatePending();
// Reads the member bodies of instances that waited until something referred
// to their functions and have been referred to since; false when none has.
bool CTemplClass_ReadReferredMembers();
// Where the declaration after the current template head begins (a token
// index), for the out-of-class definitions kept whole.
void CTemplClass_SetDeclarationStart(int32_t index, TemplateParam *params);
// The start and parameters set last, for a declaration read inside
// another (an instance made while a declarator is read) to put back.
void CTemplClass_GetDeclarationStart(int32_t *index, TemplateParam **params);
void CTemplClass_KeepDeclaration(TemplMemberDef *def);

// The partial specialisation's pattern matches the arguments; `b` takes
// its parameters' values, every one of them bound.
bool CTemplClass_MatchPartialSpec(PartialSpecEntry *spec, TemplArg *args, TemplMatchBindings &b);
// `a` is at least as specialised as `other`: other's pattern matches a's.
bool CTemplClass_AtLeastAsSpecialized(PartialSpecEntry *a, PartialSpecEntry *other);
// The partial specialisation an instance's arguments choose, null for the
// primary template; two that fit equally are message 247. `chosen` takes
// the chosen one's bindings.
PartialSpecEntry *CTemplClass_FindPartialSpec(ClassTemplateRecord *primary, TemplArg *args, TemplMatchBindings &chosen);

// The one type matcher of partial specialisations and of function-template
// deduction: the pattern (with its qualifier word) against the actual type;
// the parameters of `level` found in the pattern are bound in `bound` by
// position (entries bound already must agree). False on a mismatch, `bound`
// then unchanged.
bool CTemplClass_MatchType(Type *pattern, uint32_t pq, Type *actual, uint32_t aq, uint8_t level,
                           std::vector<TemplArg *> &bound);
// The namespace scope around a scope.
ScopeRecord *CTemplClass_NamespaceOf(ScopeRecord *scope);
// Queues the body of a function-template instance: it is read, in the
// argument scope, with the pending work of the instances.
// `chain` holds the instantiations that led to this one, oldest first.
void CTemplClass_QueueFunctionBody(Object *function, const TokenList *tokens, ScopeRecord *argScope,
                                   std::vector<TemplChainLink> chain);

// A default argument (its first token current) of a member declared in a
// class-template instance: read now when the instance's arguments allow,
// otherwise kept (`param->dexpr` a placeholder) to be read at the first call
// that uses it. False outside instances, nothing read.
struct FunctionParam;
bool CTemplClass_InstanceDefaultArgument(FunctionParam *param);
// Around the reading of any other default argument (the first token
// current, then its terminator): in a class template its extent and the
// parameter's default as the template reads it are kept for the instances.
int32_t CTemplClass_DefaultArgumentStart();
// An integral constant of a class template's text (a bound, a width, an
// enumerator's value): the template's reading is kept (with its extent) by
// CTemplClass_NoteConstant; an instance reading the same text gets it with
// its arguments put in from CTemplClass_InstanceConstant, which skips the
// tokens; null there when the text must be read.
ENode *CTemplClass_InstanceConstant();
// An integral static constant of a class template whose in-class value
// depends on the parameters: in the template its uses read as that value.
void CTemplClass_NoteDependentValue(Object *member, ENode *value);
// The kept value itself (not a copy), or null.
const ENode *CTemplClass_KeptDependentValue(const Object *member);
ENode *CTemplClass_DependentValue(Object *member);
void CTemplClass_NoteConstant(int32_t start, ENode *value);
void CTemplClass_NoteDefaultArgument(int32_t start, FunctionParam *param);
// A member pointer into a class template itself or a class nested in one:
// where the member lies, and which function it names, is each instance's.
// A default of such a type is kept unconverted, for the instances.
bool CTemplClass_IsPatternMemberPointer(Type *type);
// The value of a kept default argument, read on first use; null for any
// other default.
ENode *CTemplClass_DeferredDefault(FunctionParam *param);

// What the module keeps across declarations, as a precompiled header
// stores and loads it. An extent is a default argument's (constant false)
// or an integral constant's reading in a class template, by the position of
// its first token.
struct TemplKeptExtent {
    SourceRef pos;
    int32_t tokens;
    ENode *templ;
    bool converted;
    bool constant;
};
// Where an instance reads its template's out-of-class member definitions.
struct TemplKeptReplay {
    TemplClassInst *instance;
    ClassTemplateRecord *source;
    ScopeRecord *outer;
    std::vector<TemplArg *> args;
};
std::vector<TemplKeptExtent> CTemplClass_KeptExtents();
void CTemplClass_RestoreExtent(const TemplKeptExtent &e);
std::vector<TemplKeptReplay> CTemplClass_Replays(ClassTemplateRecord *templ);
void CTemplClass_RestoreReplay(ClassTemplateRecord *templ, const TemplKeptReplay &r);
// A member class or member class template defined outside its class
// template, read into each instance.
struct TemplMemberClassDef {
    NameNode *name;
    uint8_t key;
    TemplateParam *params;        // the definition's own names for the parameters
    TokenList body;               // from the base clause or `{` to `}`
    TemplateParam *memberParams;  // a member template's own list; null for a class
    uint8_t partialSpec;          // `body` is a partial specialisation of the member
                                  // template, from its class key to its `;`
};
// The template's such definitions in the order read; null for none.
const std::vector<TemplMemberClassDef> *CTemplClass_MemberClasses(ClassTemplateRecord *templ);
void CTemplClass_RestoreMemberClass(ClassTemplateRecord *templ, const TemplMemberClassDef &d);
// An argument scope's bindings (null for any other scope).
TemplArg *CTemplClass_ArgScopeBindings(ScopeRecord *scope);
void CTemplClass_SetArgScopeBindings(ScopeRecord *scope, TemplArg *bindings);
// Nothing waits to be read: the state between two declarations that a
// header can end with.
bool CTemplClass_Settled();
// A default argument of an instance's member kept to be read at its first
// use, by the parameter's placeholder expression.
// The token list is not the first field, so that the record's address is
// not also the list's.
struct TemplDeferredDefault {
    ScopeRecord *scope;
    ClassType *tclass;
    void *instance;
    Type *type;
    uint32_t qual;
    ENode *templ;      // the template's default, when substitution builds it
    bool converted;    // the template's default is of the parameter's type
    ENode *value;      // once read
    TokenList tokens;  // the expression and the `,` or `)` after it
};
const TemplDeferredDefault *CTemplClass_FindDeferredDefault(ENode *placeholder);
void CTemplClass_RestoreDeferredDefault(ENode *placeholder, const TemplDeferredDefault &d);

// The chain of all class templates of the compile.
extern ClassTemplateRecord *CTemplClass_Chain;
void CTemplClass_Reset();
