// Initialization code: what an image cannot hold becomes expression trees
// placed in the function body (automatic objects) or in the unit's list of
// start-up initializers. An aggregate's constant bytes become a block copy
// from an anonymous static image object, or a clearing call when they are
// all zero; the run-time parts become assignments after it.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

// Marked noreturn, so a function may end with a call to it and needs no return value after it.
[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CInit", line); }

bool insideFunction()
{
    // There may be no current function, and the current one may be an object of another data kind;
    // both count as being outside a function body.
    Object *f = CScope_CurrentFunction;
    return f && (f->datatype == DATA_KIND_FUNCTION || f->datatype == DATA_KIND_VFUNCTION);
}

// Makes only the object, under a unique name and in the global namespace. Its bytes or zero-filled
// storage come from a separate CInit_DeclareDataCore call.
Object *newAnonymousStatic(Type *type, uint32_t qual)
{
    Object *o = CParser_NewDataObject();
    o->name = CParser_GetUniqueName();
    o->type = type;
    o->qual = qual;
    o->sclass = SCLASS_STATIC;
    o->datatype = DATA_KIND_DATA;
    o->nspace = CScope_GlobalNamespace;
    CScope_AddGlobalObject(o);
    return o;
}

// Joins two expressions so that `previous` runs first and the result is the value of `next`, whose
// type the comma takes. A null `previous` yields `next` itself, which lets callers start from an
// empty chain; `next` must not be null once there is something before it.
ENode *chain(ENode *previous, ENode *next)
{
    if (!previous)
        return next;
    ENode *e = CExpr_NewDiadicNode(previous, next, ECOMMA);
    e->rtype = next->rtype;
    return e;
}

bool isStructLike(const Type *t) { return t->kind == TK_STRUCT || t->kind == TK_CLASS; }

}  // namespace

// Places one expression where the context wants it. The result is null when no statement was made:
// for a null expression, while gathering, and in start-up mode. A caller that wants to attach
// actions has to test for that.
Statement *CInit_EmitInitCode(InitCodeContext *context, ENode *expr)
{
    if (!expr)
        return nullptr;
    // Gathering comes before the mode: while it is set, every mode only extends the comma chain,
    // and neither a guard nor a statement is made.
    if (context->gathering) {
        context->gathered = chain(context->gathered, expr);
        return nullptr;
    }
    switch (context->mode) {
    case INIT_CODE_AUTO: break;
    case INIT_CODE_STARTUP: CFunc_AddStaticInitializer(expr, context->object); return nullptr;
    case INIT_CODE_GUARDED:
        // The guard, its test and the skip label are made with the first piece of code. A local
        // static that needs no run-time code gets none of them, and CInit_EndGuardedInit then does
        // nothing.
        if (!context->guard) {
            context->guard = CABI_MakeGuardVariable(context->object);
            context->skipLabel = CFunc_NewLabel();
            Statement *jump = context->insertPoint ? CFunc_InsertStatement(ST_IFGOTO, context->insertPoint)
                                                   : CFunc_AppendStatement(ST_IFGOTO);
            if (context->insertPoint)
                context->insertPoint = jump;
            // The test jumps past the initialization to the label that CInit_EndGuardedInit
            // places. Until then the label has no statement.
            jump->expr = CABI_GuardTestExpr(context->guard, true);
            jump->label = context->skipLabel;
            if (copts.thread_safe_init && copts.exceptions && copts.cplusplus) {
                // The abort action hangs on the jump, ahead of the guarded code, so an exception
                // in that code finds it. Inserted statements inherit it from the statement they
                // follow; appended ones take the current chain, which therefore has to be updated
                // too.
                jump->actions = CExcept_AbortInitAction(context->guard, jump->actions);
                if (!context->insertPoint)
                    CExcept_CurrentActions = jump->actions;
            }
        }
        break;
    default: internal(__LINE__);
    }
    Statement *s;
    if (context->insertPoint) {
        s = CFunc_InsertStatement(ST_EXPRESSION, context->insertPoint);
        // Moving the insert point to the new statement keeps successive calls in order. Without it
        // the second expression would land before the first.
        context->insertPoint = s;
    } else {
        s = CFunc_AppendStatement(ST_EXPRESSION);
    }
    s->expr = expr;
    return s;
}

// Closes what the first guarded CInit_EmitInitCode call opened. It must come after the last part,
// because whatever is placed before the label is skipped once the guard is set.
void CInit_EndGuardedInit(InitCodeContext *context)
{
    if (!context->guard)
        return;
    Statement *set = context->insertPoint ? CFunc_InsertStatement(ST_EXPRESSION, context->insertPoint)
                                          : CFunc_AppendStatement(ST_EXPRESSION);
    set->expr = CABI_GuardSetExpr(context->guard, true);
    // The label follows the statement that sets the guard, so the skipping path passes over both
    // the initialization and the set. From here the abort action is off the chain: the object is
    // complete, and a later exception must not undo the guard.
    Statement *label = CFunc_InsertStatement(ST_LABEL, set);
    label->actions = CExcept_EndAbortInit(context->guard, set->actions);
    // Appended statements take the current chain, so the abort action has to leave that one as
    // well.
    if (!context->insertPoint)
        CExcept_CurrentActions = CExcept_EndAbortInit(context->guard, CExcept_CurrentActions);
    label->label = context->skipLabel;
    context->skipLabel->stmt = label;
    if (context->insertPoint)
        context->insertPoint = label;
}

// Builds the store or construction of one part at `offset` bytes from `target` and chains it after
// `previous`. The target is copied, so the caller can pass the same node for every part.
ENode *CInit_MakeDynamicAssign(ENode *previous, ENode *target, uint32_t offset, Type *type, ENode *value)
{
    ENode *address = CExpr_CopyNode(target);
    if (offset) {
        // The addition node is built directly with a byte count, whatever the pointer's type: a
        // part at offset 8 gives target + 8. Offset 0 uses the address as it is.
        address = CExpr_NewDiadicNode(address, CExpr_NewIntConst(&stunsignedlong, int32_t(offset)), EADD);
        address->rtype = target->rtype;
    }
    ENode *e;
    if (type->kind == TK_CLASS) {
        // The constructor needs a pointer to the part's class, not to the enclosing object. A null
        // value means default construction of the member.
        address->rtype = CDecl_NewPointerType(type);
        // A class rvalue of the part's own type is built in the part.
        e = value ? CExpr_InitClassObject(address, value, nullptr, static_cast<ClassType *>(type), 0, true, true, 0)
                  : CExpr_ConstructorCall(static_cast<ClassType *>(type), nullptr, address, nullptr, false, false, true,
                                          0, 0);
    } else if (type->kind == TK_BITFIELD) {
        auto *bitfield = static_cast<BitfieldType *>(type);
        // The EBITFIELD node keeps the bitfield type on the address, while the store itself goes
        // through the underlying `bitfieldType`.
        ENode *field = CExpr_NewMonadicNode(address, EBITFIELD);
        field->rtype = type;
        e = CExpr_NewAssignment(CExpr_NewIndirection(field, bitfield->bitfieldType), value);
    } else {
        e = CExpr_NewAssignment(CExpr_NewIndirection(address, type), value);
    }
    return chain(previous, e);
}

namespace {

// An automatic object whose flexible array member is initialized gets the
// size of all its bytes; its name stays with the declared type through an
// alias, so that sizeof and assignments see the declared structure.
void giveFullType(Object *object, Type *full)
{
    // Only an unhashed scope is searched for the object's own entry. With no entry the type can
    // simply be replaced, provided that the name does not lead to an object some other way, which
    // is an internal error.
    ScopeRecord *scope = CScope_Current;
    ScopeNameEntry *entry = scope && !scope->hashed ? CScope_FindNameEntry(scope, object->name) : nullptr;
    if (!entry) {
        // A compound literal's temporary has no name to keep.
        if (object->name && CScope_FindObjectList(scope, object->name))
            internal(__LINE__);
        object->type = full;
        return;
    }
    // The entry must hold this object and nothing else, since renaming it would move any other
    // object listed under the same name.
    if (entry->first.object != object || entry->first.next)
        internal(__LINE__);
    NameNode *declared = object->name;
    NameNode *unique = CParser_UniqueNameWithPrefix(declared->text);
    // The existing entry goes to the unique name first, which frees the declared name for the
    // alias.
    CScope_RenameEntry(scope, entry, unique);
    Object *alias = static_cast<Object *>(Mem_FunctionAlloc(sizeof(Object)));
    *alias = *object;
    // The alias was copied before the object's name and type change below, so it keeps the
    // declared ones. Lookups by the declared name now find the alias, which leads to the larger
    // object.
    alias->datatype = DATA_KIND_ALIAS;
    alias->alias = object;
    alias->linkName = nullptr;
    object->name = unique;
    object->type = full;
    CScope_AddObject(scope, declared, alias);
}

}  // namespace

// Turns a finished image into code: first a block copy or a clearing call for the whole object,
// then the run-time parts over it. With a null `object` inside a function, a temporary node is
// filled and its value returned; with `result` set, the object's lvalue ends the chain. The
// returned chain can be null when nothing needs to run and no result is asked for.
ENode *CInit_ImageToCode(InitImage *image, Object *object, Type *type, uint32_t qual, bool result,
                         InitCodeContext *parts)
{
    if (!object && !insideFunction())
        object = newAnonymousStatic(type, qual);

    Type *full = type;
    if (image->extraSize) {
        // A structure of 8 bytes whose flexible array member received 12 gets a 20-byte type with
        // the same alignment, so the copy or the clearing covers the tail too.
        full = CDecl_NewStructType(type->size + uint32_t(image->extraSize), uint16_t(CMach_GetTypeAlign(type, qual)));
        if (object && isStructLike(object->type))
            giveFullType(object, full);
    }

    ENode *target;
    if (object)
        target = CExpr_NewObjRefNode(object, true);
    else
        target = CExpr_NewTempNode(full, true);
    Type *copyType = full;
    // Arrays cannot be assigned as a whole, so the copy uses a structure type of equal size and
    // alignment: a char[6] is copied as a 6-byte structure.
    if (full->kind == TK_ARRAY)
        copyType = CDecl_NewStructType(full->size, uint16_t(CMach_GetTypeAlign(full, qual)));
    uint32_t size = copyType->size;

    bool nonZero = false;
    // The scan stops at the end of the written bytes; whatever follows them in the object is zero.
    for (int32_t i = 0; image->data && i < image->position && uint32_t(i) < size; ++i)
        if (image->data[i]) {
            nonZero = true;
            break;
        }

    ENode *code = nullptr;
    // Relocations force an image even when every byte is zero, because the bytes under a relocated
    // pointer stay zero and clearing would lose the address.
    if (image->relocs || copts.explicit_zero_data || nonZero) {
        Object *imageObject = newAnonymousStatic(copyType, 0);
        uint8_t *bytes = image->data;
        // A block shorter than the object is copied into a zeroed one of full size, since `size`
        // bytes are handed to the data definition. A long enough block is used directly.
        if (uint32_t(image->capacity) < size) {
            // The image may end before the object (trailing zero bytes).
            bytes = static_cast<uint8_t *>(Mem_FunctionAlloc(size ? size : 1));
            std::memset(bytes, 0, size);
            if (image->data && image->capacity > 0)
                std::memcpy(bytes, image->data, size_t(image->capacity));
        }
        CInit_DeclareDataCore(imageObject, bytes, image->relocs, size, copts.readonly_strings);
        code = CExpr_NewAssignment(CExpr_NewIndirection(CExpr_CopyNode(target), copyType),
                                   CExpr_NewObjectLValue(imageObject));
    } else {
        // The bytes the run-time parts write need no clearing.
        std::vector<uint8_t> written(size, 0);
        for (DynamicInit *d = image->dynamics; d; d = d->next) {
            // Class and bitfield parts do not count as writing their bytes: a constructor may
            // leave members unset, and a bitfield store covers only some bits. The object is then
            // still cleared first.
            if (d->type->kind == TK_CLASS || d->type->kind == TK_BITFIELD)
                continue;
            // Two 4-byte parts at offsets 0 and 4 cover an 8-byte object, and no clearing is made.
            // A 1-byte part at 0 with a 4-byte part at 4 leaves bytes 1 to 3 unwritten, so the
            // whole object is cleared.
            for (uint32_t i = d->offset; i < d->offset + d->type->size && i < size; ++i)
                written[i] = 1;
        }
        bool unwritten = false;
        for (uint8_t w : written)
            if (!w) {
                unwritten = true;
                break;
            }
        if (unwritten)
            code = CExpr_FuncCallExpr(CParser_Runtime.clear, CExpr_CopyNode(target),
                                      CExpr_NewIntConst(CABI_GetSizeTType(), int32_t(size)), nullptr, nullptr);
    }

    if (parts) {
        // Each part a statement of its own; a class part with a destructor
        // is destroyed when a later one throws.
        CInit_EmitInitCode(parts, code);
        for (DynamicInit *d = image->dynamics; d; d = d->next) {
            // A temporary bound to a reference member lives as long as the
            // reference: the caller destroys it with the whole object.
            if (d->type->kind == TK_POINTER && (static_cast<PointerType *>(d->type)->qual & Q_REFERENCE))
                CInit_KeepTemporaries(parts, d->value);
            // Kept temporaries have been moved out of the value before this point, as
            // CInit_KeepTemporaries emits statements of its own that must precede the part's.
            CInit_EmitInitCode(parts, CInit_MakeDynamicAssign(nullptr, target, d->offset, d->type, d->value));
            // Registered after the part's statement, so the part is destroyed only for exceptions
            // from later ones and never before it is built.
            if (d->type->kind == TK_CLASS)
                if (Object *dtor = CClass_Destructor(static_cast<ClassType *>(d->type)))
                    CExcept_RegisterLocalPart(parts->object, int32_t(d->offset), dtor);
        }
        return nullptr;
    }
    // Parts are chained after the copy or clearing, in initializer order; the other way round, the
    // fill would wipe out their values.
    for (DynamicInit *d = image->dynamics; d; d = d->next)
        code = CInit_MakeDynamicAssign(code, target, d->offset, d->type, d->value);

    if (!object) {
        // The temporary is read back with the declared type, not the enlarged one, and carries the
        // declared qualifiers.
        ENode *value = CExpr_NewIndirection(CExpr_CopyNode(target), type);
        value->flags = uint16_t(qual & ENODE_FLAG_QUALS);
        return chain(code, value);
    }
    if (result)
        return chain(code, CExpr_NewObjectLValue(object));
    return code;
}

namespace {

// A class reference bound to a temporary constructed from the value; the
// context names the temporary while it is built.
ENode *bindClassTemporary(InitCodeContext *context, Object *reference, ClassType *target, uint32_t qual, ENode *value)
{
    // When the value's class is reference-compatible with the target, the temporary takes the
    // value's own class, so that a derived object is not cut down to its base. The address is
    // converted to the target class further down.
    ClassType *built = target;
    if (isStructLike(value->rtype) && value->rtype->kind == TK_CLASS &&
        CConv_IsReferenceCompatible(target, qual, value->rtype, value->flags & ENODE_FLAG_QUALS))
        built = static_cast<ClassType *>(value->rtype);
    Object *temporary;
    if (context->mode == INIT_CODE_AUTO) {
        temporary = CFunc_NewTemporaryLocal(built);
        temporary->qual |= qual;
        if (context->keepTemporary)
            context->refTemporary = temporary;
    } else {
        // Outside automatic mode the temporary is a static object without data, that is,
        // zero-filled until the construction code runs.
        temporary = newAnonymousStatic(built, qual);
        CInit_DeclareDataCore(temporary, nullptr, nullptr, built->size, false);
    }
    Object *saved = context->object;
    // CInit_ConstructClassObject builds into the context's object, so the temporary stands in for
    // the reference during that call. The construction is emitted there, while the assignment of
    // the address is only returned; the caller has to emit it afterwards.
    context->object = temporary;
    CInit_ConstructClassObject(context, 0, built, CExpr_NewENodeList(value), false);
    context->object = saved;
    ENode *address = CExpr_NewObjRefNode(temporary, true);
    address->rtype = CDecl_NewPointerType(built);
    if (built != target)
        address = CClass_ClassPointerCast(address, built, target, false, true, true);
    return CExpr_NewAssignment(CExpr_NewObjectLValue(reference), address);
}

}  // namespace

// Returns the assignment that sets the context's reference. Direct binding is tried first;
// otherwise a temporary of the referred-to type is filled and its address stored. The context's
// object must be of reference type, as its type is read as a pointer type.
ENode *CInit_InitReference(InitCodeContext *context, ENode *value)
{
    Object *reference = context->object;
    auto *refType = static_cast<PointerType *>(reference->type);
    Type *target = refType->target;
    // The referred-to type's const and volatile are the declaration's.
    uint32_t qual = reference->qual & (Q_CONST | Q_VOLATILE);
    if (ENode *bound = CConv_BindReference(value, target, qual, true))
        return CExpr_NewAssignment(CExpr_NewObjectLValue(reference), bound);
    if (target->kind == TK_CLASS)
        return bindClassTemporary(context, reference, static_cast<ClassType *>(target), qual, value);

    // A value that does not bind directly lives in a temporary that lasts
    // as long as the reference.
    Object *temporary;
    if (context->mode == INIT_CODE_AUTO) {
        temporary = CFunc_NewTemporaryLocal(target);
        temporary->qual |= qual;
        // Reported to the caller only on request and only for locals; a static temporary needs no
        // such care.
        if (context->keepTemporary)
            context->refTemporary = temporary;
    } else {
        temporary = newAnonymousStatic(target, qual);
        CInit_DeclareDataCore(temporary, nullptr, nullptr, target->size, false);
    }
    ENode *converted = CConv_ImplicitConvert(value, target, qual, true);
    // Unlike the class case, the fill is part of the returned expression. Binding a const int
    // reference to 2.5 gives: reference = (temporary = 2, address of temporary).
    ENode *fill = CExpr_NewAssignment(CExpr_NewObjectLValue(temporary), converted);
    ENode *address = CExpr_NewObjRefNode(temporary, true);
    return CExpr_NewAssignment(CExpr_NewObjectLValue(reference), chain(fill, address));
}

namespace {

// What one walk over an expression collects for CInit_KeepTemporaries: the nodes that may not run,
// the temporaries, and the calls that might build them. `seen` lets a node reached twice enter
// `found` once.
struct KeptTemporaries {
    std::unordered_set<ENode *> conditional, seen;
    std::vector<ENode *> found;  // in the order of the walk
    std::vector<ENode *> calls;
};

void markConditional(ENode *node, void *context) { static_cast<KeptTemporaries *>(context)->conditional.insert(node); }

// The operands that run only sometimes.
void findConditional(ENode *node, void *context)
{
    switch (node->type) {
    case ELAND:
    case ELOR:
    case ENULLCHECK: CExpr_WalkExpr(node->right, markConditional, context); break;
    // The condition on the left runs every time and stays unmarked; just one of the two arms runs,
    // so both are marked.
    case ECOND:
        CExpr_WalkExpr(node->right, markConditional, context);
        CExpr_WalkExpr(node->third, markConditional, context);
        break;
    default: break;
    }
}

void findTemporary(ENode *node, void *context)
{
    auto *k = static_cast<KeptTemporaries *>(context);
    if (node->type == ETEMP && k->seen.insert(node).second)
        k->found.push_back(node);
    if (node->type == EFUNCCALL || node->type == EFUNCCALLP)
        k->calls.push_back(node);
}

// The call that builds `temp`: a constructor taking it as `this`, or a
// function whose result it receives; null when none does.
ENode *constructingCall(const KeptTemporaries &k, const ENode *temp)
{
    for (ENode *call : k.calls) {
        // A method other than a constructor has its own object as first argument, so only the
        // second can be the place for the result. For constructors and plain functions the first
        // and the second are both compared; later arguments are ordinary values and end the
        // search.
        const bool usesThis = call->functype && (call->functype->flags & FUNC_FLAGS_METHOD) &&
                              !(call->functype->flags & FUNC_FLAGS_CONSTRUCTOR);
        ENodeList *second = call->args ? call->args->next : nullptr;
        for (ENodeList *a = usesThis ? second : call->args; a && a != (second ? second->next : nullptr); a = a->next) {
            ENode **slot = CExpr_ZeroFilledTemp(a->node);
            if ((slot ? *slot : a->node) == temp)
                return call;
        }
    }
    return nullptr;
}

}  // namespace

// Rewrites `value` in place: node contents are overwritten, so parents and other holders of a node
// see the change without being relinked. It has to run before `value` is emitted, since the
// statements it adds must come first.
void CInit_KeepTemporaries(InitCodeContext *context, ENode *value)
{
    if (!value)
        return;
    KeptTemporaries k;
    CExpr_WalkExpr(value, findConditional, &k);
    CExpr_WalkExpr(value, findTemporary, &k);
    // A temporary with an id may be named by several nodes (a call's hidden
    // result and its value): all of them become the local.
    std::vector<std::pair<uint32_t, Object *>> numbered;
    const bool unwinds = copts.exceptions && copts.cplusplus;
    for (ENode *temp : k.found) {
        // Skipping conditional temporaries matters because a kept one is destroyed later without
        // asking whether its operand ran; an object never built would be destroyed.
        if (!temp->needsDestruction || k.conditional.count(temp) || temp->temptype->kind != TK_CLASS)
            continue;
        Object *dtor = CClass_Destructor(static_cast<ClassType *>(temp->temptype));
        ENode *call = dtor ? constructingCall(k, temp) : nullptr;
        // One that no call builds (or whose call yields no address) is
        // left to its statement.
        if (!call || !call->rtype || call->rtype->kind != TK_POINTER)
            continue;
        // Static parts are excepted: their guarded code runs in a function body, so locals are
        // available there.
        if (context->mode != INIT_CODE_AUTO && !context->staticParts) {
            // Outside a function body it lives as long as the program: an
            // object of its own, destroyed at exit once built.
            Object *kept = newAnonymousStatic(temp->temptype, 0);
            CInit_DeclareDataCore(kept, nullptr, nullptr, temp->temptype->size, false);
            // A context of its own makes the registration refer to the kept object rather than the
            // one being initialized. Its mode is not automatic, so the destructor is registered
            // for exit.
            InitCodeContext owner{};
            owner.object = kept;
            owner.mode = context->mode;
            // The call moves into a fresh node before its old node becomes the comma; otherwise
            // the comma would contain itself. The result is ((call, registration), address), so
            // registration follows construction and the value keeps the call's type.
            ENode *made = CExpr_NewENode(call->type);
            *made = *call;
            ENode *registered = CExpr_NewDiadicNode(made, CInit_RegisterDestructor(&owner, 0, dtor), ECOMMA);
            registered->rtype = &stvoidptr;
            ENode *address = CExpr_NewObjRefNode(kept, true);
            address->rtype = made->rtype;
            ENode *result = CExpr_NewDiadicNode(registered, address, ECOMMA);
            result->rtype = made->rtype;
            *call = *result;
            // Remembered so that the last loop can redirect other nodes with the same id to this
            // object.
            if (temp->number)
                numbered.emplace_back(temp->number, kept);
            ENode *at = CExpr_NewObjRefNode(kept, true);
            at->rtype = temp->rtype;
            *temp = *at;
            continue;
        }
        Object *local = CFunc_NewTemporaryLocal(temp->temptype);
        if (unwinds) {
            // Once built, it is destroyed when an exception leaves, in its
            // own statement or a later one; only the unwinder reads the flag.
            Object *flag = CFunc_NewTemporaryLocal(&stchar);
            // Nothing in the generated code reads the flag, so without volatile its stores could
            // be dropped as dead.
            flag->qual |= Q_VOLATILE;
            ENode *clear = CExpr_NewAssignment(CExpr_NewObjectLValue(flag), CExpr_NewIntConst(&stchar, 0));
            // The flag is cleared before the action that tests it is registered, and this
            // statement keeps the chain from before. An exception earlier than the construction
            // therefore finds 0 and leaves the local alone.
            if (Statement *s = CInit_EmitInitCode(context, clear))
                s->actions = CExcept_CurrentActions;
            CExcept_RegisterLocalCond(local, flag, dtor);
            ENode *made = CExpr_NewENode(call->type);
            *made = *call;
            ENode *set = CExpr_NewAssignment(CExpr_NewObjectLValue(flag), CExpr_NewIntConst(&stchar, 1));
            // The flag becomes 1 only after the call has returned. The whole reads ((call, flag =
            // 1), address), so the expression still yields an address as the call did.
            ENode *built = CExpr_NewDiadicNode(made, set, ECOMMA);
            built->rtype = set->rtype;
            ENode *address = CExpr_NewObjRefNode(local, true);
            address->rtype = made->rtype;
            ENode *result = CExpr_NewDiadicNode(built, address, ECOMMA);
            result->rtype = made->rtype;
            *call = *result;
        }
        if (temp->number)
            numbered.emplace_back(temp->number, local);
        ENode *address = CExpr_NewObjRefNode(local, true);
        address->rtype = temp->rtype;
        *temp = *address;
        // Only locals are listed; the static objects above have their destructors registered
        // already.
        context->kept.push_back(local);
    }
    for (ENode *temp : k.found)
        for (const auto &[number, local] : numbered)
            if (temp->type == ETEMP && temp->number == number) {
                ENode *address = CExpr_NewObjRefNode(local, true);
                address->rtype = temp->rtype;
                *temp = *address;
            }
}

// Changes `code` in place when it has the form (fill, *t); any other form, such as a plain object
// lvalue, comes back untouched.
ENode *CInit_LiteralLValue(ENode *code)
{
    if (code->type != ECOMMA || code->right->type != EINDIRECT)
        return code;
    // (fill, *t) designates t: *(fill, &t), so that the literal decays and
    // its address can be taken like any object's.
    ENode *value = code->right;
    code->right = value->left;
    code->rtype = value->left->rtype;
    ENode *e = CExpr_NewMonadicNode(code, EINDIRECT);
    e->rtype = value->rtype;
    e->flags = uint16_t((value->flags & ENODE_FLAG_QUALS) | ENODE_FLAG_COMPOUND_LVALUE);
    return e;
}

// Replaces the literal's node by an lvalue. In a function body a local is filled each time the
// expression runs; elsewhere one static object holds the bytes from the start.
ENode *CInit_CompoundLiteral(ENode *node)
{
    if (node->type != ECOMPOUNDLITERAL)
        internal(__LINE__);
    Type *type = node->rtype;
    uint32_t qual = node->flags & ENODE_FLAG_QUALS;
    auto *literal = static_cast<InitImage *>(node->payload);
    if (!literal)
        internal(__LINE__);
    uint8_t *bytes = literal->data;
    uint32_t size = uint32_t(literal->position);
    // The image is rebuilt without run-time parts, as the node carries only bytes, relocations and
    // the flexible member's extra size.
    InitImage image{};
    image.data = bytes;
    image.position = int32_t(size);
    image.capacity = int32_t(size);
    image.relocs = literal->relocs;
    image.extraSize = literal->extraSize;
    if (insideFunction()) {
        Object *temporary = CFunc_NewTemporaryLocal(type);
        ENode *code = CInit_ImageToCode(&image, temporary, type, qual, true);
        *node = *CInit_LiteralLValue(code);
        // an initialized flexible array member made the temporary larger;
        // the literal keeps its declared type
        node->rtype = type;
        return node;
    }
    Object *o = newAnonymousStatic(type, qual);
    const void *data = bytes;
    bool zero = true;
    for (uint32_t i = 0; bytes && i < size; ++i)
        zero &= bytes[i] == 0;
    // Null data defines a zero-filled object. Relocations rule that out, because their targets'
    // addresses are not visible in the bytes.
    if (zero && !image.relocs && !copts.explicit_zero_data)
        data = nullptr;
    CInit_DeclareDataCore(o, data, image.relocs, size, false);
    *node = *CExpr_NewObjectLValue(o);
    return node;
}

// ---- class objects and arrays of class objects ------------------------------

namespace {

ENode *objectAddress(InitCodeContext *context, uint32_t offset, Type *pointee)
{
    ENode *address = CExpr_NewObjRefNode(context->object, true);
    if (offset) {
        address = CExpr_NewDiadicNode(address, CExpr_NewIntConst(&stunsignedlong, int32_t(offset)), EADD);
    }
    // The type is set after the offset is added, so the result points to the part's class even
    // when the object itself is an array or a structure.
    address->rtype = CDecl_NewPointerType(pointee);
    return address;
}

ENode *sizeConstant(uint32_t value) { return CExpr_NewIntConst(CABI_GetSizeTType(), int32_t(value)); }

ENode *functionAddress(Object *function)
{
    ENode *ref = CExpr_NewObjRefNode(function, true);
    ref->rtype = CDecl_NewPointerType(function->type);
    return ref;
}

// The element class of the loop that CFunc_GenArrayLoop calls back for.
ClassType *loopClass;

ENode *constructElement(ENode *element, ENode *)
{
    return CExpr_ConstructorCall(loopClass, nullptr, element, nullptr, false, false, true, 1, 0);
}

// A statement that carries the chain registered after the construction, so
// that leaving the block from here destroys the object.
void placeZero(InitCodeContext *context)
{
    // The constant 0 does nothing; the statement exists to hold the chain. Where no statement is
    // made there is nothing to attach it to.
    if (Statement *s = CInit_EmitInitCode(context, CExpr_NewIntConst(&stsignedint, 0)))
        s->actions = CExcept_CurrentActions;
}

}  // namespace

bool CInit_BuildsStaticParts(const InitCodeContext *context)
{
    // Gathering is excluded because it yields one expression without statements, and the actions
    // need statements to hang on.
    return context->mode == INIT_CODE_GUARDED && copts.exceptions && copts.cplusplus && !context->gathering;
}

void CInit_RegisterStaticPart(InitCodeContext *context, uint32_t offset, Object *destructor)
{
    // The unwinder names automatic objects only: a local pointer holds the
    // part's address.
    ClassType *tclass = destructor->nspace ? destructor->nspace->ownerClass : nullptr;
    // A destructor whose namespace has no owner class is handled through a void pointer.
    Type *pointee = tclass ? static_cast<Type *>(tclass) : &stvoid;
    Object *pointer = CFunc_NewTemporaryLocal(CDecl_NewPointerType(pointee));
    Statement *s = CInit_EmitInitCode(
        context, CExpr_NewAssignment(CExpr_NewObjectLValue(pointer), objectAddress(context, offset, pointee)));
    if (!s)
        internal(__LINE__);
    // Statements inserted after `s` take its chain; appended ones the
    // current chain.
    EHActionRecord *saved = CExcept_CurrentActions;
    // The registration extends whatever chain is current, so the chain of `s` is made current for
    // that call. When appending, the extended chain stays current for the next statements. When
    // inserting, it goes onto `s`, and the function's own chain is put back.
    CExcept_CurrentActions = s->actions;
    CExcept_RegisterLocalPointer(pointer, destructor);
    EHActionRecord *chain = CExcept_CurrentActions;
    CExcept_CurrentActions = context->insertPoint ? saved : chain;
    if (context->insertPoint)
        s->actions = chain;
}

void CInit_BeginStaticParts(InitCodeContext *context)
{
    // The guard's test goes first, so that the chain the parts start from
    // includes what it registers.
    Statement *s = CInit_EmitInitCode(context, CExpr_NewIntConst(&stsignedint, 0));
    if (!s)
        internal(__LINE__);
    context->partsBase = s->actions;
    context->staticParts = 1;
}

void CInit_EndStaticParts(InitCodeContext *context)
{
    if (!context->staticParts)
        return;
    context->staticParts = 0;
    // When appending, resetting the current chain drops the parts' actions. The empty statement
    // below carries the base chain as well, so statements inserted after it inherit that one.
    if (!context->insertPoint)
        CExcept_CurrentActions = context->partsBase;
    if (Statement *s = CInit_EmitInitCode(context, CExpr_NewIntConst(&stsignedint, 0)))
        s->actions = context->partsBase;
}

// Returns the expression that arranges the destruction. For an automatic object it is whatever
// CExcept_RegisterLocal gives, and the caller tests it for null; otherwise it is a run-time call
// that must be evaluated after the construction.
ENode *CInit_RegisterDestructor(InitCodeContext *context, uint32_t offset, Object *destructor)
{
    ClassType *tclass = destructor->nspace ? destructor->nspace->ownerClass : nullptr;
    if (context->mode == INIT_CODE_AUTO)
        return CExcept_RegisterLocal(context->object, int32_t(offset), destructor);
    ENode *target = objectAddress(context, offset, tclass ? static_cast<Type *>(tclass) : &stvoid);
    // Without destructors for statics the plain address is returned, so callers can still put the
    // result in a comma expression.
    if (copts.no_static_dtors)
        return target;
    // Each registration gets a zero-filled 12-byte static record of its own, whose address goes to
    // the run-time function along with the object and the destructor.
    Object *record = newAnonymousStatic(CDecl_NewStructType(12, 4), 0);
    CInit_DeclareDataCore(record, nullptr, nullptr, 12, false);
    ENode *call = CExpr_FuncCallExpr(CParser_Runtime.registerGlobalObject, target,
                                     functionAddress(CABI_GetDestructorObject(destructor, 1)),
                                     CExpr_NewObjRefNode(record, true), nullptr);
    call->rtype = &stvoidptr;
    return call;
}

// Emits the construction of one object or part, then arranges its destruction. A class with
// neither constructors nor destructor and no arguments needs no code at all.
void CInit_ConstructClassObject(InitCodeContext *context, uint32_t offset, ClassType *tclass, ENodeList *args,
                                bool direct)
{
    ScopeObjectList *ctors = CClass_Constructor(tclass);
    Object *dtor = CClass_Destructor(tclass);
    if (!ctors && !dtor && !args)
        return;
    if (dtor)
        CClass_CheckPathAccess(nullptr, tclass, tclass, dtor->access, dtor, nullptr);
    if (ctors || args) {
        ENode *target = objectAddress(context, offset, tclass);
        ENode *built;
        // A single argument may be a value of the class itself or one to convert, so it goes
        // through CExpr_InitClassObject. No argument or several can only be a constructor call.
        if (args && !args->next)
            built = CExpr_InitClassObject(target, args->node, nullptr, tclass, 0, true, direct, 0);
        else
            built = CExpr_ConstructorCall(tclass, nullptr, target, args, false, false, true, direct, 0);
        // This must precede the emission below: it may emit statements that clear flags, and it
        // rewrites `built`.
        if (context->keepPartTemporaries)
            CInit_KeepTemporaries(context, built);
        CInit_EmitInitCode(context, built);
    }
    if (dtor) {
        if (context->mode == INIT_CODE_AUTO) {
            // Offset 0 alone does not tell a whole object from the first element of an array, so
            // the type is compared too.
            if (offset == 0 && context->object->type == tclass) {
                if (CInit_RegisterDestructor(context, 0, dtor))
                    placeZero(context);
            } else {
                // A part of an array or aggregate: destroyed when a later part
                // throws; the caller puts the whole object's action in place of
                // the parts' once all are built.
                CExcept_RegisterLocalPart(context->object, int32_t(offset), dtor);
            }
            return;
        }
        // Parts of a guarded static are undone only if a later part throws, so no registration for
        // exit is made for them here; otherwise the registration is emitted right after the
        // construction.
        if (context->staticParts)
            CInit_RegisterStaticPart(context, offset, dtor);
        else
            CInit_EmitInitCode(context, CInit_RegisterDestructor(context, offset, dtor));
    }
}

// With a destructor, the array is built by a run-time helper that receives both functions, the
// element size and the count. Without one, a loop is generated in place. Either way the returned
// statement is the one after which further code goes.
Statement *CInit_ConstructArrayLoop(Statement *insertPoint, ClassType *tclass, Object *ctor, Object *dtor,
                                    ENode *address, uint32_t count)
{
    if (dtor) {
        ENode *call = CExpr_FuncCallExpr6(CParser_Runtime.constructArray, address,
                                          functionAddress(CABI_ArrayHelperConstructor(tclass, ctor)),
                                          functionAddress(CABI_GetDestructorObject(dtor, 1)),
                                          sizeConstant(tclass->size), sizeConstant(count), nullptr);
        Statement *s =
            insertPoint ? CFunc_InsertStatement(ST_EXPRESSION, insertPoint) : CFunc_AppendStatement(ST_EXPRESSION);
        s->expr = call;
        return s;
    }
    Type *pointer = CDecl_NewPointerType(tclass);
    ENode *start = CExpr_CopyNode(address);
    start->rtype = pointer;
    // One past the last element: 10 elements of 12 bytes end at address + 120.
    ENode *end = CExpr_NewDiadicNode(CExpr_CopyNode(address),
                                     CExpr_NewIntConst(&stunsignedlong, int32_t(count * tclass->size)), EADD);
    end->rtype = pointer;
    // The callback has no parameter for the class, so it travels in this variable, set just for
    // the duration of the CFunc_GenArrayLoop call.
    loopClass = tclass;
    Statement *s =
        CFunc_GenArrayLoop(insertPoint, pointer, start, end, CExpr_NewIntConst(&stunsignedlong, int32_t(tclass->size)),
                           nullptr, constructElement);
    loopClass = nullptr;
    return s;
}

void CInit_ConstructClassArray(InitCodeContext *context, ClassType *tclass)
{
    // An element size of 0 would make the division below fail.
    if (!tclass->size)
        return;
    // Counted from the whole object's size, so nested arrays are flattened: 2 by 3 elements of 4
    // bytes are 24 / 4 = 6.
    uint32_t n = context->object->type->size / tclass->size;
    Object *ctor = nullptr;
    if (CClass_Constructor(tclass)) {
        // A class without a usable default constructor falls back to a wrapper; if there is none
        // either, no code is made. A class with no constructors at all goes on with a null `ctor`,
        // as its destructor may still need registering.
        ctor = CClass_DefaultConstructor(tclass);
        if (!ctor)
            ctor = CABI_GetDefaultCtorWrapper(tclass);
        if (!ctor)
            return;
        CClass_CheckPathAccess(nullptr, tclass, tclass, ctor->access, ctor, nullptr);
    }
    Object *dtor = CClass_Destructor(tclass);
    if (dtor)
        CClass_CheckPathAccess(nullptr, tclass, tclass, dtor->access, dtor, nullptr);
    // Short arrays are built element by element: up to 8 elements for an automatic object, at most
    // 1 in the other modes, and only when statements are appended.
    if (!context->insertPoint && (n < 2 || (context->mode == INIT_CODE_AUTO && n < 9))) {
        EHActionRecord *before = CExcept_CurrentActions;
        for (uint32_t i = 0; i < n; ++i)
            CInit_ConstructClassObject(context, i * tclass->size, tclass, nullptr, true);
        if (dtor && context->mode == INIT_CODE_AUTO) {
            // The elements registered themselves one at a time while they were built. Going back
            // to the earlier chain drops those actions, and a single one for the whole array takes
            // their place; keeping both would destroy the elements twice.
            CExcept_CurrentActions = before;
            CExcept_RegisterLocalArray(context->object, dtor, int32_t(n), int32_t(tclass->size));
            placeZero(context);
        }
        return;
    }
    ENode *address = objectAddress(context, 0, tclass);
    ENode *construction;
    if (!ctor) {
        // With nothing to construct, a harmless constant stands in, so the paths below still have
        // an expression to emit.
        construction = CExpr_NewIntConst(&stsignedint, 0);
    } else if (!dtor && context->mode != INIT_CODE_STARTUP) {
        // The loop does not pass through CInit_EmitInitCode, so this empty statement makes the
        // guard's test first for a local static and moves the insert point up to where the loop
        // belongs.
        placeZero(context);
        Statement *loop = CInit_ConstructArrayLoop(context->insertPoint, tclass, ctor, nullptr, address, n);
        // Code that follows is inserted after the loop, also when the context was appending
        // before.
        if (loop)
            context->insertPoint = loop;
        construction = CExpr_NewIntConst(&stsignedint, 0);
    } else {
        // A constant 0 takes the destructor's place in the helper's arguments when the class has
        // none.
        ENode *dtorArg = dtor ? functionAddress(CABI_GetDestructorObject(dtor, 1)) : sizeConstant(0);
        construction = CExpr_FuncCallExpr6(CParser_Runtime.constructArray, address,
                                           functionAddress(CABI_ArrayHelperConstructor(tclass, ctor)), dtorArg,
                                           sizeConstant(tclass->size), sizeConstant(n), nullptr);
    }
    if (context->mode == INIT_CODE_AUTO) {
        CInit_EmitInitCode(context, construction);
        // The whole-array action is registered after the construction statement, and the zero
        // statement then starts the range in which it applies.
        if (dtor) {
            CExcept_RegisterLocalArray(context->object, dtor, int32_t(n), int32_t(tclass->size));
            placeZero(context);
        }
        return;
    }
    if (dtor && !copts.no_static_dtors) {
        // The construction is embedded in the registration call's argument, so it is not emitted a
        // second time on its own.
        CInit_EmitInitCode(context, CInit_ArrayDestructorRegistration(context, tclass, construction));
        return;
    }
    CInit_EmitInitCode(context, construction);
}

ENode *CInit_ArrayDestructorRegistration(InitCodeContext *context, ClassType *tclass, ENode *construction)
{
    Object *dtor = CClass_Destructor(tclass);
    // With nothing to destroy, `construction` comes back as it was given, null included.
    if (!dtor || !tclass->size)
        return construction;
    uint32_t n = context->object->type->size / tclass->size;
    // A function of its own destroys the array at exit.
    Object *arraydtor = CParser_NewRuntimeFunction(&stvoid, CParser_UniqueNameWithPrefix("__arraydtor"), 0, 0);
    // The function is private to the unit and has the array's address, element size and count
    // built in, so each array gets its own.
    arraydtor->sclass = SCLASS_STATIC;
    arraydtor->qual |= Q_INLINE;
    ENode *body = CExpr_FuncCallExpr(CParser_Runtime.destroyArray, objectAddress(context, 0, tclass),
                                     functionAddress(CABI_GetDestructorObject(dtor, 1)),
                                     CExpr_NewIntConst(&stsignedlong, int32_t(tclass->size)),
                                     CExpr_NewIntConst(&stsignedlong, int32_t(n)));
    body->rtype = &stvoid;
    CParser_QueueDeferredBody(arraydtor, body);
    Object *record = newAnonymousStatic(CDecl_NewStructType(12, 4), 0);
    CInit_DeclareDataCore(record, nullptr, nullptr, 12, false);
    // The registered function finds the array by itself, so the object argument is a null pointer.
    // A given construction is put in front of it in a comma: as part of an argument it finishes
    // before the registration call is made, so a construction that throws registers nothing.
    ENode *built = CExpr_NewIntConst(&stvoidptr, 0);
    if (construction) {
        built = CExpr_NewDiadicNode(construction, built, ECOMMA);
        built->rtype = &stvoidptr;
    }
    ENode *call = CExpr_FuncCallExpr(CParser_Runtime.registerGlobalObject, built, functionAddress(arraydtor),
                                     CExpr_NewObjRefNode(record, true), nullptr);
    call->rtype = &stvoidptr;
    return call;
}
