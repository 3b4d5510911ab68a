// Member access: object.member and pointer->member, data members named
// through a class, and the conversion of a derived-class pointer along a
// base path.
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

#include <vector>

// Defined with the lvalue and template helpers of the expression code.
ENode *CExpr_MakeLValue(ENode *e, bool modifiable, bool report);
bool CTemplTool_IsDependentExpr(ENode *e);

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CExpr", line); }

void next() { CurTokenCode = CPrep_NextToken(); }

bool isPointer(const Type *t) { return t->kind == TK_POINTER; }

ENode *deref(ENode *e) { return CExpr_DerefReference(e); }

// Stores a struct rvalue in a temporary so that its members have an address.
ENode *inTemporary(ENode *object)
{
    ENode *temp = CExpr_NewTempNode(object->rtype, true);
    ENode *target = CExpr_NewMonadicNode(temp, EINDIRECT);
    target->rtype = object->rtype;
    ENode *assign = CExpr_NewDiadicNode(target, object, EASS);
    assign->rtype = object->rtype;
    ENode *copy = CExpr_NewTempNode(object->rtype, false);
    *copy = *temp;
    ENode *comma = CExpr_NewDiadicNode(assign, copy, ECOMMA);
    comma->rtype = copy->rtype;
    ENode *e = CExpr_NewMonadicNode(comma, EINDIRECT);
    e->rtype = object->rtype;
    return e;
}

// The result of the class's `operator->`, or null when it has none.
ENode *overloadedArrow(ENode *)
{
    // stand-in: operator functions are declared and called through the
    // operator-name parser and overload resolution, not built yet; a class
    // has no usable operator-> until then.
    return nullptr;
}

}  // namespace

ENode *CExpr_ApplyBasePath(ClassPath *path, ENode *pointer, bool nullCheck)
{
    if (!path)
        internal(__LINE__);
    if (!isPointer(pointer->rtype)) {
        CError_Error(65);
        return pointer;
    }
    bool needsCheck = false;
    ClassPath *last = path;
    for (ClassPath *p = path; p->next; p = p->next) {
        BaseClassRecord *b = p->tclass->bases;
        while (b && b->base != p->next->tclass)
            b = b->next;
        if (!b) {
            CError_Error(65);
            while (last->next)
                last = last->next;
            return CExpr_NewIntConst(CDecl_NewPointerType(last->tclass), 0);
        }
        if ((b->isVirtual && !b->base->sominfo) || (!b->isVirtual && b->offset))
            needsCheck = true;
    }
    if (nullCheck && needsCheck && !(pointer->type == EOBJREF))
        return CExpr_NullCheckedBasePath(path, pointer);
    return CClass_ApplyBasePath(path, pointer, false);
}

ENode *CExpr_MemberObjectAddress(ENode *object, ClassType *naming, ClassType *declaring, Object *member, ClassPath *path)
{
    if (!naming || !declaring)
        internal(__LINE__);
    ENode *pointer;
    ClassType *from;
    if (!object) {
        if (!CScope_CurrentFunction || !CScope_ThisAvailable) {
            CError_Error(122);
            return nullptr;
        }
        pointer = CClass_CreateThisExpr();
        if (!pointer)
            return nullptr;
        from = CScope_CurrentClass;
    } else {
        object = CExpr_MakeLValue(object, false, false);
        if (object->type != EINDIRECT || object->rtype->kind != TK_CLASS) {
            CError_Error(122);
            return nullptr;
        }
        from = static_cast<ClassType *>(object->rtype);
        pointer = object->left;
        pointer->flags |= object->flags & ENODE_FLAG_QUALS;
        if (pointer->type <= EPREDEC) {
            ENode *c = CExpr_NewMonadicNode(pointer, ETYPCON);
            c->rtype = pointer->rtype;
            pointer = c;
        }
    }
    if (from != naming)
        pointer = CClass_ClassPointerCast(pointer, from, naming, false, true, true);
    if (naming != declaring)
        pointer = CClass_ClassPointerCast(pointer, naming, declaring, false, true, false);
    if (path)
        pointer = CClass_ApplyBasePath(path, pointer, false);
    for (Object *a = member; a && a->datatype == DATA_KIND_ALIAS && a->alias;
         a = static_cast<Object *>(a->alias)) {
        if (a->nspace && a->nspace->ownerClass && a->nspace->ownerClass != declaring)
            pointer = CClass_ClassPointerCast(pointer, declaring, a->nspace->ownerClass, false, true, false);
    }
    ClassType *final = declaring;
    ENode *e = CExpr_NewMonadicNode(pointer, EINDIRECT);
    e->rtype = final;
    e->flags = pointer->flags & ENODE_FLAG_QUALS;
    pointer->flags &= uint16_t(~ENODE_FLAG_QUALS);
    return e;
}

ENode *CExpr_MakeMemberAccessExpr(ENode *object, ClassType *declaring, ClassType *naming, MemberVarEntry *member)
{
    if (!object && !CScope_CurrentClass) {
        CError_Error(122);
        return CExpr_NewIntZero();
    }
    if (object && object->rtype->kind != TK_CLASS) {
        CError_Error(122);
        return CExpr_NewIntZero();
    }
    if (!naming)
        naming = object ? static_cast<ClassType *>(object->rtype) : CScope_CurrentClass;
    if (!declaring)
        internal(__LINE__);
    MemberVarEntry *real = member;
    while (real->original)
        real = real->original;
    CClass_CheckPathAccess(object ? static_cast<ClassType *>(object->rtype) : nullptr, naming, declaring,
                           member->access, nullptr, member->name);
    if (declaring->sominfo) {
        // stand-in: data members of SOM classes are reached through the SOM support.
        CExpr_NotImplemented("SOM data members");
        return CExpr_NewIntZero();
    }
    ENode *subobject = CExpr_MemberObjectAddress(object, naming, declaring, nullptr, member->path);
    if (!subobject)
        return CExpr_NewIntZero();
    if (!real->member)
        internal(__LINE__);
    return CClass_AccessMember(subobject, real->type, real->qual, real->member->offset);
}

namespace {

// A name found in a class through an object.
ENode *classMember(ENode *object, ClassType *c)
{
    CDecl_CompleteType(c);
    if (!(c->flags & CLASS_FLAGS_DEFINED))
        CError_Error(37, static_cast<Type *>(c), 0);
    next();
    if (CurTokenCode == CTOK_TEMPLATE) {
        next();
        if (CurTokenCode != CTOK_IDENT)
            CError_Error(8);
    }
    if (CurTokenCode == '~' || CurTokenCode == CTOK_COLONCOLON || CurTokenCode != CTOK_IDENT) {
        // stand-in: destructor, qualified and operator member names need the
        // member-name parser of the qualified-name code.
        CExpr_NotImplemented("qualified, destructor and operator member names");
        if (CurTokenCode != ';' && CurTokenCode != ')')
            next();
        return CExpr_NewIntZero();
    }
    NameNode *name = CurTokenName;
    next();
    LookupResult lookup{};
    if (!CScope_LookupClassMember(&lookup, c, name, true))
        return CExpr_NewIntZero();
    return deref(CExpr_MakeLookupResultExpr(&lookup, object, false));
}

ENode *structMember(ENode *object, StructType *s)
{
    next();
    if (CurTokenCode != CTOK_IDENT) {
        CError_Error(8);
        return CExpr_NewIntZero();
    }
    NameNode *name = CurTokenName;
    next();
    StructField *f = CParser_FindStructMember(s, name);
    if (!f) {
        if (!s->size)
            CError_Error(37, static_cast<Type *>(s), 0);
        else
            CError_Error(294, name->text, static_cast<Type *>(s), 0);
        return CExpr_NewIntZero();
    }
    if (object->type != EINDIRECT || !isPointer(object->left->rtype)) {
        CError_Error(50);
        return CExpr_NewIntZero();
    }
    return deref(CClass_AccessMember(object, f->type, f->qual, int32_t(f->offset)));
}

}  // namespace

ENode *CExpr_ParseMemberAccess(ENode *object, void *memberName, bool isArrow)
{
    object = CExpr_DecayAndFoldConstObject(object);
    if (CTemplTool_IsDependentExpr(object) || memberName) {
        // stand-in: dependent member access comes with the template support.
        CExpr_NotImplemented("member access in templates");
        next();
        if (CurTokenCode == CTOK_IDENT)
            next();
        return object;
    }
    if (isArrow) {
        std::vector<ClassType *> visited;
        for (;;) {
            Type *t = object->rtype;
            if (t->kind == TK_CLASS && copts.cplusplus) {
                auto *c = static_cast<ClassType *>(t);
                bool again = false;
                for (ClassType *v : visited)
                    again = again || v == c;
                if (again) {
                    CError_Error(309);
                } else if (ENode *r = overloadedArrow(object)) {
                    visited.push_back(c);
                    object = CExpr_DecayAndFoldConstObject(r);
                    continue;
                }
            }
            if (isPointer(t)) {
                ENode *e = CExpr_NewMonadicNode(object, EINDIRECT);
                e->rtype = static_cast<PointerType *>(t)->target;
                e->flags = uint16_t(static_cast<PointerType *>(t)->qual & ENODE_FLAG_QUALS);
                object = e;
                break;
            }
            CError_Error(400, t, uint32_t(object->flags & ENODE_FLAG_QUALS));
            next();
            if (CurTokenCode == CTOK_IDENT)
                next();
            return object;
        }
    }
    if ((object->type == EFUNCCALL && (object->rtype->kind == TK_STRUCT || object->rtype->kind == TK_CLASS)) ||
        (object->rtype->kind == TK_STRUCT && object->type != EINDIRECT))
        object = inTemporary(object);
    switch (object->rtype->kind) {
    case TK_CLASS:
        if (copts.cplusplus)
            return classMember(object, static_cast<ClassType *>(object->rtype));
        break;
    case TK_STRUCT:
        return structMember(object, static_cast<StructType *>(object->rtype));
    default:
        break;
    }
    if (copts.cplusplus) {
        // A pseudo-destructor call: `~`, a qualifier or a type must follow.
        int16_t t = CPrep_LookAheadToken();
        bool keyword = t >= 256 && t <= 307;
        if (t != '~' && t != CTOK_COLONCOLON && t != CTOK_IDENT && !keyword) {
            CError_Error(50);
            next();
            return CExpr_NewIntZero();
        }
        next();
        if (CurTokenCode == CTOK_IDENT && CPrep_LookAheadToken() != CTOK_COLONCOLON &&
            !CScope_FindTypeName(CScope_Current, CurTokenName)) {
            CError_Error(42);
            CError_Error(50);
            next();
            return CExpr_NewIntZero();
        }
        // stand-in: the destructor-name parser of pseudo-destructor calls
        // comes with the qualified-name parser.
        CExpr_NotImplemented("pseudo-destructor calls");
    } else {
        CError_Error(50);
        next();
    }
    if (CurTokenCode == CTOK_IDENT)
        next();
    return CExpr_NewIntZero();
}
