// Initialization code: what an image cannot hold becomes expression trees
// placed in the function body (automatic objects) or in the unit's list of
// start-up initializers. An aggregate's constant bytes become a block copy
// from an anonymous static image object, or a clearing call when they are
// all zero; the run-time parts become assignments after it.
#include <cstring>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CInit", line); }

bool insideFunction()
{
    Object *f = CScope_CurrentFunction;
    return f && (f->datatype == DATA_KIND_FUNCTION || f->datatype == DATA_KIND_VFUNCTION);
}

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

ENode *indirect(ENode *address, Type *type)
{
    ENode *e = CExpr_NewMonadicNode(address, EINDIRECT);
    e->rtype = type;
    return e;
}

ENode *assignment(ENode *left, ENode *right)
{
    ENode *e = CExpr_NewDiadicNode(left, right, EASS);
    e->rtype = left->rtype;
    return e;
}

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

Statement *CInit_EmitInitCode(InitCodeContext *context, ENode *expr)
{
    if (!expr)
        return nullptr;
    switch (context->mode) {
    case INIT_CODE_AUTO: break;
    case INIT_CODE_STARTUP: CFunc_AddStaticInitializer(expr, context->object); return nullptr;
    case INIT_CODE_GUARDED:
        if (!context->guard) {
            context->guard = CABI_MakeGuardVariable(context->object);
            context->skipLabel = CFunc_NewLabel();
            Statement *jump = context->insertPoint ? CFunc_InsertStatement(ST_IFGOTO, context->insertPoint)
                                                   : CFunc_AppendStatement(ST_IFGOTO);
            if (context->insertPoint)
                context->insertPoint = jump;
            jump->expr = CABI_GuardTestExpr(context->guard, true);
            jump->label = context->skipLabel;
            // stand-in: with thread-safe initialization the exception
            // support's abort action releases the guard when the
            // initializer throws; nothing throws until it is built.
        }
        break;
    default: internal(__LINE__);
    }
    Statement *s;
    if (context->insertPoint) {
        s = CFunc_InsertStatement(ST_EXPRESSION, context->insertPoint);
        context->insertPoint = s;
    } else {
        s = CFunc_AppendStatement(ST_EXPRESSION);
    }
    s->expr = expr;
    return s;
}

void CInit_EndGuardedInit(InitCodeContext *context)
{
    if (!context->guard)
        return;
    Statement *set = context->insertPoint ? CFunc_InsertStatement(ST_EXPRESSION, context->insertPoint)
                                          : CFunc_AppendStatement(ST_EXPRESSION);
    set->expr = CABI_GuardSetExpr(context->guard, true);
    Statement *label = CFunc_InsertStatement(ST_LABEL, set);
    label->label = context->skipLabel;
    context->skipLabel->stmt = label;
    if (context->insertPoint)
        context->insertPoint = label;
}

ENode *CInit_MakeDynamicAssign(ENode *previous, ENode *target, uint32_t offset, Type *type, ENode *value)
{
    ENode *address = CExpr_CopyNode(target);
    if (offset) {
        address = CExpr_NewDiadicNode(address, CExpr_NewIntConst(&stunsignedlong, int32_t(offset)), EADD);
        address->rtype = target->rtype;
    }
    ENode *e;
    if (type->kind == TK_CLASS) {
        // stand-in: members that need construction are the constructor-call
        // builder's, which comes with the class support.
        CParser_NotImplemented("construction of class members in initializers");
        return previous;
    } else if (type->kind == TK_BITFIELD) {
        auto *bitfield = static_cast<BitfieldType *>(type);
        ENode *field = CExpr_NewMonadicNode(address, EBITFIELD);
        field->rtype = type;
        e = assignment(indirect(field, bitfield->bitfieldType), value);
    } else {
        e = assignment(indirect(address, type), value);
    }
    return chain(previous, e);
}

ENode *CInit_ImageToCode(InitImage *image, Object *object, Type *type, uint32_t qual, bool result)
{
    if (!object && !insideFunction())
        object = newAnonymousStatic(type, qual);

    Type *full = type;
    if (image->extraSize) {
        full = CDecl_NewStructType(type->size + uint32_t(image->extraSize), uint16_t(CMach_GetTypeAlign(type, qual)));
        if (object && isStructLike(object->type)) {
            // stand-in: the object of a flexible array member's full size is
            // entered under a unique name with an alias of the declared type,
            // which needs the scope module's alias objects.
            CParser_NotImplemented("automatic objects with an initialized flexible array member");
            return nullptr;
        }
    }

    ENode *target;
    if (object)
        target = CExpr_NewObjRefNode(object, true);
    else
        target = CExpr_NewTempNode(type, true);
    Type *copyType = full;
    if (full->kind == TK_ARRAY)
        copyType = CDecl_NewStructType(full->size, uint16_t(CMach_GetTypeAlign(full, qual)));
    uint32_t size = copyType->size;

    bool nonZero = false;
    for (int32_t i = 0; image->data && i < image->position && uint32_t(i) < size; ++i)
        if (image->data[i]) {
            nonZero = true;
            break;
        }

    ENode *code = nullptr;
    if (image->relocs || copts.explicit_zero_data || nonZero) {
        Object *imageObject = newAnonymousStatic(copyType, 0);
        uint8_t *bytes = image->data;
        if (uint32_t(image->capacity) < size) {
            // The image may end before the object (trailing zero bytes).
            bytes = static_cast<uint8_t *>(Mem_FunctionAlloc(size ? size : 1));
            std::memset(bytes, 0, size);
            if (image->data && image->capacity > 0)
                std::memcpy(bytes, image->data, size_t(image->capacity));
        }
        CInit_DeclareDataCore(imageObject, bytes, image->relocs, size, copts.readonly_strings);
        code = assignment(indirect(CExpr_CopyNode(target), copyType), CExpr_NewObjectLValue(imageObject));
    } else {
        // The bytes the run-time parts write need no clearing.
        std::vector<uint8_t> written(size, 0);
        for (DynamicInit *d = image->dynamics; d; d = d->next) {
            if (d->type->kind == TK_CLASS || d->type->kind == TK_BITFIELD)
                continue;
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

    for (DynamicInit *d = image->dynamics; d; d = d->next)
        code = CInit_MakeDynamicAssign(code, target, d->offset, d->type, d->value);

    if (!object) {
        ENode *value = indirect(CExpr_CopyNode(target), type);
        value->flags = uint16_t(qual & ENODE_FLAG_QUALS);
        return chain(code, value);
    }
    if (result)
        return chain(code, CExpr_NewObjectLValue(object));
    return code;
}

ENode *CInit_InitReference(InitCodeContext *context, ENode *value)
{
    Object *reference = context->object;
    auto *refType = static_cast<PointerType *>(reference->type);
    Type *target = refType->target;
    // The referred-to type's const and volatile are the declaration's.
    uint32_t qual = reference->qual & (Q_CONST | Q_VOLATILE);
    if (isStructLike(target)) {
        // stand-in: binding a class reference goes through the class
        // conversions and constructors, which come with the class support.
        CParser_NotImplemented("binding references to class objects");
        return nullptr;
    }
    if (ENode *bound = CConv_BindReference(value, target, qual, true))
        return assignment(CExpr_NewObjectLValue(reference), bound);

    // A value that does not bind directly lives in a temporary that lasts
    // as long as the reference.
    Object *temporary;
    if (context->mode == INIT_CODE_AUTO) {
        temporary = CFunc_NewTemporaryLocal(target);
        temporary->qual |= qual;
        if (context->keepTemporary)
            context->refTemporary = temporary;
    } else {
        temporary = newAnonymousStatic(target, qual);
        CInit_DeclareDataCore(temporary, nullptr, nullptr, target->size, false);
    }
    ENode *converted = CConv_ImplicitConvert(value, target, qual, true);
    ENode *fill = assignment(CExpr_NewObjectLValue(temporary), converted);
    ENode *address = CExpr_NewObjRefNode(temporary, true);
    return assignment(CExpr_NewObjectLValue(reference), chain(fill, address));
}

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
    InitImage image{};
    image.data = bytes;
    image.position = int32_t(size);
    image.capacity = int32_t(size);
    image.relocs = literal->relocs;
    if (insideFunction()) {
        Object *temporary = CFunc_NewTemporaryLocal(type);
        ENode *code = CInit_ImageToCode(&image, temporary, type, qual, true);
        *node = *code;
        return node;
    }
    Object *o = newAnonymousStatic(type, qual);
    const void *data = bytes;
    bool zero = true;
    for (uint32_t i = 0; bytes && i < size; ++i)
        zero &= bytes[i] == 0;
    if (zero && !image.relocs && !copts.explicit_zero_data)
        data = nullptr;
    CInit_DeclareDataCore(o, data, image.relocs, size, false);
    *node = *CExpr_NewObjectLValue(o);
    return node;
}
