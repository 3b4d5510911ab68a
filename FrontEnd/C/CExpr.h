// Expressions: the operand helpers (decay, references, constant objects),
// the arithmetic builders with constant folding, the unary, binary,
// comparison and comma operators, expressions for looked-up names, the
// discarded-value warnings, and the expression parser with its primary
// expressions. Every builder takes checked operands, folds constants in the
// target's arithmetic and, after reporting an error, still returns a usable
// expression (as a rule the long 0 of CExpr_NewIntZero).
#pragma once

#include <cstdint>

#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CTemplTool.h"

struct LookupResult;

// ---- decay, references and constant objects -----------------------------

ENode *CExpr_DerefReference(ENode *e);
ENode *CExpr_PointerGeneration(ENode *e);
ENode *CExpr_ArrayOrFuncToPointer(ENode *e);
ENode *CExpr_FoldConstObject(ENode *e);
ENode *CExpr_DecayAndFoldConstObject(ENode *e);
void CExpr_SetTruthResultType(ENode *e);
void CExpr_StringToTargetOrder(Type *element, char *data, uint32_t length);

// ---- arithmetic builders ------------------------------------------------

void CExpr_OrderCommutativeOperands(ENode *node);
void CExpr_BalanceComparisonOperands(ENode **left, ENode **right, int16_t token);
ENode *CExpr_MakeMulExpr(ENode *left, ENode *right);
ENode *CExpr_MakeDivExpr(ENode *left, ENode *right, bool silent);
ENode *CExpr_MakeAddExpr(ENode *left, ENode *right);
ENode *CExpr_MakeSubExpr(ENode *left, ENode *right);
ENode *CExpr_PointerAddInt(ENode *pointer, ENode *index);
ENode *CExpr_PointerSubtract(ENode *pointer, ENode *other);
ENode *CExpr_ToPointerSizedInt(ENode *e);
bool CExpr_AddToConstTerm(ENode *e, CInt64 value);
bool CExpr_AddIntToConst(ENode *e, int32_t value);
ENode *CExpr_MakeRotateExpr(ENode *value, uint8_t kind, ENode *count);

// ---- unary operators and address-of -----------------------------------

ENode *CExpr_MakePostIncExpr(ENode *e);
ENode *CExpr_MakePostDecExpr(ENode *e);
ENode *CExpr_MakePreIncExpr(ENode *e);
ENode *CExpr_MakePreDecExpr(ENode *e);
ENode *CExpr_MakeIndexExpr(ENode *a, ENode *b);
ENode *CExpr_MakeLogNotExpr(ENode *e);
ENode *CExpr_MakeNegateExpr(ENode *e);
ENode *CExpr_MakeUnaryPlusExpr(ENode *e);
ENode *CExpr_MakeBitNotExpr(ENode *e);
ENode *CExpr_MakeDerefExpr(ENode *e);
ENode *CExpr_MakeAddressOfOperator(ENode *e);
// `check` selects the diagnostics of the "&" operator.
ENode *CExpr_MakeAddressOf(ENode *e, bool check);
// A set of functions that are not members where no target type chooses
// among them: explicit template arguments that name one instance make it
// that function (its address when written under `&`); otherwise error 100
// and int zero. An operand that is not evaluated (`sizeof`) leaves the
// instance ungenerated.
ENode *CExpr_ResolveUntargetedSet(ENode *set, bool evaluated);

// ---- names --------------------------------------------------------------

ENode *CExpr_MakeLookupResultExpr(LookupResult *lookup, ENode *object, bool keepSet);
ENode *CExpr_MakeQualifiedNameExpr(LookupResult *lookup);

// ---- member access (CExprMember.cpp) --------------------------------------

struct ClassPath;
struct MemberVarEntry;
// The "." or "->" token is current; memberName is a recorded member name at
// template instantiation, else null.
ENode *CExpr_ParseMemberAccess(ENode *object, void *memberName, bool isArrow);
// `x.~T()` or `p->~T()` of an object whose type is now known: the call of
// its class's destructor, or for a scalar (or a class without a destructor
// of its own) the object evaluated as void.
ENode *CExpr_DestructorCall(ENode *object, bool isArrow);
// A null object stands for `this`.
ENode *CExpr_MakeMemberAccessExpr(ENode *object, ClassType *declaring, ClassType *naming, MemberVarEntry *member);
ENode *CExpr_MemberObjectAddress(ENode *object, ClassType *naming, ClassType *declaring, Object *member,
                                 ClassPath *path);
ENode *CExpr_ApplyBasePath(ClassPath *path, ENode *pointer, bool nullCheck);

// ---- binary and comparison operators ------------------------------------

// `kind` is one of EMUL .. ELOR, EMIN, EMAX, EPOINTERSTAR, EDOTSTAR.
ENode *CExpr_MakeDiadicExpr(ENode *left, uint8_t kind, ENode *right);
ENode *CExpr_MulExpr(ENode *left, ENode *right);
// `dead`: the operand is never evaluated, so a division by 0 does not warn.
ENode *CExpr_DivExpr(ENode *left, ENode *right, bool dead);
ENode *CExpr_ModExpr(ENode *left, ENode *right, bool dead);
ENode *CExpr_AddExpr(ENode *left, ENode *right);
ENode *CExpr_SubExpr(ENode *left, ENode *right);
ENode *CExpr_ShlExpr(ENode *left, ENode *right);
ENode *CExpr_ShrExpr(ENode *left, ENode *right);
ENode *CExpr_BitAndExpr(ENode *left, ENode *right);
ENode *CExpr_BitXorExpr(ENode *left, ENode *right);
ENode *CExpr_BitOrExpr(ENode *left, ENode *right);
ENode *CExpr_LogAndExpr(ENode *left, ENode *right);
ENode *CExpr_LogOrExpr(ENode *left, ENode *right);
ENode *CExpr_MinExpr(ENode *left, ENode *right);
ENode *CExpr_MaxExpr(ENode *left, ENode *right);
ENode *CExpr_MemberPointerExpr(ENode *left, ENode *right, bool arrow);

ENode *CExpr_LessExpr(ENode *left, ENode *right);
ENode *CExpr_GreaterExpr(ENode *left, ENode *right);
ENode *CExpr_LessEquExpr(ENode *left, ENode *right);
ENode *CExpr_GreaterEquExpr(ENode *left, ENode *right);
ENode *CExpr_EquExpr(ENode *left, ENode *right);
ENode *CExpr_NotEquExpr(ENode *left, ENode *right);
ENode *CExpr_PointerCompare(uint8_t kind, ENode *left, ENode *right);
ENode *CExpr_SimplifyUnsignedZeroCompare(ENode *node, bool less, bool orEqual);

// ---- assignment and the conditional operator -----------------------------

// `kind` is EASS or one of the ten compound kinds EMULASS .. EORASS.
ENode *CExpr_MakeAssignmentExpr(ENode *left, uint8_t kind, ENode *right);
// "=" and the five shift and bitwise kinds.
ENode *CExpr_MakeSimpleAssignment(ENode *left, uint8_t kind, ENode *right);
ENode *CExpr_MakeConditionalExpr(ENode *cond, ENode *second, ENode *third);
// A throw expression as the throw builder makes it: a volatile void call.
bool CExpr_IsThrowExpr(const ENode *e);

// ---- built-in type queries, GUID objects, __builtin forms ----------------

// Query kinds: 0 sizeof, 1 __alignof__, 2 __uuidof, 3 alignment without
// completeness, 4 type code, 5 (unsupported), 6 classification, 7
// triviality bits, 8 integer constant test, 9 constant test, 10 zero.
ENode *CExpr_BuiltinTypeQuery(int kind, Type *type, uint32_t qual, ENode *operand);
uint16_t CExpr_TypeClassCode(Type *type);
bool CExpr_HasTrivialDestructor(Type *type);
bool CExpr_HasTrivialCopyAssign(Type *type, uint32_t qual);
bool CExpr_HasTrivialCopyCtor(Type *type);
Object *CExpr_GetGUIDObject(const uint8_t guid[16]);
ENode *CExpr_UuidOf(Type *type);
// The current token is the operator's keyword or name.
ENode *CExpr_ParseTypeQueryOperator(int kind);
ENode *CExpr_ParseBuiltinConstTest(int kind);
ENode *CExpr_ParseRotateBuiltin(uint8_t nodeKind);
ENode *CExpr_ParseBuiltinExpect();
uint32_t CExpr_ParseSizeofValue();
uint32_t CExpr_ParseAlignofValue();
// Branch-hint marks of __builtin_expect on the value's flags.
constexpr uint16_t ENODE_FLAG_EXPECT_FALSE = 0x0800;
constexpr uint16_t ENODE_FLAG_EXPECT_TRUE = 0x1000;

// ---- comma, discarded values, integral constants -------------------------

ENode *CExpr_MakeCommaExpr(ENode *left, ENode *right);
void CExpr_CheckUnwantedAssignment(ENode *e);
void CExpr_CheckNoSideEffect(ENode *e);
// A constant expression whose integer value is needed at once: an
// initializer's, an attribute argument's (the value), an enumerator's (the
// value and its integral type). A non-constant reports "illegal constant
// expression" and gives 0 (of type char).
CInt64 CExpr_ParseIntegralConstValue();
void CExpr_ParseIntegralConstWithType(CInt64 *value, Type **type);

// ---- the expression parser -----------------------------------------------

// Set by the template-argument parser: ">" then ends the argument.
extern uint8_t CExpr_InTemplateArgs;

ENode *CExpr_ParseExpression();
ENode *CExpr_ParseSingleExpression();
ENode *CExpr_ParseCommaExpr();
ENode *CExpr_ParseAssignmentExpr();
ENode *CExpr_ParseConditionalExpr();
ENode *CExpr_ParseBinaryExpr(ENode *left, int minLevel, bool dead);
ENode *CExpr_ParseCastExpr();
ENode *CExpr_ParseUnaryExpr();
ENode *CExpr_ParsePostfixExpr(bool addressOperand);
ENodeList *CExpr_ParseExprList(bool toParen);
// Array bounds, bit-field widths, enumerator values, case labels: an
// EINTCONST (an enumeration constant retyped to its underlying type), a
// template-dependent expression unchanged, or after "illegal constant
// expression" the EINTCONST 0 of type char.
ENode *CExpr_ParseIntegralConstExpr();
bool CExpr_ParseConstOperand(Object **object, CInt64 *value, Type **type);
bool CExpr_ParseConstOperandValue(Object **object, CInt64 *value);

ENode *CExpr_ParsePrimaryExpr(bool addressOperand);
ENode *CExpr_MakeNameExpr(LookupResult *lookup, ENode *object, bool addressOperand);
ENode *CExpr_ParseFunctionalCast(Type *type, uint32_t qual);

// Copy-initialisation of a parameter, variable or return value from `e`.
ENode *CExpr_ConvertForInit(ENode *e, Type *type, uint32_t qual, bool checkAccess);

// Per-function numbering of string literals in inline functions with
// external linkage; the function-body code resets it.
extern uint32_t CExpr_StringLiteralCounter;

// Clears the parser's flags at the start of a file.
void CExpr_ResetState();
