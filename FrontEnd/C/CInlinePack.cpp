// Packed function bodies: a form of a finished body that holds local
// numbers and statement indices instead of pointers, so that it outlives
// the function's pool and can be copied into any later function; the
// expression copier in its six modes.
#include "FrontEnd/C/CInline.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CFuncCtorInit.h"
#include "FrontEnd/C/CIRNames.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

// Marks a node whose object field holds no object but a local number.
constexpr uint32_t kPackedLocal = 0x4C4B4350;

// Takes the caller's __LINE__, so the report points at the check that failed. It does not return,
// so callers use the tested value straight afterwards without an else branch.
[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CInline", line); }

// Modes 0, 4 and 5 (plain copy, unpacking, expansion) build nodes for the function now being
// compiled and take function-pool memory. The others, 1 to 3 among them, build copies that must
// outlast that function.
bool isPoolMode(int mode) { return mode != 0 && mode != 4 && mode != 5; }

// Allocates from the pool the mode calls for. The zero fill matters to the callers: list cells
// made here end their list without a separate store to next, and fields nobody sets read as null
// or 0.
void *alloc(int mode, uint32_t size)
{
    void *p = isPoolMode(mode) ? Mem_GlobalAlloc(size) : Mem_FunctionAlloc(size);
    std::memset(p, 0, size);
    return p;
}

// A count of 0 still allocates one zeroed element, so a body without locals or statements gets a
// real array pointer that its loops never read through.
template <typename T> T *allocArray(int mode, size_t n)
{
    return static_cast<T *>(alloc(mode, uint32_t(sizeof(T) * (n ? n : 1))));
}

// What one copy (or one unpacking) needs besides the mode.
struct CopyState {
    // 0 copies into the function pool and 1 into the global pool. 2 and 3 pack, 4 unpacks a whole
    // body, 5 expands a packed tree into a caller. In this copier, 2 and 3 differ only in that 2
    // refuses a constructor initializer already built.
    int mode = 0;
    // Old node number to new one. It lives as long as the state, so nodes that shared a number
    // before the copy still share one after it, even across the statements of a body copied with a
    // single state.
    std::unordered_map<uint32_t, uint32_t> renumbered;
    // Packing: local numbers of the table; statement of each label.
    InlineBody *body = nullptr;
    // Set for packing only. indexOfLabel treats a null table as an internal error.
    const std::unordered_map<const Statement *, uint16_t> *indexOf = nullptr;
    // Unpacking and expansion: objects by local number, labels by index.
    const std::unordered_map<uint32_t, Object *> *objects = nullptr;
    // Has one entry per statement, null where the statement is not a label. labelAt rejects the
    // null entries, so an index to an ordinary statement is caught.
    const std::vector<CodeLabel *> *labels = nullptr;
};

// The state of the packing in progress (the local-reference service of the
// inline assembler reads it) and of the unpacking in progress.
InlineBody *gPacking;
// Objects of the body being unpacked, by packed local number. Null outside
// CInline_UnpackFunctionBody, which is how CInline_UnpackLocalRef detects a deferred request made
// at the wrong time.
std::unordered_map<uint32_t, Object *> *gUnpacked;

// Puts a module pointer back when its scope ends, also when an internal
// error unwinds through it.
template <typename T> struct Restore {
    T *&slot;
    T *saved;
    // The old pointer is saved in the initializer list, before the body overwrites the slot.
    // Nested uses therefore unwind to the outer value, not to null.
    Restore(T *&s, T *value) : slot(s), saved(s) { slot = value; }
    ~Restore() { slot = saved; }
    // A copy would put the old pointer back a second time, possibly after a later owner has set
    // the slot.
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;
};

// The entries of the body being packed by local number.
std::unordered_map<uint32_t, InlineLocal *> *gLocalIndex;
// The statements of the body being packed by position, for the assembler's
// label operands (its callback takes no context).
using StatementIndex = std::unordered_map<const Statement *, uint16_t>;
const StatementIndex *gStatementIndex;

InlineLocal *findLocal(InlineBody *body, uint32_t number)
{
    // The index describes only the body being packed, so the body is compared with gPacking before
    // it is used. For another body, or before the index is set, the table is searched in order.
    if (gLocalIndex && body == gPacking) {
        auto it = gLocalIndex->find(number);
        return it == gLocalIndex->end() ? nullptr : it->second;
    }
    for (int i = 0; i < body->localCount; ++i)
        if (body->locals[i].number == number)
            return &body->locals[i];
    return nullptr;
}

// Gives an old number one fresh unique number per state. If two nodes carry 7, the first draws a
// new number and the second gets the same one; a copy made with another state draws again, so two
// copies of one tree do not collide.
uint32_t renumber(CopyState &st, uint32_t old)
{
    // One lookup both finds and inserts; the 0 is a placeholder, replaced at once when the entry
    // is new.
    auto [it, added] = st.renumbered.try_emplace(old, 0);
    if (added)
        it->second = CParser_GetUniqueID();
    return it->second;
}

// Turns a packed statement index back into a label. An index past the table, or one whose
// statement is not a label, stops with an internal error instead of giving a jump without a
// target.
CodeLabel *labelAt(const std::vector<CodeLabel *> *labels, uint32_t index)
{
    if (!labels || index >= labels->size() || !(*labels)[index])
        internal(__LINE__);
    return (*labels)[index];
}

// The reverse of labelAt: a label becomes the position of the statement it marks. The label must
// already be attached to its statement, because the table is keyed by statement and not by label.
uint16_t indexOfLabel(const CopyState &st, const CodeLabel *label)
{
    if (!label || !label->stmt || !st.indexOf)
        internal(__LINE__);
    auto it = st.indexOf->find(label->stmt);
    // A jump to a label that is not in the body cannot be packed: it would
    // go to the body's first statement.
    if (it == st.indexOf->end())
        internal(__LINE__);
    return it->second;
}

ENode *copy(CopyState &st, ENode *e);

// Copies the cells in their order, each node through copy. The tail pointer starts at head, so the
// first cell needs no special case and an empty list gives null.
ENodeList *copyList(CopyState &st, ENodeList *list)
{
    ENodeList *head = nullptr, **tail = &head;
    for (ENodeList *a = list; a; a = a->next) {
        auto *cell = static_cast<ENodeList *>(alloc(st.mode, sizeof(ENodeList)));
        cell->node = copy(st, a->node);
        *tail = cell;
        tail = &cell->next;
    }
    return head;
}

// A local object's node in the packed form, or the object a packed node
// stands for in the function it is copied into.
void mapLocal(CopyState &st, ENode *c)
{
    switch (st.mode) {
    case 2:
    case 3:
        // Only objects local to the function are turned into numbers; globals and functions keep
        // their pointer in the packed node. The number goes into the node's number field, and the
        // mark in reserved tells readers that the object field is no longer valid.
        if (c->object && c->object->datatype == DATA_KIND_LOCAL) {
            // A local absent from the body's table could not be found again when unpacking, so it
            // is refused while the function is still at hand.
            if (!findLocal(st.body, c->object->localNumber))
                internal(__LINE__);
            c->number = c->object->localNumber;
            c->object = nullptr;
            c->reserved = kPackedLocal;
        }
        break;
    case 4:
        // Undoes the packing, clearing mark and number so that the node looks like one the parser
        // made. Nodes without the mark refer to non-local objects and pass unchanged.
        if (c->reserved == kPackedLocal) {
            auto it = st.objects->find(c->number);
            if (it == st.objects->end())
                internal(__LINE__);
            c->object = it->second;
            c->reserved = 0;
            c->number = 0;
        }
        break;
    default:
        // Modes 0 and 1 have no table to resolve a packed local with, so meeting one is an error.
        // Mode 5 does not get here with one, since copy handles it earlier and returns.
        if (c->reserved == kPackedLocal)
            internal(__LINE__);
        break;
    }
}

// Duplicates a node field by field, then replaces the parts that cannot be shared: the children
// and argument lists first, then whatever the node type keeps elsewhere. Pointers not treated
// below, such as the node's type, are shared with the source.
ENode *copy(CopyState &st, ENode *e)
{
    if (!e)
        return nullptr;
    // A statement node is refused for packing and unpacking, because its operand is not something
    // the copier below duplicates. The other modes copy it as a plain node.
    if (e->type >= ENODE_TYPE_COUNT || ((st.mode >= 2 && st.mode <= 4) && e->type == ESTMT))
        internal(__LINE__);
    // This has to be decided at the load, before its operand is copied: the bare reference below
    // it has no object to become when the argument is substituted. With `return a + 1` called with
    // 5, the load of a becomes a copy of 5 and the tree reads 5 + 1.
    if (st.mode == 5 && e->type == EINDIRECT && e->left && e->left->reserved == kPackedLocal) {
        // A read of a read-only argument is the actual argument itself.
        Object *replacement = nullptr;
        ENode *substitute = nullptr;
        if (!CInline_ExpansionLocal(e->left->number, &replacement, &substitute))
            internal(__LINE__);
        if (!replacement) {
            if (!substitute)
                internal(__LINE__);
            // The substitute belongs to the caller's tree and is not packed, so it is copied in
            // mode 0. Its own state gives each use of the argument its own renumbering, separate
            // from the body's.
            CopyState fresh;
            return copy(fresh, substitute);
        }
    }
    if (st.mode == 5 && e->reserved == kPackedLocal) {
        Object *replacement = nullptr;
        ENode *substitute = nullptr;
        if (!CInline_ExpansionLocal(e->number, &replacement, &substitute))
            internal(__LINE__);
        // Without an object only a scope marker can be satisfied, and it becomes a harmless zero
        // constant. A plain reference here needs an address the argument's value does not have;
        // markPacked clears readOnly for such uses so that the argument is given an object.
        if (!replacement) {
            // A substituted argument has no lifetime of its own.
            if (!substitute || e->type == EOBJREF)
                internal(__LINE__);
            return CExpr_NewIntZero();
        }
        // The node is a leaf in this form, so it is copied flat and given the object made for this
        // expansion, without walking children.
        auto *c = static_cast<ENode *>(alloc(0, sizeof(ENode)));
        *c = *e;
        c->object = replacement;
        c->reserved = 0;
        c->number = 0;
        return c;
    }
    auto *c = static_cast<ENode *>(alloc(st.mode, sizeof(ENode)));
    *c = *e;
    c->left = copy(st, e->left);
    c->right = copy(st, e->right);
    c->third = copy(st, e->third);
    c->fourth = copy(st, e->fourth);
    c->args = copyList(st, e->args);
    c->args2 = copyList(st, e->args2);
    switch (e->type) {
    case EOBJREF:
    case ESCOPEBEGIN:
    case ESCOPEEND: mapLocal(st, c); break;
    case ESTRINGCONST:
        // Long-lived copies take their own bytes, because the string may sit in the function's
        // pool. Copies into the current function go on sharing the source's bytes.
        if (e->string && isPoolMode(st.mode)) {
            char *bytes = static_cast<char *>(alloc(st.mode, e->length ? e->length : 1));
            std::memcpy(bytes, e->string, e->length);
            c->string = bytes;
        }
        break;
    case ENULLCHECK:
    case EPRECOMP: c->number = renumber(st, e->number); break;
    case ECOMPOUNDLITERAL:
        // The literal's bytes outlive the function whose body holds it.
        if (isPoolMode(st.mode) && e->payload) {
            const auto *from = static_cast<const InitImage *>(e->payload);
            // The image header is duplicated first, and then each part that points into the
            // function's pool is replaced. The dynamic initializers are dropped;
            // CInline_CanPackBody has already turned away a literal that has any.
            auto *image = static_cast<InitImage *>(alloc(st.mode, sizeof(InitImage)));
            *image = *from;
            image->dynamics = nullptr;
            image->lastDynamic = nullptr;
            if (from->data && from->position > 0) {
                image->data = static_cast<uint8_t *>(alloc(st.mode, uint32_t(from->position)));
                std::memcpy(image->data, from->data, size_t(from->position));
                // The new buffer holds exactly the bytes written so far, so its capacity is cut to
                // that length; the source's larger capacity would allow writes past its end.
                image->capacity = from->position;
            }
            InitReloc **tail = &image->relocs;
            for (const InitReloc *r = from->relocs; r; r = r->next) {
                auto *n = static_cast<InitReloc *>(alloc(st.mode, sizeof(InitReloc)));
                *n = *r;
                // The flat copy still points at the source's next record. Clearing it ends the new
                // chain here until another record is appended.
                n->next = nullptr;
                *tail = n;
                tail = &n->next;
            }
            c->payload = image;
        }
        break;
    case EOBJACCESS:
        // A function name a template body calls with dependent arguments:
        // its lookup's record lives as long as the copy.
        if (e->payload) {
            const auto *from = static_cast<const CallInfo *>(e->payload);
            // The flat copy leaves candidates and templateArgs pointing at the source's lists.
            // Each loop below rebuilds one of them, and the null stored after it ends the new
            // list, also when the source's list was empty.
            auto *info = static_cast<CallInfo *>(alloc(st.mode, sizeof(CallInfo)));
            *info = *from;
            ScopeObjectList **tail = &info->candidates;
            for (const ScopeObjectList *l = from->candidates; l; l = l->next) {
                auto *cell = static_cast<ScopeObjectList *>(alloc(st.mode, sizeof(ScopeObjectList)));
                // Only the list cell is new. The candidate objects themselves are shared with the
                // source.
                cell->object = l->object;
                *tail = cell;
                tail = &cell->next;
            }
            *tail = nullptr;
            TemplArg **argTail = reinterpret_cast<TemplArg **>(&info->templateArgs);
            for (const TemplArg *a = static_cast<const TemplArg *>(from->templateArgs); a; a = a->next) {
                auto *arg = static_cast<TemplArg *>(alloc(st.mode, sizeof(TemplArg)));
                *arg = *a;
                arg->expr = copy(st, a->expr);
                *argTail = arg;
                argTail = &arg->next;
            }
            *argTail = nullptr;
            // The object expression is part of the tree and may name locals, so it goes through
            // the same copier and gets the same mapping as the children.
            info->object = copy(st, from->object);
            c->payload = info;
        }
        break;
    case ECTORINIT:
        // A template constructor's initializers: each entry is kept as
        // written (its arguments, base type or the template's member), and
        // is built only once the instance's arguments are put in.
        if (e->payload) {
            CtorInitializer *first = nullptr, **tail = &first;
            for (const auto *from = static_cast<const CtorInitializer *>(e->payload); from; from = from->next) {
                // In mode 2 the entry must still be as written: a built one already holds the
                // result for one particular class, which is no pattern for later instances.
                if (from->built && st.mode == 2)
                    internal(__LINE__);
                auto *entry = static_cast<CtorInitializer *>(alloc(st.mode, sizeof(CtorInitializer)));
                *entry = *from;
                entry->next = nullptr;
                // Arguments and expression are copied with the current state, so locals and labels
                // inside them are mapped like those in the rest of the tree.
                entry->arguments = copyList(st, from->arguments);
                entry->expression = copy(st, from->expression);
                *tail = entry;
                tail = &entry->next;
            }
            c->payload = first;
        }
        break;
    case ETEMP:
        if (st.mode == 4)
            c->number = renumber(st, e->number);
        break;
    case ELABEL:
        // Packing replaces the pointer by the statement index, and unpacking or expansion looks it
        // up again. Modes 0 and 1 stay within a body that still has its labels, so they keep the
        // pointer.
        if (st.mode == 2 || st.mode == 3) {
            c->number = indexOfLabel(st, e->label);
            c->label = nullptr;
        } else if (st.mode == 4 || st.mode == 5) {
            c->label = labelAt(st.labels, e->number);
            c->number = 0;
        }
        break;
    default: break;
    }
    return c;
}

// Kinds whose value is one integer-like word. Two of them with equal size can stand in for each
// other bit for bit, which readsWhole relies on.
bool isWord(const Type *t)
{
    return t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER || t->kind == TK_MEMBERPOINTER;
}

// Whether a load of type `read` of an argument of type `argument` is the
// argument's own value.
bool readsWhole(Type *read, Type *argument)
{
    if (!read || !argument || CParser_IsSameType(read, argument))
        return true;
    return isWord(read) && isWord(argument) && read->size == argument->size;
}

// The read-only marks and referenced marks of a packed tree.
void markPacked(InlineBody *body, ENode *e, bool addressed)
{
    if (!e)
        return;
    // Any mention counts as a reference, scope markers included. Only an object reference used as
    // an address takes readOnly away, so a marker alone does not force an object for the argument.
    if (e->reserved == kPackedLocal) {
        InlineLocal *l = findLocal(body, e->number);
        if (!l)
            internal(__LINE__);
        l->referenced = 1;
        if (addressed && e->type == EOBJREF)
            l->readOnly = 0;
        return;
    }
    // The range tests depend on the order of the node types: the increments and decrements come
    // first, up to EPREDEC, and the assignments lie between EASS and EORASS.
    uint8_t k = e->type;
    bool modifies = k <= EPREDEC || (k >= EASS && k <= EORASS);
    if (k == EINDIRECT) {
        // A load reads through its operand: an object reference under it is
        // not an address that escapes. A load of a structure or a floating
        // type other than the argument's own (the member at offset 0 of a
        // structure, a union's member) reads the argument's bytes as another
        // value, which the actual argument's value cannot replace; integer
        // and pointer words of one size are the same bits.
        if (e->left && e->left->reserved == kPackedLocal) {
            const InlineLocal *l = findLocal(body, e->left->number);
            markPacked(body, e->left, l && !readsWhole(e->rtype, l->type));
            return;
        }
        // The operand is computed, as in a load through `&x + 4`. A local named directly inside it
        // is then used as an address, while a load nested in it is judged on its own when the walk
        // reaches it.
        markPacked(body, e->left, true);
        return;
    }
    if (modifies) {
        // The target of an assignment or an increment is written.
        ENode *target = e->left;
        if (target && target->type == EINDIRECT && target->left && target->left->reserved == kPackedLocal)
            markPacked(body, target->left, true);
        else
            markPacked(body, target, true);
        markPacked(body, e->right, true);
        return;
    }
    if (k == ESCOPEBEGIN || k == ESCOPEEND)
        return;
    markPacked(body, e->left, true);
    markPacked(body, e->right, true);
    markPacked(body, e->third, true);
    markPacked(body, e->fourth, true);
    for (ENodeList *a = e->args; a; a = a->next)
        markPacked(body, a->node, true);
    for (ENodeList *a = e->args2; a; a = a->next)
        markPacked(body, a->node, true);
}

// Which operands of an exception action are local objects (bit n-1 for
// operand n) and which are labels.
struct ActionOperands {
    uint8_t locals, labels;
};
// Operand kinds by action kind, as bit masks. For kind 13, locals 0x03 means op1 and op2, and
// labels 0x44 means op3 and op7. Kinds 16 and 18 have neither, so their operands are copied as
// they are. An unlisted kind is an internal error; callers that want to answer false test the
// range first.
ActionOperands actionOperands(uint8_t kind)
{
    switch (kind) {
    case 1:
    case 4:
    case 10:
    case 11: return {0x01, 0};
    case 2: return {0x03, 0};
    case 3:
    case 7:
    case 17: return {0x01, 0};
    case 5: return {0x01, 0};
    case 6: return {0x0F, 0};
    case 8:
    case 21: return {0x03, 0};
    case 9:
    case 19: return {0x01, 0};
    case 12: return {0x05, 0};
    case 13: return {0x03, 0x44};
    case 14:
    case 22: return {0x01, 0};
    case 15: return {0x08, 0x04};
    case 16:
    case 18: return {0, 0};
    case 20: return {0x05, 0};
    default: internal(__LINE__);
    }
}

// Lets loops address the operands by number. n counts from 0, so n is 0 for op1 and matches bit 0
// of the masks; it must stay below 7.
uintptr_t *operand(EHActionRecord *a, int n)
{
    uintptr_t *ops[] = {&a->op1, &a->op2, &a->op3, &a->op4, &a->op5, &a->op6, &a->op7};
    return ops[n];
}

// Chains share their tails: each record is packed (or unpacked) once, so
// that the copies share them as the originals do.
using ActionMap = std::unordered_map<const EHActionRecord *, EHActionRecord *>;

// Copies a chain into the global pool with objects and labels turned into numbers. If chains A, C
// and B, C share the record C, the first call enters C in `done` and the second links B's copy to
// that same C.
EHActionRecord *packActions(InlineBody *body, EHActionRecord *chain, ActionMap &done, const CopyState &st)
{
    if (!chain)
        return nullptr;
    if (auto it = done.find(chain); it != done.end())
        return it->second;
    // Mode 1 is passed only to choose the global pool, whichever of the packing modes is in use.
    auto *p = static_cast<EHActionRecord *>(alloc(1, sizeof(EHActionRecord)));
    *p = *chain;
    ActionOperands ops = actionOperands(chain->kind);
    for (int n = 0; n < 7; ++n) {
        uintptr_t *slot = operand(p, n);
        // A null object becomes 0. A label becomes its index plus one, so that a label on the
        // first statement is stored as 1 and 0 still means no label.
        if (ops.locals & (1u << n)) {
            auto *o = reinterpret_cast<Object *>(*slot);
            *slot = o ? CInline_PackLocalRef(o) : 0;
        } else if ((ops.labels & (1u << n)) && *slot) {
            *slot = uintptr_t(indexOfLabel(st, reinterpret_cast<CodeLabel *>(*slot))) + 1;
        }
    }
    p->next = packActions(body, chain->next, done, st);
    done.emplace(chain, p);
    return p;
}

}  // namespace

bool CInline_IsPackedLocalRef(const ENode *node) { return node && node->reserved == kPackedLocal; }

// Used for exception actions and assembler operands. Both need a real object where the body is
// expanded, so the local loses readOnly and its argument can no longer be replaced by a mere
// value. Valid only while a body is being packed, and only for a local of that body; null gives 0.
uint32_t CInline_PackLocalRef(Object *local)
{
    if (!local)
        return 0;
    if (!gPacking || local->datatype != DATA_KIND_LOCAL)
        internal(__LINE__);
    InlineLocal *l = findLocal(gPacking, local->localNumber);
    if (!l)
        internal(__LINE__);
    l->referenced = 1;
    l->readOnly = 0;
    return local->localNumber;
}

// `deferred` chooses the table: true for the body being unpacked as a whole, false for the
// expansion in progress. Number 0 is the stored form of no object and gives null in both cases.
Object *CInline_UnpackLocalRef(uint32_t number, bool deferred)
{
    if (number == 0)
        return nullptr;
    if (deferred) {
        if (!gUnpacked)
            internal(__LINE__);
        auto it = gUnpacked->find(number);
        if (it == gUnpacked->end())
            internal(__LINE__);
        return it->second;
    }
    Object *replacement = nullptr;
    ENode *substitute = nullptr;
    // An action or operand needs an object, so an argument that was substituted by an expression
    // is an error here. CInline_PackLocalRef prevents it by clearing readOnly.
    if (!CInline_ExpansionLocal(number, &replacement, &substitute) || !replacement)
        internal(__LINE__);
    return replacement;
}

// Finds the position by walking the list, counting from 0 for `first`. A statement that is not in
// the list is an internal error, so callers need not test the result.
uint16_t CInline_StatementIndex(Statement *first, Statement *statement)
{
    uint16_t i = 0;
    for (Statement *s = first; s; s = s->next, ++i)
        if (s == statement)
            return i;
    internal(__LINE__);
}

// Decides how far a body can be expanded: not at all, as statements, or as a single expression.
// `return a + 1;` alone is an expression body; adding an if brings in a conditional jump and makes
// it a statement body.
uint8_t CInline_InlineClass(Statement *statements, Object *function)
{
    auto *ft = static_cast<FunctionType *>(function->type);
    if (ft->flags & FUNC_FLAGS_NOINLINE)
        return INLINE_CLASS_NONE;
    // Tells whether a value of this type needs a destructor call. Such arguments, and such results
    // returned through a hidden argument, rule out inlining.
    auto destroyed = [](Type *t) { return t && t->kind == TK_CLASS && CClass_Destructor(static_cast<ClassType *>(t)); };
    if (CMach_PassResultInHiddenArg(ft) && destroyed(ft->result))
        return INLINE_CLASS_NONE;
    for (FunctionParam *p = ft->args; p; p = p->next) {
        if (p == &CDecl_EllipsisParam)
            return INLINE_CLASS_NONE;
        // The old-style marker ends the list; no parameter with a type follows it.
        if (p == &CDecl_OldStyleParam)
            break;
        if (destroyed(p->type))
            return INLINE_CLASS_NONE;
    }
    // Starts from the best class; the statements below can only lower it.
    uint8_t cls = INLINE_CLASS_EXPRESSION;
    bool isVoid = !ft->result || ft->result->kind == TK_VOID;
    for (Statement *s = statements; s; s = s->next) {
        if (s->actions)
            return INLINE_CLASS_STATEMENTS;
        switch (s->type) {
        case ST_EXPRESSION: break;
        case ST_RETURN:
            // An expression can stand for the body only if the return is the last statement and
            // yields a value where one is due. A return in the middle would need a jump to the
            // end.
            if (s->next || (!s->expr && !isVoid))
                return INLINE_CLASS_STATEMENTS;
            break;
        case ST_GOTOEXPR:
            // A computed jump can be carried over only when its operand is directly a label, which
            // the copier can map to the new body's label.
            if (!s->expr || s->expr->type != ELABEL)
                return INLINE_CLASS_NONE;
            return INLINE_CLASS_STATEMENTS;
        default: cls = INLINE_CLASS_STATEMENTS; break;
        }
    }
    return cls;
}

// Asks beforehand what packing would answer with an internal error, so a caller can leave the body
// unpacked instead. It reads CFunc_Arguments and CFunc_Locals, so it must run while the body's
// function is still the current one.
bool CInline_CanPackBody(Statement *statements)
{
    std::unordered_map<uint32_t, bool> known;
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        known[a->object->localNumber] = true;
    for (ObjectList *l = CFunc_Locals; l; l = l->next)
        if (l->object->datatype == DATA_KIND_LOCAL) {
            // Locals with another storage class, such as static ones, have no place in the packed
            // flags, and the packer stops on them.
            uint16_t sc = l->object->sclass;
            if (sc != SCLASS_NONE && sc != SCLASS_AUTO && sc != SCLASS_REGISTER)
                return false;
            known[l->object->localNumber] = true;
        }
    struct Check {
        std::unordered_map<uint32_t, bool> *known;
        bool ok = true;
    } check{&known};
    // The walker takes a plain function and a context pointer, so the lambda captures nothing and
    // reaches its results through ctx.
    auto visit = [](ENode *e, void *ctx) {
        auto *c = static_cast<Check *>(ctx);
        switch (e->type) {
        case EOBJREF:
        case ESCOPEBEGIN:
        case ESCOPEEND:
            // A local that is not in this function's lists belongs to some other function, and its
            // number would mean nothing in the packed table.
            if (e->object && e->object->datatype == DATA_KIND_LOCAL && !c->known->count(e->object->localNumber))
                c->ok = false;
            break;
        // Their operands live outside the tree.
        case EOBJACCESS:
        case ETEMPLDEP:
        case ECTORINIT:
        case ESTMT:
        case EINSTRUCTION:
        case EMFPOINTER: c->ok = false; break;
        case ECOMPOUNDLITERAL:
            // Its bytes are copied with it; a literal that needs code was
            // made code when it was read.
            if (!e->payload || static_cast<const InitImage *>(e->payload)->dynamics)
                c->ok = false;
            break;
        // A label without a statement has no index to be stored under.
        case ELABEL:
            if (!e->label || !e->label->stmt)
                c->ok = false;
            break;
        default:
            if (e->type >= ENODE_TYPE_COUNT || e->type > EINSTRUCTION)
                c->ok = false;
            break;
        }
    };
    for (Statement *s = statements; s && check.ok; s = s->next) {
        if (s->type > ST_ASM || s->type == 0)
            return false;
        // The assembler names only this function's own locals, which the
        // loop above has accepted.
        if (s->type == ST_ASM) {
            if (!InlineAsm_StatementInst(s))
                return false;
            continue;
        }
        // Cases that wait for template arguments are refused here, although the packer itself can
        // store them.
        if (s->type == ST_SWITCH && (!s->switchInfo || s->switchInfo->dependentcases))
            return false;
        if (s->expr)
            CExpr_WalkExpr(s->expr, visit, &check);
        for (EHActionRecord *a = s->actions; a && check.ok; a = a->next) {
            if (a->kind < 1 || a->kind > 21)
                return false;
            ActionOperands ops = actionOperands(a->kind);
            for (int n = 0; n < 7; ++n)
                if (ops.locals & (1u << n)) {
                    // The operand is only an object pointer where the mask says so, which is why
                    // the mask is tested before the cast. A null operand is accepted, since
                    // packing stores it as 0.
                    auto *o = reinterpret_cast<Object *>(*operand(a, n));
                    if (o && (o->datatype != DATA_KIND_LOCAL || !known.count(o->localNumber)))
                        return false;
                }
        }
    }
    return check.ok;
}

// Builds the packed form in three steps whose order matters: the table of locals, then the index
// of the statements, then the statements themselves, whose expressions need both tables. The
// function must still be current, as its locals are read from CFunc_Arguments and CFunc_Locals.
void CInline_PackFunctionBody(InlineBody *body, Statement *statements, Object *function, bool poolStrings)
{
    std::memset(body, 0, sizeof *body);
    CMach_SaveBackEndOptions(body->options);
    if (copts.sym)
        body->declarationPos = CParser_DeclarationPosition;
    body->inlineClass = CInline_InlineClass(statements, function);

    std::vector<InlineLocal> locals;
    // Turns one object into a table entry. The low flag bits hold the storage class as 0 for none,
    // 1 for register and 2 for auto; CInline_UnpackFunctionBody indexes an array with the same
    // values, so the two must change together.
    auto addLocal = [&locals](Object *o, bool argument) {
        InlineLocal l{};
        l.name = o->name;
        l.type = o->type;
        l.qual = o->qual;
        l.number = o->localNumber;
        switch (o->sclass) {
        case SCLASS_NONE: break;
        case SCLASS_REGISTER: l.flags |= 1; break;
        case SCLASS_AUTO: l.flags |= 2; break;
        default: internal(__LINE__);
        }
        if (argument)
            l.flags |= INLINE_LOCAL_ARGUMENT;
        if (o->flags & OBJECT_FLAGS_NEEDED)
            l.flags |= INLINE_LOCAL_NEEDED;
        l.reg = uint8_t(o->registerNumber);
        // Arguments start as read only and lose it when markPacked or CInline_PackLocalRef meets a
        // use that needs an object. Other locals never have it.
        l.readOnly = argument;
        if (const SourceRef *at = CFunc_DeclaringPosition(o))
            l.position = *at;
        locals.push_back(l);
    };
    // Arguments go in first, so they fill the first argumentCount entries. CInline_CheckLoadedBody
    // insists on this order.
    for (ObjectList *a = CFunc_Arguments; a; a = a->next) {
        addLocal(a->object, true);
        ++body->argumentCount;
    }
    // A local entered twice in the function's list (a try block's
    // exception record is) is one local of the body.
    std::unordered_map<const Object *, bool> listed;
    for (ObjectList *l = CFunc_Locals; l; l = l->next)
        if (l->object->datatype == DATA_KIND_LOCAL && listed.emplace(l->object, true).second)
            addLocal(l->object, false);
    body->localCount = int16_t(locals.size());
    // The entries are gathered in a vector and then moved to their final array. Pointers to them
    // are taken only from that array, because the vector's storage moves as it grows.
    body->locals = allocArray<InlineLocal>(1, locals.size());
    for (size_t i = 0; i < locals.size(); ++i)
        body->locals[i] = locals[i];

    // All statements are numbered before any is packed, so that a forward jump finds the index of
    // its target.
    std::unordered_map<const Statement *, uint16_t> indexOf;
    uint16_t count = 0;
    for (Statement *s = statements; s; s = s->next) {
        if (s->type == 0 || s->type > ST_ASM)
            internal(__LINE__);
        indexOf.emplace(s, count++);
    }
    body->statementCount = int16_t(count);
    body->statements = allocArray<InlineStatement>(1, count);

    // From here until the function returns, CInline_PackLocalRef and findLocal work on this body.
    // Both pointers are put back on every way out, which lets one packing run inside another.
    Restore<InlineBody> packing(gPacking, body);
    std::unordered_map<uint32_t, InlineLocal *> index;
    for (int n = 0; n < body->localCount; ++n)
        index.emplace(body->locals[n].number, &body->locals[n]);
    Restore<std::unordered_map<uint32_t, InlineLocal *>> indexed(gLocalIndex, &index);
    CopyState st;
    st.mode = poolStrings ? 3 : 2;
    st.body = body;
    st.indexOf = &indexOf;
    ActionMap actions;
    // The marks are read from the packed copy, because only there do locals carry the mark and
    // number that markPacked looks for. The source tree is left as it was.
    auto pack = [&](ENode *e) {
        ENode *c = copy(st, e);
        markPacked(body, c, true);
        return c;
    };
    uint16_t i = 0;
    for (Statement *s = statements; s; s = s->next, ++i) {
        InlineStatement &p = body->statements[i];
        p.kind = s->type;
        p.flags = s->flags;
        p.weight = s->loopWeight;
        p.position = s->sourcePos;
        // One map serves all statements, which is what lets chains on different statements share
        // their packed tails.
        p.actions = packActions(body, s->actions, actions, st);
        switch (s->type) {
        case ST_GOTO: p.target = indexOfLabel(st, s->label); break;
        case ST_IFGOTO:
        case ST_IFNGOTO:
            p.expr = pack(s->expr);
            p.target = indexOfLabel(st, s->label);
            break;
        case ST_EXPRESSION:
        case ST_BEGINCATCH:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR:
        case ST_GOTOEXPR:
        case ST_RETURN: p.expr = pack(s->expr); break;
        case ST_ASM: {
            // The assembler takes plain function pointers, so the index has to be reached through
            // a module pointer for the time of the call.
            Restore<const StatementIndex> indexing(gStatementIndex, &indexOf);
            auto index = [](Statement *target) -> int32_t {
                auto it = gStatementIndex->find(target);
                // -1 says that the operand names no statement of this body. The check of a loaded
                // body reads -1 as no label.
                return it == gStatementIndex->end() ? -1 : int32_t(it->second);
            };
            auto number = [](Object *local) { return int32_t(CInline_PackLocalRef(local)); };
            InlineAsm_PackAsmStatement(s, index, number, &p.asmBlock, &p.asmSize);
            break;
        }
        case ST_SWITCH: {
            SwitchInfo *info = s->switchInfo;
            auto *sw = static_cast<InlineSwitch *>(alloc(1, sizeof(InlineSwitch)));
            // The selector is kept in the switch record and the statement's own expr stays null,
            // so unpacking must take it from there.
            sw->expr = pack(s->expr);
            sw->type = info->type;
            sw->defaultTarget = indexOfLabel(st, info->defaultlabel);
            std::vector<SwitchCase *> cases;
            for (SwitchCase *c = info->cases; c; c = c->next)
                cases.push_back(c);
            // A template body keeps the cases whose values wait for the
            // instance's arguments as expressions, after the value cases.
            std::vector<DependentCase *> dependent;
            for (auto *d = static_cast<DependentCase *>(info->dependentcases); d; d = d->next)
                dependent.push_back(d);
            sw->valueCases = int16_t(cases.size());
            sw->exprCases = int16_t(dependent.size());
            sw->cases = allocArray<InlineSwitchCase>(1, cases.size() + dependent.size());
            for (size_t n = 0; n < cases.size(); ++n) {
                sw->cases[n].target = indexOfLabel(st, cases[n]->label);
                sw->cases[n].low = cases[n]->low;
                sw->cases[n].high = cases[n]->high;
            }
            for (size_t n = 0; n < dependent.size(); ++n) {
                // Dependent cases follow the value cases in one array. With 3 value cases, the
                // first dependent one is entry 3; readers find it by valueCases, and isExpression
                // has to agree.
                InlineSwitchCase &c = sw->cases[cases.size() + n];
                c.target = indexOfLabel(st, dependent[n]->label);
                c.isExpression = 1;
                c.lowExpr = pack(dependent[n]->lowexpr);
                // A dependent case may have no upper expression; null is kept as null so that the
                // unpacked case looks the same.
                c.highExpr = dependent[n]->highexpr ? pack(dependent[n]->highexpr) : nullptr;
            }
            p.switchInfo = sw;
            break;
        }
        default: break;
        }
    }
}

// Rebuilds a packed body as the current function's own: new objects for the locals, statements and
// labels in the function pool, and CFunc_Arguments replaced by the body's arguments. The packed
// body is only read, so it can be unpacked again for another function.
Statement *CInline_UnpackFunctionBody(Object *function, InlineBody *body)
{
    (void)function;
    std::unordered_map<uint32_t, Object *> objects;
    ObjectList *args = nullptr, **argTail = &args;
    for (int i = 0; i < body->localCount; ++i) {
        const InlineLocal &l = body->locals[i];
        Object *o = CParser_NewLocalObject(nullptr, false, CParser_IsConstType(l.type, l.qual));
        o->name = l.name;
        o->type = l.type;
        o->qual = l.qual;
        // The packed number stays the new object's local number, and it is also the key by which
        // the nodes and actions find the object.
        o->localNumber = l.number;
        static const uint16_t kSclass[] = {SCLASS_NONE, SCLASS_REGISTER, SCLASS_AUTO};
        if ((l.flags & INLINE_LOCAL_SCLASS_MASK) == 3)
            internal(__LINE__);
        o->sclass = kSclass[l.flags & INLINE_LOCAL_SCLASS_MASK];
        if (l.flags & INLINE_LOCAL_NEEDED)
            o->flags |= OBJECT_FLAGS_NEEDED;
        o->registerNumber = l.reg;
        if (l.position.source)
            CFunc_SetDeclaringPosition(o, l.position);
        objects[l.number] = o;
        // Arguments are collected in table order, which is their declared order, and published
        // together below; the other locals are registered one by one.
        if (l.flags & INLINE_LOCAL_ARGUMENT) {
            auto *cell = static_cast<ObjectList *>(alloc(0, sizeof(ObjectList)));
            cell->object = o;
            *argTail = cell;
            argTail = &cell->next;
        } else {
            CFunc_SetupLocalObject(o);
        }
        CFunc_SetupLocalVarInfo(o);
    }
    CFunc_Arguments = args;

    // The first pass makes every statement and label empty, the second fills them in. A goto from
    // statement 0 to a label at statement 5 therefore finds its target already made.
    std::vector<CodeLabel *> labels(size_t(body->statementCount), nullptr);
    std::vector<Statement *> made(size_t(body->statementCount), nullptr);
    for (int i = 0; i < body->statementCount; ++i) {
        auto *s = static_cast<Statement *>(alloc(0, sizeof(Statement)));
        made[size_t(i)] = s;
        if (body->statements[i].kind == ST_LABEL) {
            CodeLabel *l = CFunc_NewLabel();
            l->stmt = s;
            labels[size_t(i)] = l;
        }
    }
    // Needed before the second pass, since actions and assembler operands look their objects up
    // through this pointer.
    Restore<std::unordered_map<uint32_t, Object *>> unpacking(gUnpacked, &objects);
    // A single state serves the whole body, so nodes in different statements that share a number
    // still share one after renumbering.
    CopyState st;
    st.mode = 4;
    st.objects = &objects;
    st.labels = &labels;
    ActionMap actions;
    // A std::function because it calls itself for the rest of the chain. The map keeps shared
    // tails shared, as in packing.
    std::function<EHActionRecord *(EHActionRecord *)> unpackActions = [&](EHActionRecord *chain) -> EHActionRecord * {
        if (!chain)
            return nullptr;
        if (auto it = actions.find(chain); it != actions.end())
            return it->second;
        auto *a = static_cast<EHActionRecord *>(alloc(0, sizeof(EHActionRecord)));
        *a = *chain;
        ActionOperands ops = actionOperands(chain->kind);
        for (int n = 0; n < 7; ++n) {
            uintptr_t *slot = operand(a, n);
            // A slot with 0 gives a null object or stays 0 as no label. Otherwise a label slot
            // holds the index plus one, so 1 leads to statement 0.
            if (ops.locals & (1u << n))
                *slot = reinterpret_cast<uintptr_t>(CInline_UnpackLocalRef(uint32_t(*slot), true));
            else if ((ops.labels & (1u << n)) && *slot)
                *slot = reinterpret_cast<uintptr_t>(labelAt(&labels, uint32_t(*slot - 1)));
        }
        a->next = unpackActions(chain->next);
        actions.emplace(chain, a);
        return a;
    };
    for (int i = 0; i < body->statementCount; ++i) {
        const InlineStatement &p = body->statements[i];
        Statement *s = made[size_t(i)];
        // The list is linked by position, so packed indices and the order of the new list agree.
        s->next = i + 1 < body->statementCount ? made[size_t(i) + 1] : nullptr;
        s->type = p.kind;
        s->flags = p.flags;
        s->loopWeight = p.weight;
        s->sourcePos = p.position;
        s->actions = unpackActions(p.actions);
        s->expr = copy(st, p.expr);
        switch (p.kind) {
        case ST_LABEL: s->label = labels[size_t(i)]; break;
        case ST_GOTO:
        case ST_IFGOTO:
        case ST_IFNGOTO: s->label = labelAt(&labels, p.target); break;
        case ST_SWITCH: {
            InlineSwitch *sw = p.switchInfo;
            auto *info = static_cast<SwitchInfo *>(alloc(0, sizeof(SwitchInfo)));
            info->type = sw->type;
            info->defaultlabel = labelAt(&labels, sw->defaultTarget);
            SwitchCase **tail = &info->cases;
            for (int n = 0; n < sw->valueCases; ++n) {
                auto *c = static_cast<SwitchCase *>(alloc(0, sizeof(SwitchCase)));
                c->label = labelAt(&labels, sw->cases[n].target);
                c->low = sw->cases[n].low;
                c->high = sw->cases[n].high;
                *tail = c;
                tail = &c->next;
            }
            auto **dependentTail = reinterpret_cast<DependentCase **>(&info->dependentcases);
            for (int n = 0; n < sw->exprCases; ++n) {
                const InlineSwitchCase &k = sw->cases[sw->valueCases + n];
                auto *d = static_cast<DependentCase *>(alloc(0, sizeof(DependentCase)));
                d->label = labelAt(&labels, k.target);
                d->lowexpr = copy(st, k.lowExpr);
                d->highexpr = k.highExpr ? copy(st, k.highExpr) : nullptr;
                d->next = nullptr;
                *dependentTail = d;
                dependentTail = &d->next;
            }
            s->switchInfo = info;
            // Replaces the null copied from the statement's own expr, since the packer puts the
            // selector in the switch record.
            s->expr = copy(st, sw->expr);
            break;
        }
        case ST_ASM:
            // The callback captures nothing and finds its objects through gUnpacked, which is why
            // it asks for the deferred lookup.
            InlineAsm_UnpackAsmStatement(
                s, labels.data(), uint32_t(labels.size()),
                [](int32_t n) { return CInline_UnpackLocalRef(uint32_t(n), true); }, p.asmBlock, p.asmSize);
            break;
        default: break;
        }
    }
    // A body without statements gives null; indexing the empty vector would be undefined.
    return body->statementCount ? made[0] : nullptr;
}

namespace {

// A switch's value cases as the code generator takes them: an integral
// selector, each range in order, no two ranges sharing a value. A
// template's switch on a dependent value has its type in each instance:
// its cases must fit signed and unsigned.
bool casesFit(const InlineSwitch *sw, bool isSigned);
bool switchCasesFit(const InlineSwitch *sw, bool templateBody)
{
    const Type *type = sw->type ? sw->type : sw->expr ? sw->expr->rtype : nullptr;
    // With no type yet, either reading may come true in an instance. A range from -1 to 1 is in
    // order when signed but not when unsigned, so it is refused.
    if (templateBody && !sw->type)
        return casesFit(sw, true) && casesFit(sw, false);
    if (!type || (type->kind != TK_INT && type->kind != TK_ENUM))
        return false;
    return casesFit(sw, !CParser_IsUnsignedType(type));
}

bool casesFit(const InlineSwitch *sw, bool isSigned)
{
    // Flipping the top bit lets one unsigned comparison serve signed values: -1 becomes
    // 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000, so -1 sorts first.
    auto ordered = [isSigned](CInt64 v) {
        uint64_t u = CInt64_GetULongLong(v);
        return isSigned ? u ^ (uint64_t(1) << 63) : u;
    };
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (int n = 0; n < sw->valueCases; ++n) {
        uint64_t low = ordered(sw->cases[n].low), high = ordered(sw->cases[n].high);
        if (high < low)
            return false;
        ranges.emplace_back(low, high);
    }
    std::sort(ranges.begin(), ranges.end());
    // After sorting, comparing neighbours is enough to find any overlap. 1 to 5 next to 5 to 9
    // fails because both hold 5, while 1 to 4 next to 5 to 9 passes.
    for (size_t n = 1; n < ranges.size(); ++n)
        if (ranges[n - 1].second >= ranges[n].first)
            return false;
    return true;
}

}  // namespace

// Checks that a body read from storage has the shape the packer gives it, so that unpacking and
// expansion do not run into bad indices or internal errors. It reports false at the first mismatch
// and changes nothing. Counts and locals come first, because the checks on statements rely on
// them.
bool CInline_CheckLoadedBody(const InlineBody *body, bool templateBody)
{
    if (body->localCount < 0 || body->argumentCount < 0 || body->argumentCount > body->localCount ||
        body->statementCount < 0)
        return false;
    std::unordered_map<uint32_t, int> locals;  // number -> index
    for (int i = 0; i < body->localCount; ++i) {
        const InlineLocal &l = body->locals[i];
        bool argument = (l.flags & INLINE_LOCAL_ARGUMENT) != 0;
        // The argument flag must agree with the position in the table, and a local number may
        // occur once only, since it is the key under which objects are found.
        if ((l.flags & INLINE_LOCAL_SCLASS_MASK) == 3 || argument != (i < body->argumentCount) ||
            !locals.emplace(l.number, i).second)
            return false;
    }
    // An assembler operand needs an object for its local where the body is
    // expanded: one the body refers to and that is not an argument read only
    // (whose value the call's argument takes the place of).
    auto asmLocal = [body, &locals](uint32_t number) {
        auto it = locals.find(number);
        return it != locals.end() && body->locals[it->second].referenced && !body->locals[it->second].readOnly;
    };
    auto isLabel = [body](uint32_t index) {
        return index < uint32_t(body->statementCount) && body->statements[index].kind == ST_LABEL;
    };
    // Shared by every tree of the body, so a node reached from two different statements is refused
    // too.
    std::unordered_map<const ENode *, bool> seen;
    // Nodes still to be visited. An explicit stack keeps a very deep tree from using up the call
    // stack.
    std::vector<const ENode *> work;
    auto tree = [&](const ENode *root) {
        work.clear();
        if (root)
            work.push_back(root);
        while (!work.empty()) {
            const ENode *e = work.back();
            work.pop_back();
            // Packing copies every node: a node met twice is damage, and a
            // walk over shared nodes would not stay linear.
            if (!seen.emplace(e, true).second)
                return false;
            switch (e->type) {
            // A template's body keeps its dependent expressions and calls,
            // and a constructor's initializers as written.
            case EOBJACCESS:
            case ETEMPLDEP:
            case ECTORINIT:
                if (!templateBody)
                    return false;
                break;
            case ESTMT:
            case ECOMPOUNDLITERAL:
            case EINSTRUCTION:
            case EMFPOINTER:
            case ELOCOBJ:
            case EARGOBJ:
            case ESETCONST: return false;
            default:
                if (e->type > EINSTRUCTION)
                    return false;
                break;
            }
            if (e->reserved == kPackedLocal) {
                // A packed local may appear only in the node types mapLocal marks, with no object
                // pointer left and a number from the table.
                if ((e->type != EOBJREF && e->type != ESCOPEBEGIN && e->type != ESCOPEEND) || e->object ||
                    !locals.count(e->number))
                    return false;
            } else if (e->reserved != 0) {
                return false;
            } else if (e->type == EOBJREF && (!e->object || e->object->datatype == DATA_KIND_LOCAL)) {
                return false;
            }
            if (e->type == ELABEL && !isLabel(e->number))
                return false;
            // Children are pushed only when present, as the loop reads each node it takes off the
            // stack.
            for (const ENode *k : {e->left, e->right, e->third, e->fourth})
                if (k)
                    work.push_back(k);
            for (const ENodeList *list : {e->args, e->args2})
                for (const ENodeList *a = list; a; a = a->next)
                    work.push_back(a->node);
            // A call's record holds expressions that are unpacked with it.
            if (e->type == EOBJACCESS && e->payload) {
                const auto *info = static_cast<const CallInfo *>(e->payload);
                if (info->object)
                    work.push_back(info->object);
                for (const TemplArg *a = static_cast<const TemplArg *>(info->templateArgs); a; a = a->next)
                    if (a->expr)
                        work.push_back(a->expr);
            }
            if (e->type == ECTORINIT)
                for (auto *i = static_cast<const CtorInitializer *>(e->payload); i; i = i->next) {
                    // A stored initializer must still be as written, without a built expression.
                    if (i->built || i->expression)
                        return false;
                    for (const ENodeList *a = i->arguments; a; a = a->next)
                        work.push_back(a->node);
                }
        }
        return true;
    };
    // Chains share their tails: each record is checked once.
    std::unordered_map<const EHActionRecord *, bool> actionSeen;
    auto actions = [&](const EHActionRecord *chain) {
        for (const EHActionRecord *a = chain; a; a = a->next) {
            if (!actionSeen.emplace(a, true).second)
                return true;
            // (and a template's its dependent locals')
            if (a->kind < 1 || a->kind > (templateBody ? EAT_DEPENDENTLOCAL : EXCEPTION_ACTION_KIND_LAST))
                return false;
            ActionOperands ops = actionOperands(a->kind);
            // A handler of every exception may keep no object, and a
            // handler names a filter only for structured exceptions.
            uint8_t optional = a->kind == EAT_CATCHBLOCK ? 0x41 : 0;
            for (int n = 0; n < 7; ++n) {
                uintptr_t w = *operand(const_cast<EHActionRecord *>(a), n);
                if (w == 0 && (optional & (1u << n)))
                    continue;
                // The operand is as wide as a pointer but the number has 32 bits. The upper bound
                // is tested first, or a larger value would be cut down to one that happens to
                // match a local.
                if ((ops.locals & (1u << n)) && (w == 0 || w > 0xFFFFFFFFu || !locals.count(uint32_t(w))))
                    return false;
                // Labels are kept as their statement's index plus one.
                if ((ops.labels & (1u << n)) && (w == 0 || w > 0xFFFFFFFFu || !isLabel(uint32_t(w - 1))))
                    return false;
            }
        }
        return true;
    };
    for (int i = 0; i < body->statementCount; ++i) {
        const InlineStatement &s = body->statements[i];
        // The two comparisons demand a switch record exactly on switch statements and an assembler
        // block exactly on assembler statements, so later code may go by the kind alone.
        if (s.kind == 0 || s.kind > ST_ASM || (s.kind == ST_SWITCH) != (s.switchInfo != nullptr) ||
            (s.kind == ST_ASM) != (s.asmBlock != nullptr) || !actions(s.actions))
            return false;
        if (s.kind == ST_ASM) {
            InlineAsmPackedOperand operands[3];
            if (s.expr || !InlineAsm_ReadPackedAsm(s.asmBlock, s.asmSize, operands))
                return false;
            for (const InlineAsmPackedOperand &o : operands)
                if ((o.label != -1 && (o.label < 0 || !isLabel(uint32_t(o.label)))) ||
                    (o.local && !asmLocal(uint32_t(o.local))))
                    return false;
            continue;
        }
        if ((s.kind == ST_GOTO || s.kind == ST_IFGOTO || s.kind == ST_IFNGOTO) && !isLabel(s.target))
            return false;
        if (!tree(s.expr))
            return false;
        if (const InlineSwitch *sw = s.switchInfo) {
            if ((sw->exprCases && !templateBody) || sw->exprCases < 0 || sw->valueCases < 0 ||
                !isLabel(sw->defaultTarget) || !tree(sw->expr) || !switchCasesFit(sw, templateBody))
                return false;
            for (int n = 0; n < sw->valueCases + sw->exprCases; ++n) {
                const InlineSwitchCase &k = sw->cases[n];
                // Value cases must come first and expression cases after them, as unpacking splits
                // the array by count. A missing upper expression passes, because an empty tree is
                // accepted.
                if (bool(k.isExpression) != (n >= sw->valueCases) || !isLabel(k.target) ||
                    (k.isExpression && (!k.lowExpr || !tree(k.lowExpr) || !tree(k.highExpr))))
                    return false;
            }
        }
    }
    return true;
}

// Copies an expression that stands alone. A mode above 5 hands back the same tree uncopied, so the
// caller then shares its nodes. Modes 2 to 4 are refused, and mode 5 here has no label table, so a
// label node in the tree is an internal error.
ENode *CInline_CopyExpression(ENode *expr, int mode)
{
    if (mode > 5)
        return expr;
    if (mode >= 2 && mode <= 4)
        internal(__LINE__);  // they need the body being packed or unpacked
    CopyState st;
    st.mode = mode;
    return copy(st, expr);
}

// Copies one packed tree into the function being compiled. `labels` is indexed by the body's
// statement numbers, with null where there is no label. Locals come from CInline_ExpansionLocal,
// so the expansion must already be set up for this body.
ENode *CInline_CopyForExpansion(ENode *packed, CodeLabel *const *labels, size_t labelCount)
{
    std::vector<CodeLabel *> table(labels, labels + labelCount);
    CopyState st;
    st.mode = 5;
    st.labels = &table;
    return copy(st, packed);
}

// Rebuilds a statement's packed actions for an expansion and hangs them in front of the caller's
// own chain: packed A, B with tail T gives new A, B and then T itself. An empty packed chain gives
// just the tail. Each call makes new records, without sharing between calls.
EHActionRecord *CInline_UnpackExpansionActions(EHActionRecord *packed, EHActionRecord *tail, CodeLabel *const *labels,
                                               size_t labelCount)
{
    std::vector<CodeLabel *> table(labels, labels + labelCount);
    std::function<EHActionRecord *(EHActionRecord *)> rebuild = [&](EHActionRecord *chain) -> EHActionRecord * {
        if (!chain)
            return tail;
        auto *a = static_cast<EHActionRecord *>(alloc(0, sizeof(EHActionRecord)));
        *a = *chain;
        ActionOperands ops = actionOperands(chain->kind);
        for (int n = 0; n < 7; ++n) {
            uintptr_t *slot = operand(a, n);
            // False asks for the object of the current expansion instead of one from a body being
            // unpacked.
            if (ops.locals & (1u << n))
                *slot = reinterpret_cast<uintptr_t>(CInline_UnpackLocalRef(uint32_t(*slot), false));
            else if ((ops.labels & (1u << n)) && *slot)
                *slot = reinterpret_cast<uintptr_t>(labelAt(&table, uint32_t(*slot - 1)));
        }
        a->next = rebuild(chain->next);
        return a;
    };
    return rebuild(packed);
}

// Copies only the list, in the function pool for mode 0 or the global pool for mode 1. The other
// modes would need a body or an expansion as context and are refused.
ENodeList *CInline_CopyArgumentList(ENodeList *list, int mode)
{
    if (mode != 0 && mode != 1)
        internal(__LINE__);
    CopyState st;
    st.mode = mode;
    return copyList(st, list);
}
