// Guard variables: a local static whose initializer runs at run time is
// initialized once, behind an 8-byte guard whose first byte marks that
// the initialization has run (with thread-safe initialization through the
// run-time routines that acquire and release the guard).
#include <cstdint>

#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CABIBody.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CParser.h"

namespace {

// This value sizes the guard's struct type and the zero bytes declared for it, so those must stay
// in step.
constexpr uint32_t kGuardSize = 8;
constexpr uint32_t kLinkageBits = 0x60000;

// The guard's mark byte.
ENode *markByte(Object *guard)
{
    // The reference to the guard is retyped as a pointer to unsigned char, so the indirection
    // touches just the first byte and not the whole 8-byte struct.
    ENode *address = CExpr_NewObjRefNode(guard, true);
    address->rtype = CDecl_NewPointerType(&stunsignedchar);
    ENode *e = CExpr_NewMonadicNode(address, EINDIRECT);
    e->rtype = &stunsignedchar;
    return e;
}

ENode *guardAddress(Object *guard)
{
    ENode *address = CExpr_NewObjRefNode(guard, true);
    address->rtype = &stvoidptr;
    return address;
}

}  // namespace

Object *CABI_MakeGuardVariable(Object *guarded)
{
    if (!guarded)
        CError_Internal("FrontEnd/C/CABI", __LINE__);
    Object *guard = CParser_NewDataObject();
    guard->type = CDecl_NewStructType(kGuardSize, kGuardSize);
    guard->name = CParser_GetUniqueName();
    // The guard copies the linkage bits, storage class and namespace of the variable it protects,
    // so that both are emitted and shared alike.
    guard->qual = guarded->qual & kLinkageBits;
    guard->sclass = guarded->sclass;
    guard->datatype = DATA_KIND_DATA;
    guard->nspace = guarded->nspace;
    CParser_UpdateObjectAttributes(guard, nullptr);
    CMangler_GuardName(guard, guarded);
    // The data starts as zeros, so the first test finds the mark byte unset and lets the
    // initializer run.
    static const uint8_t zeros[kGuardSize] = {};
    CInit_DeclareData(guard, zeros, nullptr, kGuardSize);
    return guard;
}

// The result is true when the initializer must be skipped. Without thread safety that is the mark
// byte itself.
ENode *CABI_GuardTestExpr(Object *guard, bool threadSafe)
{
    if (!(copts.thread_safe_init && threadSafe))
        return markByte(guard);
    ENode *unset = CExpr_NewMonadicNode(markByte(guard), ELOGNOT);
    unset->rtype = &stbool;
    // ELAND evaluates the acquire call only while the mark is 0. With mark 0 and acquire returning
    // 1 the result is !(1 && 1) = 0, so the initializer runs; if acquire returns 0 it is skipped.
    ENode *acquired = CExpr_FuncCallExpr(CParser_Runtime.guardAcquire, guardAddress(guard), nullptr, nullptr, nullptr);
    acquired->rtype = &stsignedint;
    ENode *both = CExpr_NewDiadicNode(unset, acquired, ELAND);
    both->rtype = &stbool;
    ENode *skip = CExpr_NewMonadicNode(both, ELOGNOT);
    skip->rtype = &stbool;
    return skip;
}

// Pass the same threadSafe value as to CABI_GuardTestExpr: an acquired guard has to be released,
// and the plain byte store does not do that.
ENode *CABI_GuardSetExpr(Object *guard, bool threadSafe)
{
    if (copts.thread_safe_init && threadSafe)
        return CExpr_FuncCallExpr(CParser_Runtime.guardRelease, guardAddress(guard), nullptr, nullptr, nullptr);
    ENode *e = CExpr_NewDiadicNode(markByte(guard), CExpr_NewIntConst(&stunsignedchar, 1), EASS);
    e->rtype = &stunsignedchar;
    return e;
}
