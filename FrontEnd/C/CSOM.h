// Direct-to-SOM classes: class records, method numbering, the class data
// the SOM run-time builds its classes from, and the SOM pragmas.
#pragma once

#include <cstdint>

struct ClassType;
struct Object;
struct ENode;
struct FunctionType;
struct DeclaratorInfo;
struct Statement;
struct NameNode;

// A method name of the class's release order.
struct ReleaseOrder {
    ReleaseOrder *next;
    NameNode *name;
    std::uint8_t state;  // 0 unused, 1 introduced here, 2 inherited
};

// A SOM class's own record, at the class's `sominfo`.
struct SOMClassInfo {
    ClassType *metaclass;
    Object *classdata;
    ReleaseOrder *order;
    std::uint32_t majorVersion;
    std::uint32_t minorVersion;
    std::uint8_t callStyle;  // 0 IDL, 1 OIDL
};

void CSOM_Init(bool afterPrecompiledHeader);
void CSOM_MakeClassDataObject(ClassType *tclass);
void CSOM_CheckMethodTypes(FunctionType *type);
void CSOM_NumberMethods(ClassType *tclass);
void CSOM_WriteClassData(ClassType *tclass);
// `new C` of a SOM class: the run-time makes the object; constructor
// arguments are an error.
ENode *CSOM_NewExpr(ClassType *tclass, bool hasArguments);
ENode *CSOM_DeleteExpr(ENode *pointer);
// The function operand of a call of a SOM method: the method's word in the
// ClassData of the class that introduces it, or, for a call qualified with
// the class `qualifier`, what the run-time resolves for that parent. Null
// after an error.
ENode *CSOM_MethodCall(Object *method, ClassType *qualifier);
// A SOM class's own allocation function (the declaration `declaration`)
// takes the class object first: `__theclass`, a pointer to SOMClass.
void CSOM_DeclareTheClass(DeclaratorInfo *declaration);
// A local variable of a SOM class: it becomes a reference to an object the
// run-time makes here and releases when the variable goes out of scope.
void CSOM_LocalObject(Object *local, bool hasInitializer);
// With the environment check on: `call` of the SOM `method`, followed by
// the run-time's check of the environment it was passed.
ENode *CSOM_CheckEnvironment(ENode *call, Object *method);
// The instance data of `tclass` in `object` (`*this` when null), as an
// lvalue of the class: the run-time's resolver in word 2 of the class's
// ClassData finds it. Null after an error.
ENode *CSOM_MemberAccess(ClassType *tclass, ENode *object);
// The address of the instance data of `tclass` in the object `self` points
// to, typed as a pointer to the class.
ENode *CSOM_SomSelf(ClassType *tclass, ENode *self);

// At the end of a method body: the statement after `after` sets the
// method's `__somself` when a member access used it.
void CSOM_InitSomSelf(ClassType *tclass, Statement *after);

std::uint8_t CSOM_PragmaReleaseOrder();
std::uint8_t CSOM_PragmaClassVersion();
std::uint8_t CSOM_PragmaMetaClass();
std::uint8_t CSOM_PragmaCallStyle();
