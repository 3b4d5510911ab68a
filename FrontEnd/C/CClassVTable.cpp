// Virtual-function table data: the image of a class's table (slots and
// sub-table headers), the this-adjusting thunks its slots need, the choice
// of when a class's table, type descriptor and exported members are
// emitted, and the code of the thunks at the end of the unit.
#include <unordered_set>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CClassTree.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CRTTI.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CSOM.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CClass", line); }

constexpr uint32_t kKeyFunction = 0x4, kCovariant = 0x400000;

FunctionType *fnType(Object *o) { return static_cast<FunctionType *>(o->type); }

bool isPure(Object *o) { return fnType(o)->flags & FUNC_FLAGS_PURE; }

// The thunk list of the unit, newest first when walked backwards.
std::vector<CClassThunk> thunks;
// The classes of the completed-class list already looked at.
std::unordered_set<ClassType *> marked;

// The table being built: its bytes, which 4-byte positions hold a slot or
// a header word, and the relocations in the order they were made.
struct TableImage {
    std::vector<uint8_t> bytes;
    std::vector<bool> filled;
    std::vector<InitReloc> relocs;
    ClassType *root;
    SubobjectTree *tree;

    void relocate(Object *target, uint32_t position)
    {
        relocs.push_back(InitReloc{nullptr, target, position, 0});
        filled[position] = true;
    }
};

// The function a slot holds: a virtual destructor's slot holds the vector
// deleting destructor.
Object *slotFunction(Object *f) { return CClass_IsDestructor(f) ? CABI_GetDestructorObject(f, 2) : f; }

// The way from `from` down to `to`: true when there is one, with the first
// virtual edge on it (null when every step is non-virtual).
bool findWay(SubobjectNode *from, SubobjectNode *to, SubobjectEdge **firstVirtual)
{
    for (SubobjectEdge &e : from->children) {
        SubobjectEdge *below = nullptr;
        if (e.child == to || findWay(e.child, to, &below)) {
            *firstVirtual = e.isVirtual ? &e : below;
            return true;
        }
    }
    return false;
}

void fillSlots(TableImage &image, SubobjectNode *node)
{
    if (node->done)
        return;
    node->done = true;
    for (SubobjectFunction *r : node->functions) {
        int64_t position = int64_t(static_cast<MemberFunctionType *>(r->function->type)->vtblIndex) +
                           node->tableOffset + CABI_GetVTableAddressPoint(node->tclass);
        if (position < 0 || position + 4 > int64_t(image.bytes.size()))
            internal(__LINE__);
        if (image.filled[size_t(position)])
            continue;
        Object *entry;
        if (!r->overrider) {
            entry = slotFunction(r->function);
        } else {
            entry = slotFunction(r->overrider->function);
            if ((fnType(entry)->flags & kCovariant) && CClass_SameVirtualSignature(r->function, entry, false) == 2) {
                // The base's slot returns the base's pointer.
                Type *result = fnType(r->function)->result;
                if (!result || result->kind != TK_POINTER || !static_cast<PointerType *>(result)->target ||
                    static_cast<PointerType *>(result)->target->kind != TK_CLASS)
                    internal(__LINE__);
                entry =
                    CClass_CovariantEntry(entry, static_cast<ClassType *>(static_cast<PointerType *>(result)->target));
            }
            int32_t d = r->overriderNode->objectOffset - node->objectOffset;
            if (d != 0 && !isPure(entry)) {
                SubobjectEdge *firstVirtual = nullptr;
                if (!findWay(r->overriderNode, node, &firstVirtual))
                    internal(__LINE__);
                CInline_MarkObjectUsed(entry);
                int32_t displacement = -1, toComplete = 0;
                std::vector<int32_t> basePath;
                SubobjectNode *v = SubobjectTree::displacedBase(r->overriderNode, node);
                if (v && (image.root->flags & CLASS_FLAGS_VBASE_CTOR_OFFSET)) {
                    displacement = CABI_GetCtorDispOffset(v->tclass, nullptr) - (node->objectOffset - v->objectOffset);
                    if (displacement < 1)
                        internal(__LINE__);
                    // The displacement gives the slot's subobject where the
                    // class whose table this is placed it; an overrider in
                    // one of that class's virtual bases is found from there
                    // through the class's virtual-base pointers.
                    SubobjectNode *root = image.tree->nodes.front();
                    if (SubobjectNode *w = SubobjectTree::displacedBase(root, r->overriderNode)) {
                        CABIVBasePath path;
                        if (!CABI_FindVBasePath(image.root, w->tclass, &path))
                            internal(__LINE__);
                        toComplete = -node->objectOffset;
                        basePath.assign(path.offsets, path.offsets + path.count);
                        d = r->overriderNode->objectOffset - w->objectOffset;
                    }
                }
                entry = CClass_GetThunk(entry, d, displacement, toComplete, basePath);
            }
        }
        if (!isPure(entry)) {
            // A slot's function is needed wherever the table is written,
            // a compiler-made destructor variant too.
            CInline_MarkObjectUsed(entry);
            image.relocate(entry, uint32_t(position));
        }
    }
    for (SubobjectEdge &e : node->children)
        fillSlots(image, e.child);
}

void reportAmbiguous(ClassType *c, SubobjectNode *node, std::vector<SubobjectNode *> &seen)
{
    for (SubobjectNode *s : seen)
        if (s == node)
            return;
    seen.push_back(node);
    for (SubobjectFunction *r : node->functions)
        if (r->second)
            CError_Error(152, static_cast<Type *>(c), 0, r->function, r->overrider->function, r->second->function);
    for (SubobjectEdge &e : node->children)
        reportAmbiguous(c, e.child, seen);
}

void writeHeaders(TableImage &image, Object *descriptor, ClassType *x, int32_t o, int32_t t,
                  std::vector<int32_t> &written)
{
    if (descriptor) {
        bool seen = false;
        for (int32_t w : written)
            seen = seen || w == t;
        if (!seen) {
            written.push_back(t);
            if (t < 0 || size_t(t) + 8 > image.bytes.size())
                internal(__LINE__);
            image.relocate(descriptor, uint32_t(t));
            CMach_InitIntMem(CABI_GetPtrDiffType(), CInt64_FromLongLong(-int64_t(o)), &image.bytes[size_t(t) + 4]);
            image.filled[size_t(t) + 4] = true;
        }
    }
    for (BaseClassRecord *b = x->bases; b; b = b->next) {
        if (!b->base->vtable)
            continue;
        if (!b->isVirtual) {
            writeHeaders(image, descriptor, b->base, o + int32_t(b->offset), t + int32_t(b->vtableWord), written);
        } else {
            VirtualBaseRecord *v = nullptr;
            for (VirtualBaseRecord *k = image.root->vbases; k; k = k->next)
                if (k->base == b->base)
                    v = k;
            if (!v)
                internal(__LINE__);
            writeHeaders(image, descriptor, b->base, int32_t(v->offset), int32_t(v->vtableWord), written);
        }
    }
}

// The first virtual member function of the class's own scope that carries
// the key-function flag.
Object *keyFunction(ClassType *c)
{
    ScopeIterator it;
    CScope_InitObjectIterator(&it, c->members);
    while (Object *o = CScope_NextObject(&it))
        // A SOM class's key function need not be virtual.
        if ((o->datatype == DATA_KIND_VFUNCTION || (c->sominfo && o->datatype == DATA_KIND_FUNCTION)) && o->type &&
            o->type->kind == TK_FUNC && (fnType(o)->flags & kKeyFunction))
            return o;
    return nullptr;
}

// The type of every thunk: a function returning void without a parameter
// list.
FunctionType thunkType = [] {
    FunctionType t{};
    t.kind = TK_FUNC;
    t.result = &stvoid;
    return t;
}();

// The first virtual function of the class that is neither inline, pure nor
// compiler-made becomes the key function: the unit that defines it emits
// the table.
void chooseKeyFunction(ClassType *c)
{
    if (c->objectModel != 0 || c->sominfo)
        return;
    // The scope yields its members newest first: the last candidate met is
    // the first declared.
    Object *key = nullptr;
    ScopeIterator it;
    CScope_InitObjectIterator(&it, c->members);
    while (Object *o = CScope_NextObject(&it)) {
        if (o->datatype != DATA_KIND_VFUNCTION || !o->type || o->type->kind != TK_FUNC)
            continue;
        FunctionType *t = fnType(o);
        if (!(o->qual & Q_INLINE) && !(t->flags & (FUNC_FLAGS_PURE | FUNC_FLAGS_COMPILER_GENERATED)))
            key = o;
    }
    if (key) {
        fnType(key)->flags |= kKeyFunction;
        c->objectModel = 1;
    }
}

void markEmittedStatic(Object *o)
{
    o->sclass = SCLASS_STATIC;
    o->qual |= Q_SELECTANY;
}

}  // namespace

Object *CClass_GetThunk(Object *target, int32_t adjustment, int32_t displacement, int32_t toComplete,
                        const std::vector<int32_t> &basePath)
{
    for (CClassThunk &t : thunks)
        if (t.target == target && t.adjustment == adjustment && t.second == 0 && t.displacement == displacement &&
            t.toComplete == toComplete && t.basePath == basePath)
            return t.thunk;
    // Thunks that differ only in their displacement or in the virtual-base
    // pointers they follow are different code: the name carries both.
    Object *thunk = CParser_NewCompilerFunctionObject();
    NameNode *name = CMangler_ThunkName(target, adjustment, toComplete, displacement, basePath.data(),
                                        int(basePath.size()));
    thunk->name = name;
    thunk->linkName = name;
    thunk->type = &thunkType;
    thunk->qual = Q_SELECTANY;
    thunk->sclass = SCLASS_EXTERN;
    thunks.push_back(CClassThunk{thunk, target, adjustment, 0, displacement, toComplete, basePath});
    return thunk;
}

const std::vector<CClassThunk> &CClass_Thunks() { return thunks; }

void CClass_ResetVTableState()
{
    thunks.clear();
    thunks.shrink_to_fit();
    marked.clear();
}

Object *CClass_MakeVTableObject(ClassType *c, int32_t size)
{
    chooseKeyFunction(c);
    Object *table = CParser_NewDataObject();
    table->nspace = c->members;
    table->name = CMangler_VTableName(c);
    table->type = CDecl_NewStructType(uint32_t(size), 4);
    table->qual = Q_CONST;
    if (c->objectModel == 0) {
        table->qual = Q_CONST | Q_SELECTANY;
        table->sclass = SCLASS_STATIC;
    }
    CParser_UpdateObjectAttributes(table, nullptr);
    return table;
}

void CClass_BuildVTableData(ClassType *c, Object *table)
{
    TableImage image;
    image.root = c;
    size_t size = size_t(c->vtable->size);
    image.bytes.assign(size, 0);
    image.filled.assign(size, false);
    SubobjectTree tree;
    tree.build(c);
    image.tree = &tree;
    std::vector<SubobjectNode *> seen;
    reportAmbiguous(c, tree.nodes.front(), seen);
    fillSlots(image, tree.nodes.front());
    if (!(c->flags & (CLASS_FLAGS_HANDLEOBJECT2 | CLASS_FLAGS_INHERITED))) {
        Object *descriptor = copts.RTTI && c->vtable ? CRTTI_GetTypeInfoObject(c, 0) : nullptr;
        std::vector<int32_t> written;
        writeHeaders(image, descriptor, c, 0, 0, written);
    }
    if (!table->type || table->type->size != size)
        internal(__LINE__);
    InitReloc *head = nullptr, **tail = &head;
    for (InitReloc &r : image.relocs) {
        *tail = &r;
        tail = &r.next;
    }
    CInit_DeclareData(table, image.bytes.data(), head, uint32_t(size));
}

void CClass_ExportImplicitMembers(ClassType *c)
{
    if (Compiler_CurrentState && Compiler_CurrentState->preprocessMode == 1)
        return;
    if (copts.old_class_export) {
        // The compiler-made members of an exported class are exported too,
        // referenced or not.
        ScopeIterator it;
        CScope_InitObjectIterator(&it, c->members);
        while (Object *o = CScope_NextObject(&it))
            if (o->type && o->type->kind == TK_FUNC && (fnType(o)->flags & FUNC_FLAGS_COMPILER_GENERATED) &&
                (fnType(o)->attributes & FUNC_ATTR_DLLEXPORT) && !(o->flags & OBJECT_FLAGS_NEEDED))
                CInline_MarkObjectUsed(o);
    }
    ScopeIterator it;
    CScope_InitObjectIterator(&it, c->members);
    while (Object *o = CScope_NextObject(&it))
        if ((o->datatype == DATA_KIND_FUNCTION || o->datatype == DATA_KIND_VFUNCTION) && o->type &&
            o->type->kind == TK_FUNC && !(fnType(o)->flags & FUNC_FLAGS_COMPILER_GENERATED) &&
            (fnType(o)->attributes & FUNC_ATTR_DLLEXPORT) && (o->qual & Q_INLINE) && !(o->flags & OBJECT_FLAGS_NEEDED))
            o->flags |= OBJECT_FLAGS_REFERENCED;
}

bool CClass_EmitPendingClassData()
{
    bool result = false;
    const std::vector<ClassType *> &classes = CClass_CompletedClasses();
    for (size_t i = classes.size(); i-- > 0;) {
        ClassType *c = classes[i];
        if (marked.count(c))
            continue;
        if (c->objectModel == 1) {
            Object *key = keyFunction(c);
            if (!key)
                internal(__LINE__);
            if (!(key->qual & Q_INLINE)) {
                if (fnType(key)->flags & FUNC_FLAGS_DEFINED) {
                    if (!c->sominfo && c->vtable && !(c->flags & CLASS_FLAGS_NOVTABLE)) {
                        Object *table = c->vtable->object;
                        if (!table || (table->flags & OBJECT_FLAGS_DEFINED))
                            internal(__LINE__);
                        CClass_BuildVTableData(c, table);
                    } else if (c->sominfo) {
                        CSOM_WriteClassData(c);
                    }
                }
            } else {
                fnType(key)->flags &= ~kKeyFunction;
                if (c->sominfo)
                    CError_Error(181);
                c->objectModel = 0;
            }
        }
        CClass_ExportImplicitMembers(c);
        marked.insert(c);
        result = true;
    }
    for (size_t i = classes.size(); i-- > 0;) {
        ClassType *c = classes[i];
        if (c->objectModel == 0 && c->sominfo)
            internal(__LINE__);
        if (c->objectModel == 0 && c->vtable && c->vtable->object && !(c->flags & CLASS_FLAGS_NOVTABLE)) {
            Object *table = c->vtable->object;
            if ((table->flags & OBJECT_FLAGS_NEEDED) && !(table->flags & OBJECT_FLAGS_DEFINED)) {
                markEmittedStatic(table);
                CClass_BuildVTableData(c, table);
                result = true;
            }
        }
        // A descriptor goes wherever it is referenced, whatever the class's
        // table does: a table emitted with its key function points at it too.
        if (Object *rtti = c->rttiObject)
            if ((rtti->flags & OBJECT_FLAGS_NEEDED) && !(rtti->flags & OBJECT_FLAGS_DEFINED)) {
                markEmittedStatic(rtti);
                CRTTI_WriteTypeDescriptor(rtti, c, 0);
                result = true;
            }
    }
    return result;
}

void CClass_GenerateThunks()
{
    bool generate = Compiler_CurrentState && !Compiler_CurrentState->syntaxCheckOnly && CodeGen_SetupDone;
    for (size_t i = thunks.size(); i-- > 0;) {
        CClassThunk &t = thunks[i];
        t.thunk->flags |= OBJECT_FLAGS_DEFINED;
        if (generate)
            CodeGen_GenThunk(t.thunk, t.target, t.adjustment, t.displacement, t.toComplete, t.basePath.data(),
                             int(t.basePath.size()));
    }
}
