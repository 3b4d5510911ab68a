/*
 * Keeps the compiler's scopes and the names declared in them, and finds the declaration that a
 * written name denotes. Declarations enter a scope's name table through CScope_AddObject; a lookup
 * starts a cursor at some scope and moves outward, one CScope_LookupStep per level, where a class
 * level searches the bases too and a namespace level may merge in what its using-directives
 * nominate. The entry list that comes back is turned into a LookupResult by
 * CScope_SetLookupResult. The parsing functions sit on top: they read tokens, narrow the scope one
 * qualifier at a time and then run the same lookups. Current scope, class, function and namespace
 * are globals that callers save and restore around a change, and CScope_InitGlobalNamespace has to
 * run before any lookup.
 */
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CPrepPosition.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CTempl.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

// These globals are the context a lookup begins in. CScope_Current may be a block, a class or a
// namespace, so the namespace and the class are tracked beside it rather than derived from it;
// code that moves one of them has to keep the others in step, which is what the Set and Enter
// functions below do.
ScopeRecord *CScope_GlobalNamespace = nullptr;
ScopeRecord *CScope_Current = nullptr;
ScopeRecord *CScope_CurrentNamespace = nullptr;
ClassType *CScope_CurrentClass = nullptr;
Object *CScope_CurrentFunction = nullptr;
// Nonzero while the current function is a member function with a `this`. CScope_EnterClassScope
// leaves it alone; the other functions that set a scope clear or recompute it.
uint8_t CScope_ThisAvailable = 0;
// Stamped by CScope_AddTypeName on type names that go into a class. It is not part of ScopeState,
// so saving and restoring a scope does not bring it back.
uint8_t CScope_CurrentAccess = 0;

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CScope", line); }

// Chooses the lifetime: the global pool for what hangs on a permanent scope, the function pool for
// the rest. The block is cleared, so callers set just the fields that are not zero and may rely on
// null links.
void *poolAlloc(bool permanent, uint32_t size)
{
    void *p = permanent ? Mem_GlobalAlloc(size) : Mem_FunctionAlloc(size);
    Mem_Clear(p, size);
    return p;
}

template <typename T> T *newRecord(bool permanent) { return static_cast<T *>(poolAlloc(permanent, sizeof(T))); }

// Valid for hashed scopes alone: there `names` is an array of chain heads, while in other scopes
// it is the head of one list. The mask works as a modulus because SCOPE_BUCKETS is a power of two.
// The address of the head is returned so that a caller can push a new entry through it.
ScopeNameEntry **bucketOf(ScopeRecord *scope, NameNode *name)
{
    return &static_cast<ScopeNameEntry **>(scope->names)[name->hash & (SCOPE_BUCKETS - 1)];
}

// Names are compared by pointer, which relies on one NameNode per spelling. The first match wins,
// so an entry pushed at the front of a chain hides an older one of the same name.
ScopeNameEntry *findInChain(ScopeNameEntry *e, NameNode *name)
{
    for (; e; e = e->next)
        if (e->name == name)
            return e;
    return nullptr;
}

}  // namespace

// Open addressing over the entries of one plain list: each slot holds the
// first entry of its name in list order, which is what a walk would find.
struct ScopeNameIndex {
    // The capacity minus one. The capacity has to be a power of two, since probing wraps around by
    // masking.
    uint32_t mask;
    // Occupied slots, which is the number of distinct names and not of list entries: a repeated
    // name shares its slot.
    uint32_t used;
    // A null slot is free and ends a probe.
    ScopeNameEntry **slots;
};

namespace {

// A block of generated code can declare thousands of names; walking the
// list for each lookup (and a miss walks all of it) made such a function
// cost the square of its size. Short lists stay cheaper to walk.
constexpr int kIndexFrom = 32;

// Probes linearly and returns either the slot that holds the name or the free slot where it would
// go, so one function serves finding and inserting. The loop has no other exit: it ends for an
// absent name because indexPut keeps at least half of the slots free.
ScopeNameEntry **indexSlot(ScopeNameIndex *index, NameNode *name)
{
    // Pointers to pool records share their low bits through alignment, so the address is
    // multiplied and the upper half of the product taken; masking the raw address would crowd the
    // names into few slots.
    uint64_t h = reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull;
    for (uint32_t i = uint32_t(h >> 32) & index->mask;; i = (i + 1) & index->mask)
        if (!index->slots[i] || index->slots[i]->name == name)
            return &index->slots[i];
}

// Declared ahead because the two functions call each other: buildIndex fills through indexPut, and
// indexPut grows through buildIndex.
void indexPut(ScopeRecord *scope, ScopeNameEntry *e, bool front);

// Makes a fresh index from the whole list and hangs it on the scope; an earlier index stays behind
// in its pool. `capacity` must be a power of two and leave room for the names at half load.
void buildIndex(ScopeRecord *scope, uint32_t capacity)
{
    auto *index = newRecord<ScopeNameIndex>(scope->permanent);
    index->mask = capacity - 1;
    index->slots = static_cast<ScopeNameEntry **>(poolAlloc(scope->permanent, capacity * sizeof(ScopeNameEntry *)));
    // The index has to be attached before the loop, since indexPut takes it from the scope and
    // does nothing when there is none.
    scope->index = index;
    // Walking front to back with `front` false lets the first entry of a name claim the slot and
    // later ones be dropped, the same answer a walk of the list gives.
    for (ScopeNameEntry *e = static_cast<ScopeNameEntry *>(scope->names); e; e = e->next)
        indexPut(scope, e, false);
}

// A name pushed at the front of the list hides an older entry of the same
// name; one appended at the end does not.
void indexPut(ScopeRecord *scope, ScopeNameEntry *e, bool front)
{
    // Without an index there is nothing to maintain: the list is the truth and the index only a
    // shortcut over it. Callers link the entry into the list before they come here, because the
    // growing path below rebuilds from the list and would miss an entry not yet in it.
    ScopeNameIndex *index = scope->index;
    if (!index)
        return;
    // Grows before more than half of the slots would be taken. With 128 slots and 63 names the
    // test is 64 * 2 > 128, false, and the name goes in; with 64 names it is 65 * 2 = 130 > 128,
    // and the index is rebuilt with 256 slots, the new entry included.
    if ((index->used + 1) * 2 > index->mask + 1) {
        buildIndex(scope, (index->mask + 1) * 2);
        return;
    }
    // An empty slot means a new name and raises the count. For a name already present the slot
    // changes hands only when the entry went to the front of the list.
    ScopeNameEntry **slot = indexSlot(index, e->name);
    if (!*slot)
        ++index->used;
    else if (!front)
        return;
    *slot = e;
}

// The single lookup in a scope's own table, by whichever structure the scope has: hash chains, an
// index, or a plain walk. It ignores the scope's `bindings`; CScope_FindNameEntry is the one that
// asks those first.
ScopeNameEntry *findInTable(ScopeRecord *scope, NameNode *name)
{
    if (scope->hashed)
        return findInChain(*bucketOf(scope, name), name);
    // The slot of an absent name is null, which is just the answer wanted.
    if (scope->index)
        return *indexSlot(scope->index, name);
    // Counts the entries passed. A hit returns from inside the loop, so below it the count is the
    // length of the whole list.
    int walked = 0;
    for (ScopeNameEntry *e = static_cast<ScopeNameEntry *>(scope->names); e; e = e->next, ++walked)
        if (e->name == name)
            return e;
    // The index is made on a miss, the costly case, and not while adding names: a scope that is
    // filled but seldom searched in vain pays nothing for it.
    if (walked >= kIndexFrom) {
        uint32_t capacity = 4 * kIndexFrom;
        // Starts at a load of a quarter or less, so that growth is some way off. For 32 entries 4
        // * 32 = 128 is enough; for 100 entries 400 are needed and doubling from 128 stops at 512.
        while (capacity < 4u * walked)
            capacity *= 2;
        buildIndex(scope, capacity);
    }
    return nullptr;
}

uint8_t kindOf(const ScopeObjectList *node) { return CScope_EntryKind(node->object); }

// Doubles as the test for the kind: null means that the entry is something other than an object,
// and callers throughout the code use it that way.
Object *asObject(const void *entry)
{
    return CScope_EntryKind(entry) == ENTRY_OBJECT ? static_cast<Object *>(const_cast<void *>(entry)) : nullptr;
}

// Tells which entries may share a name as overloads. An entry left by a using-declaration counts
// even without a function type, because what it stands for may turn out to be functions.
bool isFunctionLike(const void *entry)
{
    const Object *o = asObject(entry);
    return o && ((o->type && o->type->kind == TK_FUNC) || o->sclass == SCLASS_USING);
}

// Null for entries that name no type. A typedef's qualifiers are not part of the answer; callers
// that need them read `qual` from the entry.
Type *typeOfEntry(const void *entry)
{
    switch (CScope_EntryKind(entry)) {
    case ENTRY_TYPENAME: return static_cast<const TypeNameEntry *>(entry)->type;
    case ENTRY_TYPEDEF: return static_cast<const TypedefEntry *>(entry)->type;
    default: return nullptr;
    }
}

// True for a class template's pattern and for its instances. CScope_AddObject appends names to
// such scopes instead of pushing them at the front.
bool isClassTemplateScope(ScopeRecord *scope)
{
    return scope->ownerClass && (scope->ownerClass->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST));
}

ScopeObjectList *newNode(bool permanent, void *entry, ScopeObjectList *next)
{
    ScopeObjectList *node = newRecord<ScopeObjectList>(permanent);
    node->object = entry;
    node->next = next;
    return node;
}

// Two entries that denote one entity (a using-directive may reach it twice).
bool sameEntity(const void *a, const void *b)
{
    // Pointer identity settles most cases; otherwise the two must be of one kind before their
    // contents can be compared.
    if (a == b)
        return true;
    uint8_t kind = CScope_EntryKind(a);
    if (kind != CScope_EntryKind(b))
        return false;
    switch (kind) {
    // Comparing the enum type is enough because the caller passes entries found under one and the
    // same name.
    case ENTRY_ENUMCONST:
        return static_cast<const EnumConstEntry *>(a)->type == static_cast<const EnumConstEntry *>(b)->type;
    case ENTRY_TYPEDEF: {
        // Two typedefs of one type still differ when their qualifiers do: `const int` and `int`
        // are not the same entity.
        auto *x = static_cast<const TypedefEntry *>(a), *y = static_cast<const TypedefEntry *>(b);
        return x->type == y->type && x->qual == y->qual;
    }
    case ENTRY_TYPENAME:
        return static_cast<const TypeNameEntry *>(a)->type == static_cast<const TypeNameEntry *>(b)->type;
    case ENTRY_OBJECT: {
        // Declarations of one C function or object in several namespaces
        // are one entity too.
        Object *x = CParser_ResolveAlias(asObject(a)), *y = CParser_ResolveAlias(asObject(b));
        return x == y || CParser_IsSameObject(x, y);
    }
    default: return false;
    }
}

// Message 306 names a namespace where its template reads a type: the text
// is reported with the namespace's name in that place.
void reportFormatted(int32_t code, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    CError_ReportFormatted(code, format, &args, 0, 0);
    va_end(args);
}

void reportNotInNamespace(NameNode *name, const char *nspace)
{
    // With a trap set, CError_Error leaves this function by a jump, so the text below is built
    // only when the message will be shown.
    if (CError_Trap)
        CError_Error(306);  // jumps to the trap
    char text[256];
    PluginOS_GetIndCString(text, MsgTables_CompilerErrorsID, 306);
    std::string format(text);
    // Only the first %t is changed, and only its letter, so the rest of the message text stays as
    // the table has it. A text without %t goes through unaltered.
    if (size_t at = format.find("%t"); at != std::string::npos)
        format[at + 1] = 'u';
    // CError_ReportFormatted is given the number offset by kCErrorCodeBase, unlike CError_Error,
    // which takes the bare 306.
    reportFormatted(306 + kCErrorCodeBase, format.c_str(), name->text, nspace);
}

// With two different scopes both qualified names are reported. When the name is null or both
// scopes are the same, the two names would be missing or equal, so the plain message 89 is used.
void reportAmbiguity(ScopeRecord *first, ScopeRecord *second, NameNode *name)
{
    if (!name || first == second)
        CError_Error(89);
    else
        CError_Error(220, CError_GetQualifiedName(first, name), CError_GetQualifiedName(second, name));
}

// ---- pending deprecation ----

struct PendingDeprecation {
    // A single slot, filled by CScope_SetLookupResult and emptied by reporting or clearing. A null
    // name means that nothing is pending; a second deprecated name found before the first is
    // reported replaces it.
    NameNode *name = nullptr;
    SourceFile *file = nullptr;
    uint32_t line = 0;
    SourceRef position{};
} pending;

// The declaring file's path as the source-file record holds it.
const char *fileNameOf(const SourceFile *file)
{
    // Falls back from the path to the file's name and then to an empty string, so the caller never
    // has to test for null.
    if (!file)
        return "";
    if (file->path)
        return file->path;
    return file->name ? file->name->text : "";
}

// ---- class member search state ----

struct MemberSearch {
    // The state shared by all levels of the recursive searchClass. There is just one, reset whole
    // by runMemberSearch, so a second search must not start while one is running.
    LookupResult *result;
    // The class the search began in. Virtual base offsets and dominance are judged from here, not
    // from the class being visited.
    ClassType *startClass;
    NameNode *name;
    // The class that holds the current best match; null until there is one, and set back to null
    // when a dominating class takes over.
    ClassType *foundClass;
    // Where that class lies inside startClass. It tells two separate copies of one base apart from
    // a virtual base reached twice.
    uint32_t foundOffset;
    ClassType *classTemplate;  // two bases gave the injected name of one class template
    // What counts as a match: 0 takes any entries, 1 only type names, 2 also typedefs, and 3 what
    // can stand before "::", a namespace or a class, whose scope is then the answer.
    int mode;
    // Set when one class was found at two offsets. It is no error here; it is handed on in the
    // result for the caller to judge.
    uint8_t ambiguous;
} search;

// The class template whose instance a type-name entry names, or null.
ClassType *instanceTemplate(const void *entry)
{
    // A typedef of an instance gives null as well: only the type-name entry itself, as a class's
    // injected name is, counts.
    if (CScope_EntryKind(entry) != ENTRY_TYPENAME)
        return nullptr;
    Type *type = static_cast<const TypeNameEntry *>(entry)->type;
    if (type->kind != TK_CLASS || !(static_cast<ClassType *>(type)->flags & CLASS_FLAGS_TEMPL_INST))
        return nullptr;
    return CTemplTool_AsTemplClassInst(static_cast<ClassType *>(type))->templ;
}

// Puts a class in front of a path. The nodes live in the function pool, so a path that has to last
// longer must be copied, as CScope_AddUsingDeclaration does for member variables.
ClassPath *onePath(ClassType *tclass, ClassPath *next)
{
    ClassPath *p = static_cast<ClassPath *>(Mem_FunctionAlloc(sizeof(ClassPath)));
    p->tclass = tclass;
    p->next = next;
    return p;
}

// Every object of each list occurs in the other (after following aliases);
// all entries must be objects.
bool sameObjects(ScopeObjectList *a, ScopeObjectList *b)
{
    // Compares after following aliases on the list's side; the caller follows them for `o`, so an
    // alias and its original are equal.
    auto contains = [](ScopeObjectList *list, Object *o) {
        for (; list; list = list->next)
            if (CParser_ResolveAlias(asObject(list->object)) == o)
                return true;
        return false;
    };
    // Both lists are checked for entries of other kinds first, so the loops below can pass the
    // result of asObject on without a test.
    for (ScopeObjectList *x = a; x; x = x->next)
        if (!asObject(x->object))
            return false;
    for (ScopeObjectList *x = b; x; x = x->next)
        if (!asObject(x->object))
            return false;
    for (ScopeObjectList *x = a; x; x = x->next)
        if (!contains(b, CParser_ResolveAlias(asObject(x->object))))
            return false;
    // The second direction is needed: with a = {f} and b = {f, g} the first pass succeeds, and
    // only looking for g in a shows that the sets differ.
    for (ScopeObjectList *x = b; x; x = x->next)
        if (!contains(a, CParser_ResolveAlias(asObject(x->object))))
            return false;
    return true;
}

void record(ClassType *tclass, uint32_t offset)
{
    search.foundClass = tclass;
    search.foundOffset = offset;
}

// A member type named through its class. Inside a class or a function the
// context is known; a namespace-scope declarator may still name a member of
// the class, in whose context its types are read, and is not checked.
// A trial parse that reads the name keeps what it read: the report is made
// outside its trap, once however often the name's token is read.
struct AccessReport {
    // The five fields together identify one report. The token position keeps two uses of the same
    // name apart, while a second reading of one token compares equal and is dropped.
    int32_t token = -1;
    ClassType *naming = nullptr;
    NameNode *name = nullptr;
    Object *function = nullptr;
    ClassType *context = nullptr;
    bool operator==(const AccessReport &) const = default;
};
// Only the latest report is remembered, which is enough because a re-read follows its first
// reading closely. CScope_InitGlobalNamespace resets it.
AccessReport lastTypeAccess;
// Set while a head's name is read whose context is known only after it.
bool deferTypeAccess;

// The flag test has two halves because an instance may carry the template flag as well; only the
// uninstantiated pattern is meant.
bool isPatternClass(ClassType *c)
{
    return c && (c->flags & CLASS_FLAGS_TEMPLATE) && !(c->flags & CLASS_FLAGS_TEMPL_INST);
}

// A class template's own pattern with a base that names its parameters:
// what that base holds, and which classes lie below it, only an instance
// knows.
bool hasDependentBase(ClassType *c)
{
    if (!isPatternClass(c))
        return false;
    // One base of that kind is enough to make the base list unreliable, so the walk stops at the
    // first.
    for (ClassTemplateAction *a = CTemplTool_AsClassTemplate(c)->actions; a; a = a->next)
        if (a->kind == 3)
            return true;
    return false;
}

// A class template's own pattern, or a class inside one: its dependent
// bases are not known, so access is checked in the instances.
bool insidePattern(ClassType *c)
{
    // Climbs from the class's own scope through its parents, so a class nested at any depth in a
    // pattern counts. A null class starts with a null scope and gives false.
    for (ScopeRecord *s = c ? c->members : nullptr; s; s = s->parent)
        if (s->ownerClass && isPatternClass(s->ownerClass))
            return true;
    return false;
}

// Decides when access to a type named through a class is checked: at once when the context is
// known, later through the class code's deferred list when it is not, and not at all for patterns.
void checkTypeAccess(ClassType *naming, LookupResult *result, NameNode *name)
{
    // A type found in a namespace has no foundClass and so no access to check; C has no access
    // control.
    if (!result->type || !result->foundClass || !copts.cplusplus)
        return;
    if (insidePattern(naming) || insidePattern(CScope_CurrentClass))
        return;
    // The two ways in are a context that does not exist yet and one that the caller has said,
    // through CScope_DeferTypeAccess, will be known only later.
    if ((!CScope_CurrentClass && !CScope_CurrentFunction) || deferTypeAccess) {
        // At namespace scope the declarator may yet name a member or a
        // friend of the class.
        if (!CTemplTool_InTemplateContext())
            CClass_AppendDeferredAccess(naming, result->foundClass, result->access, name);
        return;
    }
    AccessReport here;
    CPrep_GetTokenPosition(&here.token);
    here.naming = naming;
    here.name = name;
    here.function = CScope_CurrentFunction;
    here.context = CScope_CurrentClass;
    if (here == lastTypeAccess)
        return;
    // Stored before the check rather than after it, so the token counts as dealt with whatever the
    // check does.
    lastTypeAccess = here;
    // With the trap in place the report would jump out of the trial parse and be lost with it. It
    // is taken away for the check and put back right after.
    ErrorTrap *trap = CError_Trap;
    CError_Trap = nullptr;
    CClass_CheckPathAccess(nullptr, naming, result->foundClass, result->access, nullptr, name);
    CError_Trap = trap;
}

// A type found in modes 1..3: recorded like a type name; answers the path
// or null.
ClassPath *recordType(ClassType *tclass, uint32_t offset, Type *type, uint8_t access, uint32_t qual, ScopeRecord *scope)
{
    // The first match fills the result. `scope` is passed for mode 3 only, where the type is null;
    // in the other modes result->scope keeps its value.
    if (!search.foundClass) {
        record(tclass, offset);
        search.result->type = type;
        search.result->access = access;
        search.result->typedefQuals = qual;
        if (scope)
            search.result->scope = scope;
        return onePath(tclass, nullptr);
    }
    // The same class again: at the same offset it is a shared virtual base and brings nothing new,
    // at another offset there are two copies of it. Null is returned either way, so the path found
    // first stays.
    if (search.foundClass == tclass) {
        if (search.foundOffset != offset)
            search.ambiguous = 1;
        return nullptr;
    }
    reportAmbiguity(search.foundClass->members, tclass->members, search.name);
    return nullptr;
}

// Searches a class and then its bases, depth first, and returns the path from `tclass` down to the
// class that holds the name, or null when this branch adds nothing. A match in a class returns
// before the loop over its bases, which is how a member hides the members of the same name below
// it. `offset` is the place of this class within the start class.
ClassPath *searchClass(ClassType *tclass, uint32_t offset)
{
    if (!tclass->members)
        internal(__LINE__);
    ScopeObjectList *list = CScope_FindName(tclass->members, search.name);
    // Settles two matches by hiding before they can count as ambiguous. Take D with bases L and R
    // that share a virtual base V: if V::f was found through L and R declares f too, R dominates
    // V, so V's match is dropped and R's is recorded as if it were the first. In the other order
    // V's is ignored.
    if (list && search.foundClass && search.foundClass != tclass) {
        if (CClass_BaseDominates(search.startClass, search.foundClass, tclass))
            return nullptr;
        if (CClass_BaseDominates(search.startClass, tclass, search.foundClass))
            search.foundClass = nullptr;
    }
    if (list) {
        switch (search.mode) {
        case 0:
            if (!search.foundClass) {
                record(tclass, offset);
                search.result->objectList = list;
                return onePath(tclass, nullptr);
            }
            // With bases B<int> and B<char> the injected name B is found twice, as two different
            // classes, yet both name the template B. That is no ambiguity, so the later one is
            // simply recorded.
            if (ClassType *templ = instanceTemplate(list->object);
                templ && templ == instanceTemplate(search.result->objectList->object)) {
                record(tclass, offset);
                search.classTemplate = templ;
                search.result->objectList = list;
                return onePath(tclass, nullptr);
            }
            // A virtual base reached on a second way has the same offset. Its path is returned
            // again, so that the caller can choose the more accessible of the two; a different
            // offset means two copies and marks the result ambiguous.
            if (search.foundClass == tclass) {
                if (search.foundOffset == offset) {
                    search.result->objectList = list;
                    return onePath(tclass, nullptr);
                }
                search.ambiguous = 1;
                return nullptr;
            }
            // Different classes may still lead to one set of functions, for example when both have
            // using-declarations for the same base member.
            if (sameObjects(list, search.result->objectList)) {
                record(tclass, offset);
                search.result->objectList = list;
                return onePath(tclass, nullptr);
            }
            reportAmbiguity(search.foundClass->members, tclass->members, search.name);
            return nullptr;
        case 1:
        case 2:
            // When the list holds no entry of the wanted kind the search goes on into the bases: a
            // data member or function of that name does not hide a type here, unlike in mode 0.
            for (ScopeObjectList *n = list; n; n = n->next) {
                uint8_t kind = kindOf(n);
                if (kind == ENTRY_TYPENAME)
                    return recordType(tclass, offset, typeOfEntry(n->object),
                                      static_cast<TypeNameEntry *>(n->object)->access, 0, nullptr);
                if (kind == ENTRY_TYPEDEF && search.mode == 2) {
                    auto *td = static_cast<TypedefEntry *>(n->object);
                    return recordType(tclass, offset, td->type, td->access, td->qual, nullptr);
                }
            }
            break;
        case 3:
            for (ScopeObjectList *n = list; n; n = n->next) {
                uint8_t kind = kindOf(n);
                if (kind == ENTRY_NAMESPACE)
                    return recordType(tclass, offset, nullptr, 0, 0, static_cast<NamespaceEntry *>(n->object)->nspace);
                if (kind != ENTRY_TYPENAME && kind != ENTRY_TYPEDEF)
                    continue;
                Type *type = typeOfEntry(n->object);
                if (type->kind == TK_CLASS)
                    return recordType(tclass, offset, nullptr, 0, 0, static_cast<ClassType *>(type)->members);
                // A dependent type has no members to enter yet. This leaves the loop over the
                // entries, and the bases are tried.
                if (type->kind == TK_TEMPLDEP)
                    break;
                // Some other type, such as an enum or a pointer, cannot stand before "::".
                CError_Error(221);
                return nullptr;
            }
            break;
        }
    }
    ClassPath *kept = nullptr;
    ClassType *keptFound = nullptr;
    // All bases are visited even after a hit, since only that can show an ambiguity, a dominating
    // class or a better path.
    for (BaseClassRecord *b = tclass->bases; b; b = b->next) {
        // A virtual base has one place in the whole object, so its offset is asked of the start
        // class and comes out the same on every way to it. Other bases add up: a base at 8 in a
        // class at 16 lies at 24.
        uint32_t at = b->isVirtual ? CClass_GetVBase(search.startClass, b->base)->offset : offset + b->offset;
        ClassPath *p = searchClass(b->base, at);
        if (!p)
            continue;
        ClassPath *candidate = onePath(tclass, p);
        // The new path replaces the kept one in two cases: the match itself has moved to another
        // class since that path was stored, so the old path leads to a class no longer chosen, or
        // both lead to the same class and the new one gives better access.
        if (!kept || keptFound != search.foundClass || CClass_IsMoreAccessiblePath(candidate, kept)) {
            kept = candidate;
            keptFound = search.foundClass;
        }
    }
    return kept;
}

// Runs a member search from `tclass`; fills the result's class fields.
ClassPath *runMemberSearch(LookupResult *result, ClassType *tclass, NameNode *name, int mode)
{
    // Everything in the search state starts afresh, including a match left by the last search. The
    // result is not cleared: searchClass writes the list or the type into it, and the class fields
    // below are filled only on success.
    search = {result, tclass, name, nullptr, 0, nullptr, mode, 0};
    ClassPath *path = searchClass(tclass, 0);
    if (path) {
        result->startClass = tclass;
        // The last node of the path is the class that declares the name; the first is the start
        // class.
        ClassPath *last = path;
        while (last->next)
            last = last->next;
        result->foundClass = last->tclass;
        result->ambiguous = search.ambiguous;
    }
    return path;
}

// ---- outward search ----

enum class Accept { Any, NonMember };

bool acceptable(ScopeObjectList *list)
{
    // In C a tag is not an identifier: a list that starts with a type name
    // holds only that tag.
    return list && (copts.cplusplus || kindOf(list) != ENTRY_TYPENAME);
}

// A scope with using-directives needs levels, because a nominated namespace is seen from some
// outer scope and that place has to be worked out for the whole chain at once. A scope without
// them is walked by its parent links, at no cost for allocation.
void startCursor(LookupCursor *cursor, ScopeRecord *scope, LookupResult *result)
{
    cursor->result = result;
    if (scope->usingList) {
        cursor->scope = nullptr;
        cursor->level = CScope_BuildLookupLevels(scope);
    } else {
        cursor->scope = scope;
        cursor->level = nullptr;
    }
}

// Moves one step outward and tells whether there is a step left. Once the cursor runs on levels it
// stays on them, since they already reach out to the outermost scope.
bool advance(LookupCursor *cursor)
{
    if (cursor->level) {
        cursor->level = cursor->level->outer;
        return cursor->level != nullptr;
    }
    // A qualified lookup on a plain scope ends after that scope. This is what keeps the name after
    // `A::` from being found outside A.
    if (cursor->result->qualified || !cursor->scope->parent)
        return false;
    // Starting anew at the parent lets the cursor change over to levels as soon as an outer scope
    // has using-directives.
    startCursor(cursor, cursor->scope->parent, cursor->result);
    return true;
}

ScopeRecord *cursorScope(const LookupCursor *cursor) { return cursor->level ? cursor->level->scope : cursor->scope; }

// The common loop of unqualified lookups: the first acceptable list.
template <typename AcceptFn>
ScopeObjectList *outward(ScopeRecord *scope, LookupResult *result, NameNode *name, bool skipClasses, AcceptFn accept,
                         ScopeRecord **where)
{
    if (!scope)
        internal(__LINE__);
    // `where` receives the scope of the level. When the name came from a nominated namespace,
    // CScope_LookupStep has already put that namespace into result->scope, so most callers use
    // `where` only if result->scope is still null.
    LookupCursor cursor;
    startCursor(&cursor, scope, result);
    do {
        ScopeRecord *here = cursorScope(&cursor);
        // `continue` jumps to the loop's condition, so the cursor still advances past a class that
        // is skipped.
        if (skipClasses && here && here->ownerClass && !(cursor.level && cursor.level->nominated))
            continue;
        ScopeObjectList *list = CScope_LookupStep(&cursor, name);
        if (list && accept(list)) {
            if (where)
                *where = here;
            return list;
        }
    } while (advance(&cursor));
    return nullptr;
}

// A name that was not found: the result names it and where the search began.
bool notFound(LookupResult *result, ScopeRecord *start, NameNode *name)
{
    // Gives false for callers to return directly. The start scope is kept so that a later message,
    // or a declaration made on the spot, knows where the name was looked for.
    result->scope = start;
    result->name = name;
    return false;
}

// ---- argument-dependent lookup ----

struct AssociatedSet {
    std::vector<ScopeRecord *> scopes;  // newest first when walked in reverse
};

// Adds a scope once, then the scope around a class and the scopes of its bases. The test for a
// known scope also ends the recursion where bases or enclosing scopes are shared.
void addAssociatedScope(AssociatedSet &set, ScopeRecord *scope)
{
    if (!scope)
        return;
    for (ScopeRecord *s : set.scopes)
        if (s == scope)
            return;
    // Pushed before the recursion, so that the scope counts as known while its surroundings are
    // added.
    set.scopes.push_back(scope);
    if (ClassType *tclass = scope->ownerClass) {
        // A class template's instance sits below the scope binding its
        // arguments (unnamed, lasting): its namespace is the one around it.
        ScopeRecord *outer = scope->parent;
        // Passes over scopes that are permanent, unnamed and belong to no class. The test for a
        // parent keeps the walk from running past the global namespace, which is unnamed too.
        while (outer && outer->parent && outer->permanent && !outer->name && !outer->ownerClass)
            outer = outer->parent;
        // For a nested class this scope belongs to a class again, so the same call goes on outward
        // until it reaches a scope without one.
        addAssociatedScope(set, outer);
        for (BaseClassRecord *b = tclass->bases; b; b = b->next)
            addAssociatedScope(set, b->base->members);
    }
}

// Takes a type apart down to the classes and enums in it, whose scopes are then added. A pointer
// to an array of N::C gives the same scopes as N::C itself.
void addAssociatedScopesOfType(AssociatedSet &set, Type *type)
{
    switch (type->kind) {
    case TK_VOID:
    case TK_INT:
    case TK_FLOAT:
    case TK_STRUCT:
    case TK_BITFIELD:
    case TK_TEMPLDEP:
    case TK_TEMPLDEP_EXPR: return;
    case TK_PENDING_BASE:
        // An argument without a type of its own (a set of overloads, or an
        // expression already reported) names no scopes.
        return;
    case TK_ENUM: addAssociatedScope(set, static_cast<EnumType *>(type)->scope); return;
    case TK_CLASS: {
        ClassType *tclass = static_cast<ClassType *>(type);
        addAssociatedScope(set, tclass->members);
        // The arguments of an instance count as well: for N::Box<M::T> both N and M are searched.
        // Arguments of kind 1 or without a type add nothing.
        if (tclass->flags & CLASS_FLAGS_TEMPL_INST)
            for (TemplArg *a = CTemplTool_AsTemplClassInst(tclass)->args; a; a = a->next)
                if (a->kind != 1 && a->type)
                    addAssociatedScopesOfType(set, a->type);
        return;
    }
    case TK_FUNC: {
        FunctionType *f = static_cast<FunctionType *>(type);
        // The parameter list may end in a marker instead of null, and a marker has no type to look
        // at.
        for (FunctionParam *p = f->args; p && !CDecl_IsListMarker(p); p = p->next)
            addAssociatedScopesOfType(set, p->type);
        addAssociatedScopesOfType(set, f->result);
        return;
    }
    case TK_MEMBERPOINTER: {
        MemberPointerType *m = static_cast<MemberPointerType *>(type);
        addAssociatedScopesOfType(set, m->ty1);
        addAssociatedScopesOfType(set, m->ty2);
        return;
    }
    case TK_POINTER: addAssociatedScopesOfType(set, static_cast<PointerType *>(type)->target); return;
    case TK_ARRAY: addAssociatedScopesOfType(set, static_cast<ArrayType *>(type)->element); return;
    // A kind without a case above stops the compiler, so a new type kind must be given its place
    // in this switch.
    default: internal(__LINE__);
    }
}

// An object already in the list: the same one, or one of the same owning
// scope and name whose type matches.
bool listHasEqualObject(ScopeObjectList *list, Object *o)
{
    for (; list; list = list->next) {
        Object *x = asObject(list->object);
        if (!x)
            continue;
        if (x == o || (x->nspace == o->nspace && x->name == o->name && CParser_TypesMatch(x->type, o->type)))
            return true;
    }
    return false;
}

}  // namespace

// ---- current-scope state ----------------------------------------------

void CScope_InitState()
{
    // The scopes themselves are left as they are; only the function and the class are forgotten.
    CScope_CurrentFunction = nullptr;
    CScope_CurrentClass = nullptr;
}

// Keeps five globals together. A caller owns the state and has to restore nested changes in
// reverse order, or an inner context comes back after its scope has ended.
void CScope_SaveScope(ScopeState *state)
{
    state->scope = CScope_Current;
    state->tclass = CScope_CurrentClass;
    state->function = CScope_CurrentFunction;
    state->thisAvailable = CScope_ThisAvailable;
    state->nspace = CScope_CurrentNamespace;
}

// Expects a state that CScope_SaveScope has filled; a cleared one would leave no current scope at
// all.
void CScope_RestoreScope(ScopeState *state)
{
    CScope_Current = state->scope;
    CScope_CurrentClass = state->tclass;
    CScope_CurrentFunction = state->function;
    CScope_ThisAvailable = state->thisAvailable;
    CScope_CurrentNamespace = state->nspace;
}

// Enters any scope with no function around it. Callers also pass the scope a qualifier reached,
// which may be a class's, hence the test for ownerClass.
void CScope_SetNamespaceScope(ScopeRecord *scope, ScopeState *state)
{
    CScope_SaveScope(state);
    CScope_Current = scope;
    CScope_CurrentClass = scope->ownerClass;
    CScope_CurrentFunction = nullptr;
    CScope_ThisAvailable = 0;
    // A class's scope is no namespace, so in that case the current namespace stays what it was.
    if (!scope->ownerClass)
        CScope_CurrentNamespace = scope;
}

// For reading something in the class's context alone: the function and `this` are put away, unlike
// in CScope_EnterClassScope.
void CScope_SetClassScope(ClassType *tclass, ScopeState *state)
{
    if (!tclass->members)
        internal(__LINE__);
    CScope_SaveScope(state);
    CScope_Current = tclass->members;
    CScope_CurrentClass = tclass;
    CScope_CurrentFunction = nullptr;
    CScope_ThisAvailable = 0;
}

// Leaves the current function and `this` in force, so what is read inside the class still counts
// as being within that function.
void CScope_EnterClassScope(ClassType *tclass, ScopeState *state)
{
    if (!tclass->members)
        internal(__LINE__);
    CScope_SaveScope(state);
    CScope_Current = tclass->members;
    CScope_CurrentClass = tclass;
}

// Sets the context for a function's body. A member function takes class and scope from its type;
// for any other the scope it was declared in decides.
void CScope_SetFunctionScope(Object *function, ScopeState *state)
{
    CScope_SaveScope(state);
    CScope_CurrentFunction = function;
    CScope_ThisAvailable = 0;
    if (CDecl_IsMemberFunctionType(function->type)) {
        auto *type = static_cast<MemberFunctionType *>(function->type);
        CScope_CurrentClass = type->theclass;
        CScope_Current = type->theclass->members;
        // Static members are members by type but have no object.
        CScope_ThisAvailable = !type->isStatic;
    } else {
        // A static member function's context class is its class too, for
        // what its class's friends may reach.
        CScope_CurrentClass = function->nspace ? function->nspace->ownerClass : nullptr;
        CScope_Current = function->nspace;
    }
    // New objects of the body belong to the innermost namespace around it.
    for (ScopeRecord *s = CScope_Current; s; s = s->parent)
        if (s->permanent && !s->ownerClass && !s->templateParams) {
            CScope_CurrentNamespace = s;
            break;
        }
}

// For a function whose class is given rather than read from its type. `tclass` needs its member
// scope, and the current namespace is not touched.
void CScope_SetMemberFunctionScope(Object *function, ClassType *tclass, bool isStatic, ScopeState *state)
{
    CScope_SaveScope(state);
    CScope_CurrentFunction = function;
    CScope_CurrentClass = tclass;
    CScope_Current = tclass->members;
    CScope_ThisAvailable = !isStatic;
}

// ---- scope records and names ------------------------------------------

void CScope_InitGlobalNamespace()
{
    // Comes first, since everything below points at the new scope. The remembered access report is
    // cleared with it, as its token position and class belong to whatever was compiled before.
    CScope_GlobalNamespace = CScope_NewHashedNamespace(nullptr);
    lastTypeAccess = {};
    deferTypeAccess = false;
    CScope_Current = CScope_CurrentNamespace = CScope_GlobalNamespace;
    CScope_CurrentClass = nullptr;
    CScope_CurrentFunction = nullptr;
    CScope_ThisAvailable = 0;
    CScope_CurrentAccess = 0;
    CScope_ClearDeprecation();
}

void CScope_Cleanup()
{
    // Only the pointers are dropped; the records themselves belong to the memory pools.
    CScope_GlobalNamespace = CScope_Current = CScope_CurrentNamespace = nullptr;
    CScope_CurrentClass = nullptr;
    CScope_CurrentFunction = nullptr;
    CScope_ThisAvailable = 0;
    CScope_ClearDeprecation();
}

// A namespace with hash chains, made permanent along with its bucket array. Functions that need
// one list, such as CScope_AppendNames and CScope_RenameEntry, stop with an internal error on it.
ScopeRecord *CScope_NewHashedNamespace(NameNode *name)
{
    ScopeRecord *scope = newRecord<ScopeRecord>(true);
    scope->name = name;
    scope->hashed = 1;
    scope->permanent = 1;
    scope->names = poolAlloc(true, SCOPE_BUCKETS * sizeof(ScopeNameEntry *));
    return scope;
}

// Starts out as an empty list. `permanent` is both stored and used to pick the pool, and later
// entries follow the stored flag, so a local scope's names vanish with the function pool.
ScopeRecord *CScope_NewNamespace(NameNode *name, bool permanent)
{
    ScopeRecord *scope = newRecord<ScopeRecord>(permanent);
    scope->name = name;
    scope->permanent = permanent;
    return scope;
}

// Bindings come first and so hide a name of the scope's own table. Use CScope_FindLocalName where
// only real declarations may be found.
ScopeNameEntry *CScope_FindNameEntry(ScopeRecord *scope, NameNode *name)
{
    if (!scope)
        internal(__LINE__);
    if (ScopeNameEntry *e = findInChain(scope->bindings, name))
        return e;
    return findInTable(scope, name);
}

// Returns the address of the node inside the entry, not a copy: changing the list changes the
// scope.
ScopeObjectList *CScope_FindName(ScopeRecord *scope, NameNode *name)
{
    ScopeNameEntry *e = CScope_FindNameEntry(scope, name);
    return e ? &e->first : nullptr;
}

// Looks at what is declared in the scope itself, without its bindings, its using-directives or,
// for a class, its bases.
ScopeObjectList *CScope_FindLocalName(ScopeRecord *scope, NameNode *name)
{
    if (!scope)
        internal(__LINE__);
    ScopeNameEntry *e = findInTable(scope, name);
    return e ? &e->first : nullptr;
}

// Adds an entry without looking for an older one of the name, which it then hides. The node comes
// back with a null object that the caller has to fill in. Unlike CScope_AddObject it neither
// merges overloads nor passes on to the parent of a forwarding scope.
ScopeObjectList *CScope_NewNameEntry(ScopeRecord *scope, NameNode *name)
{
    ScopeNameEntry *e = newRecord<ScopeNameEntry>(scope->permanent);
    e->name = name;
    ScopeNameEntry **head = scope->hashed ? bucketOf(scope, name) : reinterpret_cast<ScopeNameEntry **>(&scope->names);
    e->next = *head;
    *head = e;
    ++scope->nameCount;
    if (!scope->hashed)
        indexPut(scope, e, true);
    return &e->first;
}

// A hashed scope is refused because the entry would stay in the chain of its old name. In a list
// the position does not depend on the name.
void CScope_RenameEntry(ScopeRecord *scope, ScopeNameEntry *entry, NameNode *name)
{
    if (scope->hashed)
        internal(__LINE__);
    entry->name = name;
    // The index has the entry under its old name and cannot be patched in place. Without it
    // lookups walk the list until a long miss builds a new one.
    scope->index = nullptr;
}

// Recognises the placeholder that CScope_ParseUsingDeclaration leaves in a pattern: an object of
// class `using` whose type is still dependent.
bool CScope_IsDependentUsing(const void *entry)
{
    const Object *o = asObject(entry);
    return o && o->sclass == SCLASS_USING && o->type && o->type->kind == TK_TEMPLDEP;
}

// Enters a declaration and keeps the order that lookups depend on: a type name stays last in its
// list, with what hides it in front. A new name gets its own entry; a known one is either merged
// by the rules below or reported as a conflict, in which case the scope stays unchanged.
void CScope_AddObject(ScopeRecord *scope, NameNode *name, void *entry)
{
    if (!scope)
        internal(__LINE__);
    // A forwarding scope holds no names of its own and hands them to the scope around it, one step
    // up.
    if (scope->forwarding) {
        scope = scope->parent;
        if (!scope)
            internal(__LINE__);
    }
    // The table alone is searched, so a binding of the same name does not stop the declaration.
    ScopeNameEntry *found = findInTable(scope, name);
    if (!found) {
        ScopeNameEntry *e = newRecord<ScopeNameEntry>(scope->permanent);
        e->name = name;
        e->first.object = entry;
        ++scope->nameCount;
        if (isClassTemplateScope(scope)) {
            // Instantiation walks the members in declaration order.
            if (scope->hashed)
                internal(__LINE__);
            // Appending costs a walk to the end, and it means the new entry hides nothing; the
            // name is known to be new here.
            ScopeNameEntry **link = reinterpret_cast<ScopeNameEntry **>(&scope->names);
            while (*link)
                link = &(*link)->next;
            *link = e;
            indexPut(scope, e, false);
        } else {
            ScopeNameEntry **head =
                scope->hashed ? bucketOf(scope, name) : reinterpret_cast<ScopeNameEntry **>(&scope->names);
            e->next = *head;
            *head = e;
            if (!scope->hashed)
                indexPut(scope, e, true);
        }
        return;
    }

    ScopeObjectList *list = &found->first;
    void *first = list->object;
    uint8_t fk = CScope_EntryKind(first), nk = CScope_EntryKind(entry);
    // A namespace shares its name with nothing, whichever of the two came first.
    if (nk == ENTRY_NAMESPACE || fk == ENTRY_NAMESPACE) {
        CError_Error(223);
        return;
    }
    // A tag may join variables, functions or typedefs of its name, but not a second tag, and in
    // C++ a typedef beside it has to mean the same type, as in `typedef struct S S;`.
    if (nk == ENTRY_TYPENAME) {
        ScopeObjectList *last = nullptr;
        for (ScopeObjectList *n = list; n; n = n->next) {
            uint8_t k = kindOf(n);
            if (k == ENTRY_TYPENAME) {
                CError_Error(223);
                return;
            }
            if (k == ENTRY_TYPEDEF && copts.cplusplus &&
                !CParser_TypesMatch(typeOfEntry(n->object), typeOfEntry(entry))) {
                CError_Error(233);
                return;
            }
            last = n;
        }
        // `last` is set because the list holds at least one node. The end is the place of a type
        // name.
        last->next = newNode(scope->permanent, entry, nullptr);
        return;
    }
    // The list holds just a tag and something else arrives: the new entry takes over the first
    // node and the tag moves to a node behind it. Lookups then see the function or variable first,
    // which is how `struct stat` and `stat()` live side by side.
    if (fk == ENTRY_TYPENAME) {
        if (copts.cplusplus && nk == ENTRY_TYPEDEF && !CParser_TypesMatch(typeOfEntry(first), typeOfEntry(entry))) {
            CError_Error(233);
            return;
        }
        // A tag in front with something behind it would break the order kept here.
        if (list->next)
            internal(__LINE__);
        list->object = entry;
        list->next = newNode(scope->permanent, first, nullptr);
        return;
    }
    if (!list->next && CScope_IsDependentUsing(first) && !isFunctionLike(entry)) {
        // The class's own member hides it in the pattern; the instances
        // read the using-declaration again and judge the two.
        list->object = entry;
        return;
    }
    // From here on both are values. C has no overloading, and in C++ only functions may share the
    // name. Whether two overloads have the same parameters is not looked at here.
    if (!copts.cplusplus || !isFunctionLike(entry)) {
        CError_Error(223);
        return;
    }
    for (ScopeObjectList *n = list;; n = n->next) {
        uint8_t k = kindOf(n);
        // The node of the tag is reused for the function and the tag moves into a new node behind
        // it, so no pointer to the node before is needed: from f1, S and a new f2 the list becomes
        // f1, f2, S.
        if (k == ENTRY_TYPENAME) {
            // The type name stays last.
            n->next = newNode(true, n->object, n->next);
            n->object = entry;
            return;
        }
        if (!isFunctionLike(n->object)) {
            CError_Error(223);
            return;
        }
        // No tag in the list, so the function goes to the end and the overloads stay in order of
        // declaration.
        if (!n->next) {
            n->next = newNode(true, entry, nullptr);
            return;
        }
    }
}

// The object's own scope is set as well, since later code reads it from the object and not from
// the table.
void CScope_AddGlobalObject(Object *object)
{
    object->nspace = CScope_GlobalNamespace;
    CScope_AddObject(CScope_GlobalNamespace, object->name, object);
}

// The access is the one in force at this point of the class body; outside a class it is 0. The
// entry comes back even when CScope_AddObject reported a conflict and did not enter it.
TypeNameEntry *CScope_AddTypeName(ScopeRecord *scope, NameNode *name, Type *type)
{
    TypeNameEntry *entry = newRecord<TypeNameEntry>(scope->permanent);
    entry->kind = ENTRY_TYPENAME;
    entry->access = scope->ownerClass ? CScope_CurrentAccess : 0;
    entry->type = type;
    CScope_AddObject(scope, name, entry);
    return entry;
}

// Builds a chain that searches the qualifier's scopes first and then all of `outer`. With `outer`
// a block in N and the qualifier a class C in M, the chain is C, M, the block, N, global. Null
// means that no chain is needed, because there is no outer scope or the qualifier is already part
// of it; the caller then keeps its current scope.
ScopeRecord *CScope_ChainOver(ScopeRecord *outer, ScopeRecord *qualifier)
{
    auto onChain = [outer](ScopeRecord *scope) {
        for (ScopeRecord *s = outer; s; s = s->parent)
            if (s == scope)
                return true;
        return false;
    };
    if (!outer || onChain(qualifier))
        return nullptr;
    ScopeRecord *top = nullptr, **link = &top;
    // The scopes are copied because linking the originals to `outer` would change their parent for
    // everybody. The copies share the name tables and serve lookups: a name pushed onto a copy's
    // list would not reach the real scope. Copying stops at the first scope both chains have in
    // common.
    for (ScopeRecord *s = qualifier; s && !onChain(s); s = s->parent) {
        ScopeRecord *copy = CScope_NewNamespace(nullptr, true);
        *copy = *s;
        *link = copy;
        link = &copy->parent;
    }
    *link = outer;
    return top;
}

// Copies the nodes but shares the entries, so the copy can be reordered or extended without
// touching the scope.
ScopeObjectList *CScope_CopyObjectList(ScopeObjectList *list, bool permanent)
{
    ScopeObjectList *head = nullptr, **tail = &head;
    for (; list; list = list->next) {
        *tail = newNode(permanent, list->object, nullptr);
        tail = &(*tail)->next;
    }
    return head;
}

// Gives the objects a scope declares itself, without those that using-declarations brought in. A
// name that is free or only a tag gives null silently; a name taken by some other kind of entry is
// reported.
ScopeObjectList *CScope_FindObjectList(ScopeRecord *scope, NameNode *name)
{
    ScopeObjectList *list = CScope_FindLocalName(scope, name);
    if (!list || kindOf(list) == ENTRY_TYPENAME)
        return nullptr;
    if (kindOf(list) != ENTRY_OBJECT) {
        CError_Error(23, name->text);
        return nullptr;
    }
    bool anyAlias = false;
    for (ScopeObjectList *n = list; n; n = n->next)
        if (Object *o = asObject(n->object); o && o->datatype == DATA_KIND_ALIAS)
            anyAlias = true;
    // Without aliases the scope's own list is returned, not a copy, so callers must not alter it.
    if (!anyAlias)
        return list;
    // Aliases are filtered into a new list in the function pool. If the name has nothing but
    // aliases the result is null, as for a free name.
    ScopeObjectList *head = nullptr, **tail = &head;
    for (ScopeObjectList *n = list; n; n = n->next) {
        Object *o = asObject(n->object);
        if (o && o->datatype == DATA_KIND_ALIAS)
            continue;
        *tail = newNode(false, n->object, nullptr);
        tail = &(*tail)->next;
    }
    return head;
}

// The whole list is walked because a tag stands behind everything else of its name. Typedefs are
// passed over.
Type *CScope_FindLocalTypeName(ScopeRecord *scope, NameNode *name)
{
    for (ScopeObjectList *n = CScope_FindLocalName(scope, name); n; n = n->next)
        if (kindOf(n) == ENTRY_TYPENAME)
            return typeOfEntry(n->object);
    return nullptr;
}

bool CScope_IsEmpty(ScopeRecord *scope)
{
    // A hashed scope has its bucket array from the start, so testing `names` would call it filled
    // even without a name.
    if (scope->hashed)
        internal(__LINE__);
    return scope->names == nullptr;
}

// Links the entries of `from` behind those of `to`, so on a clash the name in `to` is found first.
// Entries are not copied: they stay in the pool they came from, and both scopes point at them
// afterwards.
void CScope_AppendNames(ScopeRecord *to, ScopeRecord *from)
{
    if (to->hashed || from->hashed)
        internal(__LINE__);
    ScopeNameEntry **link = reinterpret_cast<ScopeNameEntry **>(&to->names);
    while (*link)
        link = &(*link)->next;
    *link = static_cast<ScopeNameEntry *>(from->names);
    to->nameCount += from->nameCount;
    // An index built before knows nothing of the names just added and would report them as absent.
    to->index = nullptr;
}

// Only a direct child of the global namespace counts, so a namespace `std` inside another one is
// not mistaken for it.
bool CScope_IsStdNamespace(ScopeRecord *scope)
{
    return scope && !scope->ownerClass && scope->name && std::string_view(scope->name->text) == "std" &&
           scope->parent == CScope_GlobalNamespace;
}

// Finds where a declaration made at this point belongs. Blocks qualify; classes, parameter lists,
// template parameter scopes and forwarding scopes are passed over.
ScopeRecord *CScope_FindDeclarationScope(ScopeRecord *scope)
{
    for (; scope; scope = scope->parent)
        if (!scope->ownerClass && !scope->templateParams && !scope->forwarding && !scope->parameters)
            return scope;
    return CScope_GlobalNamespace;
}

// Unlike CScope_FindDeclarationScope this also skips blocks and unnamed namespaces. The global
// namespace is the answer when no named one is around.
ScopeRecord *CScope_FindNonClassNamespace(ScopeRecord *scope)
{
    for (; scope; scope = scope->parent)
        if (scope->name && scope->permanent && !scope->ownerClass)
            return scope;
    return CScope_GlobalNamespace;
}

// Scopes that die with the function pool are blocks, except for those that hold template
// parameters. One such scope anywhere outward is enough.
bool CScope_InLocalScope(ScopeRecord *scope)
{
    for (; scope; scope = scope->parent)
        if (!scope->permanent && !scope->templateParams)
            return true;
    return false;
}

bool CScope_OnlyPredefinedGlobals()
{
    // Answers whether the source has declared anything yet: each entry in each chain has to be one
    // of the allocation functions the compiler declares itself.
    ScopeRecord *global = CScope_GlobalNamespace;
    if (!global || !global->hashed)
        internal(__LINE__);
    auto **buckets = static_cast<ScopeNameEntry **>(global->names);
    for (int b = 0; b < SCOPE_BUCKETS; ++b)
        for (ScopeNameEntry *e = buckets[b]; e; e = e->next)
            for (ScopeObjectList *n = &e->first; n; n = n->next) {
                Object *o = asObject(n->object);
                if (!o || !CParser_IsPredefinedAllocFunc(o))
                    return false;
            }
    return true;
}

// ---- iteration ----------------------------------------------------------

void CScope_InitObjectIterator(ScopeIterator *it, ScopeRecord *scope)
{
    // An iterator is meant for either CScope_NextNameEntry or CScope_NextObject: both read
    // `entry`, but for the first it is the name to return next and for the second the name being
    // walked.
    it->scope = scope;
    it->bucket = 0;
    it->node = nullptr;
    if (scope->hashed)
        it->entry = scope->names ? static_cast<ScopeNameEntry **>(scope->names)[0] : nullptr;
    else
        it->entry = static_cast<ScopeNameEntry *>(scope->names);
}

ScopeObjectList *CScope_NextNameEntry(ScopeIterator *it)
{
    for (;;) {
        if (it->entry) {
            // Resume behind a name whose objects were partly walked.
            ScopeNameEntry *e = it->entry;
            // Moves on before returning, so the caller may work on the entry it was given.
            it->entry = e->next;
            it->node = nullptr;
            return &e->first;
        }
        // Stops at the last bucket and for a plain list. Neither test changes the iterator, so
        // further calls keep returning null.
        if (!it->scope->hashed || !it->scope->names || it->bucket >= SCOPE_BUCKETS - 1)
            return nullptr;
        it->entry = static_cast<ScopeNameEntry **>(it->scope->names)[++it->bucket];
    }
}

Object *CScope_NextObject(ScopeIterator *it)
{
    // Runs through three nested sequences, buckets, names and the entries of a name, and returns
    // the next object among them.
    for (;;) {
        if (!it->entry) {
            // End of a chain: the next non-empty bucket of a hashed scope.
            if (!it->scope->hashed || !it->scope->names)
                return nullptr;
            // The bucket number is put back to the last one at the end, so another call comes to
            // the same stop and does not read past the array.
            if (++it->bucket >= SCOPE_BUCKETS) {
                it->bucket = SCOPE_BUCKETS - 1;
                return nullptr;
            }
            it->entry = static_cast<ScopeNameEntry **>(it->scope->names)[it->bucket];
            it->node = nullptr;
            continue;
        }
        // A null node means that this name has not been started yet; otherwise the walk goes on
        // behind the entry returned last.
        it->node = it->node ? it->node->next : &it->entry->first;
        if (!it->node) {
            it->entry = it->entry->next;
            continue;
        }
        if (Object *obj = asObject(it->node->object))
            return obj;
    }
}

// ---- lookup levels ------------------------------------------------------

LookupLevel *CScope_BuildLookupLevels(ScopeRecord *scope)
{
    // Mirrors the chain of scopes as a chain of levels, so that each can also carry the namespaces
    // whose names are to be seen as if declared there. The levels are made anew for a lookup and
    // so reflect the using-directives read so far.
    if (!scope)
        return nullptr;
    LookupLevel *level = static_cast<LookupLevel *>(poolAlloc(false, sizeof(LookupLevel)));
    // The outer levels exist, with their own nominated namespaces, before this scope's are
    // attached, because those may have to go onto one of them.
    level->outer = CScope_BuildLookupLevels(scope->parent);
    level->scope = scope;
    if (!scope->usingList)
        return level;
    // The transitive closure of the nominated namespaces, each behind the
    // namespace that nominated it.
    std::vector<ScopeRecord *> closure{scope};
    // The vector grows while it is walked. If A nominates B and C, and B nominates D, it goes from
    // A to A, B, C and then A, B, D, C. A namespace already in it is not added again, which also
    // ends cycles of directives.
    for (size_t i = 0; i < closure.size(); ++i) {
        size_t insertAt = i + 1;
        for (ScopeUsingNode *u = closure[i]->usingList; u; u = u->next) {
            bool seen = false;
            for (ScopeRecord *s : closure)
                seen = seen || s == u->nspace;
            if (!seen)
                closure.insert(closure.begin() + static_cast<long>(insertAt++), u->nspace);
        }
    }
    for (size_t i = 1; i < closure.size(); ++i) {
        ScopeRecord *n = closure[i];
        LookupLevel *target = nullptr;
        // Finds the innermost level whose scope also encloses the nominated namespace, or is it. A
        // directive in N for M::X puts X on the global level, so a name declared in N hides one
        // from X, as the language asks for.
        for (LookupLevel *l = level; l && !target; l = l->outer)
            for (ScopeRecord *s = n; s; s = s->parent)
                if (s == l->scope) {
                    target = l;
                    break;
                }
        if (!target)
            internal(__LINE__);
        // An outer scope may have nominated the same namespace before. The loop runs to the end of
        // the list in either case, which leaves `tail` where a new node belongs.
        bool present = false;
        ScopeUsingNode **tail = &target->nominated;
        for (; *tail; tail = &(*tail)->next)
            present = present || (*tail)->nspace == n;
        if (!present) {
            *tail = static_cast<ScopeUsingNode *>(poolAlloc(false, sizeof(ScopeUsingNode)));
            (*tail)->nspace = n;
        }
    }
    return level;
}

// The levels for a qualified lookup, where distance counts instead of nesting: the first level has
// the namespaces nominated directly, the second those that these nominate, and so on. If A
// nominates B and C, and B nominates D, the levels are {B, C} and {D}. Null when there are no
// directives.
LookupLevel *CScope_BuildUsingLevels(ScopeRecord *nspace)
{
    if (!nspace->usingList)
        return nullptr;
    // Starts with the namespace itself, so directives that lead back to it, or in a circle, end
    // the walk.
    std::vector<ScopeRecord *> seen{nspace};
    LookupLevel *head = nullptr, **tail = &head;
    std::vector<ScopeRecord *> current{nspace};
    while (!current.empty()) {
        std::vector<ScopeRecord *> next;
        for (ScopeRecord *s : current)
            for (ScopeUsingNode *u = s->usingList; u; u = u->next) {
                bool known = false;
                for (ScopeRecord *k : seen)
                    known = known || k == u->nspace;
                if (!known) {
                    seen.push_back(u->nspace);
                    next.push_back(u->nspace);
                }
            }
        if (next.empty())
            break;
        // The level's scope stays null: there is no table of its own to search, just the nominated
        // ones.
        LookupLevel *level = static_cast<LookupLevel *>(poolAlloc(false, sizeof(LookupLevel)));
        ScopeUsingNode **ntail = &level->nominated;
        for (ScopeRecord *s : next) {
            *ntail = static_cast<ScopeUsingNode *>(poolAlloc(false, sizeof(ScopeUsingNode)));
            (*ntail)->nspace = s;
            ntail = &(*ntail)->next;
        }
        *tail = level;
        tail = &level->outer;
        current = std::move(next);
    }
    return head;
}

// Collects what a level's own scope and its nominated namespaces have under a name, as one list.
// `*foundIn` becomes the scope that gave the first entries and is left unset when nothing is
// found.
ScopeObjectList *CScope_LookupInLevel(LookupLevel *level, NameNode *name, ScopeRecord **foundIn)
{
    ScopeRecord *place = level->scope;
    ScopeObjectList *list = nullptr;
    // A binding ends the lookup at once and is not merged with anything.
    if (place) {
        if (ScopeNameEntry *b = findInChain(place->bindings, name)) {
            *foundIn = place;
            return &b->first;
        }
        list = CScope_FindLocalName(place, name);
    }
    bool copied = false;
    for (ScopeUsingNode *u = level->nominated; u; u = u->next) {
        ScopeObjectList *g = CScope_FindName(u->nspace, name);
        if (!g)
            continue;
        // The first namespace to have the name supplies the list as it stands; merging begins with
        // the second.
        if (!list) {
            list = g;
            place = u->nspace;
            continue;
        }
        // Each entry is added, skipped as already known, or reported as ambiguous, so a name
        // nominated twice or re-exported by two namespaces does no harm.
        for (; g; g = g->next) {
            bool dup = false;
            for (ScopeObjectList *f = list; f && !dup; f = f->next)
                dup = sameEntity(f->object, g->object);
            if (dup)
                continue;
            // Functions get along with functions and with a tag; a tag clashes only with another
            // tag; anything else, such as a variable or a typedef, gets along with a tag alone. So
            // a function N::x beside a variable M::x is ambiguous, while a struct x beside either
            // is not.
            bool newFunc = isFunctionLike(g->object), newType = CScope_EntryKind(g->object) == ENTRY_TYPENAME;
            bool conflict = false;
            for (ScopeObjectList *f = list; f && !conflict; f = f->next) {
                bool oldType = kindOf(f) == ENTRY_TYPENAME;
                if (newFunc)
                    conflict = !(isFunctionLike(f->object) || oldType);
                else if (newType)
                    conflict = oldType;
                else
                    conflict = !oldType;
            }
            if (conflict) {
                reportAmbiguity(place, u->nspace, name);
                continue;
            }
            // Up to here the list may belong to a scope's table. It is copied once before the
            // first change, or the merged entries would become members of that scope.
            if (!copied) {
                list = CScope_CopyObjectList(list, false);
                copied = true;
            }
            // A type name goes to the end and everything else to the front, the same order
            // CScope_AddObject keeps.
            if (newType) {
                ScopeObjectList *last = list;
                while (last->next)
                    last = last->next;
                last->next = newNode(false, g->object, nullptr);
            } else {
                list = newNode(false, g->object, list);
            }
        }
    }
    if (list)
        *foundIn = place;
    return list;
}

// The lookup at one level, without moving the cursor. Where the name is looked for depends on the
// level: merged namespaces, a class with its bases, or a plain table.
ScopeObjectList *CScope_LookupStep(LookupCursor *cursor, NameNode *name)
{
    LookupLevel *level = cursor->level;
    // Only here is result->scope set, because the name may come from a nominated namespace that
    // the caller cannot tell from the level.
    if (level && level->nominated) {
        ScopeRecord *where = nullptr;
        ScopeObjectList *list = CScope_LookupInLevel(level, name, &where);
        if (list)
            cursor->result->scope = where;
        return list;
    }
    ScopeRecord *scope = level ? level->scope : cursor->scope;
    if (!scope)
        internal(__LINE__);
    if (scope->ownerClass) {
        // Searches into a result of its own, so that a class without the name leaves the caller's
        // result as it was while the search goes on outward.
        LookupResult inner{};
        if (!runMemberSearch(&inner, scope->ownerClass, name, 0))
            return nullptr;
        cursor->result->startClass = inner.startClass;
        cursor->result->foundClass = inner.foundClass;
        cursor->result->ambiguous = inner.ambiguous;
        return inner.objectList;
    }
    return CScope_FindName(scope, name);
}

// The lookup for `N::name`. N's own declarations hide whatever its using-directives bring in;
// after that the nearest distance that has the name wins, and all namespaces at that distance are
// merged.
ScopeObjectList *CScope_LookupInNamespace(ScopeRecord *nspace, NameNode *name, ScopeRecord **foundIn)
{
    if (ScopeObjectList *own = CScope_FindLocalName(nspace, name)) {
        *foundIn = nspace;
        return own;
    }
    for (LookupLevel *l = CScope_BuildUsingLevels(nspace); l; l = l->outer) {
        LookupLevel flat{nullptr, nullptr, l->nominated};
        if (ScopeObjectList *list = CScope_LookupInLevel(&flat, name, foundIn))
            return list;
    }
    return nullptr;
}

// ---- results and deprecation -------------------------------------------

bool CScope_SetLookupResult(LookupResult *result, ScopeObjectList *list, NameNode *name, int deprecationMode)
{
    // Only the first entry decides the outcome: the order kept by CScope_AddObject puts what the
    // name means in an expression in front.
    void *first = list->object;
    uint8_t kind = CScope_EntryKind(first);
    // A typedef that shares its name with a tag ("typedef struct S S;") is
    // listed before the tag; that pair names the typedef's type, not a set.
    bool typedefOverTag = kind == ENTRY_TYPEDEF;
    for (ScopeObjectList *n = list->next; n && typedefOverTag; n = n->next)
        typedefOverTag = kindOf(n) == ENTRY_TYPENAME;
    // A set of overloads is passed on as a list, with `entry` left null, for the caller to choose
    // from. Nothing is noted about deprecation, as it is not yet known which function is meant.
    if (list->next && kind != ENTRY_TYPENAME && !typedefOverTag) {
        result->objectList = list;
        return true;
    }
    SourceFile *file = nullptr;
    uint32_t line = 0;
    switch (kind) {
    case ENTRY_TYPENAME:
        result->entry = first;
        result->type = static_cast<TypeNameEntry *>(first)->type;
        result->typedefQuals = 0;
        result->name = name;
        result->access = static_cast<TypeNameEntry *>(first)->access;
        result->isType = 1;
        return true;
    case ENTRY_TYPEDEF: {
        auto *td = static_cast<TypedefEntry *>(first);
        result->entry = first;
        result->type = td->type;
        result->typedefQuals = td->qual;
        result->name = name;
        result->access = td->access;
        result->isType = 1;
        file = td->deprecatedFile;
        line = td->deprecatedLine;
        break;
    }
    // A namespace is no value and no type, so it is refused wherever a complete name is expected.
    case ENTRY_NAMESPACE: CError_Error(222); return false;
    default:
        // A single entry sets both fields, so callers may treat it as an overload set of one.
        result->entry = first;
        result->objectList = list;
        if (Object *o = asObject(first)) {
            file = o->deprecatedFile;
            line = o->deprecatedLine;
        }
        break;
    }
    // Mode 0 ignores deprecation, mode 1 leaves it pending for the caller to report or clear, and
    // mode 2 reports at once. File and line have to be present; without both the entry is not
    // deprecated.
    if (deprecationMode && file && line) {
        pending.name = name;
        pending.file = file;
        pending.line = line;
        // The place of the use is kept now, because by the time of the report the tokens may have
        // moved on.
        CPrep_GetSourceRef(&pending.position, nullptr);
        if (deprecationMode == 2)
            CScope_ReportDeprecation();
    }
    return true;
}

void CScope_ReportDeprecation()
{
    if (!pending.name)
        return;
    std::string_view path = fileNameOf(pending.file);
    // Leaves the file's own name: `a/b/c.h` becomes `c.h`.
    if (size_t slash = path.rfind('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    // Copied into a string because the message needs a terminated text that still exists after the
    // record is cleared.
    std::string file(path);
    CError_SetErrorToken(&pending.position);
    NameNode *name = pending.name;
    // The line number is taken from the low 26 bits; the bits above are masked off.
    long line = static_cast<long>(pending.line & 0x3FFFFFF);
    // Name, file and line have been read out, so the slot can be emptied before the warning and
    // one use is not reported twice.
    CScope_ClearDeprecation();
    CError_Warning(403, name->text, file.c_str(), line);
}

void CScope_ClearDeprecation() { pending = {}; }

// ---- class members ------------------------------------------------------

void CScope_CheckMemberTypeAccess(ClassType *naming, LookupResult *result, NameNode *name)
{
    checkTypeAccess(naming, result, name);
}

bool CScope_LookupClassMember(LookupResult *result, ClassType *tclass, NameNode *name, bool report)
{
    *result = {};
    // The members may not exist until the class is completed, so this has to come before the test
    // below.
    CDecl_CompleteType(tclass);
    if (tclass->members && runMemberSearch(result, tclass, name, 0)) {
        ScopeObjectList *list = result->objectList;
        // Taken out of the result because CScope_SetLookupResult puts the list back only where it
        // belongs; left in, a single type would look like a set of objects.
        result->objectList = nullptr;
        return CScope_SetLookupResult(result, list, name, 2);
    }
    if (report) {
        // Tells a class without a member scope apart from one that merely lacks the name.
        if (!tclass->members)
            CError_Error(51, name->text);
        else
            CError_Error(294, name->text, static_cast<Type *>(tclass), 0);
    }
    return false;
}

// A quiet variant of CScope_LookupClassMember: it neither completes the class nor reports or notes
// deprecation, and it accepts objects only. The whole list stays in the result, with its first
// object as `entry`.
bool CScope_FindClassMember(ClassType *tclass, LookupResult *result, NameNode *name)
{
    *result = {};
    if (!tclass->members || !runMemberSearch(result, tclass, name, 0))
        return false;
    ScopeObjectList *list = result->objectList;
    if (!asObject(list->object)) {
        result->objectList = nullptr;
        return false;
    }
    result->entry = list->object;
    return true;
}

// Finds a type by a name after a qualifier. In a class the search covers the bases and access is
// checked; in a namespace the own table comes first and then the using-directives by distance.
bool CScope_FindQualifiedTypeName(LookupResult *result, ScopeRecord *scope, NameNode *name)
{
    if (scope->ownerClass) {
        if (!runMemberSearch(result, scope->ownerClass, name, 2) || !result->type)
            return false;
        checkTypeAccess(scope->ownerClass, result, name);
        return true;
    }
    // Takes the first type in a list, tag or typedef, and sets the qualifiers only if there is
    // one.
    auto firstType = [](ScopeObjectList *n, uint32_t *qual) -> Type * {
        for (; n; n = n->next)
            if (kindOf(n) == ENTRY_TYPENAME || kindOf(n) == ENTRY_TYPEDEF) {
                *qual = kindOf(n) == ENTRY_TYPEDEF ? static_cast<TypedefEntry *>(n->object)->qual : 0;
                return typeOfEntry(n->object);
            }
        return nullptr;
    };
    uint32_t qual = 0;
    if (Type *t = firstType(CScope_FindLocalName(scope, name), &qual)) {
        result->type = t;
        result->typedefQuals = qual;
        return true;
    }
    for (LookupLevel *l = CScope_BuildUsingLevels(scope); l; l = l->outer) {
        Type *found = nullptr;
        ScopeRecord *foundIn = nullptr;
        for (ScopeUsingNode *u = l->nominated; u; u = u->next) {
            uint32_t q = 0;
            Type *t = firstType(CScope_FindName(u->nspace, name), &q);
            if (!t)
                continue;
            // Two different types at the same distance are ambiguous. One type reached twice is
            // not, whichever namespace gave it.
            if (found && found != t)
                reportAmbiguity(u->nspace, foundIn, name);
            found = t;
            foundIn = u->nspace;
            qual = q;
        }
        if (found) {
            result->type = found;
            result->typedefQuals = qual;
            return true;
        }
    }
    return false;
}

// ---- outward lookups ----------------------------------------------------

Type *CScope_FindTypeOrTypedef(ScopeRecord *scope, NameNode *name, uint32_t *qual)
{
    // Objects of the name do not stop this search: a level without a type is passed over and the
    // next one outward is tried. That differs from CScope_LookupFrom, where the first level that
    // has the name at all ends it. `qual` may be null and is left alone when nothing is found.
    LookupResult r{};
    Type *type = nullptr;
    outward(
        scope, &r, name, false,
        [&](ScopeObjectList *list) {
            for (ScopeObjectList *n = list; n; n = n->next)
                if (kindOf(n) == ENTRY_TYPENAME || kindOf(n) == ENTRY_TYPEDEF) {
                    type = typeOfEntry(n->object);
                    if (qual)
                        *qual = kindOf(n) == ENTRY_TYPEDEF ? static_cast<TypedefEntry *>(n->object)->qual : 0;
                    return true;
                }
            return false;
        },
        nullptr);
    return type;
}

// As CScope_FindTypeOrTypedef, but a typedef does not count, which is what a tag after `struct` or
// `enum` needs.
Type *CScope_FindTypeName(ScopeRecord *scope, NameNode *name)
{
    LookupResult r{};
    Type *type = nullptr;
    outward(
        scope, &r, name, false,
        [&](ScopeObjectList *list) {
            for (ScopeObjectList *n = list; n; n = n->next)
                if (kindOf(n) == ENTRY_TYPENAME) {
                    type = typeOfEntry(n->object);
                    return true;
                }
            return false;
        },
        nullptr);
    return type;
}

ScopeRecord *CScope_FindQualifierScope(ScopeRecord *scope, NameNode *name)
{
    LookupResult r{};
    // Accepting any list makes the nearest declaration of the name decisive, even when it turns
    // out to be something that cannot qualify.
    ScopeObjectList *list = outward(
        scope, &r, name, false, [](ScopeObjectList *) { return true; }, nullptr);
    if (list) {
        for (ScopeObjectList *n = list; n; n = n->next) {
            uint8_t kind = kindOf(n);
            if (kind == ENTRY_NAMESPACE)
                return static_cast<NamespaceEntry *>(n->object)->nspace;
            if (kind == ENTRY_TYPENAME || kind == ENTRY_TYPEDEF) {
                Type *type = typeOfEntry(n->object);
                // The member scope may be null for a class that has none yet, so null here does
                // not mean that an error was reported.
                if (type->kind == TK_CLASS)
                    return static_cast<ClassType *>(type)->members;
                CError_Error(307, name->text);
                return nullptr;
            }
        }
        // The name denotes values only; null is returned without a message.
        return nullptr;
    }
    if (!scope->ownerClass) {
        // The global scope and unnamed scopes have no name to show, so the message says "::".
        const char *where = scope->name && scope != CScope_GlobalNamespace ? scope->name->text : "::";
        reportNotInNamespace(name, where);
    } else {
        CError_Error(294, name->text, static_cast<Type *>(scope->ownerClass), 0);
    }
    return nullptr;
}

bool CScope_LookupFrom(ScopeRecord *scope, LookupResult *result, NameNode *name)
{
    // `result` should come in cleared, or with `qualified` set to keep the search in this one
    // scope. A scope already in it would be taken for one found on the way.
    ScopeRecord *where = nullptr;
    ScopeObjectList *list = outward(scope, result, name, false, acceptable, &where);
    if (!list)
        return notFound(result, scope, name);
    // Still null means that the name came from the level's own scope and not from a nominated
    // namespace.
    if (!result->scope)
        result->scope = where;
    return CScope_SetLookupResult(result, list, name, 2);
}

bool CScope_LookupNonMember(ScopeRecord *scope, LookupResult *result, NameNode *name)
{
    // Class levels are skipped, so a member does not hide a namespace's declaration of the same
    // name.
    ScopeRecord *where = nullptr;
    ScopeObjectList *list = outward(scope, result, name, true, acceptable, &where);
    if (!list)
        return notFound(result, scope, name);
    if (!result->scope)
        result->scope = where;
    return CScope_SetLookupResult(result, list, name, 2);
}

namespace {

// Returns the raw list and leaves its interpretation to the caller, so an overload set, a type and
// a namespace all come back alike and no deprecation is reported.
ScopeObjectList *lookupFromCurrent(LookupResult *result, NameNode *name, bool skipClasses)
{
    ScopeRecord *where = nullptr;
    ScopeObjectList *list = outward(CScope_Current, result, name, skipClasses, acceptable, &where);
    if (!list)
        notFound(result, CScope_Current, name);
    else if (!result->scope)
        result->scope = where;
    return list;
}

}  // namespace

ScopeObjectList *CScope_LookupUnqualified(LookupResult *result, NameNode *name)
{
    return lookupFromCurrent(result, name, false);
}

ScopeObjectList *CScope_LookupUnqualifiedNonMember(LookupResult *result, NameNode *name)
{
    return lookupFromCurrent(result, name, true);
}

bool CScope_LookupTypeOrNamespace(ScopeRecord *scope, NameNode *name, LookupResult *result)
{
    ScopeRecord *where = nullptr;
    // Takes the nearest list of any kind and then looks at its first entry. A variable in front
    // therefore hides an outer type or namespace, and the answer is false without a report.
    ScopeObjectList *list = outward(
        scope, result, name, false, [](ScopeObjectList *) { return true; }, &where);
    if (!list)
        return false;
    uint8_t kind = kindOf(list);
    if (kind == ENTRY_TYPENAME || kind == ENTRY_TYPEDEF)
        return CScope_SetLookupResult(result, list, name, 2);
    if (kind == ENTRY_NAMESPACE) {
        // For a namespace the scope in the result is the one the name stands for, not the one
        // where it was found.
        result->scope = static_cast<NamespaceEntry *>(list->object)->nspace;
        return true;
    }
    return false;
}

bool CScope_IsTypeOrNamespaceName(NameNode *name)
{
    // A probe on the current name that reads no tokens and writes to a local result, so it can be
    // asked while deciding how to parse.
    LookupResult r{};
    ScopeObjectList *list = outward(CScope_Current, &r, name, false, acceptable, nullptr);
    if (!list)
        return false;
    uint8_t kind = kindOf(list);
    return kind == ENTRY_TYPEDEF || kind == ENTRY_NAMESPACE || (kind == ENTRY_TYPENAME && copts.cplusplus);
}

ScopeObjectList *CScope_CollectVisibleObjects(ScopeRecord *scope, ScopeObjectList *list, NameNode *name)
{
    // Uses the outward walk as a loop: the function it passes collects and then declines, so each
    // level out to the outermost is visited. An object equal to one already in the list is
    // skipped, so the inner declaration stays.
    LookupResult r{};
    outward(
        scope, &r, name, false,
        [&](ScopeObjectList *found) {
            for (ScopeObjectList *n = found; n; n = n->next)
                if (Object *o = asObject(n->object); o && !listHasEqualObject(list, o))
                    list = newNode(false, o, list);
            return false;  // never stops
        },
        nullptr);
    return list;
}

ScopeObjectList *CScope_ArgumentDependentLookup(ScopeObjectList *found, NameNode *name, ENodeList *args)
{
    // If the ordinary lookup gave a member function, the arguments' scopes are not searched and
    // the list goes back as it is.
    for (ScopeObjectList *n = found; n; n = n->next)
        if (Object *o = asObject(n->object); o && CDecl_IsMemberFunctionType(o->type))
            return found;
    AssociatedSet set;
    for (ENodeList *a = args; a; a = a->next) {
        // A set of overloads: each function's type, then where it lives.
        if (a->node->type == EOBJACCESS) {
            auto *info = static_cast<CallInfo *>(a->node->payload);
            // The candidates may be missing, in which case the argument adds no scopes.
            for (ScopeObjectList *c = info ? info->candidates : nullptr; c; c = c->next)
                if (Object *o = asObject(c->object); o && o->type && o->type->kind == TK_FUNC) {
                    addAssociatedScopesOfType(set, o->type);
                    if (o->nspace)
                        addAssociatedScope(set, o->nspace);
                }
            continue;
        }
        if (Type *t = a->node->rtype) {
            // An argument's instance named only as a parameter's type is
            // made here: the friends its body defines are what the lookup
            // looks for. Its template's arguments are not made.
            if (t->kind == TK_CLASS && (static_cast<ClassType *>(t)->flags &
                                        (CLASS_FLAGS_TEMPL_INST | CLASS_FLAGS_DEFINED)) == CLASS_FLAGS_TEMPL_INST)
                CDecl_CompleteType(t);
            // The type may still be incomplete here; its scope and namespace are known all the
            // same.
            addAssociatedScopesOfType(set, t);
        }
    }
    // New functions are put in front of the ones found before, which are shared and not copied.
    // With nothing to add the original list is returned.
    ScopeObjectList *result = found;
    for (auto it = set.scopes.rbegin(); it != set.scopes.rend(); ++it) {
        ScopeObjectList *list = CScope_FindLocalName(*it, name);
        // When the ordinary lookup stopped in this very scope its list is already the result.
        if (!list || list == found)
            continue;
        for (ScopeObjectList *n = list; n; n = n->next) {
            Object *o = asObject(n->object);
            // Only functions outside classes are added. Variables, types and member functions of
            // the same name in those scopes play no part.
            if (!o || !o->type || o->type->kind != TK_FUNC || CDecl_IsMemberFunctionType(o->type))
                continue;
            if (!listHasEqualObject(result, o))
                result = newNode(false, o, result);
        }
    }
    return result;
}

bool CScope_IsSameMemberFunction(Object *a, ScopeObjectList *node)
{
    // Decides whether a member brought in by a using-declaration is already declared by the class
    // itself. Result types are not compared: `void f(int) const` and `int f(int) const` are the
    // same here.
    Object *b = asObject(node->object);
    if (!b || b == a || !CDecl_IsMemberFunctionType(b->type) || !a->type || a->type->kind != TK_FUNC)
        return false;
    auto *fa = static_cast<FunctionType *>(a->type), *fb = static_cast<FunctionType *>(b->type);
    // Constness separates overloads, so it must match before the parameters are looked at.
    const uint32_t cv = FUNC_FLAGS_CONST | FUNC_FLAGS_VOLATILE;
    if ((fa->flags & cv) != (fb->flags & cv))
        return false;
    // The hidden `this` parameter has to be left out, since it points to different classes in base
    // and derived class and would make every pair differ.
    auto skipThis = [](FunctionType *f) {
        FunctionParam *p = f->args;
        if ((f->flags & FUNC_FLAGS_METHOD) && p && !CDecl_IsListMarker(p))
            p = p->next;
        return p;
    };
    return CParser_SameParamTypes(skipThis(fa), skipThis(fb));
}

// Gives the first path from a class to one of its bases, or to itself, and null if it is no base.
// All paths are walked even so, because a base that turns up at two offsets is ambiguous and is
// reported.
ClassPath *CScope_FindBasePath(ClassType *tclass, ClassType *base, uint32_t offset)
{
    struct Finder {
        ClassType *root, *target;
        bool have = false;
        uint32_t at = 0;
        ClassPath *walk(ClassType *c, uint32_t off)
        {
            if (c == target) {
                // A shared virtual base is met repeatedly at one offset and passes; two plain
                // copies of a base differ in it.
                if (have && at != off)
                    CError_Error(322, static_cast<Type *>(root), 0, static_cast<Type *>(target), 0);
                have = true;
                at = off;
                return onePath(c, nullptr);
            }
            ClassPath *first = nullptr;
            for (BaseClassRecord *b = c->bases; b; b = b->next) {
                uint32_t o = b->isVirtual ? CClass_GetVBase(root, b->base)->offset : off + b->offset;
                if (ClassPath *p = walk(b->base, o); p && !first)
                    first = onePath(c, p);
            }
            return first;
        }
    } finder{tclass, base};
    return finder.walk(tclass, offset);
}

// ---- qualified names ------------------------------------------------------

namespace {

int16_t nextToken() { return CParser_NextToken(); }

// Only looks at the current token and leaves a semicolon for the caller to pass. Anything else is
// reported and skipped up to the end of the construct.
void missingSemicolon()
{
    if (CurTokenCode != ';')
        CError_ErrorSkipConstruct(24);
}

ClassType *classOf(Type *type) { return type && type->kind == TK_CLASS ? static_cast<ClassType *>(type) : nullptr; }

// A class named before "::" (current): its member scope becomes the
// qualifying scope. False after a report.
bool enterQualifyingClass(LookupResult *result, ClassType *tclass, ScopeRecord **scope)
{
    // A template's name without arguments can qualify only where it means the class being defined.
    // Elsewhere, as in `A::f` for a template A, its arguments are missing.
    if ((tclass->flags & CLASS_FLAGS_TEMPLATE) && !(tclass->flags & CLASS_FLAGS_TEMPL_INST)) {
        // Its own name after its id (`A<N>::A::f`) is the class the id
        // already entered.
        bool inside = *scope && *scope == tclass->members;
        for (ScopeRecord *s = CScope_Current; s && !inside; s = s->parent)
            inside = s->ownerClass == tclass;
        if (!inside) {
            CError_TemplateArgListError('<', 0);
            return false;
        }
    }
    // A size of zero marks a class not laid out yet; completing it may supply the member scope
    // that the next test wants.
    if (!tclass->size)
        CDecl_CompleteType(tclass);
    if (!tclass->members) {
        CError_Error(37, static_cast<Type *>(tclass), 0);
        return false;
    }
    *scope = tclass->members;
    // Marking the result as qualified confines the following component to this class and its
    // bases.
    result->scope = *scope;
    result->qualified = 1;
    nextToken();  // past "::"
    return true;
}

// What one component of a qualifier led to. Continue: its scope is entered and the next component
// is current. End: the result is complete, or the name is no qualifier after all. Fail: parsing
// stops. Undecided: this level's entries do not settle it, so the next level outward is tried.
enum class Step { Continue, End, Fail, Undecided };

// Whether `name` is declared in `tclass` or in one of its bases that is a
// class.
bool declaresMember(ClassType *tclass, NameNode *name)
{
    if (!tclass->members)
        return false;
    // Plain presence is all that is asked, so no path, ambiguity or access comes into it.
    if (CScope_FindName(tclass->members, name))
        return true;
    for (BaseClassRecord *b = tclass->bases; b; b = b->next)
        if (declaresMember(b->base, name))
            return true;
    return false;
}

// Set while the qualifier of a type name in declaration specifiers is
// read, as opposed to a declarator's or an expression's.
bool readingTypeName = false;

// With "::" current: the identifier after it (after a `template` there
// too), or null; the tokens are put back.
NameNode *nameAfterColons()
{
    int32_t start = 0;
    CPrep_GetTokenPosition(&start);
    NameNode *name = nullptr;
    if (nextToken() == CTOK_TEMPLATE)
        nextToken();
    if (CurTokenCode == CTOK_IDENT)
        name = CurTokenName;
    // The position is restored first and the token read again after it, since CurTokenCode still
    // holds the token looked at ahead.
    CPrep_RestoreTokenPosition(start);
    CurTokenCode = CPrep_RereadCurrentToken(true);
    return name;
}

bool insideClass(ClassType *tclass)
{
    // Compares member scopes along the current chain, so bodies of member functions and nested
    // classes are inside as well.
    for (ScopeRecord *s = CScope_Current; s; s = s->parent)
        if (s == tclass->members)
            return true;
    return false;
}

// With "::" current after an id that names the template `own` by its own
// parameters: whether the qualified name goes on into own's members. Inside
// own's definition (its member bodies among it) and in a declarator it
// always does; elsewhere never in an expression, and in a type name only
// for a name that own declares (the result type of a member that a
// definition outside the class defines).
bool ownMemberFollows(ClassType *own, bool inExpression)
{
    if (insideClass(own))
        return true;
    if (inExpression)
        return false;
    if (!readingTypeName)
        return true;  // a declarator's, which names a member of own
    NameNode *name = nameAfterColons();
    // When no identifier follows, as with `~` or `*`, the name is taken to go on into the class.
    return !name || name == own->name || declaresMember(own, name);
}

// With "::" current after the name of class template `c` in a type name
// in its own declarations: the template's id when the name after "::" is none that c
// declares but c has a dependent base, whose member it can be only in an
// instance (`typedef typename D::N N;`); else null.
TemplDepType *dependentBaseQualifier(ClassType *c)
{
    if (!hasDependentBase(c) || !insideClass(c))
        return nullptr;
    // An own member, or the class's own name, is found without the base, so it needs no dependent
    // type.
    NameNode *name = nameAfterColons();
    if (!name || name == c->name || declaresMember(c, name))
        return nullptr;
    return CTemplTool_OwnTemplateId(c);
}

// A class-template id in a qualifier, `<` current: inside the template
// itself `X<T>::` names the template's own members; other dependent ids
// are dependent qualifiers; an instance is a class like any other.
Step templateIdStep(LookupResult *result, ClassType *c, ScopeRecord **scope, bool inExpression, bool noTemplateArgs)
{
    // Reads the arguments and ends on the `>`; the token behind it tells whether the id is a
    // qualifier or the type that was wanted.
    Type *t = CTempl_ClassTemplateId(c);
    if (CParser_PeekToken() != CTOK_COLONCOLON) {
        // A declaration's specifiers pass the `>` themselves.
        if (inExpression)
            nextToken();
        result->type = t;
        result->isType = 1;
        return Step::End;
    }
    nextToken();  // the "::"
    // The arguments still contain parameters. If they are the template's own, or those of one of
    // its partial specialisations, the members are known and can be entered; otherwise the rest of
    // the name stays symbolic.
    if (t->kind == TK_TEMPLDEP) {
        auto *d = static_cast<TemplDepType *>(t);
        ClassType *own = CTemplTool_DependentNamesTemplate(d, c) ? c : CTemplTool_DependentNamesPartialSpec(d, c);
        if (own && !ownMemberFollows(own, inExpression)) {
            // Outside the template's definition the arguments only happen
            // to repeat its parameters (`template<class U> typename
            // S<U>::R f(U)`): a name the template does not declare is some
            // specialisation's, known with the arguments.
            own = nullptr;
        }
        if (own) {
            CTempl_EnterOwnMembers(own);
            *scope = own->members;
            result->scope = *scope;
            result->qualified = 1;
            nextToken();
            return Step::Continue;
        }
        return CScope_ParseDependentQualifiedName(result, d, inExpression, noTemplateArgs) ? Step::End : Step::Fail;
    }
    // All arguments are known: the instance is completed and entered like an ordinary class.
    if (ClassType *instance = classOf(t)) {
        if (!enterQualifyingClass(result, instance, scope))
            return Step::Fail;
        CTempl_EnterInstanceMembers(instance);
        return Step::Continue;
    }
    return Step::Fail;
}

bool isBaseOrSame(ClassType *base, ClassType *derived)
{
    // Going through CScope_FindBasePath means that an ambiguous base is reported here as well.
    return base == derived || CScope_FindBasePath(derived, base, 0) != nullptr;
}

// A member class of a class template declared but not yet defined there
// (`struct B; typedef typename B::type type;`): its members are known only
// in an instance, where the class is defined.
bool undefinedTemplateMember(ClassType *c)
{
    if (c->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST | CLASS_FLAGS_DEFINED) || !c->members)
        return false;
    // The nearest enclosing class that is a template or an instance decides. In an instance the
    // answer is no, because there the nested class gets its definition.
    for (ScopeRecord *s = c->members->parent; s; s = s->parent)
        if (ClassType *owner = s->ownerClass; owner && (owner->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)))
            return !(owner->flags & CLASS_FLAGS_TEMPL_INST) && insideClass(owner);
    return false;
}

// Set when the last qualifier parse failed after a report, as opposed to
// reading no qualifier; the callers then stop.
bool qualifierFailed = false;

// The entries of one level's list, for the qualifier component `name` (the
// current token) followed by `after`.
Step qualifierStep(LookupResult *result, ScopeObjectList *list, int16_t after, ScopeRecord **scope, bool inExpression,
                   bool noTemplateArgs)
{
    // Goes through the entries until one can be judged. On entry the name is current and `after`
    // is "::" or "<"; each branch passes as many tokens as its outcome promises.
    for (ScopeObjectList *n = list; n; n = n->next) {
        switch (kindOf(n)) {
        case ENTRY_NAMESPACE:
            *scope = static_cast<NamespaceEntry *>(n->object)->nspace;
            result->scope = *scope;
            // A namespace followed by "<" can be neither a template nor a value.
            if (after != CTOK_COLONCOLON) {
                nextToken();
                CError_Error(222);
                return Step::Fail;
            }
            result->qualified = 1;
            // Two steps: from the name to the "::" and on to the next component.
            nextToken();
            nextToken();
            return Step::Continue;
        case ENTRY_TYPENAME:
        case ENTRY_TYPEDEF: {
            Type *type = typeOfEntry(n->object);
            uint32_t qual = kindOf(n) == ENTRY_TYPEDEF ? static_cast<TypedefEntry *>(n->object)->qual : 0;
            if (ClassType *c = classOf(type)) {
                nextToken();  // the "::" or "<"
                if (after == '<') {
                    // An ordinary class before "<" ends the name: the class is the result and the
                    // "<" is left to the caller.
                    if (!(c->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST))) {
                        result->type = c;
                        result->typedefQuals = qual;
                        result->isType = 1;
                        return Step::End;
                    }
                    return templateIdStep(result, c, scope, inExpression, noTemplateArgs);
                }
                // While a type name is read, two cases are kept symbolic instead of being entered:
                // a member that only a dependent base can supply, and a member class whose body
                // has not been seen.
                Type *id = readingTypeName ? dependentBaseQualifier(c) : nullptr;
                if (!id && readingTypeName && undefinedTemplateMember(c))
                    id = c;
                if (id)
                    return CScope_ParseDependentQualifiedName(result, id, inExpression, noTemplateArgs) ? Step::End
                                                                                                        : Step::Fail;
                return enterQualifyingClass(result, c, scope) ? Step::Continue : Step::Fail;
            }
            // The type depends on a parameter, as in `T::x`, so there is no scope to enter and the
            // remaining components are recorded by name.
            if (type->kind == TK_TEMPLDEP) {
                nextToken();
                if (after == '<' && static_cast<TemplDepType *>(type)->dtype == 11) {
                    // A template template parameter with arguments.
                    type = CTempl_TemplTemplParamId(static_cast<TemplDepType *>(type));
                    after = CParser_PeekToken();
                    nextToken();
                    if (type->kind != TK_TEMPLDEP)
                        return Step::Fail;
                }
                if (after == CTOK_COLONCOLON)
                    return CScope_ParseDependentQualifiedName(result, static_cast<TemplDepType *>(type), inExpression,
                                                              noTemplateArgs)
                               ? Step::End
                               : Step::Fail;
                result->type = type;
                result->typedefQuals = qual;
                return Step::End;
            }
            if (after == '<') {
                // Past the name, as after a class's: "<" is current.
                nextToken();
                result->type = type;
                result->typedefQuals = qual;
                result->isType = 1;
                return Step::End;
            }
            // Any other type, an enum or `int` under a typedef name, has no members to name.
            nextToken();
            CError_Error(22);
            return Step::Fail;
        }
        default:
            // A value before "<" is a template function's name, not a
            // qualifier; before "::" it is passed over.
            if (after == '<')
                return Step::End;
            break;
        }
    }
    return Step::Undecided;
}

}  // namespace

// Reads the part of a name before its last component. For `A::B::x` it enters A, finds B in A, and
// stops with x current and result->scope at B's scope, as no "::" follows x. It may also end on a
// complete type, then in result->type. False has two meanings, no qualifier or a reported error,
// and qualifierFailed tells them apart.
bool CScope_ParseNestedNameSpecifier(LookupResult *result, ScopeRecord *scope, bool inExpression, bool noTemplateArgs)
{
    *result = {};
    qualifierFailed = false;
    if (CurTokenCode == CTOK_COLONCOLON) {
        scope = CScope_GlobalNamespace;
        result->scope = scope;
        result->qualified = 1;
        nextToken();
    }
    for (;;) {
        if (CurTokenCode == CTOK_TEMPLATE) {
            // The keyword has a place only behind a "::". After the report parsing goes on as
            // though it were absent.
            if (!result->qualified)
                CError_Error(274);
            if (nextToken() != CTOK_IDENT) {
                CError_Error(8);
                qualifierFailed = true;
                return false;
            }
        }
        if (CurTokenCode != CTOK_IDENT)
            break;
        // An identifier is a component of the qualifier only if "::" or "<" follows. Otherwise it
        // is the final name and stays current for the caller.
        const int16_t after = CParser_PeekToken();
        if (after != CTOK_COLONCOLON && after != '<')
            break;
        NameNode *name = CurTokenName;
        // CScope_LookupStep may write the scope of a nominated namespace into the result before it
        // is clear that the entry can qualify, so the former scope is kept for the failure below.
        ScopeRecord *keep = result->scope;
        Step step = Step::Undecided;
        if (result->qualified && !scope->ownerClass) {
            // Inside a qualifying namespace: its own table, then the
            // namespaces its using-directives nominate, never outwards.
            ScopeRecord *where = nullptr;
            if (ScopeObjectList *list = CScope_LookupInNamespace(scope, name, &where))
                step = qualifierStep(result, list, after, &scope, inExpression, noTemplateArgs);
        } else {
            LookupCursor cursor;
            // Covers two cases: the first component, searched outward, and a component after a
            // class, where `qualified` stops the cursor behind that one class and its bases.
            startCursor(&cursor, scope ? scope : CScope_Current, result);
            do {
                ScopeObjectList *list = CScope_LookupStep(&cursor, name);
                if (list)
                    step = qualifierStep(result, list, after, &scope, inExpression, noTemplateArgs);
            } while (step == Step::Undecided && advance(&cursor));
        }
        if (step == Step::Undecided) {
            result->scope = keep;
            CError_Error(41, name->text);
            qualifierFailed = true;
            return false;
        }
        if (step == Step::Fail) {
            qualifierFailed = true;
            return false;
        }
        if (step == Step::End)
            return true;
    }
    // True with either a scope to look in or a finished type.
    return result->qualified || result->type;
}

bool CScope_ParseTypeNameQualifier(LookupResult *result, ScopeRecord *scope)
{
    // The flag is saved rather than just cleared afterwards, since template arguments read on the
    // way can bring in a type name of their own.
    const bool saved = readingTypeName;
    readingTypeName = true;
    const bool ok = CScope_ParseNestedNameSpecifier(result, scope, false, false);
    readingTypeName = saved;
    return ok;
}

namespace {
NameNode *operatorName(LookupResult *result, bool allowConversion);
}

bool CScope_ParseDependentQualifiedName(LookupResult *result, Type *type, bool inExpression, bool noTemplateArgs)
{
    (void)inExpression;
    (void)noTemplateArgs;
    // The caller has to stop on the "::"; anything else would be a mistake in the compiler, not in
    // the source.
    if (CurTokenCode != CTOK_COLONCOLON)
        internal(__LINE__);
    // Each component is a member of the dependent type before it; what it
    // is becomes known only with the arguments. The last component is left
    // current, in an expression the token after it.
    Type *t = type;
    // Each round wraps the type so far: `T::a::b` becomes the member b of the member a of T, to be
    // resolved from the inside out once T is known.
    while (CurTokenCode == CTOK_COLONCOLON) {
        bool templateKeyword = false;
        if (nextToken() == CTOK_TEMPLATE) {
            templateKeyword = true;
            nextToken();
        }
        if (CurTokenCode == '*' && !templateKeyword && !inExpression) {
            // `T C::*`: a member pointer into the class the arguments give;
            // the `*` is left current for the declarator.
            result->type = t;
            result->qualified = 1;
            return true;
        }
        if (CurTokenCode == CTOK_OPERATOR && !templateKeyword) {
            // `T::operator()`: an operator function of the dependent type,
            // the name's last token left current outside an expression.
            NameNode *op = operatorName(result, true);
            if (!op)
                return false;
            if (!inExpression) {
                // operatorName stops behind the name, while callers outside an expression expect
                // to stand on its last token, so one token is taken back and read again.
                CPrep_RestorePreviousToken();
                CurTokenCode = CPrep_RereadCurrentToken(true);
            }
            result->type = CTemplTool_DependentMember(t, op);
            result->isType = 1;
            return true;
        }
        if (CurTokenCode != CTOK_IDENT) {
            CError_Error(8);
            return false;
        }
        t = CTemplTool_DependentMember(t, CurTokenName);
        // Within an expression a "<" is a comparison unless `template` was written: `T::a < b`
        // against `T::template a<b>`. Elsewhere it opens arguments.
        if (CParser_PeekToken() == '<' && (templateKeyword || !inExpression)) {
            nextToken();
            TemplArg *args = CTempl_ParseTemplArgList(nullptr, true);
            if (CurTokenCode != '>')
                return false;
            // A member with arguments is a node of its own: the dependent member first, the
            // argument list second.
            TemplDepType *id = CDecl_NewTemplDepType(4);
            id->first = t;
            id->second = args;
            t = id;
        }
        if (CParser_PeekToken() != CTOK_COLONCOLON)
            break;
        nextToken();
    }
    if (inExpression)
        nextToken();
    result->type = t;
    result->isType = 1;
    return true;
}

namespace {

// The final name of a qualified name, looked up in the scope the qualifier
// reached: a namespace's table and its using-levels, or a class's members.
ScopeObjectList *findQualified(LookupResult *result, NameNode *name)
{
    // The qualifier must have set the scope. Only the table lookup for namespaces ignores
    // result->foundClass; for a class the search fills it for the checks that follow.
    ScopeRecord *scope = result->scope;
    if (ClassType *c = scope->ownerClass) {
        CDecl_CompleteType(c);
        if (!runMemberSearch(result, c, name, 0))
            return nullptr;
        ScopeObjectList *list = result->objectList;
        result->objectList = nullptr;
        return list;
    }
    ScopeRecord *where = nullptr;
    return CScope_LookupInNamespace(scope, name, &where);
}

// The unqualified search from `scope`: the first level with a list.
bool findUnqualified(LookupResult *result, ScopeRecord *scope, NameNode *name, int mode, bool report)
{
    ScopeRecord *where = nullptr;
    ScopeObjectList *list = outward(scope, result, name, false, acceptable, &where);
    if (!list) {
        if (report)
            CError_Error(41, name->text);
        // When no report is wanted an unknown name is no failure: the answer is true, with the
        // name and the start scope in the result.
        return notFound(result, scope, name) || !report;
    }
    // Unless a qualifier set the scope before, it is the place of the level that is recorded.
    if (!result->scope || !result->qualified)
        result->scope = where;
    bool ok = CScope_SetLookupResult(result, list, name, mode);
    result->name = name;
    return ok;
}

// The class template a member name names in the class of `scope`: a
// member template, or the template of an instance named by its injected
// name (a base's among them); null for any other name.
ClassType *memberTemplateNamed(ScopeRecord *scope, NameNode *name)
{
    ClassType *c = scope ? scope->ownerClass : nullptr;
    LookupResult probe{};
    // Mode 3 delivers a scope and not a type, which is why the class is read from probe.scope in
    // the end.
    if (!c || !c->members || !runMemberSearch(&probe, c, name, 3))
        return nullptr;
    ClassType *found = probe.type && probe.type->kind == TK_CLASS ? static_cast<ClassType *>(probe.type)
                       : probe.scope                              ? probe.scope->ownerClass
                                                                  : nullptr;
    if (!found)
        return nullptr;
    // An injected name denotes an instance; what is wanted is the template it was made from.
    if (found->flags & CLASS_FLAGS_TEMPL_INST)
        found = static_cast<TemplClassInst *>(found)->templ;
    if (!(found->flags & CLASS_FLAGS_TEMPLATE) || (found->flags & CLASS_FLAGS_TEMPL_INST))
        return nullptr;
    // A partial specialisation leads to its primary template, since new arguments have to be
    // matched from there.
    ClassTemplateRecord *r = CTemplTool_AsClassTemplate(found);
    return r && r->primary ? r->primary : found;
}

// `operator T` that no member of the class names, where a conversion
// template of the class (or of a base) gives T: the instance it deduces.
ScopeObjectList *conversionInstance(LookupResult *result, ClassType *tclass)
{
    // As long as the target type depends on parameters nothing can be deduced.
    if (CTemplTool_IsDependentType(result->conversionType))
        return nullptr;
    CDecl_CompleteType(tclass);
    Object *conversion = CTemplFunc_ConversionInstance(tclass, result->conversionType, result->conversionQual);
    if (!conversion)
        return nullptr;
    // The deduced function is in no scope's table under this name, so a list of one node is made
    // for it that looks like a lookup's answer.
    auto *one = static_cast<ScopeObjectList *>(Mem_FunctionAlloc(sizeof(ScopeObjectList)));
    one->next = nullptr;
    one->object = conversion;
    ClassType *owner = conversion->nspace ? conversion->nspace->ownerClass : nullptr;
    result->startClass = tclass;
    // The template may belong to a base, and access and membership are judged by that class.
    result->foundClass = owner ? owner : tclass;
    return one;
}

// `operator T` of a type that names parameters: which conversion it calls
// is known only in an instance (by name it would find the template itself),
// so a body read at its definition is left to its tokens.
void refuseDependentConversion(const LookupResult *result)
{
    // Does nothing for operator names that are no conversions, so it can be called after any
    // operator name.
    if (result->conversionType && CTemplTool_IsDependentType(result->conversionType))
        CTemplFunc_RefuseBody();
}

// An operator function's name (current token `operator`): its code name,
// or null after a report. The token after the name stays current.
NameNode *operatorName(LookupResult *result, bool allowConversion)
{
    // A token of 0 after parsing means a conversion function: it is told apart by its type, not by
    // an operator.
    int16_t token = 0;
    Type *type = nullptr;
    uint32_t qual = 0;
    if (!CParser_ParseOperatorName(&token, allowConversion, allowConversion, &type, &qual))
        return nullptr;
    result->operatorName = 1;
    result->conversionType = token ? nullptr : type;
    result->conversionQual = qual;
    // The name of a conversion is made from its target type and qualifiers, so `operator int` and
    // `operator const char *` are different names in a class's table.
    if (!token)
        return type ? CMangler_ConversionFuncName(type, qual) : nullptr;
    return CMangler_OperatorCode(token);
}

}  // namespace

// Reads a complete name in an expression, with any qualifier, destructor, operator or conversion,
// and looks it up. An unqualified name that is not found is still a success, with only name and
// scope in the result, because a call may find it through its arguments; a qualified one is an
// error.
bool CScope_ParseExpressionName(LookupResult *result)
{
    if (!copts.cplusplus) {
        *result = {};
        if (CurTokenCode != CTOK_IDENT) {
            CError_Error(8);
            return false;
        }
        NameNode *name = CurTokenName;
        nextToken();
        // The outcome is ignored on purpose: in C an undeclared name goes back to the caller as a
        // bare name.
        findUnqualified(result, CScope_Current, name, 2, false);
        result->name = name;
        return true;
    }
    if (CurTokenCode == CTOK_COLONCOLON || CurTokenCode == CTOK_IDENT) {
        // The return value cannot be used here, since false also stands for a name without a
        // qualifier.
        CScope_ParseNestedNameSpecifier(result, nullptr, true, true);
        if (qualifierFailed) {
            // Reported: the rest of the name is passed over up to its last
            // identifier, which the caller skips.
            while (CurTokenCode == CTOK_IDENT && CParser_PeekToken() == CTOK_COLONCOLON) {
                nextToken();
                nextToken();
            }
            return false;
        }
        if (result->type)
            return true;
    } else {
        *result = {};
    }
    NameNode *name = nullptr;
    bool conversion = false;
    if (CurTokenCode == '~') {
        // Null for an unqualified `~`, which CScope_ParseDestructorName then reports.
        ClassType *c = result->scope ? result->scope->ownerClass : nullptr;
        bool noDestructor = false;
        if (!CScope_ParseDestructorName(c, &noDestructor))
            return false;
        if (noDestructor) {
            result->pseudoDestructor = 1;
            return true;
        }
        name = CMangler_DestructorName;
    } else if (CurTokenCode == CTOK_OPERATOR) {
        ScopeState saved{};
        bool qualified = result->qualified;
        if (qualified) {
            // A conversion's type is a type of the qualifier's or one seen
            // where the name is written (`using T::operator T *;`).
            ScopeRecord *outer = CScope_Current;
            // The operator's target type is read in the qualifier's scope, and the former context
            // comes back right after.
            CScope_SetNamespaceScope(result->scope, &saved);
            if (ScopeRecord *chain = CScope_ChainOver(outer, result->scope))
                CScope_Current = chain;
        }
        name = operatorName(result, true);
        // Remembered for later: a conversion that no member declares may still come from a
        // conversion template.
        conversion = name && result->conversionType;
        refuseDependentConversion(result);
        if (qualified)
            CScope_RestoreScope(&saved);
        if (!name)
            return false;
    } else {
        if (CurTokenCode == CTOK_TEMPLATE) {
            if (!result->qualified)
                CError_Error(274);
            nextToken();
        }
        if (CurTokenCode != CTOK_IDENT) {
            CError_Error(8);
            return false;
        }
        name = CurTokenName;
        nextToken();
    }
    // After a report the offending name is current again, for the caller
    // to skip.
    auto failAtName = [] {
        CPrep_RestorePreviousToken();
        return false;
    };
    if (!result->qualified) {
        ScopeRecord *where = nullptr;
        ScopeObjectList *list = outward(CScope_Current, result, name, false, acceptable, &where);
        result->name = name;
        if (!list) {
            // The innermost scope is given even though nothing was found there, as the place a
            // declaration of the name would go to.
            result->scope = CScope_Current;
            return true;
        }
        result->scope = where;
        if (!CScope_SetLookupResult(result, list, name, 2))
            return failAtName();
        result->name = name;
        return true;
    }
    ScopeObjectList *list = findQualified(result, name);
    // Tried only after the ordinary lookup has failed, so a conversion the class declares itself
    // comes first.
    if (ClassType *owner = result->scope ? result->scope->ownerClass : nullptr; !list && owner && conversion)
        list = conversionInstance(result, owner);
    if (!list) {
        CError_Error(41, CError_GetQualifiedName(result->scope, name));
        result->name = name;
        return failAtName();
    }
    if (!CScope_SetLookupResult(result, list, name, 2))
        return failAtName();
    result->name = name;
    return true;
}

// With `~` current, reads the class name after it. The name need not be the class's own: a typedef
// or parameter name will do if it leads to the same class, looked up first in the class and then
// from the current scope.
bool CScope_ParseDestructorName(ClassType *tclass, bool *noDestructor)
{
    *noDestructor = false;
    if (nextToken() != CTOK_IDENT) {
        CError_Error(8);
        return false;
    }
    if (!tclass) {
        CError_Error(42);
        return false;
    }
    NameNode *name = CurTokenName;
    if (name != tclass->name) {
        Type *type = tclass->members ? CScope_FindTypeOrTypedef(tclass->members, name, nullptr) : nullptr;
        if (!type)
            type = CScope_FindTypeOrTypedef(CScope_Current, name, nullptr);
        if (type != tclass) {
            CError_Error(42);
            return false;
        }
    }
    // `noDestructor` tells the caller that the class declares none itself, in which case there is
    // nothing to look up and the call is a pseudo-destructor.
    nextToken();
    *noDestructor = !tclass->members || !CScope_FindLocalName(tclass->members, CMangler_DestructorName);
    return true;
}

// Reads the name in a declarator. A qualified name must already be declared. For an unqualified
// one false without a message means that it is new, and the name and current scope in the result
// tell what to declare and where.
bool CScope_ParseDeclaratorName(LookupResult *result, ScopeRecord *scope)
{
    NameNode *name = nullptr;
    if (copts.cplusplus) {
        if (CurTokenCode != CTOK_COLONCOLON && CurTokenCode != CTOK_IDENT) {
            CError_Error(8);
            return false;
        }
        CScope_ParseNestedNameSpecifier(result, scope, false, false);
        if (qualifierFailed)
            return false;
        if (result->type)
            return true;
        ClassType *c = result->qualified && result->scope ? result->scope->ownerClass : nullptr;
        if (result->qualified) {
            if (CurTokenCode == '~') {
                if (!c) {
                    CError_Error(22);
                    return false;
                }
                if (nextToken() != CTOK_IDENT) {
                    CError_Error(8);
                    return false;
                }
                // In a definition the class's own name is required after `~`; unlike in an
                // expression, a typedef for it is not accepted.
                if (CurTokenName != c->name) {
                    CError_Error(22);
                    return false;
                }
                nextToken();
                name = CMangler_DestructorName;
            } else if (CurTokenCode == CTOK_OPERATOR) {
                ScopeState saved{};
                CScope_SetNamespaceScope(result->scope, &saved);
                NameNode *op = operatorName(result, false);
                CScope_RestoreScope(&saved);
                // The lookup is left to the caller, who needs the parameters to tell the
                // operator's overloads apart; only the name is set.
                result->name = op;
                return op != nullptr;
            } else if (CurTokenCode == CTOK_IDENT) {
                // The class's name inside the class means its constructor, so in `C::C` the second
                // C is replaced by the name constructors are entered under. Elsewhere the name is
                // taken as written.
                name = c && CurTokenName == CTemplTool_WrittenClassName(c) ? CMangler_ConstructorName : CurTokenName;
                nextToken();
            } else {
                CError_Error(8);
                return false;
            }
            ScopeObjectList *list = findQualified(result, name);
            if (!list) {
                CError_Error(41, name->text);
                return false;
            }
            // Mode 1 keeps a deprecation pending, since it depends on what the declaration turns
            // out to be whether this is a use.
            bool ok = CScope_SetLookupResult(result, list, name, 1);
            result->name = name;
            return ok;
        }
    } else {
        *result = {};
    }
    if (CurTokenCode != CTOK_IDENT) {
        CError_Error(8);
        return false;
    }
    name = CurTokenName;
    nextToken();
    // The qualifier's scope, if there is one, goes before the scope the caller passed, and the
    // current scope is the last choice.
    ScopeRecord *start = result->scope ? result->scope : scope ? scope : CScope_Current;
    ScopeRecord *where = nullptr;
    ScopeObjectList *list = outward(start, result, name, false, acceptable, &where);
    if (!list) {
        result->scope = CScope_Current;
        result->name = name;
        return false;
    }
    result->scope = where;
    bool ok = CScope_SetLookupResult(result, list, name, 1);
    result->name = name;
    return ok;
}

namespace {

// Tag and type names: `typesOnly` counts type names (tags) only, else
// typedefs too.
bool parseTypeLikeName(LookupResult *result, bool typesOnly)
{
    // The wanted entry may stand anywhere in a list, behind functions for example, so nodes are
    // tested one by one instead of looking at the first.
    auto isWanted = [typesOnly](ScopeObjectList *n) {
        return kindOf(n) == ENTRY_TYPENAME || (!typesOnly && kindOf(n) == ENTRY_TYPEDEF);
    };
    // Wraps the one entry in a list of its own. Given the scope's list, CScope_SetLookupResult
    // could see several entries and return them as a set of overloads.
    auto fill = [&](ScopeObjectList *n, NameNode *name, ScopeRecord *where) {
        result->scope = where;
        CScope_SetLookupResult(result, newNode(false, n->object, nullptr), name, 2);
        result->name = name;
        return true;
    };
    if (copts.cplusplus) {
        CScope_ParseNestedNameSpecifier(result, nullptr, false, false);
        if (qualifierFailed)
            return false;
        if (result->type)
            return true;
    } else {
        *result = {};
    }
    if (CurTokenCode != CTOK_IDENT) {
        CError_Error(8);
        return false;
    }
    NameNode *name = CurTokenName;
    nextToken();
    result->name = name;
    if (!result->qualified) {
        ScopeRecord *where = nullptr;
        ScopeObjectList *found = nullptr;
        // Levels where the name is only a value are passed over, so `struct stat` finds the tag in
        // an outer scope even if an inner one has a variable stat.
        outward(
            CScope_Current, result, name, false,
            [&](ScopeObjectList *list) {
                for (ScopeObjectList *n = list; n; n = n->next)
                    if (isWanted(n)) {
                        found = n;
                        return true;
                    }
                return false;
            },
            &where);
        if (found)
            return fill(found, name, where);
        // Success without a type: the caller may be about to declare a new tag here.
        result->scope = CScope_Current;
        result->name = name;
        return true;
    }
    ScopeRecord *scope = result->scope;
    if (ClassType *c = scope->ownerClass) {
        CDecl_CompleteType(c);
        // Mode 1 for tags, mode 2 when typedefs count too.
        if (!runMemberSearch(result, c, name, typesOnly ? 1 : 2))
            return false;
        result->name = name;
        checkTypeAccess(c, result, name);
        return result->type != nullptr;
    }
    if (!typesOnly) {
        if (!CScope_FindQualifiedTypeName(result, scope, name))
            return false;
        result->name = name;
        result->isType = 1;
        return true;
    }
    for (ScopeObjectList *n = CScope_FindLocalName(scope, name); n; n = n->next)
        if (isWanted(n))
            return fill(n, name, scope);
    // The same order as for any qualified name: the nearest distance with a match decides, and
    // different types at that distance are ambiguous.
    for (LookupLevel *l = CScope_BuildUsingLevels(scope); l; l = l->outer) {
        ScopeObjectList *found = nullptr;
        ScopeRecord *foundIn = nullptr;
        for (ScopeUsingNode *u = l->nominated; u; u = u->next)
            for (ScopeObjectList *n = CScope_FindName(u->nspace, name); n; n = n->next) {
                if (!isWanted(n))
                    continue;
                if (found && typeOfEntry(found->object) != typeOfEntry(n->object))
                    reportAmbiguity(u->nspace, foundIn, name);
                else if (!found) {
                    found = n;
                    foundIn = u->nspace;
                }
                // One wanted entry per namespace is enough; the next namespace at this distance is
                // still looked at for a conflict.
                break;
            }
        if (found)
            return fill(found, name, foundIn);
    }
    return false;
}

}  // namespace

namespace {

// The class where a member was found must be the accessed class or one of
// its bases.
bool foundInClassOrBase(ClassType *tclass, LookupResult *result)
{
    ClassType *found = result->foundClass;
    // `join.Left::m`: the member is reached through the base the qualifier
    // names, however often its own class lies in the object's.
    ClassType *naming = result->startClass;
    // The route through the qualifier counts only if it names a class other than the object's and
    // the member really is in that class or below it.
    const bool throughNaming = found && naming && naming != tclass && isBaseOrSame(found, naming);
    // No foundClass means that the name did not come from a class, and then there is nothing to
    // compare. With `join.Left::m` it is Left that has to be a base of join's class, after m was
    // seen to belong to Left.
    if (!found || (throughNaming ? isBaseOrSame(naming, tclass) : isBaseOrSame(found, tclass)))
        return true;
    if (!result->name)
        CError_Error(229);
    else if (!tclass->members)
        CError_Error(51, result->name->text);
    else
        CError_Error(294, result->name->text, static_cast<Type *>(tclass), 0);
    return false;
}

// `using X::f;` in a class template whose base names the parameters: X is
// no base of the pattern, but an instance's base may be X or derive from
// it. The instances read the declaration again and check it. Outside a class
// (a member named at namespace or block scope) there is no base to look at.
bool namedThroughDependentBase(ClassType *tclass, const LookupResult *result)
{
    return tclass && result->foundClass && !isBaseOrSame(result->foundClass, tclass) && hasDependentBase(tclass);
}

// Reads a member name by the rules of expressions, where the first component is searched from the
// current scope, and then makes sure that the result belongs to `tclass`.
bool memberNameAsExpression(ClassType *tclass, LookupResult *result, bool allowDependent)
{
    if (!CScope_ParseExpressionName(result))
        return false;
    // The text shown is the member's name, when the dependent type has one to offer.
    if (result->type && result->type->kind == TK_TEMPLDEP && !allowDependent) {
        auto *d = static_cast<TemplDepType *>(result->type);
        CError_Error(241, d->dtype == 1 && d->second ? static_cast<NameNode *>(d->second)->text : "");
        return false;
    }
    if (result->pseudoDestructor)
        return true;
    // A dependent qualifier, or one naming a template's own pattern
    // (`B<T>::f` with B's parameters): the instances resolve it.
    if (allowDependent && ((result->type && result->type->kind == TK_TEMPLDEP) || isPatternClass(result->foundClass) ||
                           namedThroughDependentBase(tclass, result)))
        return true;
    if (!result->foundClass) {
        // Found outside any class: no member of this one.
        if (!result->name)
            CError_Error(229);
        else
            CError_Error(294, result->name->text, static_cast<Type *>(tclass), 0);
        return false;
    }
    return foundInClassOrBase(tclass, result);
}

}  // namespace

// Reads the name after `.` or `->`, or in a using-declaration of a class. The first component is
// looked for in the class itself; only if it qualifies nothing there is the name read as in an
// expression. In the end the member has to lie in the class or one of its bases.
bool CScope_ParseMemberName(ClassType *tclass, LookupResult *result, bool allowDependent)
{
    *result = {};
    if (CurTokenCode == CTOK_COLONCOLON || (allowDependent && CurTokenCode == CTOK_IDENT && CParser_PeekToken() == '<'))
        return memberNameAsExpression(tclass, result, allowDependent);
    // A size of zero means the layout is not done, and without it the bases and members may be
    // incomplete.
    if (tclass->members && !tclass->size)
        CDecl_CompleteType(tclass);
    if (CurTokenCode == CTOK_IDENT && CParser_PeekToken() == CTOK_COLONCOLON) {
        // Probes into a local result, because a miss hands the untouched tokens to the other
        // reading.
        LookupResult probe{};
        if (!tclass->members || !runMemberSearch(&probe, tclass, CurTokenName, 3))
            return memberNameAsExpression(tclass, result, allowDependent);
    }
    if (CurTokenCode == '~') {
        bool noDestructor = false;
        if (!CScope_ParseDestructorName(tclass, &noDestructor))
            return false;
        if (noDestructor) {
            result->pseudoDestructor = 1;
            return true;
        }
        // The search goes to a separate result first, since a failure should not leave half of its
        // fields behind.
        LookupResult found{};
        if (!runMemberSearch(&found, tclass, CMangler_DestructorName, 0)) {
            CError_Error(41, CError_GetQualifiedName(tclass->members, CMangler_DestructorName));
            return false;
        }
        *result = found;
        result->objectList = nullptr;
        return CScope_SetLookupResult(result, found.objectList, CMangler_DestructorName, 2);
    }
    ScopeRecord *scope = tclass->members;
    NameNode *name = nullptr;
    bool conversion = false;
    // One round per qualifier; `scope` moves inward, and the loop ends with `name` set and the
    // token after the name current.
    for (;;) {
        if (CurTokenCode == CTOK_OPERATOR) {
            name = operatorName(result, true);
            if (!name)
                return false;
            conversion = result->conversionType != nullptr;
            refuseDependentConversion(result);
            break;
        }
        if (CurTokenCode == '~' && result->qualified && scope && scope->ownerClass) {
            // `x.A::~A()`: the destructor of the class the qualifier names,
            // called as written (a class without one of its own has none).
            bool noDestructor = false;
            if (!CScope_ParseDestructorName(scope->ownerClass, &noDestructor))
                return false;
            if (noDestructor) {
                result->pseudoDestructor = 1;
                return true;
            }
            name = CMangler_DestructorName;
            break;
        }
        // The keyword is only a hint to the parser and is passed over.
        if (CurTokenCode == CTOK_TEMPLATE)
            nextToken();
        if (CurTokenCode != CTOK_IDENT) {
            CError_Error(8);
            return false;
        }
        name = CurTokenName;
        if (CParser_PeekToken() == '<') {
            // `d.B<int>::i`: a class template the class sees (a base's
            // injected name among them), its instance the qualifier.
            if (ClassType *templ = memberTemplateNamed(scope, name)) {
                nextToken();
                Type *t = CTempl_ClassTemplateId(templ);
                // Only an instance followed by "::" can be a qualifier here; an id whose arguments
                // are still dependent is not accepted.
                if (t->kind == TK_CLASS && CurTokenCode == '>' && CParser_PeekToken() == CTOK_COLONCOLON) {
                    CDecl_CompleteType(t);
                    scope = static_cast<ClassType *>(t)->members;
                    result->scope = scope;
                    result->qualified = 1;
                    nextToken();
                    nextToken();
                    continue;
                }
                CError_Error(8);
                return false;
            }
        }
        if (CParser_PeekToken() != CTOK_COLONCOLON) {
            nextToken();
            break;
        }
        ScopeRecord *next = nullptr;
        // From a class the next scope is searched in its members and bases, from a namespace in
        // its table and using-directives.
        if (ClassType *c = scope ? scope->ownerClass : nullptr) {
            LookupResult probe{};
            if (c->members && runMemberSearch(&probe, c, name, 3))
                next = probe.scope;
        } else if (scope) {
            ScopeRecord *where = nullptr;
            for (ScopeObjectList *n = CScope_LookupInNamespace(scope, name, &where); n && !next; n = n->next) {
                if (kindOf(n) == ENTRY_NAMESPACE) {
                    next = static_cast<NamespaceEntry *>(n->object)->nspace;
                } else if (kindOf(n) == ENTRY_TYPENAME || kindOf(n) == ENTRY_TYPEDEF) {
                    ClassType *c = classOf(typeOfEntry(n->object));
                    if (!c) {
                        CError_Error(221);
                        return false;
                    }
                    next = c->members;
                }
            }
        }
        // The component names nothing that can be entered.
        if (!next)
            return false;
        scope = next;
        result->scope = scope;
        result->qualified = 1;
        nextToken();
        nextToken();
    }
    ScopeObjectList *list = nullptr;
    ClassType *searched = scope ? scope->ownerClass : nullptr;
    if (searched) {
        CDecl_CompleteType(searched);
        // Again a separate result: only the three class fields are taken over, so the scope and
        // the conversion type already in `result` survive.
        LookupResult found{};
        if (searched->members && runMemberSearch(&found, searched, name, 0)) {
            list = found.objectList;
            result->startClass = found.startClass;
            result->foundClass = found.foundClass;
            result->ambiguous = found.ambiguous;
        }
    } else if (scope) {
        ScopeRecord *where = nullptr;
        list = CScope_LookupInNamespace(scope, name, &where);
    }
    if (!list && searched && conversion)
        list = conversionInstance(result, searched);
    if (!list) {
        // A class that was never defined explains the missing name better than the name does, so
        // it is reported first.
        if (searched && !(searched->flags & CLASS_FLAGS_DEFINED))
            CError_Error(37, static_cast<Type *>(tclass), 0);
        else
            CError_Error(41, name->text);
        return false;
    }
    if (!result->scope)
        result->scope = scope;
    if (!CScope_SetLookupResult(result, list, name, 2))
        return false;
    result->name = name;
    return foundInClassOrBase(tclass, result);
}

bool CScope_ParseTagName(LookupResult *result) { return parseTypeLikeName(result, true); }

// Returns the previous setting, which the caller passes back in when the name is read. While it is
// on, accesses to types are queued by checkTypeAccess instead of being checked.
bool CScope_DeferTypeAccess(bool defer)
{
    const bool was = deferTypeAccess;
    deferTypeAccess = defer;
    return was;
}

bool CScope_ParseTypeName(LookupResult *result) { return parseTypeLikeName(result, false); }

// ---- using-directives, namespace aliases and using-declarations -----------

namespace {

// `named`: every component denoted a namespace.
ScopeRecord *namespaceName(ScopeRecord *scope, bool *named)
{
    *named = false;
    bool qualified = false;
    if (CurTokenCode == CTOK_COLONCOLON) {
        scope = CScope_GlobalNamespace;
        qualified = true;
        nextToken();
    }
    if (CurTokenCode != CTOK_IDENT) {
        CError_Error(8);
        return scope;
    }
    *named = true;
    for (;;) {
        NameNode *name = CurTokenName;
        ScopeRecord *found = nullptr;
        // A level where the name begins with something other than a namespace is passed over, so a
        // variable does not hide an outer namespace here.
        auto namespaceOf = [&](ScopeObjectList *list) {
            if (!list || kindOf(list) != ENTRY_NAMESPACE)
                return false;
            found = static_cast<NamespaceEntry *>(list->object)->nspace;
            return true;
        };
        if (qualified) {
            ScopeRecord *where = nullptr;
            namespaceOf(CScope_LookupInNamespace(scope, name, &where));
        } else {
            LookupResult r{};
            outward(scope, &r, name, false, namespaceOf, nullptr);
        }
        // An unknown component is reported and the scope kept, and the loop goes on. That way all
        // tokens of the name are consumed and the caller finds its semicolon.
        if (found)
            scope = found;
        else {
            CError_Error(41, name->text);
            *named = false;
        }
        // From the second component on only the namespace just reached is searched, not the scopes
        // around it.
        qualified = true;
        if (nextToken() != CTOK_COLONCOLON)
            return scope;
        if (nextToken() != CTOK_IDENT) {
            CError_Error(8);
            *named = false;
            return scope;
        }
    }
}

}  // namespace

ScopeRecord *CScope_ParseNamespaceName(ScopeRecord *scope)
{
    // Callers of this variant are not told about a failure; they get the last scope that was
    // reached.
    bool named = false;
    return namespaceName(scope, &named);
}

void CScope_ParseUsingDirective(ScopeRecord *scope)
{
    bool named = false;
    ScopeRecord *nspace = namespaceName(scope, &named);
    if (!named) {
        // Reported.
    } else if (nspace == scope) {
        CError_Error(222);
    } else {
        // A repeated directive adds nothing, which keeps the list short for the levels built from
        // it.
        bool present = false;
        for (ScopeUsingNode *u = scope->usingList; u && !present; u = u->next)
            present = u->nspace == nspace;
        if (!present) {
            // Permanent, as it hangs on the scope's list for later lookups; a new directive goes
            // to the front.
            auto *node = newRecord<ScopeUsingNode>(true);
            node->nspace = nspace;
            node->next = scope->usingList;
            scope->usingList = node;
        }
    }
    missingSemicolon();
}

void CScope_ParseNamespaceAlias(NameNode *alias)
{
    ScopeRecord *scope = CScope_Current;
    if (!scope)
        internal(__LINE__);
    // Looked up before the tokens move on, and in this scope only: an alias may hide an outer
    // name.
    ScopeObjectList *list = CScope_FindLocalName(scope, alias);
    nextToken();  // the "="
    nextToken();
    // Declaring an alias again is fine as long as it means the same namespace.
    if (list && kindOf(list) == ENTRY_NAMESPACE) {
        ScopeRecord *target = CScope_ParseNamespaceName(scope);
        if (target != static_cast<NamespaceEntry *>(list->object)->nspace)
            CError_Error(23, alias->text);
    } else if (list) {
        // The name after the "=" is still read, so that parsing can go on at the semicolon.
        CError_Error(221);
        CScope_ParseNamespaceName(scope);
    } else {
        bool named = false;
        ScopeRecord *target = namespaceName(scope, &named);
        if (named) {
            auto *entry = newRecord<NamespaceEntry>(true);
            entry->kind = ENTRY_NAMESPACE;
            entry->nspace = target;
            CScope_AddObject(scope, alias, entry);
        }
    }
    missingSemicolon();
}

namespace {

// A using-declaration may change a member's access, so it gets a copy of the entry with its own;
// the original keeps the access it was declared with.
template <typename T> T *copyEntry(const void *entry, uint8_t access)
{
    T *copy = newRecord<T>(true);
    *copy = *static_cast<const T *>(entry);
    copy->access = access;
    return copy;
}

bool isClassScope(ScopeRecord *scope) { return scope->ownerClass != nullptr; }

// The access a class member entry was declared with.
uint8_t entryAccess(const void *entry)
{
    switch (CScope_EntryKind(entry)) {
    case ENTRY_ENUMCONST: return static_cast<const EnumConstEntry *>(entry)->access;
    case ENTRY_TYPEDEF: return static_cast<const TypedefEntry *>(entry)->access;
    case ENTRY_TYPENAME: return static_cast<const TypeNameEntry *>(entry)->access;
    case ENTRY_MEMBERVAR: return static_cast<const MemberVarEntry *>(entry)->access;
    case ENTRY_OBJECT: return static_cast<const Object *>(entry)->access;
    default: return 0;
    }
}

}  // namespace

void CScope_AddUsingDeclaration(ClassType *startClass, ClassType *foundClass, ScopeRecord *scope, void *entry,
                                NameNode *name, uint8_t access)
{
    // A class member can be named only in a class. After the report the function goes on, and the
    // individual cases decide whether something is entered all the same.
    if (foundClass) {
        if (!isClassScope(scope))
            CError_Error(101);
        if (CScope_EntryKind(entry) == ENTRY_MEMBERVAR && !name)
            name = static_cast<MemberVarEntry *>(entry)->name;
        // The declaration names the member through the start class: what
        // that path does not reach, the declaration cannot open up. A
        // pattern's declaration is checked in each instance.
        if (startClass && copts.cplusplus && !insidePattern(scope->ownerClass)) {
            Object *member = asObject(entry);
            // The access passed is that of the member's declaration, not `access`, which is the
            // new one it will have in this class.
            CClass_CheckPathAccess(nullptr, startClass, foundClass, entryAccess(entry), member,
                                   member ? nullptr : name);
        }
    }
    switch (CScope_EntryKind(entry)) {
    case ENTRY_TYPEDEF: {
        auto *td = static_cast<TypedefEntry *>(entry);
        // At namespace and block scope the same declaration may be repeated, so an equal entry
        // ends the matter. In a class it goes on to CScope_AddObject, which reports it.
        if (!isClassScope(scope))
            for (ScopeObjectList *n = CScope_FindLocalName(scope, name); n; n = n->next)
                if (kindOf(n) == ENTRY_TYPEDEF && static_cast<TypedefEntry *>(n->object)->type == td->type &&
                    static_cast<TypedefEntry *>(n->object)->qual == td->qual)
                    return;
        CScope_AddObject(scope, name, copyEntry<TypedefEntry>(entry, access));
        return;
    }
    case ENTRY_TYPENAME: {
        Type *type = static_cast<TypeNameEntry *>(entry)->type;
        if (!isClassScope(scope))
            for (ScopeObjectList *n = CScope_FindLocalName(scope, name); n; n = n->next)
                if (kindOf(n) == ENTRY_TYPENAME && static_cast<TypeNameEntry *>(n->object)->type == type)
                    return;
        CScope_AddObject(scope, name, copyEntry<TypeNameEntry>(entry, access));
        return;
    }
    case ENTRY_ENUMCONST: {
        // Entered under the name stored in the constant, which is there even when `name` is null.
        auto *copy = copyEntry<EnumConstEntry>(entry, access);
        CScope_AddObject(scope, copy->name, copy);
        return;
    }
    case ENTRY_MEMBERVAR: {
        if (!isClassScope(scope)) {
            CError_Error(101);
            return;
        }
        auto *original = static_cast<MemberVarEntry *>(entry);
        auto *copy = copyEntry<MemberVarEntry>(entry, access);
        // The member is reached from the class that declares it by name;
        // the entry outlives the function pool the search builds its path
        // in.
        ClassPath **tail = &copy->path;
        // The path starts in the class with the using-declaration if there is one, and ends in the
        // class that declares the member.
        for (ClassPath *p = CScope_FindBasePath(scope->ownerClass ? scope->ownerClass : startClass, foundClass, 0); p;
             p = p->next) {
            *tail = static_cast<ClassPath *>(Mem_GlobalAlloc(sizeof(ClassPath)));
            (*tail)->tclass = p->tclass;
            (*tail)->next = nullptr;
            tail = &(*tail)->next;
        }
        // Keeps the way back to the real member, since the copy differs from it in access and
        // path.
        copy->original = original;
        CScope_AddObject(scope, copy->name, copy);
        return;
    }
    case ENTRY_OBJECT: {
        auto *object = static_cast<Object *>(entry);
        if (isClassScope(scope)) {
            // A function the class declares itself takes precedence: a base's f(int) is left out
            // if the class already has an f(int) with the same qualifiers.
            for (ScopeObjectList *n = CScope_FindLocalName(scope, object->name); n; n = n->next)
                if (n->object == object || CScope_IsSameMemberFunction(object, n))
                    return;
        } else {
            // Both sides are followed to their originals, so two using-declarations of one
            // function through different namespaces count as one.
            Object *target = CParser_ResolveAlias(object);
            for (ScopeObjectList *n = CScope_FindLocalName(scope, object->name); n; n = n->next)
                if (Object *o = asObject(n->object); o && CParser_ResolveAlias(o) == target)
                    return;
        }
        // The alias is an object of its own, so it can have another access and scope, yet it
        // points to the original that is really meant. It starts as a full copy, and the fields
        // that must not be shared are reset after it.
        Object *alias = newRecord<Object>(true);
        *alias = *object;
        alias->datatype = DATA_KIND_ALIAS;
        alias->alias = object;
        alias->linkName = nullptr;
        alias->access = access;
        alias->iroVar = nullptr;
        if (object->type && CDecl_IsMemberFunctionType(object->type)) {
            ClassType *owner = scope->ownerClass;
            // A member function can be brought in only from a base of the class, or from the class
            // itself.
            bool related = owner && startClass && isBaseOrSame(startClass, owner);
            if (!related)
                CError_Error(122);
            alias->word1 = 0;
            // In a class the alias counts as a member of the new class; without one it stays with
            // the scope of the original.
            alias->nspace = owner ? scope : object->nspace;
        }
        CScope_AddObject(scope, object->name, alias);
        return;
    }
    default: CError_Error(101); return;
    }
}

// Reads `using` up to the semicolon and enters what it names. A namespace or block reads the name
// as an expression does, a class as a member name; in a class template a name that depends on
// parameters is only noted, because each instance reads it again.
void CScope_ParseUsingDeclaration(ScopeRecord *scope, uint8_t access)
{
    LookupResult result{};
    bool ok;
    bool typenameSeen = false;
    if (!scope->ownerClass) {
        ScopeState saved{};
        CScope_SetNamespaceScope(scope, &saved);
        ok = CScope_ParseExpressionName(&result);
        CScope_RestoreScope(&saved);
        // Without a qualifier the declaration would name something from the scope itself.
        if (!ok || !result.qualified) {
            CError_Error(101);
            missingSemicolon();
            return;
        }
    } else {
        ClassType *tclass = scope->ownerClass;
        // A class nested in a class template names its members through the
        // template's parameters as the template itself does.
        const bool isTemplate = (tclass->flags & CLASS_FLAGS_TEMPLATE) != 0 || insidePattern(tclass);
        if (CurTokenCode == CTOK_TYPENAME) {
            // An instance reads its template's declarations again, `typename`
            // and all.
            if (!isTemplate && !CTemplTool_InsideInstance(tclass))
                CError_Error(101);
            typenameSeen = true;
            nextToken();
        }
        // `using B<int>::f;`: the qualifier is a template-id, which member
        // names of expressions never start with.
        const bool templateId = CurTokenCode == CTOK_IDENT && CParser_PeekToken() == '<';
        if (!(templateId ? memberNameAsExpression(tclass, &result, isTemplate)
                         : CScope_ParseMemberName(tclass, &result, isTemplate))) {
            CError_Error(101);
            missingSemicolon();
            return;
        }
    }
    // Three ways for a name to be unresolvable in a pattern: it is dependent, it belongs to a
    // template's own pattern, or the class has a dependent base that may supply it. All of them
    // need a pattern around the declaration.
    if (((result.type && result.type->kind == TK_TEMPLDEP) || isPatternClass(result.foundClass) ||
         namedThroughDependentBase(scope->ownerClass, &result)) &&
        insidePattern(scope->ownerClass)) {
        // Each instance reads the declaration again with its arguments, in
        // its own copy of a nested class too. A type the pattern uses
        // meanwhile is the dependent type the name denotes.
        NameNode *name = result.name;
        // For a dependent member the name is in the type, as the lookup had nothing to put into
        // the result.
        if (!name && result.type && result.type->kind == TK_TEMPLDEP &&
            static_cast<TemplDepType *>(result.type)->dtype == 1)
            name = static_cast<NameNode *>(static_cast<TemplDepType *>(result.type)->second);
        if (typenameSeen && result.type && name) {
            // With `typename` the name is a type, so the pattern gets a typedef for the dependent
            // type and later declarations in it can be parsed.
            TypedefEntry *e = newRecord<TypedefEntry>(true);
            std::memset(static_cast<void *>(e), 0, sizeof *e);
            e->kind = ENTRY_TYPEDEF;
            e->access = access;
            e->type = result.type;
            e->qual = result.typedefQuals;
            e->name = name;
            CScope_AddObject(scope, name, e);
        } else if (!typenameSeen && name && result.type && result.type->kind == TK_TEMPLDEP) {
            // The pattern's own declarations use the member through the
            // name (`char s[i];`) as the dependent name it stands for.
            Object *o = newRecord<Object>(true);
            o->otype = ENTRY_KIND_OBJECT;
            o->access = access;
            o->datatype = DATA_KIND_FUNCTION;
            o->nspace = scope;
            o->name = name;
            o->type = result.type;
            o->sclass = SCLASS_USING;
            CScope_AddObject(scope, name, o);
        }
        missingSemicolon();
        return;
    }
    if (result.type && result.type->kind == TK_TEMPLDEP) {
        // A local class of a template's body read where it is defined: the
        // instances read the body again and see the member.
        CTemplFunc_RefuseBody();
        CError_Error(241, result.name ? result.name->text : "");
        missingSemicolon();
        return;
    }
    // For an overload set each function is entered by itself; a tag in the same list is left out.
    if (result.objectList && result.objectList->next) {
        for (ScopeObjectList *n = result.objectList; n; n = n->next)
            if (kindOf(n) == ENTRY_OBJECT)
                CScope_AddUsingDeclaration(result.startClass, result.foundClass, scope, n->object, result.name, access);
    } else if (result.entry) {
        CScope_AddUsingDeclaration(result.startClass, result.foundClass, scope, result.entry, result.name, access);
    } else {
        CError_Error(101);
    }
    missingSemicolon();
}

// Carries out a pattern's using-declaration in an instance, where the qualifier is now a real
// class. It enters into the instance's member scope and so needs that to exist.
void CScope_ReplayUsingDeclaration(ClassType *instance, ClassType *qualifier, NameNode *name, uint8_t access)
{
    LookupResult result{};
    bool entered = false;
    if (qualifier->members && runMemberSearch(&result, qualifier, name, 0)) {
        ClassType *found = result.foundClass;
        // Only now can it be checked that the class named is a base, since the pattern's bases
        // depended on its parameters.
        if (!isBaseOrSame(found, instance)) {
            CError_Error(294, name->text, static_cast<Type *>(instance), 0);
            return;
        }
        for (ScopeObjectList *n = result.objectList; n; n = n->next) {
            uint8_t kind = kindOf(n);
            // Types are not entered here, only constants, member variables and objects.
            if (kind == ENTRY_ENUMCONST || kind == ENTRY_MEMBERVAR || kind == ENTRY_OBJECT) {
                CScope_AddUsingDeclaration(qualifier, found, instance->members, n->object, name, access);
                entered = true;
            }
        }
    }
    // Reached both when the name is missing in the qualifier and when it denotes nothing but
    // types.
    if (!entered)
        CError_Error(241, name->text);
}
