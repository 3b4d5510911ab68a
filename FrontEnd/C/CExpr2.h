// Expression nodes: every expression is a tree of ENode records from parsing
// to code generation. This module holds the record and its 112 kinds, the
// node constructors, the walkers, the constant tests and value conversions,
// and the promotions and usual arithmetic conversions.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/C/CScope.h"

struct Type;
struct Object;
struct FunctionType;
struct ClassType;
struct CodeLabel;
struct Statement;
struct FunctionParam;
struct NameNode;

// The kind byte of an expression node.
enum ENodeType : uint8_t {
    EPOSTINC = 0,
    EPOSTDEC = 1,
    EPREINC = 2,
    EPREDEC = 3,
    EINDIRECT = 4,
    EMONMIN = 5,
    EBINNOT = 6,
    ELOGNOT = 7,
    EFORCELOAD = 8,
    EMUL = 9,
    EMULV = 10,
    EDIV = 11,
    EMODULO = 12,
    EADDV = 13,
    ESUBV = 14,
    EADD = 15,
    ESUB = 16,
    ESHL = 17,
    ESHR = 18,
    ELESS = 19,
    EGREATER = 20,
    ELESSEQU = 21,
    EGREATEREQU = 22,
    EEQU = 23,
    ENOTEQU = 24,
    EAND = 25,
    EXOR = 26,
    EOR = 27,
    ELAND = 28,
    ELOR = 29,
    EASS = 30,
    EMULASS = 31,
    EDIVASS = 32,
    EMODASS = 33,
    EADDASS = 34,
    ESUBASS = 35,
    ESHLASS = 36,
    ESHRASS = 37,
    EANDASS = 38,
    EXORASS = 39,
    EORASS = 40,
    ECOMMA = 41,
    EMIN = 42,
    EMAX = 43,
    EPMODULO = 44,
    EROTL = 45,
    EROTR = 46,
    EBCLR = 47,
    EBTST = 48,
    EBSET = 49,
    ETYPCON = 50,
    EBITFIELD = 51,
    EINTCONST = 52,
    EFLOATCONST = 53,
    ESTRINGCONST = 54,
    ECOND = 55,
    EFUNCCALL = 56,
    EFUNCCALLP = 57,
    EOBJREF = 58,
    ENULLCHECK = 59,
    EPRECOMP = 60,
    ELABEL = 61,
    ESCOPEBEGIN = 62,
    ESCOPEEND = 63,
    EMFPOINTER = 64,
    ETEMP = 65,
    ELOCOBJ = 66,
    EARGOBJ = 67,
    ESETCONST = 68,
    ENEWEXCEPTION = 69,
    ENEWEXCEPTIONARRAY = 70,
    EINITTRYCATCH = 71,
    EOBJACCESS = 72,
    ETEMPLDEP = 73,
    EPOINTERSTAR = 74,
    EDOTSTAR = 75,
    ECTORINIT = 76,
    ESTMT = 77,
    ECOMPOUNDLITERAL = 78,
    EINSTRUCTION = 79,
    EDEFINE = 80,
    EREUSE = 81,
    EASSBLK = 82,
    ECONDASS = 83,
    EVECASS = 84,
    EVECADD = 85,
    EVECSUB = 86,
    EVECAND = 87,
    EVECOR = 88,
    EVECXOR = 89,
    EVECMUL = 90,
    EVECSHL = 91,
    EVECSHR = 92,
    EVECADDASS = 93,
    EVECSUBASS = 94,
    EVECMULASS = 95,
    EVECANDASS = 96,
    EVECORASS = 97,
    EVECXORASS = 98,
    EVECSHLASS = 99,
    EVECSHRASS = 100,
    EVECPREINC = 101,
    EVECPOSTINC = 102,
    EVECPREDEC = 103,
    EVECPOSTDEC = 104,
    EVECINDIRECT = 105,
    EVECADDACROSS = 106,
    EVECSUBACROSS = 107,
    EVECDIV = 108,
    EVECDIVASS = 109,
    EVECMODULO = 110,
    EVECMODASS = 111,
};
constexpr int ENODE_TYPE_COUNT = 112;

// Flag bits beside const (0x1) and volatile (0x2).
enum : uint16_t {
    ENODE_FLAG_CONST = 0x0001,
    ENODE_FLAG_VOLATILE = 0x0002,
    ENODE_FLAG_80 = 0x0080,      // EOBJREF: no virtual dispatch; EASS: parenthesized; ETYPCON: cast lvalue
    ENODE_FLAG_LVALUE = 0x0400,  // EINDIRECT: designates an object whatever its operand
};
constexpr uint16_t ENODE_FLAG_QUALS = ENODE_FLAG_CONST | ENODE_FLAG_VOLATILE;
constexpr uint16_t ENODE_FLAG_PAREN_ASSIGN = ENODE_FLAG_80;
constexpr uint16_t ENODE_FLAG_COMPOUND_LVALUE = ENODE_FLAG_LVALUE;

struct ENodeList;

// One expression node. The operands every walker may follow (the four
// subtrees, the object, the argument lists and the payload) have fields of
// their own; a field a kind does not use stays zero. The leaf values, which
// only code that has checked the kind reads, share one union: a function's
// tree holds tens of thousands of these records. `ENode_LeafOf` names the
// member a kind owns, for code that copies or stores nodes field by field.
struct ENode {
    uint8_t type;    // ENodeType
    uint8_t cost;    // register need, 0..200
    uint16_t flags;  // bit 0 const, bit 1 volatile, further bits by kind
    uint32_t reserved;
    Type *rtype;  // type of the value
    // Unary operand or left side; ECOND's condition; a call's function
    // operand; ETEMPLDEP's operand.
    ENode *left;
    // Right side; ECOND's value when true.
    ENode *right;
    // ECOND's value when false; EINITTRYCATCH's third operand.
    ENode *third;
    ENode *fourth;             // EINITTRYCATCH's fourth operand
    Object *object;            // EOBJREF, ESCOPEBEGIN, ESCOPEEND
    ENodeList *args;           // call arguments (hidden ones first); ETEMPLDEP lists
    ENodeList *args2;          // ETEMPLDEP sub-kind 12's second list
    void *payload;             // EOBJACCESS's call information, ECTORINIT's entries, ETEMPLDEP's
                               // records, compound literals and inline instructions
    uint32_t number;           // ENULLCHECK, EPRECOMP: precomputation id; ETEMP: temporary id;
                               // ESTRINGCONST: the literal's number in an inline function;
                               // ESTMT: 1 when the value is a C++ class object held for it
    uint8_t pascal;            // ESTRINGCONST: began with \p
    uint8_t needsDestruction;  // ETEMP
    uint8_t subkind;           // ETEMPLDEP's sub-kind
    union {
        CInt64 intval;    // EINTCONST
        double floatval;  // EFLOATCONST
        struct {
            const char *string;  // ESTRINGCONST: the bytes
            uint32_t length;     // ESTRINGCONST: bytes with the terminator
        };
        Type *temptype;          // ETEMP: the temporary's type
        CodeLabel *label;        // ELABEL
        Statement *statements;   // ESTMT
        FunctionType *functype;  // EFUNCCALL, EFUNCCALLP
        struct {
            Type *payloadType;     // ETEMPLDEP: a type operand
            uint32_t payloadQual;  // ETEMPLDEP: the type operand's qualifiers
            uint32_t payloadWord;  // ETEMPLDEP sub-kind 1: operator kind and operand flag
        };
    };
};

// The union member of ENode a kind owns.
enum ENodeLeaf : uint8_t {
    ENODE_LEAF_NONE,
    ENODE_LEAF_INT,
    ENODE_LEAF_FLOAT,
    ENODE_LEAF_STRING,
    ENODE_LEAF_TEMP,
    ENODE_LEAF_LABEL,
    ENODE_LEAF_STATEMENTS,
    ENODE_LEAF_FUNCTYPE,
    ENODE_LEAF_TEMPLDEP,
};

inline ENodeLeaf ENode_LeafOf(uint8_t kind)
{
    switch (kind) {
    case EINTCONST: return ENODE_LEAF_INT;
    case EFLOATCONST: return ENODE_LEAF_FLOAT;
    case ESTRINGCONST: return ENODE_LEAF_STRING;
    case ETEMP: return ENODE_LEAF_TEMP;
    case ELABEL: return ENODE_LEAF_LABEL;
    case ESTMT: return ENODE_LEAF_STATEMENTS;
    case EFUNCCALL:
    case EFUNCCALLP: return ENODE_LEAF_FUNCTYPE;
    case ETEMPLDEP: return ENODE_LEAF_TEMPLDEP;
    default: return ENODE_LEAF_NONE;
    }
}

// A list of expressions (call arguments), in call order.
struct ENodeList {
    ENodeList *next;
    ENode *node;
};

// ---- constructors -------------------------------------------------------

ENode *CExpr_NewENode(uint8_t kind);
ENode *CExpr_NewMonadicNode(ENode *operand, uint8_t kind);
ENode *CExpr_NewDiadicNode(ENode *left, ENode *right, uint8_t kind);
ENode *CExpr_NewIntConst(Type *type, int32_t value);
ENode *CExpr_NewInt64Const(Type *type, CInt64 value);
// The EINTCONST 0 of type long: every failed operation's result.
ENode *CExpr_NewIntZero();
ENode *CExpr_NewFloatConst(Type *type, double value);
ENode *CExpr_CopyNode(ENode *node);
ENode *CExpr_NewTemplDepNode(uint8_t subkind);
ENode *CExpr_NewObjRefNode(Object *object, bool markUsed);
ENode *CExpr_NewObjectLValue(Object *object);
// The object at `address`, typed `type`.
ENode *CExpr_NewIndirection(ENode *address, Type *type);
// The assignment of `value` to `target`, typed as the target.
ENode *CExpr_NewAssignment(ENode *target, ENode *value);
void CExpr_AliasObjectRef(ENode *node);
ENode *CExpr_NewCommaExpr(ENode *left, ENode *right);
// `e`, a static member or enumerator named through `object` (`g().m`,
// `p()->f()`), after `object` is evaluated for its effects; `e` alone when
// there is no object or it is a named object or a constant.
ENode *CExpr_AfterObjectEffects(ENode *object, ENode *e);
ENode *CExpr_NewStringConst(const char *text);
ENode *CExpr_NewTempNode(Type *type, bool withId);
ENode *CExpr_ValueToTemp(ENode *node);
ENode *CExpr_DropValueQualifiers(ENode *node);
ENodeList *CExpr_NewENodeList(ENode *node);

// Raised around the parsing of default-argument expressions; a local
// variable named then is an error.
extern uint8_t CExpr_InDefaultArgument;

// ---- walkers --------------------------------------------------------------

using CExprVisitor = void (*)(ENode *node, void *context);
using CExprRewriter = ENode *(*)(ENode *node, void *context);
void CExpr_WalkExpr(ENode *node, CExprVisitor visit, void *context);
ENode *CExpr_TransformExpr(ENode *node, CExprRewriter rewrite, void *context);
void CExpr_WalkStatementExprs(Statement *statements, CExprVisitor visit, void *context);
bool CExpr_ContainsCall(ENode *node);
// The operator a compound assignment applies (EADD for EADDASS …); 0 for
// any other kind.
uint8_t CExpr_CompoundAssignOperator(uint8_t kind);

// ---- constants and value conversions ------------------------------------

bool CExpr_IsConstZero(const ENode *e);
bool CExpr_IsConstOne(const ENode *e);
bool CExpr_IsConstAllOnes(const ENode *e);
bool CExpr_IsNonZeroConstant(const ENode *e);
CInt64 CExpr_CalcIntAdd(Type *type, Type *sourceType, CInt64 value);
ENode *CExpr_MakeTypeConversion(ENode *e, Type *type);
ENode *CExpr_ConvertToBool(ENode *e, bool isExplicit);
void CExpr_WarnImplicitArithConv(ENode *e, Type *type);
ENode *CExpr_CopyToTemporary(ENode *e, bool real);

// ---- promotions and arithmetic conversions ------------------------------

ENode *CExpr_EnumToUnderlying(ENode *e);
ENode *CExpr_IntegralPromotion(ENode *e);
// The spelling of an operator token in messages ("+", "<<=", ".*" ...).
const char *CExpr_TokenSpelling(int16_t token);
// `op` is the operator's token code (its spelling in message 278).
void CExpr_ArithmeticConversion(ENode **left, int16_t op, ENode **right);
ENode *CExpr_ConditionOperand(ENode *e);
ENode *CExpr_ClassToIntegral(ENode *e);

struct ConvFuncNode;
struct ConvFuncIterator {
    ScopeIterator names;
    ConvFuncNode *root;
    ConvFuncNode *current;
};
void CExpr_ConvFuncIterInit(ConvFuncIterator *it, ClassType *tclass);
Object *CExpr_ConvFuncIterNext(ConvFuncIterator *it);

// An expression form whose module is not built yet: reported as an error
// at the current token, and the file fails.
void CExpr_NotImplemented(const char *what);

// ---- lvalues --------------------------------------------------------------

// Whether the expression designates an lvalue.
bool CExpr_IsLValue(ENode *expr);

// A bit-field that member access reads as a plain integer, or through a
// narrower unit than its declared type, is still a bit-field of that type
// to the language: its EINDIRECT keeps the declared integral type's code
// + 1 and, from bit 8, the width in `number`, which that kind leaves free.
void CExpr_NoteBitfieldAccess(ENode *lvalue, Type *declared, uint32_t width);
// The declared type and width of the bit-field `e` designates, also through
// an assignment, a prefix increment or a comma; false for other values.
bool CExpr_SourceBitfield(const ENode *e, Type **declared, uint32_t *width);
// The type overload resolution, deduction and __typeof__ see: the value
// type, except that a bit-field read through a narrower unit (and the
// increments, assignments, commas and ?: of such) has its declared type.
Type *CExpr_LanguageType(const ENode *e);
// The lvalue form of `e` (an EINDIRECT over an address). `checkConst`: the
// object must be modifiable. `report`: a refusal is "not an lvalue";
// without it `e` comes back unchanged.
ENode *CExpr_MakeLValue(ENode *e, bool checkConst, bool report);
// Postfix ++ (value 1) and -- (value 0) of a bool lvalue; with `yieldNew`
// the value stored (prefix --).
ENode *CExpr_BoolPostIncDec(ENode *lvalue, int value, bool yieldNew = false);

// ---- calls -------------------------------------------------------------------

// Who is called and on what: an EOBJACCESS node's call information.
struct CallInfo {
    ScopeObjectList *candidates;  // Object or name entries
    ClassType *namingClass;       // access checks
    ClassType *memberClass;
    void *templateArgs;    // explicit template arguments, or null
    NameNode *lookupName;  // for argument-dependent lookup, or null
    ENode *object;         // the class object of a member call, or null
    uint8_t flags[4];      // 0: qualified name (no virtual dispatch); 1: non-static members;
                           // 2: bit 0 ambiguous access, bit 1 operand of &, bit 2 external linkage only,
                           //    bit 3 a constructor of a base part of the class being made
};

ENode *CExpr_MakeCall(ENode *callee, ENodeList *args);
// An operator with class operands offered to overload resolution: true when
// an operator function was called (`result` is the call); after a built-in
// winner the operands are the converted ones and the result is false.
// `right` is null for a unary operator.
bool CExpr_TryOverloadedOperator(int16_t token, ENode *&left, ENode *&right, ENode *&result);
// The same keyed by the node kind of a binary operator (EMUL .. ELOR, EMIN,
// EMAX, EPOINTERSTAR); false for kinds without an operator function.
bool CExpr_TryOverloadedBinary(uint8_t kind, ENode *&left, ENode *&right, ENode *&result);
// A class pointer converted along a base path, a null pointer staying null:
// the pointer is evaluated once, and only a non-null one is adjusted.
ENode *CExpr_NullCheckedBasePath(struct ClassPath *path, ENode *pointer);
// The same for the pointer `pointer` to `from`, converted to a pointer to
// its base `to` (ambiguity and access reported).
ENode *CExpr_NullCheckedClassPointer(ENode *pointer, ClassType *from, ClassType *to);
// Pointers to two different classes brought to the base one's pointer type
// for a comparison; error 146 when neither class derives from the other.
void CExpr_CompareClassPointers(ENode *&left, ENode *&right);
// The functions a class-member lookup found through `object` (o.f, p->f)
// as a set that keeps the object for the call; null when the lookup found
// no function.
ENode *CExpr_MemberFunctionAccess(struct LookupResult *lookup, ENode *object);
ENode *CExpr_CallMemberFunction(CallInfo *info, Object *function, ENodeList *args, uint8_t resolveFlag,
                                bool checkAccess);
ENode *CExpr_CallFunction(ClassType *tclass, ENode *object, Object *function, ScopeObjectList *candidates,
                          ENodeList *args, bool checkAccess);
// Direct calls of a known function; no conversions. The list stops at the
// first null argument.
ENode *CExpr_FuncCallExpr(Object *function, ENode *a1, ENode *a2, ENode *a3, ENode *a4);
ENode *CExpr_FuncCallExpr6(Object *function, ENode *a1, ENode *a2, ENode *a3, ENode *a4, ENode *a5, ENode *a6);
ENode *CExpr_MakeCallWithDefaults(ENode *function, ENodeList *args, FunctionType *type, FunctionParam *firstMissing);
ENode *CExpr_GetDefaultArgument(ENode *function, FunctionParam *param);
// The default argument promotions; `atEllipsis` tells "..." from an
// unprototyped list.
ENode *CExpr_PromoteVarArg(ENode *arg, bool atEllipsis);
ENode *CExpr_FinishCall(ENode *call);
bool CExpr_ConstructResultInPlace(ENode *init, ClassType *tclass, ENode *target, bool force);
