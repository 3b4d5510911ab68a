#include "FrontEnd/Optimizer/IroPointerAnalysis.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// ---- annotations -------------------------------------------------------

namespace {

// The annotations' places and summaries live until the source file ends:
// they hang on function objects, which the file's declarations outlive.
struct AnnotationStore {
    std::deque<PAFunctionSummary> summaries;
    std::deque<PAMemoryBlock> blocks;
    std::deque<PAObjectGroup> groups;
    std::deque<PALocalVar> locals;
    std::deque<PAHeapSite> heapSites;
    std::unordered_map<const Object *, PAMemoryBlock *> globals;
    std::unordered_map<int64_t, PAMemoryBlock *> representatives;  // by number
    std::unordered_map<const PAMemoryBlock *, Type *> representativeTypes;
    PAMemoryBlock *resultBlock = nullptr;
};

AnnotationStore *annotations = nullptr;

AnnotationStore &ann()
{
    if (!annotations)
        annotations = new AnnotationStore;
    return *annotations;
}

PAMemoryBlock *annotationBlock(uint8_t kind, void *payload)
{
    PAMemoryBlock &b = ann().blocks.emplace_back();
    PAMemoryBlock_Init(&b, kind, payload);
    return &b;
}

PAMemoryBlock *annotationGlobal(Object *o)
{
    auto &globals = ann().globals;
    auto it = globals.find(o);
    if (it != globals.end())
        return it->second;
    PAObjectGroup &g = ann().groups.emplace_back();
    g.objects.push_back(o);
    g.number = PA_NextGroupNumber++;
    PAMemoryBlock *b = annotationBlock(PAMB_GLOBAL, &g);
    globals.emplace(o, b);
    return b;
}

PAMemoryBlock *annotationRepresentative(int64_t number, bool make, Type *type)
{
    auto &reps = ann().representatives;
    auto it = reps.find(number);
    if (it != reps.end())
        return it->second;
    if (!make)
        return nullptr;
    PAObjectGroup &g = ann().groups.emplace_back();
    g.number = PA_NextGroupNumber++;
    PAMemoryBlock *b = annotationBlock(PAMB_GLOBAL, &g);
    reps.emplace(number, b);
    ann().representativeTypes[b] = type;
    return b;
}

PAMemoryBlock *resultBlock()
{
    if (!ann().resultBlock)
        ann().resultBlock = annotationBlock(PAMB_LOCAL, nullptr);
    return ann().resultBlock;
}

PAFunctionSummary &summaryOf(Object *function)
{
    if (!function->paSummaries) {
        PAFunctionSummary &s = ann().summaries.emplace_back();
        s.modifies.locations.push_back(PA_UnknownLocation);
        function->paSummaries = &s;
    }
    return *function->paSummaries;
}

constexpr int16_t kIdentifier = -3;
constexpr int16_t TOK_INTEGER_CONST = -1;

int16_t nextToken() { return CurTokenCode = CPrep_GetToken(true); }

// One item's tokens. `depth` counts the parentheses the item has opened, so
// that an error can pass over the rest of the item and leave the
// attribute's next item current.
struct ItemReader {
    Object *function;
    FunctionType *type;
    int depth = 0;

    int16_t cur() const { return CurTokenCode; }
    void advance()
    {
        if (CurTokenCode == '(')
            ++depth;
        else if (CurTokenCode == ')')
            --depth;
        nextToken();
    }
    bool expect(int16_t code, int error)
    {
        if (CurTokenCode != code) {
            CError_Error(error);
            return false;
        }
        advance();
        return true;
    }
    void skipRest()
    {
        while (depth > 0 && CurTokenCode != 0 && CurTokenCode != ';')
            advance();
    }

    // The annotated function's parameter named `name`: its position and type.
    int paramIndex(const char *name, Type **ptype) const
    {
        if (!type || !name)
            return -1;
        int i = 0;
        for (FunctionParam *p = type->args;
             p && p != reinterpret_cast<FunctionParam *>(1) && p != reinterpret_cast<FunctionParam *>(2);
             p = p->next, ++i)
            if (p->name && std::strcmp(p->name->text, name) == 0) {
                *ptype = p->type;
                return i;
            }
        return -1;
    }

    PAMemoryBlock *paramBlock(int index, const char *name)
    {
        PALocalVar &l = ann().locals.emplace_back();
        l.object = nullptr;
        l.name = name;
        l.paramIndex = index;
        return annotationBlock(PAMB_LOCAL, &l);
    }

    Object *findObject(NameNode *name) const
    {
        for (ScopeRecord *s = CScope_Current; s; s = s->parent)
            for (ScopeObjectList *l = CScope_FindObjectList(s, name); l; l = l->next)
                if (l->object && CScope_EntryKind(l->object) == ENTRY_KIND_OBJECT)
                    return static_cast<Object *>(l->object);
        return nullptr;
    }

    // `[]` after a location: the places the pointers there point to
    // element by element; `.member`: the member's place.
    bool suffix(PALocation &l)
    {
        Type *t = l.type && l.type->kind == TK_POINTER ? static_cast<PointerType *>(l.type)->target : nullptr;
        if (cur() == '[') {
            advance();
            if (!t || (t->kind != TK_POINTER && t->kind != TK_ARRAY)) {
                CError_Error(49);
                return false;
            }
            if (!expect(']', 26))
                return false;
            Type *target =
                t->kind == TK_POINTER ? static_cast<PointerType *>(t)->target : static_cast<ArrayType *>(t)->element;
            l.stride = target && target->size ? target->size : 1;
            l.type = CDecl_NewPointerType(target);
            return true;
        }
        if (cur() == '.') {
            advance();
            if (!t || (t->kind != TK_STRUCT && t->kind != TK_CLASS)) {
                CError_Error(50);
                return false;
            }
            auto *st = static_cast<StructType *>(t);
            if (!st->defined) {
                CError_Error(37, t, 0);
                return false;
            }
            if (cur() != kIdentifier || !CurTokenName) {
                CError_Error(8);
                return false;
            }
            StructField *f = CParser_FindStructMember(st, CurTokenName);
            if (!f) {
                CError_Error(51, CurTokenName->text);
                return false;
            }
            advance();
            if (f->offset != 0)
                l.stride = 1;
            l.type = CDecl_NewPointerType(f->type);
            return true;
        }
        return true;
    }

    // One location; false after an error (reported).
    bool location(PALocation &out, Type *defaultType, bool allowCreation, bool allowReturn, bool *isReturn)
    {
        *isReturn = false;
        int16_t t = cur();
        if (t == kIdentifier && CurTokenName) {
            const char *word = CurTokenName->text;
            if (!std::strcmp(word, "__unknown")) {
                advance();
                out = PALocation_Unknown(nullptr);
                if (cur() != '(')
                    return true;
                advance();
                if (cur() != kIdentifier || !CurTokenName) {
                    CError_Error(8);
                    return false;
                }
                Type *ptype = nullptr;
                int index = paramIndex(CurTokenName->text, &ptype);
                PAMemoryBlock *block = paramBlock(index, CurTokenName->text);
                advance();
                if (!expect(')', 16))
                    return false;
                out = PALocation_Unknown(nullptr, block);
                return true;
            }
            if (allowReturn && !std::strcmp(word, "__return_value")) {
                advance();
                *isReturn = true;
                return true;
            }
            if (!std::strcmp(word, "__unique_heap_allocation")) {
                advance();
                PAHeapSite &site = ann().heapSites.emplace_back();
                site.site = nullptr;
                out = PALocation_Init(annotationBlock(PAMB_HEAP, &site), 0, 0, defaultType);
                return true;
            }
            if (!std::strcmp(word, "__parameter_representative")) {
                advance();
                if (cur() != '(') {
                    CError_Error(22);
                    return false;
                }
                advance();
                if (cur() != TOK_INTEGER_CONST) {
                    CError_Error(22);
                    return false;
                }
                int64_t number = CInt64_GetLongLong(CurTokenInt);
                advance();
                if (!expect(')', 16))
                    return false;
                PAMemoryBlock *rep = annotationRepresentative(number, allowCreation, defaultType);
                if (!rep) {
                    std::string text = "__parameter_representative(" + std::to_string(number) + ")";
                    CError_Error(41, text.c_str());
                    return false;
                }
                // A representative keeps the type of the pointer it was made
                // for, so that its members can be named later.
                out = PALocation_Init(rep, 0, 0, defaultType ? defaultType : ann().representativeTypes[rep]);
                return suffix(out);
            }
            NameNode *name = CurTokenName;
            Object *o = findObject(name);
            Type *ptype = nullptr;
            int index = o && o->datatype != DATA_KIND_LOCAL ? -1 : paramIndex(name->text, &ptype);
            if (!(o && o->datatype != DATA_KIND_LOCAL) && index < 0) {
                CError_Error(41, name->text);
                return false;
            }
            advance();
            if (o && o->datatype != DATA_KIND_LOCAL) {
                out = PALocation_Init(annotationGlobal(o), 0, 0, CDecl_NewPointerType(o->type));
                return true;
            }
            out = PALocation_Init(paramBlock(index, name->text), 0, 0, CDecl_NewPointerType(ptype));
            return true;
        }
        if (t == TOK_INTEGER_CONST) {
            advance();
            // An absolute address: a place the analysis cannot name.
            out = PALocation_Unknown(defaultType);
            return true;
        }
        if (t == '(') {
            // A parenthesised location is read over and refused; the item
            // is not recorded, so it is an error rather than a silent loss.
            advance();
            PALocation inner;
            bool ret = false;
            if (location(inner, defaultType, allowCreation, false, &ret) && expect(')', 16))
                CError_Error(22);
            return false;
        }
        CError_Error(22);
        return false;
    }

    bool locationList(PALocationSet &out, Type *defaultType, bool allowCreation)
    {
        if (!expect('(', 15))
            return false;
        if (cur() == ')') {
            advance();
            return true;
        }
        for (;;) {
            PALocation l;
            bool ret = false;
            if (!location(l, defaultType, allowCreation, false, &ret))
                return false;
            PALocationSet_Add(out, l);
            if (cur() == ',') {
                advance();
                continue;
            }
            if (cur() == ')') {
                advance();
                return true;
            }
            advance();
            CError_Error(22);
            return false;
        }
    }
};

enum class Item { Entry, Exit, Modifies };

// The places a pointer stored at a place of pointer type `t` designates are
// typed by the stored pointer's own type.
Type *valueType(Type *t) { return t && t->kind == TK_POINTER ? static_cast<PointerType *>(t)->target : nullptr; }

// The annotated function, declared from the declaration; null when the
// item does not apply (a typedef, not a function, a member).
Object *annotatedFunction(DeclaratorInfo *info)
{
    if (!info || info->storageclass == SCLASS_TYPEDEF || !info->type || info->type->kind != TK_FUNC || !info->name)
        return nullptr;
    if (info->qualifyingScope || (CScope_Current && (CScope_Current->ownerClass || CScope_Current->parameters ||
                                                     CScope_Current->templateParams)))
        return nullptr;
    bool isNew = false;
    return CDecl_DeclareFunction(info, nullptr, &isNew, false);
}

void annotate(DeclaratorInfo *info, Item item)
{
    Object *function = annotatedFunction(info);
    ItemReader r{function,
                 info && info->type && info->type->kind == TK_FUNC ? static_cast<FunctionType *>(info->type) : nullptr};
    r.advance();  // the item's name
    if (!function) {
        if (r.cur() == '(') {
            r.advance();
            r.skipRest();
        }
        return;
    }
    PALocation first;
    PALocationSet targets;
    bool isReturn = false, ok = true;
    if (item == Item::Modifies) {
        ok = r.locationList(targets, nullptr, false);
    } else {
        ok = r.expect('(', 15) && r.location(first, nullptr, false, item == Item::Exit, &isReturn) &&
             r.expect(',', 17) &&
             r.locationList(targets, isReturn ? &stvoidptr : valueType(first.type), item == Item::Entry) &&
             r.expect(')', 16);
    }
    if (!ok) {
        r.skipRest();
        return;
    }
    PAFunctionSummary &s = summaryOf(function);
    switch (item) {
    case Item::Entry: PAPointsToMap_Add(s.entryMap, {first, 4, targets}); break;
    case Item::Exit:
        if (isReturn) {
            if (!s.hasResult) {
                s.result = PALocation_Init(resultBlock(), 0, 0, &stvoidptr);
                s.hasResult = true;
            }
            first = s.result;
        }
        PAPointsToMap_Add(s.exitMap, {first, 4, targets});
        break;
    case Item::Modifies: s.modifies = targets; break;
    }
}

}  // namespace

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroPointerAnalysis";
// Past these the function is left without maps: the analysis stays linear.
constexpr size_t kMaxMapEntries = 128;
constexpr uint64_t kTransfersPerNode = 64;

// Everything one analysis made; it lives until the maps are freed.
struct AnalysisState {
    Object *function = nullptr;
    std::deque<PAMemoryBlock> blocks;
    std::deque<PAObjectGroup> groups;
    std::deque<PALocalVar> locals;
    std::deque<PAPointsToMap> maps;
    std::deque<PATargetRecord> targetRecords;
    std::deque<PAObjectRecord> objectRecords;
    std::unordered_map<const Object *, PAMemoryBlock *> objectBlocks;  // locals
    std::unordered_map<const PAObjectGroup *, PAMemoryBlock *> groupBlocks;
    // The groups hung on objects (`paGroup`), and every object whose slot
    // the analysis set, or that it added to a group it does not own: all
    // are undone when the results go.
    std::vector<PAObjectGroup *> groupsInUse;
    std::vector<Object *> hungObjects;
    std::vector<std::pair<PAObjectGroup *, Object *>> joins;
    // The groups made for globals (each lists its global first), by name.
    std::unordered_map<const NameNode *, std::vector<PAObjectGroup *>> globalGroups;
    // The parameters of the callees met, by position.
    std::deque<Object> paramObjects;
    std::unordered_map<const Object *, std::vector<Object *>> paramLists;
    std::unordered_map<const void *, PAMemoryBlock *> payloadBlocks;  // strings, labels
    std::unordered_set<const Object *> addressedLocals;
    std::unordered_map<const LinearNode *, PALocationSet> callResults;
    // The annotations' representatives in the annotated function's own body,
    // and the heap blocks of each call of an allocating function.
    std::unordered_map<const PAMemoryBlock *, PAMemoryBlock *> annotationReps;
    // The first place an entry names each of them from; those named from two
    // places, or from elements of a table, may stand for two different
    // places at run time.
    std::unordered_map<const PAObjectGroup *, const PAMemoryBlock *> repNamedFrom;
    std::unordered_set<const PAObjectGroup *> sharedReps;
    std::map<std::pair<const void *, const void *>, PAMemoryBlock *> heapBlocks;
    // The summaries matched for the function under analysis and for each
    // call of an annotated callee, and the applications under way.
    std::deque<PAFunctionSummary> summariesInUse;
    std::unordered_map<const LinearNode *, PAFunctionSummary *> callSummaries;
    std::vector<PACallFrame> callStack;
    std::deque<PAHeapSite> heapSites;
    std::vector<LinearNode *> mapped;
    PAPointsToMap entryMap;
    bool resultsExist = false;
};

AnalysisState *state = nullptr;

AnalysisState &st()
{
    if (!state)
        state = new AnalysisState;
    return *state;
}

bool isRealObject(const Object *o)
{
    switch (o->datatype) {
    case DATA_KIND_DATA:
    case DATA_KIND_ABSOLUTE:
    case DATA_KIND_FUNCTION:
    case DATA_KIND_VFUNCTION:
    case DATA_KIND_INLINEFUNC: return true;
    default: return false;
    }
}

PAMemoryBlock *newBlock(uint8_t kind, void *payload)
{
    PAMemoryBlock &b = st().blocks.emplace_back();
    PAMemoryBlock_Init(&b, kind, payload);
    return &b;
}

// The one block of a group.
PAMemoryBlock *blockOfGroup(PAObjectGroup *g)
{
    auto &blocks = st().groupBlocks;
    auto it = blocks.find(g);
    if (it != blocks.end())
        return it->second;
    PAMemoryBlock *b = newBlock(PAMB_GLOBAL, g);
    blocks.emplace(g, b);
    return b;
}

void hang(Object *o, PAObjectGroup *g)
{
    if (!o->paGroup)
        st().hungObjects.push_back(o);
    o->paGroup = g;
    if (std::find(st().groupsInUse.begin(), st().groupsInUse.end(), g) == st().groupsInUse.end())
        st().groupsInUse.push_back(g);
}

}  // namespace

// The memory an object stands for: a global's own, or for a parameter of
// the function under analysis what it pointed to on entry. Made on first
// use; two records of one object (a declaration in a block and one at file
// scope) share the group of the first.
PAObjectGroup *PA_GetObjectGroup(Object *o)
{
    if (o->paGroup)
        return o->paGroup;
    AnalysisState &s = st();
    // Records of one object share its name.
    std::vector<PAObjectGroup *> *named = nullptr;
    if (o->datatype != DATA_KIND_LOCAL) {
        named = &s.globalGroups[o->name];
        for (PAObjectGroup *g : *named)
            if (CParser_IsSameObject(g->objects.front(), o)) {
                hang(o, g);
                return g;
            }
    }
    PAObjectGroup &g = s.groups.emplace_back();
    g.objects.push_back(o);
    g.number = PA_NextGroupNumber++;
    hang(o, &g);
    if (named)
        named->push_back(&g);
    return &g;
}

void PA_ClearObjectGroupCB(Object *o) { o->paGroup = nullptr; }

const std::vector<Object *> &PA_GetParamObjects(Object *function)
{
    AnalysisState &s = st();
    auto found = s.paramLists.find(function);
    if (found != s.paramLists.end())
        return found->second;
    std::vector<Object *> &list = s.paramLists[function];
    if (function == s.function) {
        for (ObjectList *p = CFunc_Arguments; p; p = p->next)
            list.push_back(p->object);
        return list;
    }
    auto *ft = function && function->type && function->type->kind == TK_FUNC
                   ? static_cast<FunctionType *>(function->type)
                   : nullptr;
    for (FunctionParam *p = ft ? ft->args : nullptr; p && !CDecl_IsListMarker(p); p = p->next) {
        Object &o = s.paramObjects.emplace_back();
        std::memset(static_cast<void *>(&o), 0, sizeof o);
        o.otype = ENTRY_KIND_OBJECT;
        o.datatype = DATA_KIND_LOCAL;
        o.name = p->name;
        o.type = p->type;
        o.qual = p->qual;
        list.push_back(&o);
    }
    return list;
}

namespace {

PAMemoryBlock *objectBlock(Object *o)
{
    if (o->datatype != DATA_KIND_LOCAL)
        return blockOfGroup(PA_GetObjectGroup(o));
    auto &blocks = st().objectBlocks;
    auto it = blocks.find(o);
    if (it != blocks.end())
        return it->second;
    PALocalVar &l = st().locals.emplace_back();
    l.object = o;
    if (o->name)
        l.name = o->name->text;
    PAMemoryBlock *b = newBlock(PAMB_LOCAL, &l);
    blocks.emplace(o, b);
    return b;
}

// The memory a parameter pointed to when the function was entered.
PAMemoryBlock *representative(Object *param) { return blockOfGroup(PA_GetObjectGroup(param)); }

PAMemoryBlock *payloadBlock(uint8_t kind, void *payload)
{
    auto &blocks = st().payloadBlocks;
    auto it = blocks.find(payload);
    if (it != blocks.end())
        return it->second;
    PAMemoryBlock *b = newBlock(kind, payload);
    blocks.emplace(payload, b);
    return b;
}

// One block per label, whichever of its ELABEL nodes is met first.
PAMemoryBlock *labelBlock(ENode *e)
{
    auto &blocks = st().payloadBlocks;
    const void *key = e->label ? static_cast<const void *>(e->label) : e;
    auto it = blocks.find(key);
    if (it != blocks.end())
        return it->second;
    PAMemoryBlock *b = newBlock(PAMB_LABEL, e);
    blocks.emplace(key, b);
    return b;
}

const PAObjectGroup *groupOf(const PALocation &l)
{
    return l.block && l.block->kind == PAMB_GLOBAL ? static_cast<const PAObjectGroup *>(l.block->payload) : nullptr;
}

// The last real object of a group, or null for a representative.
Object *globalObject(const PAObjectGroup *g)
{
    Object *found = nullptr;
    for (Object *o : g->objects)
        if (isRealObject(o))
            found = o;
    return found;
}

bool isRepresentative(const PALocation &l)
{
    const PAObjectGroup *g = groupOf(l);
    return g && !globalObject(g);
}

Object *locationObject(const PALocation &l)
{
    if (PALocation_IsUnknown(l))
        return nullptr;
    if (const PAObjectGroup *g = groupOf(l))
        return globalObject(g);
    if (l.block->kind == PAMB_LOCAL)
        return static_cast<const PALocalVar *>(l.block->payload)->object;
    return nullptr;
}

bool isVolatileLocation(const PALocation &l)
{
    if (l.type && l.type->kind == TK_POINTER && (static_cast<PointerType *>(l.type)->qual & Q_VOLATILE))
        return true;
    Object *o = locationObject(l);
    return o && CParser_IsVolatileObject(o);
}

uint32_t accessSize(const LinearNode *n) { return n && n->type && n->type->size ? n->type->size : kPAUnknownSize; }

PALocationSet unknownSet(Type *type)
{
    PALocationSet s;
    s.locations.push_back(PALocation_Unknown(type));
    return s;
}

[[noreturn]] void abandon(int code) { throw PAAbandon{code}; }

PAPointsToMap *mapOf(const LinearNode *n) { return n ? static_cast<PAPointsToMap *>(n->paMap) : nullptr; }

// What a pointer of `size` bytes read at `l` may point to.
void load(PALocationSet &out, const PALocation &l, uint32_t size, Type *type, const PAPointsToMap *map)
{
    if (!map || PALocation_IsUnknown(l) || isVolatileLocation(l)) {
        PALocationSet_Add(out, PALocation_Unknown(type));
        return;
    }
    const PAPointsToEntry *e = PAPointsToMap_Find(*map, l, size);
    if (!e || e->targets.empty()) {
        // Memory the function's code has not written: a parameter's
        // entry contents are seeded, everything else is unknown.
        PALocationSet_Add(out, PALocation_Unknown(type));
        return;
    }
    PALocationSet_AddAll(out, e->targets);
}

void retype(PALocationSet &set, Type *type)
{
    for (PALocation &l : set.locations)
        l.type = type;
}

LinearNode *skipConversions(LinearNode *n)
{
    while (n && n->kind == LK_MONADIC && n->op == ETYPCON && n->a)
        n = n->a;
    return n;
}

void evaluate(PALocationSet &out, LinearNode *node);

// Pointer arithmetic: the places stay in their blocks, spread over them
// unless the amount added is 0.
void evaluateSum(PALocationSet &out, LinearNode *n, bool subtract)
{
    LinearNode *a = n->a, *b = n->b;
    bool pa = a && IRO_IsPointerType(a->type), pb = b && IRO_IsPointerType(b->type);
    if (subtract && pa && pb) {
        PALocationSet_Add(out, PALocation_Unknown(n->type));
        return;
    }
    auto part = [&](LinearNode *p, LinearNode *other) {
        PALocationSet s;
        evaluate(s, p);
        if (!(IRO_IsIntConstOperand(other) && IRO_IntConstValue(other) == 0))
            PALocationSet_Spread(s);
        PALocationSet_AddAll(out, s);
    };
    if (pa && !pb)
        part(a, b);
    else if (pb && !pa && !subtract)
        part(b, a);
    else {
        // Integers that may hold addresses: either side may be the base.
        if (!IRO_IsIntConstOperand(a))
            part(a, b);
        if (!IRO_IsIntConstOperand(b) && !subtract)
            part(b, a);
        if (out.empty())
            PALocationSet_Add(out, PALocation_Unknown(n->type));
    }
}

void evaluate(PALocationSet &out, LinearNode *node)
{
    Type *type = IRO_OptimizerType(node->type);
    LinearNode *n = skipConversions(node);
    PALocationSet r;
    if (IRO_IsAssignmentNode(n)) {
        LinearNode *target = n->a;
        if (target && target->kind == LK_MONADIC && target->op == EINDIRECT) {
            PALocationSet addresses;
            evaluate(addresses, target->a);
            const PAPointsToMap *map = mapOf(n->op == EPOSTINC || n->op == EPOSTDEC ? target : n);
            for (const PALocation &l : addresses.locations)
                load(r, l, accessSize(target), type, map);
        } else {
            PALocationSet_Add(r, PALocation_Unknown(type));
        }
    } else if (n->kind == LK_FUNCCALL) {
        auto it = st().callResults.find(n);
        if (it != st().callResults.end())
            r = it->second;
        else
            PALocationSet_Add(r, PALocation_Unknown(type));
    } else if (n->kind == LK_MONADIC && n->op == EINDIRECT && n->a) {
        PALocationSet addresses;
        evaluate(addresses, n->a);
        bool isVolatile = n->qualifiers & LQ_VOLATILE;
        for (const PALocation &l : addresses.locations) {
            if (isVolatile)
                PALocationSet_Add(r, PALocation_Unknown(type));
            load(r, l, accessSize(n), type, mapOf(n));
        }
    } else if (n->kind == LK_DIADIC && (n->op == EADD || n->op == ESUB)) {
        evaluateSum(r, n, n->op == ESUB);
    } else if (n->kind == LK_OPERAND && n->enode) {
        ENode *e = n->enode;
        switch (e->type) {
        case EOBJREF:
            if (e->object && e->object->datatype == DATA_KIND_ALIAS)
                // Some place of the aliased object.
                PALocationSet_Add(r, PALocation_Init(objectBlock(CParser_ResolveAlias(e->object)), 0, 1, type));
            else if (e->object)
                PALocationSet_Add(r, PALocation_Init(objectBlock(e->object), 0, 0, type));
            else
                PALocationSet_Add(r, PALocation_Unknown(type));
            break;
        case ESTRINGCONST: PALocationSet_Add(r, PALocation_Init(payloadBlock(PAMB_STRING, e), 0, 0, type)); break;
        case ELABEL: PALocationSet_Add(r, PALocation_Init(labelBlock(e), 0, 0, type)); break;
        default:
            // Integer constants are absolute addresses: unknown places.
            PALocationSet_Add(r, PALocation_Unknown(type));
            break;
        }
    } else {
        PALocationSet_Add(r, PALocation_Unknown(type));
    }
    retype(r, type);
    PALocationSet_AddAll(out, r);
}

// ---- stores and clobbers -------------------------------------------------

bool mayReach(const PAPointsToEntry &e)
{
    const PALocation &l = e.location;
    if (!PALocation_IsUnknown(l) && l.block->kind == PAMB_LOCAL) {
        Object *o = static_cast<const PALocalVar *>(l.block->payload)->object;
        return !o || st().addressedLocals.count(o);
    }
    return true;
}

void clobber(PAPointsToEntry &e)
{
    if (e.targets.count() == 1 && PALocation_IsUnrestricted(e.targets.locations.front()))
        return;
    e.targets = unknownSet(nullptr);
}

// A write through a pointer that may point anywhere.
void clobberUnknownWrite(PAPointsToMap &map)
{
    for (PAPointsToEntry &e : map.entries)
        if (mayReach(e))
            clobber(e);
}

bool isDefinite(const PALocation &l);

// The memory at the places of `addresses` (accesses of `size` bytes) now
// holds a pointer to one of `values`.
void store(PAPointsToMap &map, const PALocationSet &addresses, uint32_t size, const PALocationSet &values)
{
    bool strong = addresses.count() == 1 && isDefinite(addresses.locations.front()) &&
                  !isVolatileLocation(addresses.locations.front());
    for (const PALocation &l : addresses.locations) {
        if (PALocation_IsUnrestricted(l)) {
            clobberUnknownWrite(map);
            continue;
        }
        if (PALocation_IsUnknown(l)) {
            // Some place of the restriction block.
            for (PAPointsToEntry &e : map.entries)
                if (PALocation_Overlap(l, size, e.location, e.size))
                    clobber(e);
            continue;
        }
        // A parameter's memory may be a global or another parameter's.
        if (l.block->kind == PAMB_GLOBAL) {
            bool rep = isRepresentative(l);
            for (PAPointsToEntry &e : map.entries)
                if (!PALocation_IsUnknown(e.location) && e.location.block->kind == PAMB_GLOBAL &&
                    !PAMemoryBlock_Equal(e.location.block, l.block) && (rep || isRepresentative(e.location)))
                    clobber(e);
        }
        bool exact = false;
        for (PAPointsToEntry &e : map.entries) {
            if (!PALocation_Overlap(l, size, e.location, e.size))
                continue;
            if (e.size == size && PALocation_Equal(e.location, l)) {
                exact = true;
                if (strong && l.stride == 0)
                    e.targets = values;
                else
                    PALocationSet_AddAll(e.targets, values);
            } else if (e.size == size && PALocation_Covers(e.location, l)) {
                PALocationSet_AddAll(e.targets, values);
            } else {
                clobber(e);
            }
        }
        if (!exact) {
            PAPointsToEntry e{l, size, values};
            if (!strong || l.stride != 0)
                PALocationSet_Add(e.targets, PALocation_Unknown(nullptr));
            map.entries.insert(map.entries.begin(), std::move(e));
        }
    }
    if (map.entries.size() > kMaxMapEntries)
        abandon(1);
}

bool isDefinite(const PALocation &l) { return PA_IsDefiniteLocation(l); }

// ---- function summaries --------------------------------------------------

// The function a call names, or null for a call through a pointer.
Object *calledFunction(const LinearNode *call)
{
    const LinearNode *c = call->callee;
    if (!c || c->kind != LK_OPERAND || !c->enode || c->enode->type != EOBJREF || !c->enode->object)
        return nullptr;
    Object *f = c->enode->object;
    return f->datatype >= DATA_KIND_FUNCTION && f->datatype <= DATA_KIND_INLINEFUNC ? f : nullptr;
}

struct SummaryTerms;
PALocationSet PA_LocationsOfObject(const PALocation &l, const SummaryTerms &terms);

// Reads an annotation's places in the analysis' terms: at a call of the
// annotated function (`call` set; its representatives stand for what the
// arguments pointed to, its parameters are out of the caller's sight), or
// in the annotated function's own body.
struct SummaryTerms {
    const LinearNode *call = nullptr;
    std::unordered_map<const PAMemoryBlock *, PALocationSet> bound;  // representatives at a call

    Object *parameter(int index) const
    {
        const std::vector<Object *> &params = PA_GetParamObjects(st().function);
        return index >= 0 && size_t(index) < params.size() ? params[size_t(index)] : nullptr;
    }

    // False when the place is one the code here cannot see.
    bool place(const PALocation &l, PALocationSet &out)
    {
        if (PALocation_IsUnrestricted(l)) {
            PALocationSet_Add(out, PALocation_Unknown(l.type));
            return true;
        }
        if (PALocation_IsUnknown(l)) {
            // Restricted to a parameter's own memory.
            auto *v = static_cast<const PALocalVar *>(l.restriction->payload);
            Object *p = call || !v ? nullptr : parameter(v->paramIndex);
            if (!p)
                return false;
            PALocationSet_Add(out, PALocation_Unknown(l.type, objectBlock(p)));
            return true;
        }
        switch (l.block->kind) {
        case PAMB_GLOBAL: {
            auto *g = static_cast<const PAObjectGroup *>(l.block->payload);
            if (Object *o = globalObject(g)) {
                PALocationSet_Add(out, PALocation_Init(objectBlock(o), 0, l.stride, l.type));
                return true;
            }
            if (call) {
                PALocationSet actual = PA_LocationsOfObject(l, *this);
                if (actual.empty() || actual.HasUnknown()) {
                    PALocationSet_Add(out, PALocation_Unknown(l.type));
                    return true;
                }
                for (PALocation at : actual.locations) {
                    if (l.stride)
                        at.stride = at.stride ? 1 : l.stride;
                    if (l.type)
                        at.type = l.type;
                    PALocationSet_Add(out, at);
                }
                return true;
            }
            auto &reps = st().annotationReps;
            auto it = reps.find(l.block);
            if (it == reps.end()) {
                PAObjectGroup &rg = st().groups.emplace_back();
                rg.number = PA_NextGroupNumber++;
                it = reps.emplace(l.block, newBlock(PAMB_GLOBAL, &rg)).first;
            }
            PALocationSet_Add(out, PALocation_Init(it->second, 0, l.stride, l.type));
            return true;
        }
        case PAMB_LOCAL: {
            auto *v = static_cast<const PALocalVar *>(l.block->payload);
            Object *p = call || !v ? nullptr : parameter(v->paramIndex);
            if (!p)
                return false;
            PALocationSet_Add(out, PALocation_Init(objectBlock(p), 0, l.stride, l.type));
            return true;
        }
        case PAMB_HEAP:
            if (!call) {
                PALocationSet_Add(out, PALocation_Unknown(l.type));
                return true;
            }
            // Each call of an allocating function makes a block of its own.
            PALocationSet_Add(out, PALocation_Init(heapBlock(call, l.block), 0, l.stride, l.type));
            return true;
        default: PALocationSet_Add(out, PALocation_Unknown(l.type)); return true;
        }
    }

    PALocationSet targets(const PALocationSet &in)
    {
        PALocationSet out;
        for (const PALocation &l : in.locations)
            if (!place(l, out))
                // The address of the callee's own local cannot outlive it.
                PALocationSet_Add(out, PALocation_Unknown(l.type));
        return out;
    }

    static PAMemoryBlock *heapBlock(const LinearNode *call, const PAMemoryBlock *site)
    {
        auto key = std::make_pair(static_cast<const void *>(call), static_cast<const void *>(site));
        auto &blocks = st().heapBlocks;
        auto it = blocks.find(key);
        if (it != blocks.end())
            return it->second;
        PAHeapSite &s = st().heapSites.emplace_back();
        s.site = call;
        PAMemoryBlock *b = newBlock(PAMB_HEAP, &s);
        blocks.emplace(key, b);
        return b;
    }
};

// The memory at `l` may have changed to anything: entries it overlaps, and
// the entries of places a parameter's memory may share, are forgotten.
void forget(PAPointsToMap &map, const PALocation &l)
{
    if (PALocation_IsUnrestricted(l)) {
        clobberUnknownWrite(map);
        return;
    }
    bool global = !PALocation_IsUnknown(l) && l.block->kind == PAMB_GLOBAL;
    bool rep = global && isRepresentative(l);
    for (PAPointsToEntry &e : map.entries) {
        if (PALocation_Overlap(l, kPAUnknownSize, e.location, e.size))
            clobber(e);
        else if (global && !PALocation_IsUnknown(e.location) && e.location.block->kind == PAMB_GLOBAL &&
                 (rep || isRepresentative(e.location)))
            clobber(e);
    }
}

// The representatives among the entry's targets stand for `actual` too.
bool bindTargets(SummaryTerms &terms, const PAPointsToEntry &e, const PALocationSet &actual)
{
    bool grew = false;
    for (const PALocation &t : e.targets.locations)
        if (!PALocation_IsUnknown(t) && t.block->kind == PAMB_GLOBAL && !globalObject(groupOf(t)))
            grew |= PALocationSet_AddAll(terms.bound[t.block], actual);
    return grew;
}

// Groups are numbered as they are made, from 0; an entry on a group sorts
// by its number, the parameter's own place (2g + 1) before the group's
// memory (2g + 2), and entries on no group (0) first: keys 2g and 2g + 1
// would give group 0's parameter the key of entries on no group.
uint64_t summaryEntryKey(const PAPointsToEntry &e)
{
    const PALocation &l = e.location;
    if (PALocation_IsUnknown(l))
        return 0;
    if (const PAObjectGroup *g = groupOf(l))
        return 2 * uint64_t(g->number) + 2;
    if (l.block->kind != PAMB_LOCAL || !state)
        return 0;
    auto *v = static_cast<const PALocalVar *>(l.block->payload);
    if (!v || !v->object || !v->object->paGroup)
        return 0;
    return 2 * uint64_t(v->object->paGroup->number) + 1;
}

// The summary a function is applied with: a copy of the first of its
// summaries, made once per call (or once for the function under analysis,
// `call` null); null when it has none.
PAFunctionSummary *matchSummary(Object *function, const LinearNode *call)
{
    if (!function || !function->paSummaries)
        return nullptr;
    auto found = st().callSummaries.find(call);
    if (found != st().callSummaries.end())
        return found->second;
    PAFunctionSummary &copy = st().summariesInUse.emplace_back(*function->paSummaries);
    copy.next = nullptr;
    PA_OrderSummaryEntries(copy.entryMap);
    st().callSummaries.emplace(call, &copy);
    return &copy;
}

// The call's arguments in step with the callee's parameters; arguments
// beyond the last parameter are not bound.
std::vector<PAParamBinding> PA_BindArguments(LinearNode *call, Object *callee)
{
    std::vector<PAParamBinding> bindings;
    const std::vector<Object *> &params = PA_GetParamObjects(callee);
    for (size_t i = 0; i < params.size() && int(i) < call->argCount; ++i)
        bindings.push_back({call->args[i], params[i], nullptr});
    return bindings;
}

PAParamBinding *bindingOf(PACallFrame &frame, const Object *param)
{
    for (PAParamBinding &b : frame.bindings)
        if (b.param == param)
            return &b;
    return nullptr;
}

// The callee's parameter an annotation's place names, or null.
Object *PALocalVar_Resolve(const PALocalVar *v, Object *function)
{
    if (!v)
        return nullptr;
    if (v->object)
        return v->object;
    const std::vector<Object *> &params = PA_GetParamObjects(function);
    if (v->paramIndex >= 0 && size_t(v->paramIndex) < params.size())
        return params[size_t(v->paramIndex)];
    return nullptr;
}

// The object joins the group: the group lists it and its slot names the
// group. A group the analysis does not own gets the object back off its
// list when the results go.
void joinGroup(Object *o, PAObjectGroup *g)
{
    if (std::find(g->objects.begin(), g->objects.end(), o) == g->objects.end()) {
        g->objects.push_back(o);
        st().joins.emplace_back(g, o);
    }
    hang(o, g);
}

// Every object of the group, and `object`, stand for the group in the
// frame: a binding of each (made for the callee's parameters and real
// objects) records it; `object` joins the group. True when a binding
// changed.
bool PA_BindGroup(PACallFrame &frame, Object *object, PAObjectGroup *g)
{
    bool changed = false;
    const std::vector<Object *> &params = PA_GetParamObjects(frame.function);
    auto bind = [&](Object *o) {
        if (PAParamBinding *b = bindingOf(frame, o)) {
            changed |= b->group != g;
            b->group = g;
        } else if (isRealObject(o) || std::find(params.begin(), params.end(), o) != params.end()) {
            frame.bindings.push_back({nullptr, o, g});
            changed = true;
        }
    };
    bool met = false;
    for (size_t i = 0; i < g->objects.size(); ++i) {
        met |= g->objects[i] == object;
        bind(g->objects[i]);
    }
    if (object && !met) {
        joinGroup(object, g);
        bind(object);
    }
    return changed;
}

// One entry of the callee's entry map read into the frame: a parameter
// whose place holds exactly one known group joins that group; a global's
// group binds the global. True when the parameter joined (its memory is
// then reached through its binding).
bool PA_AddSummaryEntry(PACallFrame &frame, const PALocation &l, const PALocationSet &targets)
{
    if (PALocation_IsUnknown(l))
        return false;
    if (l.block->kind == PAMB_LOCAL) {
        Object *o = PALocalVar_Resolve(static_cast<const PALocalVar *>(l.block->payload), frame.function);
        const std::vector<Object *> &params = PA_GetParamObjects(frame.function);
        if (!o || std::find(params.begin(), params.end(), o) == params.end() || targets.count() != 1)
            return false;
        const PALocation &t = targets.locations.front();
        PAObjectGroup *g = PALocation_IsUnknown(t) ? nullptr : const_cast<PAObjectGroup *>(groupOf(t));
        if (!g)
            return false;
        PA_BindGroup(frame, o, g);
        return true;
    }
    if (l.block->kind == PAMB_GLOBAL) {
        auto *g = static_cast<PAObjectGroup *>(l.block->payload);
        if (Object *o = globalObject(g))
            PA_BindGroup(frame, o, g);
    }
    // Heap blocks and the like name nothing the caller binds.
    return false;
}

bool onCallStack(Object *function)
{
    for (const PACallFrame &f : st().callStack)
        if (CParser_IsSameObject(f.function, function))
            return true;
    return false;
}

// A read of a place of the callee whose summary is being applied, in the
// caller's terms. The callee has no code, so no map of its own: the place
// holds what it held when the callee was entered. A parameter's place held
// its argument, a global what the caller's map says at the call, and a
// representative's memory what the caller's map says of the places it
// stands for.
void PA_Load(PALocationSet &out, const PALocation &l, uint32_t size, SummaryTerms &terms)
{
    PACallFrame &frame = st().callStack.back();
    if (PALocation_IsUnknown(l) || !frame.call)
        return;
    if (l.block->kind == PAMB_LOCAL) {
        Object *o = PALocalVar_Resolve(static_cast<const PALocalVar *>(l.block->payload), frame.function);
        if (const PAParamBinding *b = o ? bindingOf(frame, o) : nullptr; b && b->actual)
            evaluate(out, b->actual);
        return;
    }
    if (l.block->kind != PAMB_GLOBAL)
        return;
    if (Object *o = globalObject(groupOf(l))) {
        load(out, PALocation_Init(objectBlock(o), 0, 0, l.type), size, nullptr, frame.callerMap);
        return;
    }
    PALocationSet places;
    if (!terms.place(l, places))
        return;
    for (const PALocation &p : places.locations)
        load(out, p, size, nullptr, frame.callerMap);
}

// The places a representative of the callee stands for in the caller: what
// the arguments of the parameters that joined it point to, and what the
// memory of the places that name it held at the call.
PALocationSet PA_LocationsOfObject(const PALocation &l, const SummaryTerms &terms)
{
    PALocationSet out;
    PACallFrame &frame = st().callStack.back();
    const PAObjectGroup *g = groupOf(l);
    if (!g)
        return unknownSet(l.type);
    if (Object *o = globalObject(g)) {
        PALocationSet_Add(out, PALocation_Init(objectBlock(o), 0, l.stride, l.type));
        return out;
    }
    for (Object *o : g->objects)
        if (const PAParamBinding *b = bindingOf(frame, o); b && b->actual && b->group == g && frame.call)
            evaluate(out, b->actual);
    auto it = terms.bound.find(l.block);
    if (it != terms.bound.end())
        PALocationSet_AddAll(out, it->second);
    return out;
}

// The call's effect on the map after it, as the callee's summary says it:
// what it may modify is forgotten, then what its exit map says is stored.
// The call's result points where the summary's result slot does.
void applySummary(PAPointsToMap &out, const PAPointsToMap &in, const PAFunctionSummary &s, LinearNode *call,
                  Type *resultType)
{
    SummaryTerms terms;
    terms.call = call;
    PACallFrame &frame = st().callStack.back();
    frame.callerMap = &in;
    // The parameters join the groups the entry map names for them first,
    // then the globals it names bind theirs (the map is in that order).
    std::vector<uint8_t> joined(s.entryMap.entries.size(), 0);
    for (size_t i = 0; i < s.entryMap.entries.size(); ++i) {
        const PAPointsToEntry &e = s.entryMap.entries[i];
        if (!PALocation_IsUnknown(e.location) && e.location.block->kind == PAMB_LOCAL)
            joined[i] = PA_AddSummaryEntry(frame, e.location, e.targets);
    }
    for (const PAPointsToEntry &e : s.entryMap.entries)
        if (!PALocation_IsUnknown(e.location) && e.location.block->kind == PAMB_GLOBAL)
            PA_AddSummaryEntry(frame, e.location, e.targets);
    // The representatives the other entries name stand for what those
    // places held at the call.
    for (size_t i = 0; i < s.entryMap.entries.size(); ++i) {
        const PAPointsToEntry &e = s.entryMap.entries[i];
        if (joined[i] || PALocation_IsUnknown(e.location) || isRepresentative(e.location))
            continue;
        PALocationSet actual;
        PA_Load(actual, e.location, e.size, terms);
        if (!actual.empty())
            bindTargets(terms, e, actual);
    }
    // A representative an entry of another names stands for what the memory
    // that one stands for held at the call, a level further down each
    // round; the sets are bounded, so the rounds end.
    for (bool grew = true; grew;) {
        grew = false;
        for (const PAPointsToEntry &e : s.entryMap.entries) {
            if (PALocation_IsUnknown(e.location) || !isRepresentative(e.location) ||
                PA_LocationsOfObject(e.location, terms).empty())
                continue;
            PALocationSet actual;
            PA_Load(actual, e.location, e.size, terms);
            grew |= bindTargets(terms, e, actual);
        }
    }
    for (const PALocation &m : s.modifies.locations) {
        PALocationSet places;
        if (terms.place(m, places))
            for (const PALocation &p : places.locations)
                forget(out, p);
    }
    PALocationSet result;
    for (const PAPointsToEntry &e : s.exitMap.entries) {
        if (s.hasResult && PALocation_Equal(e.location, s.result)) {
            result = terms.targets(e.targets);
            continue;
        }
        PALocationSet places;
        if (!terms.place(e.location, places) || places.empty())
            continue;
        store(out, places, e.size, terms.targets(e.targets));
    }
    if (result.empty())
        result = unknownSet(resultType);
    st().callResults[call] = result;
}

// The annotated function's own entry: what its summary says places point
// to when it is entered.
void seedFromSummary(const PAFunctionSummary &s)
{
    SummaryTerms terms;
    for (const PAPointsToEntry &e : s.entryMap.entries) {
        PALocationSet places;
        if (!terms.place(e.location, places))
            continue;
        PALocationSet targets = terms.targets(e.targets);
        for (const PALocation &p : places.locations) {
            if (PALocation_IsUnknown(p))
                continue;
            for (const PALocation &t : targets.locations)
                if (isRepresentative(t)) {
                    const PAObjectGroup *g = groupOf(t);
                    auto named = st().repNamedFrom.emplace(g, p.block).first;
                    // A strided place is many places.
                    if (p.stride || !PAMemoryBlock_Equal(named->second, p.block))
                        st().sharedReps.insert(g);
                }
            PAPointsToMap_Remove(st().entryMap, p);
            PAPointsToMap_Add(st().entryMap, {p, e.size, targets});
            // A parameter pointing to one representative joins its group.
            PA_AddSummaryEntry(st().callStack.front(), p, targets);
        }
    }
}

// ---- the solver ----------------------------------------------------------

struct Solver {
    Object *function;
    std::vector<uint8_t> visited;
    uint64_t transfers = 0, budget = 0;

    PAPointsToMap *keep(PAPointsToMap &&m)
    {
        st().maps.push_back(std::move(m));
        return &st().maps.back();
    }

    void setMap(LinearNode *n, PAPointsToMap *m)
    {
        if (!n->paMap)
            st().mapped.push_back(n);
        n->paMap = m;
    }

    // The union of the maps; a place one map does not know is unknown there.
    PAPointsToMap join(const std::vector<const PAPointsToMap *> &maps)
    {
        if (maps.size() == 1)
            return *maps.front();
        PAPointsToMap out;
        for (const PAPointsToMap *m : maps)
            for (const PAPointsToEntry &e : m->entries) {
                bool seen = false;
                for (const PAPointsToEntry &o : out.entries)
                    if (o.size == e.size && PALocation_Equal(o.location, e.location)) {
                        seen = true;
                        break;
                    }
                if (seen)
                    continue;
                PAPointsToEntry joined{e.location, e.size, {}};
                for (const PAPointsToMap *other : maps)
                    load(joined.targets, e.location, e.size, nullptr, other);
                out.entries.push_back(std::move(joined));
            }
        if (out.entries.size() > kMaxMapEntries)
            abandon(1);
        return out;
    }

    // A store or call inside a call's arguments happens where the linear
    // order puts it, unless the back end orders the arguments itself
    // (its hook) and the front end left that order open: the maps would
    // then describe an order the code need not follow.
    static void checkArgumentOrder(const LinearNode *n)
    {
        if (!copts.opt_defineargorder && IRO_Hooks[kArgOrderSlot] && (n->flags & LN_CALL_ARG))
            abandon(1);
    }

    // The map after `n`, given the map before it.
    const PAPointsToMap *transfer(LinearNode *n, const PAPointsToMap *in)
    {
        switch (n->kind) {
        case LK_ASM:
        case LK_BEGINCATCH:
        case LK_ENDCATCH:
        case LK_ENDCATCHDTOR: abandon(1);
        case LK_FUNCCALL: {
            checkArgumentOrder(n);
            PAPointsToMap out = *in;
            // A recursive call is an unknown one: the summary describes the
            // function's callers' view, not the body being analysed.
            Object *callee = calledFunction(n);
            PAFunctionSummary *summary = callee && !onCallStack(callee) ? matchSummary(callee, n) : nullptr;
            if (summary) {
                st().callStack.push_back({callee, summary, n, PA_BindArguments(n, callee)});
                applySummary(out, *in, *summary, n, IRO_OptimizerType(n->type));
                st().callStack.pop_back();
            } else {
                st().callResults[n] = unknownSet(IRO_OptimizerType(n->type));
                clobberUnknownWrite(out);
            }
            if (PAPointsToMap_Equal(out, *in))
                return in;
            return keep(std::move(out));
        }
        default: break;
        }
        if (!IRO_IsAssignmentNode(n))
            return in;
        checkArgumentOrder(n);
        LinearNode *target = n->a;
        PAPointsToMap out = *in;
        PALocationSet addresses, values;
        if (!target || target->kind != LK_MONADIC || target->op != EINDIRECT) {
            // A bit-field or other partial target: its whole block may now
            // hold anything.
            LinearNode *t = target;
            while (t && !(t->kind == LK_MONADIC && t->op == EINDIRECT))
                t = t->a;
            if (t && t->a)
                evaluate(addresses, t->a);
            else
                addresses = unknownSet(nullptr);
            PALocationSet_Spread(addresses);
            store(out, addresses, kPAUnknownSize, unknownSet(nullptr));
        } else {
            evaluate(addresses, target->a);
            uint32_t size = accessSize(target);
            if (n->kind == LK_DIADIC && n->op == EASS) {
                evaluate(values, n->b);
            } else {
                // An update of the old contents: a pointer moves in its block.
                for (const PALocation &l : addresses.locations)
                    load(values, l, size, IRO_OptimizerType(target->type), in);
                if (n->kind == LK_DIADIC && n->b && !IRO_IsIntConstOperand(n->b) && !IRO_IsPointerType(target->type))
                    evaluate(values, n->b);
                PALocationSet_Spread(values);
            }
            store(out, addresses, size, values);
        }
        if (PAPointsToMap_Equal(out, *in))
            return in;
        return keep(std::move(out));
    }

    bool walkBlock(FNode *f)
    {
        std::vector<const PAPointsToMap *> preds;
        if (f == IRO_FirstNode)
            preds.push_back(&st().entryMap);
        FNode **table = IRO_GetFlowNodeTable();
        for (uint16_t i = 0; i < f->numPred; ++i) {
            FNode *p = table[f->pred[i]];
            if (p && visited[p->index] && p->last && p->last->paMap)
                preds.push_back(mapOf(p->last));
        }
        if (preds.empty())
            return false;
        const PAPointsToMap *cur = preds.size() == 1 ? preds.front() : keep(join(preds));
        const PAPointsToMap *oldExit = mapOf(f->last);
        for (LinearNode *n = f->first; n; n = n->next) {
            if (++transfers > budget)
                abandon(1);
            cur = transfer(n, cur);
            setMap(n, const_cast<PAPointsToMap *>(cur));
            if (n == f->last)
                break;
        }
        visited[f->index] = 1;
        return !oldExit || !PAPointsToMap_Equal(*oldExit, *cur);
    }

    void solve()
    {
        visited.assign(IRO_NumNodes + 1u, 0);
        budget = kTransfersPerNode * (IRO_NumLinear + 16);
        // Regions: every loop, and the whole function; the smallest first.
        struct Region {
            uint32_t key;
            std::vector<uint8_t> bits;
        };
        std::vector<Region> regions;
        auto addRegion = [&](Region r) {
            for (const Region &o : regions)
                if (o.key == r.key && o.bits == r.bits)
                    return;
            auto at = std::find_if(regions.begin(), regions.end(), [&](const Region &o) { return o.key >= r.key; });
            regions.insert(at, std::move(r));
        };
        for (LoopRecord *loop = IRO_LoopList; loop; loop = loop->next) {
            if (!loop->members)
                continue;
            Region r{0, std::vector<uint8_t>(IRO_NumNodes + 1u, 0)};
            for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
                if (IRO_IsLoopMember(loop, f)) {
                    r.bits[f->index] = 1;
                    ++r.key;
                }
            addRegion(std::move(r));
        }
        Region whole{0, std::vector<uint8_t>(IRO_NumNodes + 1u, 0)};
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
            whole.bits[f->index] = 1;
            ++whole.key;
        }
        addRegion(whole);
        // The worklist holds region numbers in the regions' order; a region
        // is queued at most once.
        std::vector<size_t> worklist;
        std::vector<uint8_t> queued(regions.size(), 0);
        auto queue = [&](size_t id) {
            if (queued[id])
                return;
            queued[id] = 1;
            auto at = std::find_if(worklist.begin(), worklist.end(),
                                   [&](size_t q) { return regions[q].key >= regions[id].key; });
            worklist.insert(at, id);
        };
        queue(regions.size() - 1);  // the whole function: the largest region
        while (!worklist.empty()) {
            size_t id = worklist.front();
            const Region &r = regions[id];
            bool anyChanged = false;
            for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
                if (!r.bits[f->index] || !f->first || !f->last)
                    continue;
                if (!walkBlock(f))
                    continue;
                anyChanged = true;
                for (size_t o = 0; o < regions.size(); ++o)
                    if (o != id && regions[o].bits[f->index])
                        queue(o);
            }
            if (!anyChanged) {
                worklist.erase(std::find(worklist.begin(), worklist.end(), id));
                queued[id] = 0;
            }
        }
    }
};

// Locals whose address is used otherwise than to read or write them.
void findAddressedLocals()
{
    std::unordered_set<const LinearNode *> direct;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (n->kind == LK_MONADIC && n->op == EINDIRECT && n->a && n->a->kind == LK_OPERAND)
            direct.insert(n->a);
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF && n->enode->object &&
            n->enode->object->datatype == DATA_KIND_LOCAL && !direct.count(n))
            st().addressedLocals.insert(n->enode->object);
}

// On entry every pointer parameter points to its representative.
bool isParameter(const Object *o)
{
    for (ObjectList *p = CFunc_Arguments; p; p = p->next)
        if (p->object == o)
            return true;
    return false;
}

void seedParameters()
{
    std::unordered_set<const Object *> seen;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        if (n->kind != LK_OPERAND || !n->enode || n->enode->type != EOBJREF)
            continue;
        Object *o = n->enode->object;
        if (!o || o->datatype != DATA_KIND_LOCAL || !o->type || o->type->kind != TK_POINTER || !seen.insert(o).second)
            continue;
        if (!isParameter(o))
            continue;
        PAPointsToEntry e{PALocation_Init(objectBlock(o), 0, 0, CDecl_NewPointerType(o->type)), o->type->size, {}};
        PALocationSet_Add(e.targets, PALocation_Init(representative(o), 0, 0, IRO_OptimizerType(o->type)));
        st().entryMap.entries.push_back(std::move(e));
    }
}

MemOutOfMemoryHook savedHook = nullptr;

void outOfMemory() { throw PAAbandon{2}; }

void clearMaps()
{
    if (!state)
        return;
    for (LinearNode *n : state->mapped)
        n->paMap = nullptr;
    state->mapped.clear();
    // The groups die with the analysis: no slot may outlive them, and no
    // object of the analysis may stay on a group that lives longer.
    for (auto &[g, o] : state->joins)
        g->objects.erase(std::remove(g->objects.begin(), g->objects.end(), o), g->objects.end());
    state->joins.clear();
    for (Object *o : state->hungObjects)
        PA_ClearObjectGroupCB(o);
    state->hungObjects.clear();
    state->groupsInUse.clear();
}

bool isCharacterType(const Type *t)
{
    if (!t || t->kind != TK_INT)
        return false;
    uint32_t c = static_cast<const IntegralType *>(t)->integral & 0xFF;
    return c == IT_CHAR || c == IT_SCHAR || c == IT_UCHAR;
}

// Equal up to signedness (the front end keeps qualifiers apart from types).
bool sameUpToSignedness(Type *a, Type *b)
{
    if (a == b || CParser_IsSameType(a, b))
        return true;
    if (a && b && (a->kind == TK_INT || a->kind == TK_ENUM) && (b->kind == TK_INT || b->kind == TK_ENUM) &&
        IRO_IsIntegralType(a) && IRO_IsIntegralType(b) && a->size == b->size) {
        auto code = [](Type *t) -> int {
            if (t->kind == TK_ENUM)
                return -1;
            uint32_t c = static_cast<IntegralType *>(t)->integral & 0xFF;
            switch (c) {
            case IT_SCHAR:
            case IT_UCHAR: return IT_CHAR;
            case IT_USHORT: return IT_SHORT;
            case IT_UINT: return IT_INT;
            case IT_ULONG: return IT_LONG;
            case IT_ULONGLONG: return IT_LONGLONG;
            default: return int(c);
            }
        };
        int ca = code(a), cb = code(b);
        return ca >= 0 && ca == cb;
    }
    return false;
}

Type *accessedType(LinearNode *address)
{
    Type *t = address ? address->type : nullptr;
    if (t && t->kind == TK_POINTER)
        return static_cast<PointerType *>(t)->target;
    return t;
}

PAObjectRecord *objectRecord(Object *o)
{
    PAObjectRecord &r = st().objectRecords.emplace_back();
    r.next = nullptr;
    r.object = o;
    return &r;
}

}  // namespace

void IRO_InitPointerAnalysisFile() { PA_NextGroupNumber = 0; }

void IRO_TermPointerAnalysisFile()
{
    IRO_FreePointerAnalysis();
    delete annotations;
    annotations = nullptr;
    PA_NextGroupNumber = 0;
}

bool IRO_PointerAnalysisResultsExist() { return state && state->resultsExist; }

void IRO_FreePointerAnalysis()
{
    clearMaps();
    delete state;
    state = nullptr;
}

void IRO_RunPointerAnalysis(Object *function)
{
    IRO_FreePointerAnalysis();
    if (!function || !IRO_FirstNode)
        return;
    AnalysisState &s = st();
    s.function = function;
    savedHook = Mem_SetOutOfMemoryHook(outOfMemory);
    try {
        if (function->bodyFlags & (OBJECT_BODY_TRY | OBJECT_BODY_CXX_TRY))
            abandon(1);
        findAddressedLocals();
        seedParameters();
        PAFunctionSummary *own = matchSummary(function, nullptr);
        s.callStack.push_back({function, own, nullptr, {}});
        if (own)
            seedFromSummary(*own);
        Solver solver{function, {}, 0, 0};
        solver.solve();
        s.resultsExist = true;
        Mem_SetOutOfMemoryHook(savedHook);
        IRO_Log("Pointer analysis: %u nodes, %u transfers\n", unsigned(IRO_NumLinear), unsigned(solver.transfers));
    } catch (const PAAbandon &why) {
        Mem_SetOutOfMemoryHook(savedHook);
        IRO_Log("Pointer analysis abandoned (%d)\n", why.code);
        IRO_FreePointerAnalysis();
        if (why.code == 2 && savedHook)
            savedHook();
    }
}

// Entries of one key keep the annotation's order.
void PA_OrderSummaryEntries(PAPointsToMap &map)
{
    std::vector<std::pair<uint64_t, PAPointsToEntry>> keyed;
    keyed.reserve(map.entries.size());
    for (PAPointsToEntry &e : map.entries)
        keyed.emplace_back(summaryEntryKey(e), std::move(e));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        map.entries[i] = std::move(keyed[i].second);
}

bool PA_IsDefiniteLocation(const PALocation &l)
{
    if (PALocation_IsUnknown(l) || l.stride != 0 || l.block->kind == PAMB_HEAP)
        return false;
    if (const PAObjectGroup *g = groupOf(l))
        return (g->objects.size() < 2 && !(state && state->sharedReps.count(g))) || globalObject(g);
    return true;
}

PALocationSet PA_EvalLinearExpr(Object *, LinearNode *node)
{
    PALocationSet out;
    if (node)
        evaluate(out, node);
    return out;
}

bool IRO_PointerHasSingleTarget(Object *function, LinearNode *node)
{
    if (!IRO_PointerAnalysisResultsExist() || !node || !node->paMap)
        return false;
    PALocationSet s = PA_EvalLinearExpr(function, node);
    return s.count() == 1 && PA_IsDefiniteLocation(s.locations.front());
}

void IRO_ListPointerTargets(Object *function, LinearNode *node, PATargetRecord **out)
{
    if (!IRO_PointerAnalysisResultsExist() || !node || !node->paMap || !out)
        return;
    PATargetRecord **tail = out;
    while (*tail)
        tail = &(*tail)->next;
    PALocationSet s = PA_EvalLinearExpr(function, node);
    for (const PALocation &l : s.locations) {
        PATargetRecord &r = st().targetRecords.emplace_back();
        r.expr.first = r.expr.last = nullptr;
        r.next = nullptr;
        *tail = &r;
        tail = &r.next;
        if (!PA_IsDefiniteLocation(l))
            continue;
        LinearNode *operand = nullptr;
        if (l.block->kind == PAMB_GLOBAL || l.block->kind == PAMB_LOCAL) {
            Object *o = locationObject(l);
            if (!o)
                continue;
            operand = IRO_AllocLinearNode(LK_OPERAND);
            operand->op = EOBJREF;
            operand->enode = CExpr_NewObjRefNode(o, false);
        } else if (l.block->kind == PAMB_LABEL) {
            operand = IRO_AllocLinearNode(LK_OPERAND);
            operand->op = ELABEL;
            ENode *e = CExpr_NewENode(ELABEL);
            e->label = static_cast<ENode *>(l.block->payload)->label;
            e->rtype = IRO_OptimizerType(node->type);
            operand->enode = e;
        } else {
            continue;  // a string literal: its storage may be shared
        }
        operand->type = IRO_OptimizerType(node->type);
        operand->index = IRO_NumLinear++;
        r.expr.first = r.expr.last = operand;
    }
}

bool IRO_NarrowComputedGotos(Object *function)
{
    if (!IRO_PointerAnalysisResultsExist())
        return false;
    std::unordered_set<const CodeLabel *> own;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (n->kind == LK_LABEL && n->label)
            own.insert(n->label);
    bool narrowed = false;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        if (n->kind != LK_GOTOEXPR || !n->a || !n->a->paMap)
            continue;
        // Only when every place the value may hold is a label of this body.
        std::vector<const CodeLabel *> labels;
        PALocationSet s = PA_EvalLinearExpr(function, n->a);
        bool known = s.count() > 0;
        for (const PALocation &l : s.locations) {
            const CodeLabel *label = PA_IsDefiniteLocation(l) && l.block->kind == PAMB_LABEL
                                         ? static_cast<ENode *>(l.block->payload)->label
                                         : nullptr;
            known = known && label && own.count(label);
            if (known && std::find(labels.begin(), labels.end(), label) == labels.end())
                labels.push_back(label);
        }
        if (!known)
            continue;
        IRO_SetComputedGotoTargets(n, labels.data(), labels.size());
        IRO_Log("Computed goto at %u reaches %u labels\n", unsigned(n->index), unsigned(labels.size()));
        narrowed = true;
    }
    return narrowed;
}

bool IRO_AccessesMayAlias(Object *function, LinearNode *a, LinearNode *b)
{
    if (copts.opt_pointer_analysis_mode == 2) {
        Type *ta = accessedType(a), *tb = accessedType(b);
        if (ta && tb && !isCharacterType(ta) && !isCharacterType(tb) && !sameUpToSignedness(ta, tb))
            return false;
    }
    if (!IRO_PointerAnalysisResultsExist() || !a || !b)
        return true;
    void *mapA = a->paMap ? a->paMap : b->paMap;
    void *mapB = b->paMap ? b->paMap : a->paMap;
    if (!mapA || !mapB)
        return true;
    void *savedA = a->paMap, *savedB = b->paMap;
    a->paMap = mapA;
    b->paMap = mapB;
    PALocationSet la = PA_EvalLinearExpr(function, a), lb = PA_EvalLinearExpr(function, b);
    a->paMap = savedA;
    b->paMap = savedB;
    // What a parameter pointed to on entry may be any global or another
    // parameter's memory.
    auto widen = [](PALocationSet &s) {
        for (const PALocation &l : s.locations)
            if (!PALocation_IsUnknown(l) && l.block->kind == PAMB_GLOBAL) {
                s = PALocationSet{};
                s.locations.push_back(PALocation_Unknown(nullptr));
                return;
            }
    };
    bool globalA = false, globalB = false;
    for (const PALocation &l : la.locations)
        globalA |= !PALocation_IsUnknown(l) && isRepresentative(l);
    for (const PALocation &l : lb.locations)
        globalB |= !PALocation_IsUnknown(l) && isRepresentative(l);
    if (globalA)
        widen(lb);
    if (globalB)
        widen(la);
    return PALocationSet_MayAlias(la, lb);
}

void IRO_ListCallKilledLocations(Object *callee, void *, PAObjectRecord **out)
{
    if (!out || !callee || callee->datatype < DATA_KIND_FUNCTION || callee->datatype > DATA_KIND_INLINEFUNC)
        return;
    if (!callee->paSummaries) {
        // No summary says less: the call may modify any memory.
        *out = objectRecord(nullptr);
        return;
    }
    // What the summary says it may modify; the callee's own locals are out
    // of every caller's sight.
    PAObjectRecord **at = out;
    for (const PALocation &l : callee->paSummaries->modifies.locations) {
        if (!PALocation_IsUnknown(l) && l.block->kind == PAMB_LOCAL)
            continue;
        Object *o = PALocation_IsUnknown(l) || l.block->kind != PAMB_GLOBAL ? nullptr : globalObject(groupOf(l));
        *at = objectRecord(o);
        at = &(*at)->next;
    }
}

void IRO_ListCallUsedLocations(Object *callee, LinearNode *, PAObjectRecord **out)
{
    if (!out || !callee || callee->datatype < DATA_KIND_FUNCTION || callee->datatype > DATA_KIND_INLINEFUNC)
        return;
    // A callee without a summary, and the function being optimized itself
    // (a recursive call reads whatever it likes), may use any memory.
    *out = objectRecord(nullptr);
}

bool IRO_FoldPointerComparisons(Object *function)
{
    if (!IRO_PointerAnalysisResultsExist())
        return false;
    bool changed = false;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        if (n->kind != LK_DIADIC || (n->op != EEQU && n->op != ENOTEQU) || !n->a || !n->b)
            continue;
        if (!IRO_IsPointerType(n->a->type) || !IRO_IsPointerType(n->b->type))
            continue;
        if (IRO_FindSideEffect(n->a) || IRO_FindSideEffect(n->b))
            continue;
        if (!IRO_PointerHasSingleTarget(function, n->a) || !IRO_PointerHasSingleTarget(function, n->b))
            continue;
        PALocation la = PA_EvalLinearExpr(function, n->a).locations.front();
        PALocation lb = PA_EvalLinearExpr(function, n->b).locations.front();
        Object *oa = locationObject(la), *ob = locationObject(lb);
        // Only objects of their own: a representative may be any memory.
        if (!oa || !ob || isRepresentative(la) || isRepresentative(lb))
            continue;
        bool same = PAMemoryBlock_Equal(la.block, lb.block);
        IRO_Log("Pointer comparison at %u folds to %s\n", unsigned(n->index), same ? "equal" : "different");
        LinearNode *a = n->a, *b = n->b;
        IRO_MakeIntConstNode(n, (n->op == EEQU) == same ? 1 : 0);
        IRO_NopExprTree(a);
        IRO_NopExprTree(b);
        changed = true;
    }
    return changed;
}

uint8_t PA_PragmaPointerAnalysisMode()
{
    if (!CPrep_PragmaNotEndOfLine())
        return 0;
    std::int16_t t = CPrep_PragmaLex();
    static const char *const kWords[] = {"addr", "ansi", "type"};
    if (t == kIdentifier && CurTokenName)
        for (uint8_t i = 0; i < 3; ++i)
            if (std::strcmp(CurTokenName->text, kWords[i]) == 0) {
                copts.opt_pointer_analysis_mode = i;
                return 1;
            }
    CPrep_Warning(6);
    CPrep_PragmaSkipLine();
    return 1;
}

void IRO_AnnotateEntryPointsTo(DeclaratorInfo *info) { annotate(info, Item::Entry); }
void IRO_AnnotateExitPointsTo(DeclaratorInfo *info) { annotate(info, Item::Exit); }
void IRO_AnnotateFunctionModifies(DeclaratorInfo *info) { annotate(info, Item::Modifies); }
