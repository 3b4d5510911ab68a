// The object image of a precompiled header: the front end's state stored as
// records, field by field, little-endian, every pointer an image offset.
//
// Each record opens with a head {u16 kind, u16 0, u32 body length}; a pointer
// field holds the offset of its target's head (0 for none), and the fix-up
// list names the field. Pointers to the compiler's fixed records (built-in
// types, the global namespace, the parameter-list markers, the runtime
// objects) hold 0 and are listed in the fixed-record table instead. Records
// that two pointers reach are stored once.
//
// Both directions work through a queue, so long chains (macro buckets, name
// entries) cost no recursion: the writer appends a record and queues the
// targets of its pointers; the reader allocates a target when its first
// pointer is read and fills it when the queue reaches it. The reader checks
// every offset against the image, the record kind the field expects, the
// record's length, and that every pointer field is listed as a fix-up.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <type_traits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CIRNames.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CFuncCtorInit.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/COptions.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrec.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrecImage.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CSOM.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/CPrepMacro.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

namespace {

std::uint32_t optionValue(const CompilerOptions &options, const PrecOptionField &f)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&options) + f.offset;
    std::uint8_t b1 = 0;
    std::uint16_t b2 = 0;
    std::uint32_t b4 = 0;
    switch (f.width) {
    case 1: std::memcpy(&b1, bytes, 1); return b1;
    case 2: std::memcpy(&b2, bytes, 2); return b2;
    default: std::memcpy(&b4, bytes, 4); return b4;
    }
}

void setOptionValue(CompilerOptions &options, const PrecOption &o)
{
    auto *bytes = reinterpret_cast<std::uint8_t *>(&options) + o.offset;
    auto b1 = std::uint8_t(o.value);
    auto b2 = std::uint16_t(o.value);
    std::uint32_t b4 = o.value;
    switch (o.width) {
    case 1: std::memcpy(bytes, &b1, 1); break;
    case 2: std::memcpy(bytes, &b2, 2); break;
    default: std::memcpy(bytes, &b4, 4); break;
    }
}

// The option fields of `now` that differ from `before`.
std::vector<PrecOption> changedOptions(const CompilerOptions &now, const CompilerOptions &before)
{
    std::vector<PrecOption> out;
    for (const PrecOptionField &f : CPrecImage_OptionFields()) {
        std::uint32_t v = optionValue(now, f);
        if (v != optionValue(before, f))
            out.push_back({f.offset, f.width, v});
    }
    return out;
}

bool knownWarning(std::int32_t code)
{
    return Compiler_MessageContext && Msg_CodeToNumber(Compiler_MessageContext, code) >= 0;
}

const PrecOptionField *optionField(std::uint16_t offset)
{
    for (const PrecOptionField &f : CPrecImage_OptionFields())
        if (f.offset == offset)
            return &f;
    return nullptr;
}

enum RecordKind : std::uint16_t {
    RK_NAME = 1,
    RK_SOURCE,
    RK_INCLUDE,
    RK_MACRO,
    RK_NAMEARRAY,
    RK_BYTES,
    RK_ENTRY,
    RK_OBJLIST,
    RK_ENUMCONST,
    RK_TYPEDEF,
    RK_TYPENAME,
    RK_OBJECT,
    RK_TYPE,
    RK_FIELD,
    RK_PARAM,
    RK_SCOPE,
    RK_SCOPEOBJECT,  // a field that takes any scope entry
    RK_USING,
    RK_BUCKETS,  // a hashed scope's 1024 chains
    RK_NAMESPACE,
    RK_MEMBERVAR,
    RK_CLASSPATH,
    RK_BASE,
    RK_VBASE,
    RK_IVAR,
    RK_VTABLE,
    RK_CLASSLIST,
    RK_ENODE,
    RK_ENODELIST,
    RK_INLINEBODY,    // a packed inline function body, its tables held within
    RK_FUNCLIST,      // the header's static functions, in definition order
    RK_ACTION,        // an exception action of a packed body
    RK_DATALIST,      // the header's data definitions, in definition order
    RK_FRIENDLIST,    // the friends each class names
    RK_PRAGMASTATE,   // what the header's pragmas leave for the text after it
    RK_THROWSPEC,     // one type of an exception specification
    RK_SOMINFO,       // a Direct-to-SOM class's own record
    RK_RELEASEORDER,  // a method name of a SOM class's release order
    RK_OBJARRAY,      // the type objects of an exception specification
    RK_FUNCTEMPL,     // a function template: parameters, kept tokens, object
    RK_TEMPLPARAM,    // a template parameter
    RK_TOKENS,        // a kept token sequence
    RK_TEMPLLIST,     // the function templates, newest first
    RK_FUNCINST,      // an instance of a function template
    RK_TEMPLARG,      // a template argument
    RK_MEMBERDEF,     // a class template's kept member definition
    RK_PARTSPEC,      // a partial specialisation's entry in its primary
    RK_CLASSACTION,   // what a class template's body does that its record cannot show
    RK_CLASSSTATE,    // the class templates and the readings their instances reuse
    RK_DEFERRED,      // an instance member's default argument kept to be read at its first use
    RK_CALLINFO,      // who a named function set is and on what it is called
    RK_CTORINIT,      // a template constructor's initializer entry, as written
    RK_LAST
};

constexpr std::uint32_t kHeadSize = 8;

// A class record's form, its first byte: a template or an instance holds
// its template part behind the class's own fields.
enum : std::uint8_t { kPlainClass = 0, kClassTemplate = 1, kClassInstance = 2, kClassForms };
std::uint8_t classForm(const ClassType *c)
{
    if (c->flags & CLASS_FLAGS_TEMPLATE)
        return (c->flags & CLASS_FLAGS_TEMPL_INST) ? kClassForms : kClassTemplate;
    return (c->flags & CLASS_FLAGS_TEMPL_INST) ? kClassInstance : kPlainClass;
}

bool isClassOfForm(const void *t, std::uint8_t form)
{
    auto *k = static_cast<const Type *>(t);
    return k && k->kind == TK_CLASS && classForm(static_cast<const ClassType *>(k)) == form;
}

// A member of a class template, or of a class inside one: its body is the
// template's kept tokens, read again by each instance.
bool inClassTemplate(const Object *o)
{
    for (const ScopeRecord *s = o->nspace; s; s = s->parent)
        if (s->ownerClass && isClassOfForm(s->ownerClass, kClassTemplate))
            return true;
    return false;
}

// A dependent expression whose record holds the name of a member: `T::m`
// and `x.m` of a dependent x.
bool namesMember(const ENode *e) { return e->type == ETEMPLDEP && (e->subkind == 3 || e->subkind == 20); }

// A node the image holds: one carrying code of its own (statements, a
// label, a template or call payload other than a member's name, a call's
// record or a template constructor's initializers not yet built) is not.
bool storableNode(const ENode *e)
{
    const ENodeLeaf leaf = ENode_LeafOf(e->type);
    if (e->type == ECTORINIT)
        for (auto *i = static_cast<const CtorInitializer *>(e->payload); i; i = i->next)
            if (i->built || i->expression)
                return false;
    return !((leaf == ENODE_LEAF_LABEL && e->label) || (leaf == ENODE_LEAF_STATEMENTS && e->statements) ||
             (e->payload && !namesMember(e) && e->type != EOBJACCESS && e->type != ECTORINIT));
}

// The class templates of a header with the readings of template text that
// instances made later reuse (a function template's defaults among them).
struct ClassTemplateState {
    ClassTemplateRecord *chain = nullptr;
    std::vector<TemplKeptExtent> extents;
};

// The type codes a constant's or a string's token gives its type by
// (CParser_GetBuiltinType's).
bool builtinTypeCode(std::int16_t code) { return (code >= 1 && code <= 12) || code == 14 || code == 16 || code == 17; }

// The fixed records, in table order, with the kind a field naming them has.
struct FixedRecord {
    const void *address;
    RecordKind kind;
};

std::vector<FixedRecord> fixedRecords()
{
    std::vector<FixedRecord> t;
    t.push_back({CScope_GlobalNamespace, RK_SCOPE});
    t.push_back({&stvoid, RK_TYPE});
    for (IntegralType *it : {&stbool, &stchar, &stsignedchar, &stunsignedchar, &stwchar, &stsignedshort,
                             &stunsignedshort, &stsignedint, &stunsignedint, &stsignedlong, &stunsignedlong,
                             &stsignedlonglong, &stunsignedlonglong, &stfloat, &stdouble, &stlongdouble})
        t.push_back({it, RK_TYPE});
    t.push_back({&CDecl_EllipsisParam, RK_PARAM});
    t.push_back({&CDecl_OldStyleParam, RK_PARAM});
    t.push_back({&stillegal, RK_TYPE});
    t.push_back({&sttemplexpr, RK_TYPE});
    t.push_back({&stvoid, RK_TYPE});
    t.push_back({&stvoidptr, RK_TYPE});
    t.push_back({&stcharptr, RK_TYPE});
    t.push_back({nullptr, RK_TYPE});  // the shared function type: none in this compiler
    t.push_back({CParser_ExceptionStruct, RK_TYPE});
    const RuntimeObjects &r = CParser_Runtime;
    for (Object *o : {r.newHandle,
                      r.deleteHandle,
                      r.copy,
                      r.clear,
                      r.ptmfNull,
                      r.somPtrgl4,
                      r.somPtrgl5,
                      r.somPtrgl,
                      r.somCheckEv,
                      r.somNew,
                      r.somCheckNew,
                      r.ptmfCompare,
                      r.ptmfCast,
                      r.ptmfTest,
                      r.ptmfCall,
                      r.ptmfStaticCall,
                      r.getTypeid,
                      r.dynamicCast,
                      r.constructArray,
                      r.destroyArray,
                      r.constructNewArray,
                      r.destroyNewArray,
                      r.destroyNewArray3,
                      r.guardAcquire,
                      r.guardRelease,
                      r.registerGlobalObject,
                      static_cast<Object *>(nullptr),
                      r.initCatch,
                      r.endCatch,
                      r.unexpected,
                      r.registerClassObject,
                      r.unregisterClassObject,
                      r.vlaAlloc,
                      r.vlaFree})
        t.push_back({o, RK_OBJECT});
    // This compiler's own additions: the member-function-pointer record and
    // the four predefined allocation operators.
    t.push_back({CParser_MemberFunctionPointerStruct, RK_TYPE});
    for (ScopeNameEntry *e : {CParser_GlobalNewEntry, CParser_GlobalArrayNewEntry, CParser_GlobalDeleteEntry,
                              CParser_GlobalArrayDeleteEntry})
        t.push_back({e ? e->first.object : nullptr, RK_OBJECT});
    return t;
}

// A static member function has the longer form of a function type too; its
// class field tells it.
bool isMemberForm(const FunctionType *f) { return (f->flags & FUNC_FLAGS_METHOD) != 0; }

bool kindAccepts(RecordKind field, RecordKind record)
{
    if (field == record)
        return true;
    return field == RK_SCOPEOBJECT && (record == RK_ENUMCONST || record == RK_TYPEDEF || record == RK_TYPENAME ||
                                       record == RK_OBJECT || record == RK_NAMESPACE || record == RK_MEMBERVAR);
}

// A file's modification time, not the time the compile read it: the file
// stays the same from one compile to the next, and a compile that loads it
// can tell a header that changed since (0 when the time cannot be had).
std::uint32_t storedModTime(const SourceFile *f)
{
    std::uint32_t time = 0;
    if (f->kind != kSourceFileKindFile || !f->path || PluginOS_GetModTime(f->path, &time) != 0)
        return 0;
    return time;
}

// What the operand words of an exception action in a packed body name (bit n
// for word n + 1): objects, objects that may be absent, and types; for a
// specification, the array of the types' objects in word 2 whose length word
// 1 gives. The other words are local numbers, statement indices or plain
// values.
struct ActionWords {
    std::uint8_t objects = 0;
    std::uint8_t optional = 0;
    std::uint8_t types = 0;
    bool objectArray = false;
};
bool actionWords(std::uint8_t kind, ActionWords *w)
{
    *w = ActionWords{};
    switch (kind) {
    case EAT_DESTROYLOCAL:
    case EAT_DESTROYLOCALOFFSET:
    case EAT_DESTROYLOCALPOINTER:
    case EAT_DESTROYMEMBER:
    case EAT_DESTROYMEMBERARRAY:
    case EAT_DELETEPOINTER:
    case EAT_DELETELOCALPOINTER:
    case EAT_DELETEPOINTERCOND:
    case EAT_DESTROYBASE:
    case EAT_DESTROYBASEVTTPOINTER: w->objects = 0x02; return true;
    // An array of a type without destructor names none.
    case EAT_DESTROYLOCALARRAY: w->optional = 0x02; return true;
    case EAT_DESTROYLOCALCOND:
    case EAT_DESTROYMEMBERCOND: w->objects = 0x04; return true;
    case EAT_DESTROYVLA: w->optional = 0x04; return true;
    case EAT_DESTROYBASEVTTOBJECT: w->objects = 0x06; return true;
    case EAT_ABORTINIT: w->objects = 0x01; return true;
    // The caught type; none for a handler of every exception.
    case EAT_CATCHBLOCK: w->types = 0x10; return true;
    case EAT_SPECIFICATION: w->objectArray = true; return true;
    case EAT_DESTROYPARTIALARRAY:
    case EAT_ACTIVECATCHBLOCK:
    case EAT_TERMINATE:
    // A local of a template's body whose type depends: its number and flag.
    case EAT_DEPENDENTLOCAL: return true;
    default: return false;
    }
}

// Each node of a packed body's expressions (statements, switches and their
// dependent cases, operands, lists, a call's record and a constructor's
// initializers) passes `visit`. (Packing copies every node, so the walk
// over a tree is linear.)
template <class Visit> bool everyNode(const InlineBody *b, Visit visit)
{
    std::vector<const ENode *> work;
    for (int i = 0; i < b->statementCount; ++i) {
        const InlineStatement &s = b->statements[i];
        work.push_back(s.expr);
        if (const InlineSwitch *sw = s.switchInfo) {
            work.push_back(sw->expr);
            for (int n = sw->valueCases; n < sw->valueCases + sw->exprCases; ++n) {
                work.push_back(sw->cases[n].lowExpr);
                work.push_back(sw->cases[n].highExpr);
            }
        }
    }
    while (!work.empty()) {
        const ENode *e = work.back();
        work.pop_back();
        if (!e)
            continue;
        if (!visit(e))
            return false;
        for (const ENode *k : {e->left, e->right, e->third, e->fourth})
            work.push_back(k);
        for (const ENodeList *list : {e->args, e->args2})
            for (const ENodeList *a = list; a; a = a->next)
                work.push_back(a->node);
        if (e->type == EOBJACCESS && e->payload) {
            auto *info = static_cast<const CallInfo *>(e->payload);
            work.push_back(info->object);
            for (auto *a = static_cast<const TemplArg *>(info->templateArgs); a; a = a->next)
                work.push_back(a->expr);
        }
        if (e->type == ECTORINIT)
            for (auto *i = static_cast<const CtorInitializer *>(e->payload); i; i = i->next)
                for (const ENodeList *a = i->arguments; a; a = a->next)
                    work.push_back(a->node);
    }
    return true;
}

// A packed body whose statements, actions and expressions the image holds
// (null holds nothing), each node also passing `fits`.
template <class Fits> bool storableBody(const InlineBody *b, Fits fits)
{
    if (!b)
        return false;
    for (int i = 0; i < b->statementCount; ++i) {
        const InlineStatement &s = b->statements[i];
        if (s.kind == ST_ASM)
            return false;
        for (const EHActionRecord *a = s.actions; a; a = a->next) {
            ActionWords words;
            if (!actionWords(a->kind, &words))
                return false;
            const std::uintptr_t op[] = {a->op1, a->op2, a->op3, a->op4, a->op5, a->op6, a->op7};
            for (int n = 0; n < 7; ++n)
                if (!((words.objects | words.optional | words.types) & (1u << n)) && !(words.objectArray && n == 1) &&
                    std::uint64_t(op[n]) > 0xFFFFFFFFu)
                    return false;
        }
        if (const InlineSwitch *sw = s.switchInfo)
            for (int n = 0; n < sw->valueCases; ++n)
                if (sw->cases[n].isExpression)
                    return false;
    }
    return everyNode(b, [&](const ENode *e) { return storableNode(e) && fits(e); });
}

// The operand word (1 to 7) of an action that names a destructor, 0 for
// none: the exception tables ask its class for the destructor's variants.
int destructorWord(std::uint8_t kind)
{
    switch (kind) {
    case EAT_DESTROYLOCAL:
    case EAT_DESTROYLOCALOFFSET:
    case EAT_DESTROYLOCALPOINTER:
    case EAT_DESTROYLOCALARRAY:
    case EAT_DESTROYMEMBER:
    case EAT_DESTROYMEMBERARRAY:
    case EAT_DESTROYBASE: return 2;
    case EAT_DESTROYLOCALCOND:
    case EAT_DESTROYMEMBERCOND:
    case EAT_DESTROYVLA: return 3;
    default: return 0;
    }
}

// ---- writing ---------------------------------------------------------------

class RecordOut;
class RecordIn;

class ImageWriter {
    friend class RecordOut;

public:
    ImageWriter(bool collecting, const std::unordered_set<const NameNode *> *names)
        : collecting_(collecting), names_(names)
    {
        image_.assign(4, 0);
        std::vector<FixedRecord> fixed = fixedRecords();
        for (std::uint32_t i = 0; i < fixed.size(); ++i)
            if (fixed[i].address && !fixedIndex_.count(fixed[i].address))
                fixedIndex_[fixed[i].address] = i;
        // The void record is stored under its second index.
        fixedIndex_[&stvoid] = 22;
        fixedCount_ = std::uint32_t(fixed.size());
    }

    std::string unsupported;  // the first kind of record that cannot be stored yet
    std::string refused;      // the first record the file has no place for
    std::unordered_set<const NameNode *> usedNames;

    std::vector<std::uint8_t> &image() { return image_; }
    std::vector<std::uint32_t> &fixups() { return fixups_; }
    std::vector<FixedRefGroup> fixedRefs() const
    {
        std::vector<FixedRefGroup> groups;
        for (std::uint32_t i = 0; i < fixedCount_; ++i) {
            auto it = fixedRefs_.find(i);
            if (it != fixedRefs_.end())
                groups.push_back({i, it->second});
        }
        return groups;
    }

    void align()
    {
        while (image_.size() % 4)
            image_.push_back(0);
    }
    std::uint32_t pos() const { return std::uint32_t(image_.size()); }
    void u8(std::uint8_t v) { image_.push_back(v); }
    void u16(std::uint16_t v)
    {
        u8(std::uint8_t(v));
        u8(std::uint8_t(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(std::uint8_t(v >> (8 * i)));
    }
    void f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(std::uint32_t(bits));
        u32(std::uint32_t(bits >> 32));
    }
    void patch(std::uint32_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            image_[at + i] = std::uint8_t(v >> (8 * i));
    }

    // A pointer field: 0, a fixed-record reference, or an offset to patch in
    // once its target is stored.
    // Pointer fields sit at offsets that are multiples of 4.
    void ptr(const void *target, RecordKind kind, std::uint32_t length = 0)
    {
        align();
        std::uint32_t field = pos();
        u32(0);
        if (!target)
            return;
        auto fixed = fixedIndex_.find(target);
        if (fixed != fixedIndex_.end()) {
            fixedRefs_[fixed->second].push_back(field);
            return;
        }
        if (kind == RK_TYPE && !copts.faster_pch_gen)
            target = unifiedPointer(static_cast<const Type *>(target));
        fixups_.push_back(field);
        if (kind != RK_BYTES) {
            auto done = stored_.find(target);
            if (done != stored_.end()) {
                patch(field, done->second);
                return;
            }
        }
        queue_.push_back({target, kind, field, length});
    }
    void name(const NameNode *node)
    {
        align();
        std::uint32_t field = pos();
        u32(0);
        if (!node)
            return;
        usedNames.insert(node);
        if (collecting_)
            return;
        fixups_.push_back(field);
        patch(field, nameOffset_.at(node));
    }
    void sourceRef(const SourceRef &r)
    {
        ptr(r.source, RK_SOURCE);
        u32(r.offset);
        u32(r.line);
        u16(r.column);
        u16(r.spare);
    }
    void refuse(const std::string &what)
    {
        if (unsupported.empty())
            unsupported = what;
    }

    // The name nodes, bucket by bucket, only those some record names.
    void writeNames(PrecompHeader &header)
    {
        for (std::uint32_t b = 0; b < NameTable_BucketCount() && b < kPrecNameBuckets; ++b) {
            std::uint32_t previousNext = 0;
            for (NameNode *n = NameTable_Buckets[b]; n; n = n->next) {
                if (!names_->count(n))
                    continue;
                align();
                std::uint32_t at = pos();
                if (previousNext) {
                    fixups_.push_back(previousNext);
                    patch(previousNext, at);
                } else {
                    header.nameBuckets[b] = at;
                }
                std::size_t length = std::strlen(n->text);
                u16(RK_NAME);
                u16(0);
                u32(std::uint32_t(4 + 4 + 2 + length + 1));
                previousNext = pos();
                u32(0);
                u32(0);
                u16(n->hash);
                image_.insert(image_.end(), n->text, n->text + length + 1);
                nameOffset_[n] = at;
            }
        }
    }

    // Stores `root` (and all it reaches); returns its offset.
    std::uint32_t root(const void *target, RecordKind kind)
    {
        if (!target)
            return 0;
        std::uint32_t at = store(target, kind, 0);
        drain();
        return at;
    }

private:
    struct Pending {
        const void *target;
        RecordKind kind;
        std::uint32_t field;
        std::uint32_t length;
    };

    void drain()
    {
        while (!queue_.empty()) {
            Pending p = queue_.front();
            queue_.pop_front();
            std::uint32_t at = 0;
            if (p.kind != RK_BYTES) {
                auto done = stored_.find(p.target);
                at = done != stored_.end() ? done->second : store(p.target, p.kind, p.length);
            } else {
                at = store(p.target, p.kind, p.length);
            }
            patch(p.field, at);
        }
    }

    std::uint32_t store(const void *target, RecordKind kind, std::uint32_t length)
    {
        align();
        std::uint32_t at = pos();
        RecordKind actual = kind == RK_SCOPEOBJECT ? scopeObjectKind(target) : kind;
        u16(actual);
        u16(0);
        u32(0);
        if (actual != RK_BYTES)
            stored_[target] = at;
        body(target, actual, length);
        patch(at + 4, pos() - at - kHeadSize);
        return at;
    }

    RecordKind scopeObjectKind(const void *entry)
    {
        switch (CScope_EntryKind(entry)) {
        case ENTRY_ENUMCONST: return RK_ENUMCONST;
        case ENTRY_TYPEDEF: return RK_TYPEDEF;
        case ENTRY_TYPENAME: return RK_TYPENAME;
        case ENTRY_OBJECT: return RK_OBJECT;
        case ENTRY_NAMESPACE: return RK_NAMESPACE;
        case ENTRY_MEMBERVAR: return RK_MEMBERVAR;
        default: refuse("this scope entry in a precompiled header"); return RK_TYPENAME;
        }
    }

    // Pointer records alike in every level (kind, size, qualifiers) that
    // end at the same record are stored once: headers make many copies of
    // the same pointer type. The first one met stands for the others.
    static constexpr int kMaxPointerLevels = 64;
    static std::size_t pointerChainHash(const Type *t)
    {
        std::size_t h = 0;
        for (int level = 0; t && t->kind == TK_POINTER; ++level) {
            if (level == kMaxPointerLevels)
                return 0;
            auto *p = static_cast<const PointerType *>(t);
            h = (h * 31 + p->size) * 131 + p->qual;
            t = p->target;
        }
        return h * 31 + std::hash<const void *>()(t);
    }
    static bool samePointerChain(const Type *a, const Type *b)
    {
        for (int level = 0; a && b && a->kind == TK_POINTER && b->kind == TK_POINTER; ++level) {
            auto *p = static_cast<const PointerType *>(a);
            auto *q = static_cast<const PointerType *>(b);
            if (level == kMaxPointerLevels || p->size != q->size || p->qual != q->qual)
                return false;
            a = p->target;
            b = q->target;
        }
        return a == b && (!a || a->kind != TK_POINTER);
    }
    const Type *unifiedPointer(const Type *t)
    {
        if (!t || t->kind != TK_POINTER || t->size < 1 || stored_.count(t))
            return t;
        std::vector<const Type *> &bucket = pointerTypes_[pointerChainHash(t)];
        for (const Type *seen : bucket)
            if (seen == t || samePointerChain(seen, t))
                return seen;
        bucket.push_back(t);
        return t;
    }

    void body(const void *target, RecordKind kind, std::uint32_t length);

public:
    void noteObject(const Object *o);
    bool keepsMemberBody(const InlineBody *b);
    // A function type's form: the longer one for a member function, and for
    // a static member function a kept body names.
    std::uint8_t functionForm(const FunctionType *f)
    {
        bool longForm = isMemberForm(f) || longForm_.count(f);
        if (!longForm)
            shortForm_.insert(f);
        return longForm;
    }

private:
    bool collecting_;
    const std::unordered_set<const NameNode *> *names_;
    std::vector<std::uint8_t> image_;
    std::unordered_map<const void *, std::uint32_t> stored_;
    std::unordered_map<const void *, std::uint32_t> fixedIndex_;
    std::unordered_map<const NameNode *, std::uint32_t> nameOffset_;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> fixedRefs_;
    std::vector<std::uint32_t> fixups_;
    std::deque<Pending> queue_;
    std::unordered_set<const Type *> longForm_, shortForm_;
    std::unordered_map<std::size_t, std::vector<const Type *>> pointerTypes_;
    std::uint32_t fixedCount_ = 0;
};

// ---- one description of each record, for both directions ---------------
//
// A record kind's fields are listed once, in a transfer function templated on
// the direction: RecordOut stores the fields of a record, RecordIn fills a
// freshly allocated one from the image. What only one direction does lives
// in the primitive: the writer queues and numbers pointer targets, the reader
// bounds every value, refuses what cannot be, and notes the fields to check
// once all records are read.

// How the reader takes a pointer or name field.
enum FieldRule : unsigned {
    kAny = 0,
    kLink = 1,    // continues a chain or type structure: must not close a cycle
    kNeeded = 2,  // may not be empty
    kClass = 4,   // names a class once everything is read
};

template <class IO, class T> using Of = typename IO::template Of<T>;

class RecordOut {
public:
    template <class T> using Of = const T;
    explicit RecordOut(ImageWriter &w) : w_(w) {}

    template <class T> void u8(const T &v, unsigned = 0xFF) { w_.u8(std::uint8_t(v)); }
    template <class T> void u16(const T &v) { w_.u16(std::uint16_t(v)); }
    template <class T> void u32(const T &v) { w_.u32(std::uint32_t(v)); }
    // A field stored as a value computed from the record.
    template <class T, class F> void u16(const T &, F written) { w_.u16(std::uint16_t(value(written))); }
    template <class T, class F> void u32(const T &, F written) { w_.u32(std::uint32_t(value(written))); }
    void i64(const CInt64 &v)
    {
        w_.u32(v.lo);
        w_.u32(std::uint32_t(v.hi));
    }
    void f64(double v) { w_.f64(v); }
    void ptr(const void *target, RecordKind kind, unsigned = kAny) { w_.ptr(target, kind); }
    template <class F> void ptr(const void *, RecordKind kind, unsigned, F written) { w_.ptr(value(written), kind); }
    // A type field whose target must be of one of `kinds` (as bits).
    void type(const void *target, std::uint32_t, unsigned = kAny) { w_.ptr(target, RK_TYPE); }
    // A pointer the record does not hold as such: written from `written`,
    // handed to `read` on loading.
    template <class W, class R> void derived(RecordKind kind, W written, R) { w_.ptr(written(), kind); }
    // An array record of `count` slots; none when the count is 0.
    void array(const void *target, RecordKind kind, std::uint32_t count)
    {
        w_.ptr(count ? target : nullptr, kind, count);
    }
    void name(const NameNode *node, unsigned = kAny) { w_.name(node); }
    void name(const void *node, unsigned = kAny) { w_.name(static_cast<const NameNode *>(node)); }
    void sourceRef(const SourceRef &r) { w_.sourceRef(r); }
    // A byte block of `length` bytes.
    void bytes(const void *block, std::uint32_t &length) { w_.ptr(block, RK_BYTES, block ? length : 0); }
    // A NUL-terminated text.
    void text(const char *t) { w_.ptr(t, RK_BYTES, t ? std::uint32_t(std::strlen(t) + 1) : 0); }
    void path(const char *t) { text(t); }
    // A kept token sequence held in the record; none when it is empty.
    // A needed one is stored even when empty.
    void tokens(const TokenList &l, unsigned rule = kAny)
    {
        w_.ptr(l.count || (rule & kNeeded) ? &l : nullptr, RK_TOKENS);
    }
    // `count` bytes held in the record.
    void inlineBytes(const void *block, std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i)
            w_.u8(static_cast<const std::uint8_t *>(block)[i]);
    }
    // A count of the entries of `list` to follow, each at least `each` bytes.
    template <class V> void count(const V &list, std::uint32_t) { w_.u32(std::uint32_t(list.size())); }

    // A pointer held in an integer word.
    void ptr(std::uintptr_t word, RecordKind kind, unsigned = kAny)
    {
        w_.ptr(reinterpret_cast<const void *>(word), kind);
    }
    void array(std::uintptr_t word, RecordKind kind, std::uint32_t count)
    {
        array(reinterpret_cast<const void *>(word), kind, count);
    }
    // The reader's room for `count` entries of at least `each` bytes.
    template <class T> void allocate(T *const &, std::uint32_t, std::uint32_t) {}
    template <class V> void sized(const V &, std::uint32_t) {}
    template <class V> void grow(const V &, std::uint32_t, std::uint32_t) {}
    template <class T> void make(T *const &) {}
    template <class T, class V> void keep(T *const &, const V &) {}
    // A count of at most 0x7FFF.
    template <class T> void smallCount(const T &v) { w_.u16(std::uint16_t(v)); }
    // An inline assembler block is stored with its object slots empty; the
    // objects follow as references and are put back on loading.
    void packedAsm(const InlineStatement &s)
    {
        InlineAsmPackedOperand operands[3];
        if (!InlineAsm_ReadPackedAsm(s.asmBlock, s.asmSize, operands))
            w_.refuse("this inline assembler statement in a precompiled header");
        std::vector<std::uint8_t> bytes(s.asmBlock, s.asmBlock + s.asmSize);
        for (const InlineAsmPackedOperand &o : operands)
            if (o.object)
                InlineAsm_SetPackedObject(bytes.data(), o.objectPlace, nullptr);
        w_.u32(s.asmSize);
        for (std::uint8_t byte : bytes)
            w_.u8(byte);
        for (const InlineAsmPackedOperand &o : operands)
            w_.ptr(o.object, RK_OBJECT);
    }
    // A value taken from the record to be stored; on reading, a fresh one.
    template <class F> auto stored(F f) { return value(f); }

    // A field the reader sets without its being stored.
    template <class T, class V> void implied(const T &, const V &) {}
    void require(bool) {}
    template <class F> void onRead(F) {}
    template <class F> void onWrite(F f) { f(w_); }
    // What `written` gives on writing, what `read` gives on reading.
    template <class W, class R> decltype(auto) either(W written, R) { return written(); }
    // `what`: the refusal's text, or what makes it.
    template <class F, class M> void refuseUnless(F ok, M what)
    {
        if (ok())
            return;
        if constexpr (std::is_invocable_v<M>)
            w_.refuse(what());
        else
            w_.refuse(what);
    }

private:
    // A value computed on writing, from the record or with the writer.
    template <class F> auto value(F written)
    {
        if constexpr (std::is_invocable_v<F>)
            return written();
        else
            return written(w_);
    }

    ImageWriter &w_;
};

template <class IO> void transfer(IO &io, Of<IO, SourceFile> &f)
{
    io.name(f.name);
    io.ptr(f.next, RK_SOURCE, kLink);
    io.u8(f.kind, kSourceFileKindDerived);
    io.u8(f.encoding);
    io.u16(f.textKind);
    io.u32(f.modTime, [&] { return storedModTime(&f); });
    io.u8(f.flags);
    io.path(f.path);
    io.ptr(f.include, RK_INCLUDE);
    io.sourceRef(f.parent);
    io.ptr(f.target, RK_SOURCE);
    io.u32(f.givenLine);
    io.require(f.kind != kSourceFileKindFile || (f.path && f.include && f.name));
}

template <class IO> void transfer(IO &io, Of<IO, SourceInclude> &i)
{
    io.ptr(i.includer, RK_SOURCE);
    io.name(i.spelledName);
    io.text(i.guardText);
    io.u8(i.once);
    io.u8(i.isSystem);
}

template <class IO> void transfer(IO &io, Of<IO, MacroRecord> &m)
{
    io.ptr(m.next, RK_MACRO, kLink);
    io.name(m.name, kNeeded);
    std::uint32_t length = m.body ? m.bodyLength + 2 : 0;
    io.bytes(m.body, length);
    io.u32(m.bodyLength);
    io.require(m.body ? length == std::uint64_t(m.bodyLength) + 2 : m.bodyLength == 0);
    io.sourceRef(m.position);
    io.u16(m.count);
    io.u16(m.flags, [&] { return m.flags & ~kMacroExpanding; });
    io.require(!(m.flags & (kMacroBuiltin | kMacroHidden | kMacroExpanding | kMacroPredefined)));
    io.array(m.parameters, RK_NAMEARRAY, m.count > 1 ? m.count - 1u : 0);
}

template <class IO> void transfer(IO &io, Of<IO, ScopeNameEntry> &e)
{
    io.ptr(e.next, RK_ENTRY, kLink);
    io.name(e.name, kNeeded);
    io.ptr(e.first.object, RK_SCOPEOBJECT, kNeeded);
    io.ptr(e.first.next, RK_OBJLIST);
}

template <class IO> void transfer(IO &io, Of<IO, ScopeObjectList> &l)
{
    io.ptr(l.next, RK_OBJLIST, kLink);
    io.ptr(l.object, RK_SCOPEOBJECT, kNeeded);
}

template <class IO> void transfer(IO &io, Of<IO, EnumConstEntry> &e)
{
    io.implied(e.kind, ENTRY_ENUMCONST);
    io.u8(e.access);
    io.ptr(e.next, RK_ENUMCONST, kLink);
    io.name(e.name);
    io.ptr(e.type, RK_TYPE);
    io.i64(e.value);
}

template <class IO> void transfer(IO &io, Of<IO, TypedefEntry> &t)
{
    io.implied(t.kind, ENTRY_TYPEDEF);
    io.u8(t.access);
    io.ptr(t.type, RK_TYPE, kNeeded);
    io.u32(t.qual);
    io.name(t.name);
    io.ptr(t.deprecatedFile, RK_SOURCE);
    io.u32(t.deprecatedLine);
}

template <class IO> void transfer(IO &io, Of<IO, TypeNameEntry> &t)
{
    io.implied(t.kind, ENTRY_TYPENAME);
    io.u8(t.access);
    io.ptr(t.type, RK_TYPE, kNeeded);
}

template <class IO> void transfer(IO &io, Of<IO, StructField> &f)
{
    io.ptr(f.next, RK_FIELD, kLink);
    io.ptr(f.type, RK_TYPE, kNeeded);
    io.name(f.name);
    io.u32(f.offset);
    io.u32(f.qual);
}

template <class IO> void transfer(IO &io, Of<IO, FunctionParam> &p)
{
    io.ptr(p.next, RK_PARAM, kLink);
    io.ptr(p.type, RK_TYPE, kLink | kNeeded);
    io.u32(p.qual);
    io.name(p.name);
    io.ptr(p.dexpr, RK_ENODE);
    io.u32(p.flags);
    io.u8(p.declaredArray);
    io.u16(p.registerNumber);
    // A default argument an instance keeps to read at its first use.
    io.derived(
        RK_DEFERRED, [&] { return p.dexpr ? CTemplClass_FindDeferredDefault(p.dexpr) : nullptr; },
        [&](auto &r, void *d) {
            if (!d)
                return;
            if (!p.dexpr)
                CPrecImage_Bad();
            r.deferredDefaults_.push_back({p.dexpr, static_cast<TemplDeferredDefault *>(d)});
        });
}

template <class IO> void transfer(IO &io, Of<IO, TemplDeferredDefault> &d)
{
    // The instance whose reading kept it is its class's or one around it.
    io.refuseUnless(
        [&] {
            for (const ScopeRecord *s = d.tclass ? d.tclass->members : nullptr; s; s = s->parent)
                if (s->ownerClass && s->ownerClass == d.instance)
                    return true;
            return false;
        },
        "this kept default argument in a precompiled header");
    io.tokens(d.tokens);
    io.ptr(d.scope, RK_SCOPE, kNeeded);
    io.ptr(d.tclass, RK_TYPE, kClass | kNeeded);
    io.ptr(d.instance, RK_TYPE, kClass | kNeeded);
    io.ptr(d.type, RK_TYPE, kNeeded);
    io.u32(d.qual);
    io.ptr(d.templ, RK_ENODE);
    io.u8(d.converted, 1);
    io.ptr(d.value, RK_ENODE);
}

template <class IO> void transfer(IO &io, Of<IO, ScopeRecord> &s)
{
    io.refuseUnless([&] { return !s.parameters && s.permanent; }, "a local scope in a precompiled header");
    // A local class's scope leads out of its function's blocks, which
    // are gone once the function is read: to the scope around them.
    io.ptr(s.parent, RK_SCOPE, kLink, [&] {
        const ScopeRecord *parent = s.parent;
        if (s.ownerClass && s.ownerClass->kind == TK_CLASS &&
            (static_cast<const ClassType *>(s.ownerClass)->flags & CLASS_FLAGS_LOCAL))
            while (parent && (parent->parameters || !parent->permanent))
                parent = parent->parent;
        return parent;
    });
    io.name(s.name);
    io.ptr(s.usingList, RK_USING);
    io.ptr(s.ownerClass, RK_TYPE, kClass);
    io.ptr(s.bindings, RK_ENTRY);
    io.u8(s.hashed);
    io.ptr(s.names, s.hashed ? RK_BUCKETS : RK_ENTRY);
    io.require(!s.hashed || s.names);
    io.u32(s.nameCount);
    io.u8(s.permanent);
    io.u8(s.internal);
    io.u8(s.forwarding);
    io.u8(s.templateParams);
    io.derived(
        RK_TEMPLARG, [&] { return CTemplClass_ArgScopeBindings(const_cast<ScopeRecord *>(&s)); },
        [&](auto &r, void *bindings) {
            if (bindings)
                r.argScopes_.push_back({&s, static_cast<TemplArg *>(bindings)});
        });
}

template <class IO> void transferBuckets(IO &io, Of<IO, ScopeNameEntry *> *b)
{
    for (int i = 0; i < SCOPE_BUCKETS; ++i)
        io.ptr(b[i], RK_ENTRY);
    io.onRead([&](auto &r) { r.buckets_.push_back(b); });
}

template <class IO> void transfer(IO &io, Of<IO, ScopeUsingNode> &u)
{
    io.ptr(u.next, RK_USING, kLink);
    io.ptr(u.nspace, RK_SCOPE, kNeeded);
}

template <class IO> void transfer(IO &io, Of<IO, SOMClassInfo> &i)
{
    io.ptr(i.metaclass, RK_TYPE, kClass);
    io.ptr(i.classdata, RK_OBJECT, kNeeded);
    io.ptr(i.order, RK_RELEASEORDER);
    io.u32(i.majorVersion);
    io.u32(i.minorVersion);
    io.u8(i.callStyle, 1);
}

template <class IO> void transfer(IO &io, Of<IO, ReleaseOrder> &o)
{
    io.ptr(o.next, RK_RELEASEORDER, kLink);
    io.name(o.name, kNeeded);
    io.u8(o.state, 2);
}

// Only the one entry of an empty list has no type.
template <class IO> void transfer(IO &io, Of<IO, ThrowSpec> &t)
{
    io.ptr(t.next, RK_THROWSPEC, kLink);
    io.ptr(t.type, RK_TYPE);
    io.u32(t.qual);
    io.require(t.type || !t.next);
}

template <class IO> void transfer(IO &io, Of<IO, NamespaceEntry> &n)
{
    io.implied(n.kind, ENTRY_NAMESPACE);
    io.u8(n.access);
    io.ptr(n.nspace, RK_SCOPE, kNeeded);
}

template <class IO> void transfer(IO &io, Of<IO, MemberVarEntry> &m)
{
    io.implied(m.kind, ENTRY_MEMBERVAR);
    io.u8(m.access);
    io.name(m.name);
    io.ptr(m.type, RK_TYPE, kNeeded);
    io.u32(m.qual);
    io.ptr(m.path, RK_CLASSPATH);
    io.ptr(m.original, RK_MEMBERVAR, kLink);
    io.ptr(m.member, RK_IVAR);
}

template <class IO> void transfer(IO &io, Of<IO, ClassPath> &p)
{
    io.ptr(p.next, RK_CLASSPATH, kLink);
    io.ptr(p.tclass, RK_TYPE, kNeeded | kClass);
}

template <class IO> void transfer(IO &io, Of<IO, BaseClassRecord> &b)
{
    io.ptr(b.next, RK_BASE, kLink);
    io.ptr(b.base, RK_TYPE, kLink | kNeeded | kClass);
    io.u32(b.offset);
    io.u32(b.vtableWord);
    io.u8(b.access);
    io.u8(b.isVirtual);
    io.u8(b.noTablePointer);
}

template <class IO> void transfer(IO &io, Of<IO, VirtualBaseRecord> &v)
{
    io.ptr(v.next, RK_VBASE, kLink);
    io.ptr(v.base, RK_TYPE, kNeeded | kClass);
    io.u32(v.offset);
    io.u32(v.vtableWord);
    io.u8(v.constructionDisplacement);
}

template <class IO> void transfer(IO &io, Of<IO, ClassMember> &m)
{
    io.u8(m.access);
    io.u8(m.anonymous);
    io.ptr(m.next, RK_IVAR, kLink);
    io.name(m.name);
    io.ptr(m.type, RK_TYPE, kNeeded);
    io.u32(m.qual);
    io.u32(m.offset);
}

template <class IO> void transfer(IO &io, Of<IO, ClassVTable> &v)
{
    io.ptr(v.object, RK_OBJECT);
    io.u32(v.size);
    io.u32(v.nonVirtualSize);
}

// An entry names its base's type or its member, as its flag says.
template <class IO> void transfer(IO &io, Of<IO, CtorInitializer> &i)
{
    io.ptr(i.next, RK_CTORINIT, kLink);
    io.ptr(i.arguments, RK_ENODELIST, kLink);
    io.ptr(i.base, RK_TYPE);
    io.ptr(i.member, RK_IVAR);
    io.u8(i.ismember, 1);
    io.require(i.ismember ? i.member && !i.base : i.base && !i.member);
}

template <class IO> void transfer(IO &io, Of<IO, CallInfo> &i)
{
    io.ptr(i.candidates, RK_OBJLIST);
    io.ptr(i.namingClass, RK_TYPE, kClass);
    io.ptr(i.memberClass, RK_TYPE, kClass);
    io.ptr(i.templateArgs, RK_TEMPLARG);
    io.name(i.lookupName);
    io.ptr(i.object, RK_ENODE, kLink);
    for (auto &f : i.flags)
        io.u8(f);
}

template <class IO> void transfer(IO &io, Of<IO, ENodeList> &l)
{
    io.ptr(l.next, RK_ENODELIST, kLink);
    io.ptr(l.node, RK_ENODE, kLink | kNeeded);
}

// An array record's slots were allocated for the count stored first.
template <class IO> void transferNames(IO &io, Of<IO, NameNode *> *names, std::uint32_t length)
{
    io.u32(length);
    for (std::uint32_t i = 0; i < length; ++i)
        io.name(names[i], kNeeded);
}

template <class IO> void transferObjects(IO &io, Of<IO, Object *> *objects, std::uint32_t length)
{
    io.u32(length);
    for (std::uint32_t i = 0; i < length; ++i)
        io.ptr(objects[i], RK_OBJECT, kNeeded);
}

template <class IO> void transfer(IO &io, Of<IO, TemplArg> &a)
{
    io.ptr(a.next, RK_TEMPLARG, kLink);
    io.u8(a.kind, TEMPL_PARAM_TEMPLATE);
    io.ptr(a.type, RK_TYPE, kLink);
    io.ptr(a.expr, RK_ENODE);
    io.u32(a.qual);
    io.u16(a.position);
    io.u8(a.level);
    io.require(a.kind == TEMPL_PARAM_NONTYPE ? a.expr != nullptr : a.type != nullptr);
}

template <class IO> void transfer(IO &io, Of<IO, TemplateParam> &p)
{
    io.ptr(p.next, RK_TEMPLPARAM, kLink);
    io.name(p.name);
    io.u16(p.position);
    io.u8(p.level);
    io.u8(p.kind, TEMPL_PARAM_TEMPLATE);
    io.ptr(p.first, p.kind == TEMPL_PARAM_TEMPLATE ? RK_TEMPLPARAM : RK_TYPE, kLink);
    // A template parameter's default is a class template or an earlier
    // template parameter (`template <class> class B = A`).
    io.type(p.second, 1u << TK_CLASS | 1u << TK_TEMPLDEP);
    io.u32(p.qual);
    io.ptr(p.defaultExpr, RK_ENODE);
    io.require((p.kind != TEMPL_PARAM_NONTYPE || p.first) && (p.kind == TEMPL_PARAM_NONTYPE || !p.defaultExpr));
}

// An instance whose body the header read: its packed body waits with its
// object as any inline function's does. One the header only deduced reads
// its body where the loading compile uses it, in a scope of its arguments
// made again on loading. A specialisation's object is an ordinary function,
// its body packed as any inline function's is.
template <class IO> void transfer(IO &io, Of<IO, FuncTemplInstance> &i)
{
    io.ptr(i.next, RK_FUNCINST, kLink);
    io.ptr(i.args, RK_TEMPLARG);
    io.ptr(i.nameArgs, RK_TEMPLARG);
    io.ptr(i.object, RK_OBJECT);
    io.derived(
        RK_FUNCINST, [&] { return CTemplFunc_InstanceUser(i.object); },
        [&](auto &r, void *user) { r.instanceUsers_[&i] = static_cast<FuncTemplInstance *>(user); });
    io.ptr(i.argScope, RK_SCOPE);
    io.require(i.object != nullptr);
    io.u8(i.instantiated, 1);
    io.u8(i.explicitlySpecialised, 1);
    io.u8(i.elsewhere, 1);
}

template <class IO> void transfer(IO &io, Of<IO, TemplMemberDef> &d)
{
    io.ptr(d.next, RK_MEMBERDEF, kLink);
    io.ptr(d.params, RK_TEMPLPARAM);
    io.ptr(d.member, RK_OBJECT, kNeeded);
    io.tokens(d.tokens);
    io.tokens(d.declaration);
    io.ptr(d.outerNames, RK_SCOPE);
    // A body read where the header defined it: the loading compile's
    // instances make theirs from it, binding names where the header's
    // text binds them. One the image cannot hold is read again from its
    // tokens there.
    io.ptr(d.packed, RK_INLINEBODY, kAny, [&](auto &w) { return w.keepsMemberBody(d.packed) ? d.packed : nullptr; });
    io.onRead([&](auto &r) {
        if (d.packed)
            r.memberBodies_.push_back(&d);
    });
}

template <class IO> void transfer(IO &io, Of<IO, PartialSpecEntry> &e)
{
    io.ptr(e.next, RK_PARTSPEC, kLink);
    io.ptr(e.templ, RK_TYPE, kNeeded);
    io.ptr(e.args, RK_TEMPLARG);
    io.onRead([&](auto &r) { r.partialSpecs_.push_back(&e); });
}

// A dependent base, the one kind a class template's body records.
template <class IO> void transfer(IO &io, Of<IO, ClassTemplateAction> &a)
{
    io.refuseUnless([&] { return a.kind == 3; }, "this class template action in a precompiled header");
    io.ptr(a.next, RK_CLASSACTION, kLink);
    io.sourceRef(a.position);
    io.ptr(a.payload, RK_TYPE, kNeeded);
    io.u32(a.extra);
    io.u8(a.access, 2);
    io.u8(a.isVirtual, 1);
    io.u8(a.kind);
    io.require(a.kind == 3);
}

// A template at namespace scope whose instances are all made by the
// loading compile: its declaration and body are read again from the kept
// tokens there, as in the compile that read the text. A member template's
// part leads to its class template's.
template <class IO> void transfer(IO &io, Of<IO, FuncTemplateRecord> &r)
{
    io.refuseUnless(
        [&] {
            return !r.templ.instanceContext &&
                   (!r.templ.origin || (r.tclass && isClassOfForm(r.tclass, kClassTemplate) &&
                                        r.templ.origin == &static_cast<const ClassTemplateRecord *>(r.tclass)->templ));
        },
        "a packed function template in a precompiled header");
    io.ptr(r.tclass, RK_TYPE);
    std::uint8_t hasOrigin = r.templ.origin != nullptr;
    io.u8(hasOrigin, 1);
    io.require(!hasOrigin || r.tclass);
    io.onRead([&](auto &rd) {
        if (r.tclass)
            rd.memberTemplates_.push_back({&r, hasOrigin != 0});
    });
    io.ptr(r.readingScope, RK_SCOPE);
    io.ptr(r.definitionScope, RK_SCOPE);
    io.ptr(r.templ.params, RK_TEMPLPARAM);
    io.name(r.name, kNeeded);
    io.tokens(r.body);
    io.tokens(r.declaration);
    io.ptr(r.function, RK_OBJECT, kNeeded);
    io.u8(r.isStatic, 1);
    io.ptr(r.instances, RK_FUNCINST);
    io.ptr(r.packed, RK_INLINEBODY);
    io.onRead([&](auto &rd) {
        if (r.packed)
            rd.templateBodies_.push_back(&r);
    });
}

// A counted list of pointers to records of one kind.
template <class IO, class V> void transferPointers(IO &io, V &list, RecordKind kind, unsigned rule = kAny)
{
    io.count(list, 4);
    for (auto &p : list)
        io.ptr(p, kind, rule);
}

template <class IO> void transfer(IO &io, Of<IO, ClassTemplateState> &st)
{
    io.ptr(st.chain, RK_TYPE);
    io.count(st.extents, 24);
    for (auto &e : st.extents) {
        io.sourceRef(e.pos);
        io.u32(e.tokens);
        io.ptr(e.templ, RK_ENODE);
        io.u8(e.converted, 1);
        io.u8(e.constant, 1);
        io.require(e.pos.source && e.tokens >= 1);
    }
}

// The leaf values of an expression node share their bytes: each is stored
// where the node's kind owns it and as zero elsewhere, so the image keeps
// one layout.
struct ENodeLeaves {
    FunctionType *functype = nullptr;
    Type *payloadType = nullptr;
    CInt64 intval{0, 0};
    double floatval = 0.0;
    const char *string = nullptr;
    Type *temptype = nullptr;
    std::uint32_t length = 0;
    std::uint32_t payloadQual = 0, payloadWord = 0;
};

ENodeLeaves leavesOf(const ENode &e, ENodeLeaf leaf)
{
    ENodeLeaves v;
    switch (leaf) {
    case ENODE_LEAF_INT: v.intval = e.intval; break;
    case ENODE_LEAF_FLOAT: v.floatval = e.floatval; break;
    case ENODE_LEAF_STRING:
        v.string = e.string;
        v.length = e.length;
        break;
    case ENODE_LEAF_TEMP: v.temptype = e.temptype; break;
    case ENODE_LEAF_FUNCTYPE: v.functype = e.functype; break;
    case ENODE_LEAF_TEMPLDEP:
        v.payloadType = e.payloadType;
        v.payloadQual = e.payloadQual;
        v.payloadWord = e.payloadWord;
        break;
    default: break;
    }
    return v;
}

// The reader notes a function type's field to check once all is read.
template <class Reader> void setLeaves(Reader &r, ENode &e, ENodeLeaf leaf, const ENodeLeaves &v)
{
    switch (leaf) {
    case ENODE_LEAF_INT: e.intval = v.intval; break;
    case ENODE_LEAF_FLOAT: e.floatval = v.floatval; break;
    case ENODE_LEAF_STRING:
        e.string = v.string;
        e.length = v.length;
        break;
    case ENODE_LEAF_TEMP: e.temptype = v.temptype; break;
    case ENODE_LEAF_FUNCTYPE:
        e.functype = v.functype;
        if (e.functype)
            r.functionFields_.push_back(reinterpret_cast<Type **>(&e.functype));
        break;
    case ENODE_LEAF_TEMPLDEP:
        e.payloadType = v.payloadType;
        e.payloadQual = v.payloadQual;
        e.payloadWord = v.payloadWord;
        break;
    default: break;
    }
}

// Expressions are stored as default arguments and packed bodies hold them:
// operands, objects, types, argument lists and constants (a packed label is
// a statement index in `number`). Nodes that carry code of their own
// (statements, template or call payloads) are not held.
template <class IO> void transfer(IO &io, Of<IO, ENode> &e)
{
    io.refuseUnless([&] { return storableNode(&e); }, "this expression in a precompiled header");
    io.u8(e.type);
    io.u8(e.cost);
    io.u16(e.flags);
    io.u32(e.reserved);
    io.ptr(e.rtype, RK_TYPE, kNeeded);
    io.ptr(e.left, RK_ENODE, kLink);
    io.ptr(e.right, RK_ENODE, kLink);
    io.ptr(e.third, RK_ENODE, kLink);
    io.ptr(e.fourth, RK_ENODE, kLink);
    io.ptr(e.object, RK_OBJECT);
    io.ptr(e.args, RK_ENODELIST, kLink);
    io.ptr(e.args2, RK_ENODELIST, kLink);
    // Every leaf value is read in the image's order; the node keeps the one
    // its kind owns, and a value stored for another kind is damage.
    const ENodeLeaf leaf = ENode_LeafOf(e.type);
    ENodeLeaves v = io.stored([&] { return leavesOf(e, leaf); });
    io.ptr(v.functype, RK_TYPE);
    io.ptr(v.payloadType, RK_TYPE);
    io.i64(v.intval);
    io.f64(v.floatval);
    std::uint32_t length = v.string ? v.length : 0;
    io.bytes(v.string, length);
    io.ptr(v.temptype, RK_TYPE);
    io.u32(v.length);
    io.u32(e.number);
    io.u32(v.payloadQual);
    io.u32(v.payloadWord);
    const bool isString = leaf == ENODE_LEAF_STRING, isTempl = leaf == ENODE_LEAF_TEMPLDEP;
    io.require(!((v.functype && leaf != ENODE_LEAF_FUNCTYPE) ||
                 ((v.payloadType || v.payloadQual || v.payloadWord) && !isTempl) ||
                 ((v.intval.lo || v.intval.hi) && leaf != ENODE_LEAF_INT) ||
                 (v.floatval != 0.0 && leaf != ENODE_LEAF_FLOAT) || ((v.string || v.length) && !isString) ||
                 (v.temptype && leaf != ENODE_LEAF_TEMP) || (v.string && length != v.length)));
    io.u8(e.pascal);
    io.u8(e.needsDestruction);
    io.u8(e.subkind);
    // The payload: a member's name, a named call's record or a template
    // constructor's initializers, by the node's kind.
    auto *member = io.stored([&] { return namesMember(&e) ? static_cast<NameNode *>(e.payload) : nullptr; });
    io.name(member);
    void *info = io.stored([&] { return e.type == EOBJACCESS ? e.payload : nullptr; });
    io.ptr(info, RK_CALLINFO);
    void *inits = io.stored([&] { return e.type == ECTORINIT ? e.payload : nullptr; });
    io.ptr(inits, RK_CTORINIT);
    io.require((!info || e.type == EOBJACCESS) && (!inits || (e.type == ECTORINIT && !info && !member)));
    void *payload = inits ? inits : info ? info : member;
    io.require(!payload || namesMember(&e) || e.type == EOBJACCESS || e.type == ECTORINIT);
    io.implied(e.payload, payload);
    io.onRead([&](auto &r) { setLeaves(r, e, leaf, v); });
}

template <class IO> void transfer(IO &io, Of<IO, EHActionRecord> &a)
{
    io.onRead([&](auto &r) { r.actions_.push_back(&a); });
    io.ptr(a.next, RK_ACTION, kLink);
    io.u8(a.kind);
    ActionWords words;
    const bool known = actionWords(a.kind, &words);
    const char *refusal = "this exception action of an inline function in a precompiled header";
    io.refuseUnless([&] { return known; }, refusal);
    io.require(known);
    Of<IO, std::uintptr_t> *op[] = {&a.op1, &a.op2, &a.op3, &a.op4, &a.op5, &a.op6, &a.op7};
    for (unsigned n = 0; n < 7; ++n) {
        auto &word = *op[n];
        if ((words.objects | words.optional) & (1u << n)) {
            io.ptr(word, RK_OBJECT, words.objects & (1u << n) ? kNeeded : kAny);
        } else if (words.types & (1u << n)) {
            io.ptr(word, RK_TYPE);
        } else if (words.objectArray && n == 1) {
            // The array holds as many objects as word 1 says.
            io.array(word, RK_OBJARRAY, std::uint32_t(*op[0]));
        } else {
            io.refuseUnless([&] { return std::uint64_t(word) <= 0xFFFFFFFFu; }, refusal);
            io.u32(word);
        }
    }
}

template <class IO> void transfer(IO &io, Of<IO, TokenList> &l)
{
    io.u32(l.count);
    // Each token takes 50 bytes at least: a count the record cannot hold is
    // refused before anything is allocated.
    io.allocate(l.tokens, l.count, 50);
    for (std::uint32_t i = 0; i < l.count; ++i) {
        auto &t = l.tokens[i];
        io.u16(t.code);
        io.u16(t.subCode);
        const bool isString = t.code == CTOK_STRING || t.code == CTOK_WSTRING;
        io.refuseUnless([&] { return !t.text || isString; }, "this kept token in a precompiled header");
        io.i64(t.integer);
        io.f64(t.floating);
        io.name(t.name);
        auto *text = io.stored([&] { return isString ? t.text : nullptr; });
        std::uint32_t length = t.textLength & 0x7FFFFFFFu;
        io.bytes(text, length);
        io.implied(t.text, text);
        io.u32(t.textLength);
        io.sourceRef(t.pos);
        io.u8(t.flags1);
        io.u8(t.flags2);
        // The end of input ends a replay: a kept one would cut it short.
        const bool typed = isString || t.code == CTOK_INTEGER || t.code == CTOK_FLOATING;
        io.require(!(t.code == 0 || (t.code == CTOK_IDENT && !t.name) || (text && !isString) ||
                     (isString && (!text || length != (t.textLength & 0x7FFFFFFFu))) ||
                     (typed && !builtinTypeCode(t.subCode))));
    }
}

template <class IO> void transferFunctions(IO &io, Of<IO, std::vector<InlineHeaderFunction>> &list)
{
    io.count(list, 16);
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto &f = list[i];
        io.ptr(f.function, RK_OBJECT, kNeeded);
        std::uint32_t flag = f.flag;
        io.u32(flag);
        io.implied(f.flag, std::uint8_t(flag));
        io.u32(f.idBefore);
        io.u32(f.bodies);
        // Definition order: the numbers the header had reached and the
        // bodies it had defined grow. Waiting entries come last, each an
        // inline function's.
        const bool waiting = flag & INLINE_HEADER_WAITING;
        io.require(flag <= (INLINE_HEADER_WAITING | INLINE_HEADER_DEFERRED | 1) &&
                   (!waiting || (flag & INLINE_HEADER_DEFERRED)));
        if (i > 0)
            io.require(f.idBefore >= list[i - 1].idBefore && f.bodies >= list[i - 1].bodies &&
                       (waiting || !(list[i - 1].flag & INLINE_HEADER_WAITING)));
    }
}

// Each field one the pragmas can change, in its width; each saved value a
// byte or the compile's own start; the pack levels no more than its stack
// holds.
template <class IO> void transferOptions(IO &io, Of<IO, std::vector<PrecOption>> &list)
{
    io.count(list, 7);
    for (auto &o : list) {
        io.u16(o.offset);
        io.u8(o.width);
        io.u32(o.value);
        const PrecOptionField *f = optionField(o.offset);
        io.require(f && f->width == o.width && (o.width >= 4 || !(o.value >> (8 * o.width))));
    }
}

template <class IO>
void transferSaves(IO &io, Of<IO, std::vector<PragmaSavedValue>> &list, bool options, std::uint16_t limit)
{
    io.count(list, 6);
    for (auto &v : list) {
        io.u32(v.key);
        io.u16(v.value);
        io.require(options ? v.key >= 0 && v.key <= 0xFFFF && optionField(std::uint16_t(v.key)) : knownWarning(v.key));
        io.require(v.value <= limit || v.value == kPragmaStartValue);
    }
}

template <class IO> void transfer(IO &io, Of<IO, PrecPragmaState> &st)
{
    transferOptions(io, st.options);
    io.count(st.pushed, 4);
    for (auto &record : st.pushed)
        transferOptions(io, record);
    transferSaves(io, st.lasting.optionSaves, true, 0xFF);
    transferSaves(io, st.lasting.warningSaves, false, 1);
    transferSaves(io, st.lasting.warnings, false, 1);
    for (const PragmaSavedValue &w : st.lasting.warnings)
        io.require(w.value != kPragmaStartValue);
    io.count(st.lasting.pack, 6);
    io.require(st.lasting.pack.size() <= std::size_t(kPragmaPackDepth));
    for (auto &level : st.lasting.pack) {
        io.name(level.label);
        io.u16(level.value);
        io.require(level.value <= 0xFF || level.value == kPragmaStartValue);
    }
    io.u32(st.lasting.templateDepth);
    io.require(st.lasting.templateDepth <= 30000);
}

template <class IO> void transferFriends(IO &io, Of<IO, std::vector<FriendRecord>> &list)
{
    io.count(list, 12);
    for (auto &f : list) {
        io.ptr(f.tclass, RK_TYPE);
        transferPointers(io, f.functions, RK_OBJECT);
        transferPointers(io, f.classes, RK_TYPE);
    }
}

template <class IO> void transferData(IO &io, Of<IO, std::vector<CInitHeaderData>> &list)
{
    io.count(list, 24);
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto &d = list[i];
        io.ptr(d.object, RK_OBJECT, kNeeded);
        io.u32(d.size);
        io.u8(d.hasData, 1);
        io.u8(d.readOnly, 1);
        io.u8(d.tentative, 1);
        io.u8(d.pooled, 7);
        io.u32(d.functionsBefore);
        io.u32(d.bodiesBefore);
        // A pooled block holds its bytes, in whole words.
        io.require(!d.pooled || ((d.pooled & 1) && d.hasData && d.size % 4 == 0));
        // Definition order, the tentative ones last: the positions grow.
        io.require(!(d.tentative && d.hasData));
        if (i > 0)
            io.require(d.functionsBefore >= list[i - 1].functionsBefore && (!list[i - 1].tentative || d.tentative));
        io.sized(d.bytes, d.hasData ? d.size : 0);
        for (auto &byte : d.bytes)
            io.u8(byte);
        io.count(d.relocs, 12);
        io.require(d.relocs.empty() || d.hasData);
        for (auto &r : d.relocs) {
            io.ptr(r.target, RK_OBJECT, kNeeded);
            io.u32(r.offset);
            io.u32(r.addend);
            io.require(r.offset <= d.size && d.size - r.offset >= 4);
        }
    }
}

// A record as the class it is, const where the writer holds it.
template <class T, class B> auto &as(B &b)
{
    if constexpr (std::is_const_v<B>)
        return static_cast<const T &>(b);
    else
        return static_cast<T &>(b);
}

template <class IO> void transfer(IO &io, Of<IO, TemplClassInst> &i)
{
    io.ptr(i.args, RK_TEMPLARG);
    io.ptr(i.templ, RK_TYPE, kNeeded);
    io.ptr(i.nextInstance, RK_TYPE, kLink);
    io.u8(i.instantiated, 1);
    io.u8(i.explicitlySpecialised, 1);
    io.u8(i.explicitlyInstantiated, 2);
    io.onRead([&](auto &r) { r.noteInstance(&i); });
}

template <class IO> void transfer(IO &io, Of<IO, ClassTemplateRecord> &r)
{
    io.ptr(r.chainNext, RK_TYPE, kLink);
    // A member class template's own part leads to the part of the template
    // it is declared in, which its record names.
    io.refuseUnless(
        [&] {
            return !r.templ.instanceContext &&
                   (!r.templ.origin || (r.enclosing && r.templ.origin == &r.enclosing->templ));
        },
        "this class template in a precompiled header");
    std::uint8_t hasOrigin = r.templ.origin != nullptr;
    io.u8(hasOrigin, 1);
    io.ptr(r.templ.params, RK_TEMPLPARAM);
    io.u8(r.templ.isClassTemplate);
    io.ptr(r.instances, RK_TYPE);
    io.ptr(r.memberDefs, RK_MEMBERDEF);
    io.ptr(r.primary, RK_TYPE);
    io.ptr(r.partialSpecs, RK_PARTSPEC);
    io.ptr(r.actions, RK_CLASSACTION);
    io.tokens(r.body);
    io.ptr(r.enclosing, RK_TYPE);
    io.require(!hasOrigin || r.enclosing);
    io.onRead([&](auto &rd) {
        if (hasOrigin)
            rd.originFields_.push_back(&r);
    });
    // The instances made from this template's text read its later
    // out-of-class definitions too.
    std::vector<TemplKeptReplay> made =
        io.stored([&] { return CTemplClass_Replays(const_cast<ClassTemplateRecord *>(&r)); });
    io.count(made, 16);
    for (TemplKeptReplay &m : made) {
        io.ptr(m.instance, RK_TYPE, kNeeded);
        io.ptr(m.source, RK_TYPE, kNeeded);
        io.ptr(m.outer, RK_SCOPE);
        transferPointers(io, m.args, RK_TEMPLARG);
    }
    io.onRead([&](auto &rd) {
        for (TemplKeptReplay &m : made)
            rd.replays_.push_back({&r, std::move(m)});
    });
    auto &members = io.either(
        [&]() -> const std::vector<TemplMemberClassDef> & {
            static const std::vector<TemplMemberClassDef> none;
            auto *list = CTemplClass_MemberClasses(const_cast<ClassTemplateRecord *>(&r));
            return list ? *list : none;
        },
        [&](auto &rd) -> std::vector<TemplMemberClassDef> & {
            rd.memberClasses_.push_back({&r, {}});
            return rd.memberClasses_.back().second;
        });
    io.count(members, 13);
    for (auto &d : members) {
        io.name(d.name, kNeeded);
        io.u8(d.key, CLASS_MODE_CLASS);
        io.ptr(d.params, RK_TEMPLPARAM);
        io.tokens(d.body, kNeeded);
        io.ptr(d.memberParams, RK_TEMPLPARAM);
        io.u8(d.partialSpec, 1);
    }
    io.onRead([&](auto &rd) { rd.classTemplates_.push_back(&r); });
}

template <class IO> void transferFunctionType(IO &io, Of<IO, FunctionType> &f)
{
    std::uint8_t longForm = 0;
    io.onWrite([&](auto &w) { longForm = w.functionForm(&f); });
    io.u8(longForm);
    io.refuseUnless([&] { return !(f.flags & FUNC_FLAGS_BODY_AS_TOKENS); },
                    "a function template in a precompiled header");
    io.ptr(f.args, RK_PARAM, kLink);
    io.ptr(f.result, RK_TYPE, kLink | kNeeded);
    io.u32(f.resultQual);
    io.u32(f.flags);
    io.u16(f.attributes);
    io.u16(f.declspecFlags);
    io.u16(f.reserved);
    io.u8(f.extra);
    io.u8(f.registerParams);
    io.require(longForm || !isMemberForm(&f));
    if (longForm) {
        auto &m = as<MemberFunctionType>(f);
        io.ptr(m.theclass, RK_TYPE, kClass);
        io.u32(m.vtblIndex);
        io.u32(m.funcid);
        io.u8(m.isStatic);
    }
    io.ptr(f.exspecs, RK_THROWSPEC);
}

template <class IO> void transferClassType(IO &io, Of<IO, ClassType> &k)
{
    std::uint8_t form = io.stored([&] { return classForm(&k); });
    io.refuseUnless([&] { return !(k.flags & CLASS_FLAGS_LOCAL) || form == kPlainClass; },
                    "a local class in a precompiled header");
    io.u8(form);
    io.ptr(k.members, RK_SCOPE, kNeeded);
    io.name(k.name);
    io.ptr(k.bases, RK_BASE);
    io.ptr(k.vbases, RK_VBASE);
    io.ptr(k.ivars, RK_IVAR);
    io.ptr(k.vtable, RK_VTABLE);
    io.u32(k.sizeWithoutVBases);
    io.u16(k.flags);
    io.u8(k.mode, 3);
    io.u8(k.objectModel);
    io.u16(k.align);
    io.u8(k.eflags);
    io.ptr(k.rttiObject, RK_OBJECT);
    // A template's or an instance's flags say the form its record was
    // allocated by; a local class is neither.
    io.require((!(k.flags & CLASS_FLAGS_LOCAL) || form == kPlainClass) && classForm(&k) == form);
    io.onRead([&](auto &r) {
        if (form == kPlainClass)
            r.loadedClasses_.push_back(&k);
    });
    io.ptr(k.sominfo, RK_SOMINFO);
    std::uint8_t hasUuid = k.uuid != nullptr;
    io.u8(hasUuid, 1);
    if (hasUuid)
        io.inlineBytes(k.uuid, 16);
    // A local class is named by its function and its number there; only a
    // local class has a home (one nested in another has none), and a
    // numbered one.
    std::int32_t index = 0;
    Object *home = io.stored([&] { return (k.flags & CLASS_FLAGS_LOCAL) ? CMangler_LocalHome(&k, &index) : nullptr; });
    io.ptr(home, RK_OBJECT);
    io.u32(index);
    io.require(!home || ((k.flags & CLASS_FLAGS_LOCAL) && index >= 1 && k.name));
    io.onRead([&](auto &r) {
        if (home) {
            r.functionFields_.push_back(&home->type);
            r.localHomes_.push_back({&k, home, index});
        }
    });
    io.refuseUnless([&] { return form != kClassForms; },
                    "a template instance that is a template in a precompiled header");
    if (form == kClassTemplate)
        transfer(io, as<ClassTemplateRecord>(k));
    else if (form == kClassInstance)
        transfer(io, as<TemplClassInst>(k));
}

// A template's parameter, named by its identity (position, level, kind; a
// template parameter with its own list); a member of a dependent type; a
// template-id with dependent arguments; an array or a bit-field of a
// dependent bound or width; the type of a dependent expression
// (`__typeof__`).
template <class IO> void transferDependentType(IO &io, Of<IO, TemplDepType> &d)
{
    const char *refusal = "a template in a precompiled header";
    io.u8(d.dtype);
    switch (d.dtype) {
    case 0:
    case 11: {
        io.refuseUnless(
            [&] {
                return std::uint64_t(reinterpret_cast<std::uintptr_t>(d.first)) <= 0xFFFFFFFFu &&
                       (d.dtype != 0 || !d.second);
            },
            refusal);
        std::uint32_t identity = io.stored([&] { return std::uint32_t(reinterpret_cast<std::uintptr_t>(d.first)); });
        io.u32(identity);
        io.implied(d.first, reinterpret_cast<void *>(std::uintptr_t(identity)));
        io.ptr(d.second, RK_TEMPLPARAM);
        io.require(d.dtype != 0 || !d.second);
        break;
    }
    case 1:
        io.ptr(d.first, RK_TYPE, kLink | kNeeded);
        io.name(d.second, kNeeded);
        break;
    case 2:
    case 4:
        io.ptr(d.first, RK_TYPE, kLink | kNeeded | (d.dtype == 2 ? kClass : kAny));
        io.ptr(d.second, RK_TEMPLARG);
        break;
    case 3:
    case 5:
    case 6:
        io.ptr(d.first, RK_TYPE, kLink | kNeeded);
        io.ptr(d.second, RK_ENODE, kNeeded);
        break;
    case 9: io.ptr(d.first, RK_ENODE, kNeeded); break;
    default:
        io.refuseUnless([] { return false; }, refusal);
        io.require(false);
        break;
    }
}

template <class IO> void transfer(IO &io, Of<IO, Type> &t)
{
    io.u8(t.kind);
    io.u32(t.size);
    switch (t.kind) {
    case TK_VOID:
    case TK_LABEL: break;
    case TK_INT:
    case TK_FLOAT: io.u32(as<IntegralType>(t).integral); break;
    case TK_ENUM: {
        auto &e = as<EnumType>(t);
        io.ptr(e.scope, RK_SCOPE);
        io.ptr(e.enumerators, RK_ENUMCONST);
        io.type(e.underlying, 1u << TK_INT, kLink);
        io.name(e.name);
        break;
    }
    case TK_STRUCT: {
        auto &s = as<StructType>(t);
        io.name(s.tag);
        io.ptr(s.members, RK_FIELD);
        io.u16(s.align);
        io.u8(s.stype);
        io.u8(s.defined);
        break;
    }
    case TK_FUNC: transferFunctionType(io, as<FunctionType>(t)); break;
    case TK_BITFIELD: {
        auto &b = as<BitfieldType>(t);
        io.type(b.bitfieldType, 1u << TK_INT | 1u << TK_ENUM, kLink | kNeeded);
        io.u8(b.offset);
        io.u8(b.bitlength);
        io.require(b.offset + b.bitlength <= 64);
        io.onRead([&](auto &r) { r.bitfields_.push_back(&b); });
        break;
    }
    case TK_POINTER: {
        auto &p = as<PointerType>(t);
        io.ptr(p.target, RK_TYPE, kLink | kNeeded);
        io.u32(p.qual);
        break;
    }
    case TK_ARRAY: {
        auto &a = as<ArrayType>(t);
        io.ptr(a.element, RK_TYPE, kLink | kNeeded);
        io.u32(a.count);
        io.u8(a.variable);
        io.u8(a.variableByElement);
        break;
    }
    case TK_CLASS: transferClassType(io, as<ClassType>(t)); break;
    case TK_MEMBERPOINTER: {
        // A template's member pointer may point into a class its parameters give.
        auto &m = as<MemberPointerType>(t);
        io.ptr(m.ty1, RK_TYPE, kLink | kNeeded);
        io.type(m.ty2, 1u << TK_CLASS | 1u << TK_TEMPLDEP, kNeeded);
        io.u32(m.qual);
        break;
    }
    case TK_TEMPLDEP: transferDependentType(io, as<TemplDepType>(t)); break;
    default:
        io.refuseUnless([] { return false; }, "this type in a precompiled header");
        io.require(false);
        break;
    }
}

template <class IO> void transfer(IO &io, Of<IO, Object> &o)
{
    io.onWrite([&](auto &w) { w.noteObject(&o); });
    io.implied(o.otype, ENTRY_KIND_OBJECT);
    io.u8(o.access);
    io.u8(o.datatype);
    io.u8(o.attribute);
    io.ptr(o.nspace, RK_SCOPE);
    io.name(o.name);
    io.ptr(o.type, RK_TYPE);
    io.u32(o.qual);
    io.u16(o.sclass);
    io.u8(o.flags);
    io.ptr(o.deprecatedFile, RK_SOURCE);
    io.u32(o.deprecatedLine);
    io.u32(o.word1);
    io.u32(o.localNumber);
    io.u16(o.registerNumber);
    io.u32(o.word2);
    io.u32(o.word3);
    io.u32(o.bodyFlags);
    switch (o.datatype) {
    case DATA_KIND_DATA:
    case DATA_KIND_ABSOLUTE:
    case DATA_KIND_FUNCTION:
    case DATA_KIND_VFUNCTION: {
        // The cached link name; the optimizer's and back end's slots belong
        // to the writing compile and are not kept.
        io.name(o.linkName);
        // An inline function's packed body waits for a reference, in the
        // compile that loads it as in the one that read the header.
        InlineBody *b = io.stored([&] {
            return ((o.qual & Q_INLINE) && !(o.flags & OBJECT_FLAGS_DEFINED)) || CInline_IsHeaderFunction(&o)
                       ? CInline_GetBody(const_cast<Object *>(&o))
                       : nullptr;
        });
        io.ptr(b, RK_INLINEBODY);
        // A function template's definition is its record's kept tokens.
        FuncTemplateRecord *templ = io.stored([&] { return CTemplFunc_RecordOf(const_cast<Object *>(&o)); });
        io.ptr(templ, RK_FUNCTEMPL);
        io.require(!templ || (!b && o.datatype == DATA_KIND_FUNCTION));
        // A class template's constant whose value its parameters give.
        const ENode *value = io.stored([&] { return CTemplClass_KeptDependentValue(&o); });
        io.ptr(value, RK_ENODE);
        io.require(!value || o.datatype == DATA_KIND_DATA);
        io.refuseUnless(
            [&] {
                return b || templ || inClassTemplate(&o) || !o.type || o.type->kind != TK_FUNC ||
                       !(static_cast<const FunctionType *>(o.type)->flags & FUNC_FLAGS_DEFINED);
            },
            [&] {
                return std::string("the body of '") + (o.name ? o.name->text : "?") +
                       "', which cannot be kept packed, in a precompiled header";
            });
        // An inline function not yet generated, or a function of the
        // header's list: static, or inline and asked for by the header
        // (checked once the list is read). A virtual one waits too, until
        // its class's table refers to it.
        const bool waiting = (o.qual & Q_INLINE) && !(o.flags & OBJECT_FLAGS_DEFINED);
        const bool generated = (o.sclass == SCLASS_STATIC || (o.qual & Q_INLINE)) && (o.flags & OBJECT_FLAGS_DEFINED);
        const bool function =
            o.datatype == DATA_KIND_FUNCTION || ((o.qual & Q_INLINE) && o.datatype == DATA_KIND_VFUNCTION);
        io.require(!b || (function && (waiting || generated)));
        io.onRead([&](auto &r) {
            if (templ)
                r.templateObjects_.push_back({&o, templ});
            if (value)
                r.dependentValues_.push_back({&o, const_cast<ENode *>(value)});
            if (o.datatype != DATA_KIND_DATA && o.datatype != DATA_KIND_ABSOLUTE) {
                r.functionFields_.push_back(&o.type);
                r.loadedFunctions_.push_back(&o);
            }
            if (b) {
                r.bodies_.push_back({&o, b});
                if (!waiting)
                    r.generatedBodies_.insert(&o);
            }
        });
        break;
    }
    case DATA_KIND_ALIAS: {
        io.ptr(o.alias, RK_OBJECT, kNeeded);
        std::uint32_t offset = io.stored([&] { return CParser_AliasOffset(&o); });
        io.u32(offset);
        io.implied(o.linkName, reinterpret_cast<void *>(std::uintptr_t(offset)));
        break;
    }
    case DATA_KIND_EXPR:
        // A non-type template argument named in its instance's scope.
        io.ptr(o.alias, RK_ENODE);
        break;
    case DATA_KIND_LOCAL:
        // A local of a kept template body named in a type (a variable-length
        // array's bound, a `__typeof__` operand): each instance finds its own
        // by number and name. Its back-end record belongs to the writing
        // compile.
        io.implied(o.alias, nullptr);
        break;
    case DATA_KIND_INLINEFUNC:
        io.refuseUnless([] { return false; }, "an inline function body in a precompiled header");
        io.require(false);
        break;
    default:
        io.refuseUnless([] { return false; }, "this object in a precompiled header");
        io.require(false);
        break;
    }
    io.require(o.type && o.name);
}

template <class IO> void transfer(IO &io, Of<IO, InlineBody> &b)
{
    io.smallCount(b.localCount);
    io.smallCount(b.argumentCount);
    io.smallCount(b.statementCount);
    io.u8(b.inlineClass);
    for (auto &option : b.options)
        io.u8(option);
    io.sourceRef(b.declarationPos);
    io.u32(b.sequence);
    io.u32(b.definedId);
    // Each local takes 20 bytes and each statement 31 at least: counts the
    // record cannot hold are refused before anything is allocated.
    io.allocate(b.locals, b.localCount, 20);
    for (int i = 0; i < b.localCount; ++i) {
        auto &l = b.locals[i];
        io.name(l.name);
        io.ptr(l.type, RK_TYPE, kNeeded);
        io.u32(l.qual);
        io.u32(l.number);
        io.u8(l.flags);
        io.u8(l.reg);
        io.u8(l.referenced);
        io.u8(l.readOnly);
    }
    io.allocate(b.statements, b.statementCount, 31);
    for (int i = 0; i < b.statementCount; ++i) {
        auto &s = b.statements[i];
        io.u8(s.kind);
        io.u8(s.flags);
        io.u16(s.weight);
        io.sourceRef(s.position);
        io.ptr(s.expr, RK_ENODE);
        io.ptr(s.actions, RK_ACTION);
        io.u16(s.target);
        if (s.kind == ST_ASM)
            io.packedAsm(s);
        std::uint8_t hasSwitch = s.switchInfo != nullptr;
        io.u8(hasSwitch);
        if (!hasSwitch)
            continue;
        io.make(s.switchInfo);
        auto &sw = *s.switchInfo;
        io.ptr(sw.expr, RK_ENODE);
        io.ptr(sw.type, RK_TYPE);
        io.u16(sw.defaultTarget);
        // The expression cases' count follows the value cases: room for
        // both is taken once it is known.
        std::vector<InlineSwitchCase> cases =
            io.stored([&] { return std::vector<InlineSwitchCase>(sw.cases, sw.cases + sw.valueCases + sw.exprCases); });
        io.smallCount(sw.valueCases);
        io.grow(cases, sw.valueCases, 18);
        for (int n = 0; n < sw.valueCases; ++n) {
            InlineSwitchCase &k = cases[n];
            io.refuseUnless([&] { return !k.isExpression; }, "a switch with expression cases in a precompiled header");
            io.u16(k.target);
            io.i64(k.low);
            io.i64(k.high);
        }
        // A template's cases whose values wait for its arguments.
        io.smallCount(sw.exprCases);
        io.grow(cases, sw.exprCases, 10);
        for (int n = sw.valueCases; n < sw.valueCases + sw.exprCases; ++n) {
            InlineSwitchCase &k = cases[n];
            io.u16(k.target);
            io.implied(k.isExpression, 1);
            io.ptr(k.lowExpr, RK_ENODE);
            io.ptr(k.highExpr, RK_ENODE);
        }
        io.keep(sw.cases, cases);
    }
}

template <class T, class IO> Of<IO, T> &recordAs(Of<IO, void> *record) { return *static_cast<Of<IO, T> *>(record); }

// The records one transfer function describes; false for the others.
// `length`: an array record's count, as the writer knows it.
template <class IO> bool transferRecord(IO &io, RecordKind kind, Of<IO, void> *record, std::uint32_t length)
{
    switch (kind) {
    case RK_SOURCE: transfer(io, recordAs<SourceFile, IO>(record)); break;
    case RK_INCLUDE: transfer(io, recordAs<SourceInclude, IO>(record)); break;
    case RK_MACRO: transfer(io, recordAs<MacroRecord, IO>(record)); break;
    case RK_NAMEARRAY: transferNames(io, &recordAs<NameNode *, IO>(record), length); break;
    case RK_ENTRY: transfer(io, recordAs<ScopeNameEntry, IO>(record)); break;
    case RK_OBJLIST: transfer(io, recordAs<ScopeObjectList, IO>(record)); break;
    case RK_ENUMCONST: transfer(io, recordAs<EnumConstEntry, IO>(record)); break;
    case RK_TYPEDEF: transfer(io, recordAs<TypedefEntry, IO>(record)); break;
    case RK_TYPENAME: transfer(io, recordAs<TypeNameEntry, IO>(record)); break;
    case RK_FIELD: transfer(io, recordAs<StructField, IO>(record)); break;
    case RK_PARAM: transfer(io, recordAs<FunctionParam, IO>(record)); break;
    case RK_DEFERRED: transfer(io, recordAs<TemplDeferredDefault, IO>(record)); break;
    case RK_SCOPE: transfer(io, recordAs<ScopeRecord, IO>(record)); break;
    case RK_BUCKETS: transferBuckets(io, &recordAs<ScopeNameEntry *, IO>(record)); break;
    case RK_USING: transfer(io, recordAs<ScopeUsingNode, IO>(record)); break;
    case RK_SOMINFO: transfer(io, recordAs<SOMClassInfo, IO>(record)); break;
    case RK_RELEASEORDER: transfer(io, recordAs<ReleaseOrder, IO>(record)); break;
    case RK_THROWSPEC: transfer(io, recordAs<ThrowSpec, IO>(record)); break;
    case RK_NAMESPACE: transfer(io, recordAs<NamespaceEntry, IO>(record)); break;
    case RK_MEMBERVAR: transfer(io, recordAs<MemberVarEntry, IO>(record)); break;
    case RK_CLASSPATH: transfer(io, recordAs<ClassPath, IO>(record)); break;
    case RK_BASE: transfer(io, recordAs<BaseClassRecord, IO>(record)); break;
    case RK_VBASE: transfer(io, recordAs<VirtualBaseRecord, IO>(record)); break;
    case RK_IVAR: transfer(io, recordAs<ClassMember, IO>(record)); break;
    case RK_VTABLE: transfer(io, recordAs<ClassVTable, IO>(record)); break;
    case RK_CTORINIT: transfer(io, recordAs<CtorInitializer, IO>(record)); break;
    case RK_CALLINFO: transfer(io, recordAs<CallInfo, IO>(record)); break;
    case RK_ENODELIST: transfer(io, recordAs<ENodeList, IO>(record)); break;
    case RK_OBJARRAY: transferObjects(io, &recordAs<Object *, IO>(record), length); break;
    case RK_CLASSLIST: transferPointers(io, recordAs<std::vector<ClassType *>, IO>(record), RK_TYPE); break;
    case RK_TEMPLLIST:
        transferPointers(io, recordAs<std::vector<FuncTemplateRecord *>, IO>(record), RK_FUNCTEMPL, kNeeded);
        break;
    case RK_FUNCTEMPL: transfer(io, recordAs<FuncTemplateRecord, IO>(record)); break;
    case RK_FUNCINST: transfer(io, recordAs<FuncTemplInstance, IO>(record)); break;
    case RK_TEMPLARG: transfer(io, recordAs<TemplArg, IO>(record)); break;
    case RK_TEMPLPARAM: transfer(io, recordAs<TemplateParam, IO>(record)); break;
    case RK_MEMBERDEF: transfer(io, recordAs<TemplMemberDef, IO>(record)); break;
    case RK_PARTSPEC: transfer(io, recordAs<PartialSpecEntry, IO>(record)); break;
    case RK_CLASSACTION: transfer(io, recordAs<ClassTemplateAction, IO>(record)); break;
    case RK_CLASSSTATE: transfer(io, recordAs<ClassTemplateState, IO>(record)); break;
    case RK_ENODE: transfer(io, recordAs<ENode, IO>(record)); break;
    case RK_TYPE: transfer(io, recordAs<Type, IO>(record)); break;
    case RK_OBJECT: transfer(io, recordAs<Object, IO>(record)); break;
    case RK_INLINEBODY: transfer(io, recordAs<InlineBody, IO>(record)); break;
    case RK_ACTION: transfer(io, recordAs<EHActionRecord, IO>(record)); break;
    case RK_TOKENS: transfer(io, recordAs<TokenList, IO>(record)); break;
    case RK_FUNCLIST: transferFunctions(io, recordAs<std::vector<InlineHeaderFunction>, IO>(record)); break;
    case RK_PRAGMASTATE: transfer(io, recordAs<PrecPragmaState, IO>(record)); break;
    case RK_FRIENDLIST: transferFriends(io, recordAs<std::vector<FriendRecord>, IO>(record)); break;
    case RK_DATALIST: transferData(io, recordAs<std::vector<CInitHeaderData>, IO>(record)); break;
    default: return false;
    }
    return true;
}

void ImageWriter::body(const void *target, RecordKind kind, std::uint32_t length)
{
    RecordOut out(*this);
    if (kind == RK_BYTES) {
        auto *bytes = static_cast<const std::uint8_t *>(target);
        image_.insert(image_.end(), bytes, bytes + length);
    } else if (!transferRecord(out, kind, target, length)) {
        refuse("this record in a precompiled header");
    }
}

// The static member functions a class template's member body names get the
// longer form of their types before a node of the body stores one; a body
// naming one whose type is already stored in the shorter form is not kept.
bool ImageWriter::keepsMemberBody(const InlineBody *b)
{
    std::vector<const Type *> types;
    auto staticMember = [&](const void *entry) {
        auto *o = static_cast<const Object *>(entry);
        if (o->otype != ENTRY_KIND_OBJECT || !o->nspace || !o->nspace->ownerClass || !o->type ||
            o->type->kind != TK_FUNC || isMemberForm(static_cast<const FunctionType *>(o->type)))
            return true;
        types.push_back(o->type);
        return !shortForm_.count(o->type);
    };
    bool kept = storableBody(b, [&](const ENode *e) {
        if (e->object && !staticMember(e->object))
            return false;
        if (e->type == EOBJACCESS && e->payload)
            for (const ScopeObjectList *l = static_cast<const CallInfo *>(e->payload)->candidates; l; l = l->next)
                if (!staticMember(l->object))
                    return false;
        return true;
    });
    if (kept)
        longForm_.insert(types.begin(), types.end());
    return kept;
}

// What storing an object asks of the writer before its fields.
void ImageWriter::noteObject(const Object *o)
{
    // A static member function's type is the longer form as well.
    if (o->nspace && o->nspace->ownerClass && o->type && o->type->kind == TK_FUNC &&
        !isMemberForm(static_cast<const FunctionType *>(o->type))) {
        if (shortForm_.count(o->type))
            refuse("a static member function's type shared in a precompiled header");
        longForm_.insert(o->type);
    }
    // The pointer analysis's summaries of a function are optimizer state,
    // which the file keeps of no object.
    if (o->paSummaries && refused.empty())
        refused = std::string("'") + (o->name ? o->name->text : "?") +
                  "' has a function_summary annotation, which a precompiled header cannot keep";
}

// ---- reading ---------------------------------------------------------------

// The member functions the class layout makes and the code generator asks
// for by name: a damaged file that lost one, or that marks a function as
// made by the compiler when no maker would make it, is refused here rather
// than stopping a later step.
bool memberObjectNamed(ClassType *c, const char *text)
{
    for (ScopeObjectList *l = CScope_FindName(c->members, NameTable_GetName(text)); l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT && static_cast<Object *>(l->object)->type &&
            static_cast<Object *>(l->object)->type->kind == TK_FUNC)
            return true;
    return false;
}

void checkClassMembers(const std::vector<ClassType *> &classes, const std::vector<Object *> &functions,
                       const std::vector<const EHActionRecord *> &actions)
{
    for (ClassType *c : classes) {
        if (const ClassVTable *v = c->vtable) {
            if (v->size < 0 || v->nonVirtualSize < 0 || v->nonVirtualSize > v->size ||
                (v->object && (!v->object->type || v->object->type->size != std::uint32_t(v->size))))
                CPrecImage_Bad();
        }
        Object *dtor = c->sominfo ? nullptr : CClass_Destructor(c);
        if (!dtor)
            continue;
        if (!CDecl_IsMemberFunctionType(dtor->type) || static_cast<MemberFunctionType *>(dtor->type)->theclass != c ||
            !memberObjectNamed(c, "?_E") || !memberObjectNamed(c, "?_G") ||
            ((c->flags & CLASS_FLAGS_HAS_VBASES) && !memberObjectNamed(c, "?_D")))
            CPrecImage_Bad();
    }
    for (Object *o : functions) {
        auto *f = static_cast<FunctionType *>(o->type);
        // A virtual function's slot lies in its class's table (a base's
        // slot, which an override keeps, lies in the part the base gives).
        if (o->datatype == DATA_KIND_VFUNCTION && CDecl_IsMemberFunctionType(f)) {
            auto *m = static_cast<MemberFunctionType *>(f);
            const ClassVTable *v = m->theclass ? m->theclass->vtable : nullptr;
            if (m->theclass && v && !m->theclass->sominfo &&
                (m->vtblIndex < 0 || std::int64_t(m->vtblIndex) + 4 > std::int64_t(v->size)))
                CPrecImage_Bad();
        }
        std::uint32_t special =
            f->flags & (FUNC_FLAGS_COMPILER_GENERATED | FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR);
        if (!special)
            continue;
        if (!CDecl_IsMemberFunctionType(f) || !static_cast<MemberFunctionType *>(f)->theclass)
            CPrecImage_Bad();
        if ((f->flags & FUNC_FLAGS_COMPILER_GENERATED) && !(f->flags & FUNC_FLAGS_DEFINED) &&
            !(f->flags & (FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR)) &&
            CClass_CopyAssignment(static_cast<MemberFunctionType *>(f)->theclass) != o)
            CPrecImage_Bad();
    }
    // A destructor an action names belongs to a class that has one, whose
    // variants the checks above found.
    for (const EHActionRecord *a : actions) {
        int word = destructorWord(a->kind);
        const std::uintptr_t op[] = {a->op1, a->op2, a->op3, a->op4, a->op5, a->op6, a->op7};
        auto *d = word ? reinterpret_cast<const Object *>(op[word - 1]) : nullptr;
        if (!d)
            continue;
        const ClassType *c = d->type && CDecl_IsMemberFunctionType(d->type)
                                 ? static_cast<const MemberFunctionType *>(d->type)->theclass
                                 : nullptr;
        if (!c || c->kind != TK_CLASS || (!c->sominfo && !CClass_Destructor(const_cast<ClassType *>(c))))
            CPrecImage_Bad();
    }
}

class ImageReader {
    friend class RecordIn;

public:
    ImageReader(const std::uint8_t *image, std::uint32_t size) : image_(image), size_(size)
    {
        fixed_ = fixedRecords();
        // Per image word: 0 nothing, 1 a fix-up, 2 + i fixed record i; the
        // record or name decoded at that word.
        wordMark_.assign(size_ / 4 + 1, 0);
        recordAt_.assign(size_ / 4 + 1, nullptr);
        kindAt_.assign(size_ / 4 + 1, 0);
        nameAt_.assign(size_ / 4 + 1, nullptr);
    }

    void addFixup(std::uint32_t at)
    {
        if (at & 3 || std::uint64_t(at) + 4 > size_ || wordMark_[at / 4])
            CPrecImage_Bad();
        wordMark_[at / 4] = 1;
    }
    void addFixedRef(std::uint32_t index, std::uint32_t at)
    {
        if (index >= fixed_.size() || at & 3 || std::uint64_t(at) + 4 > size_ || !fixed_[index].address ||
            wordMark_[at / 4])
            CPrecImage_Bad();
        wordMark_[at / 4] = std::uint8_t(2 + index);
    }

    // The record at `offset` of a root field; null for 0.
    void *root(std::uint32_t offset, RecordKind kind)
    {
        if (!offset)
            return nullptr;
        void *r = target(offset, kind);
        drain();
        return r;
    }
    NameNode *rootName(std::uint32_t offset) { return offset ? nameAt(offset) : nullptr; }

private:
    struct Cursor {
        std::uint32_t at, end;
    };
    struct Pending {
        std::uint32_t offset;
        RecordKind kind;
        void *record;
    };

    // The head of a record of `kind` at `offset`; its body's end.
    std::uint32_t head(std::uint32_t offset, RecordKind kind, RecordKind *actual)
    {
        if (offset & 3 || offset < 4 || std::uint64_t(offset) + kHeadSize > size_)
            CPrecImage_Bad();
        RecordKind k = RecordKind(get16(offset));
        std::uint32_t length = get32(offset + 4);
        if (!kindAccepts(kind, k) || get16(offset + 2) != 0 || length > size_ - offset - kHeadSize)
            CPrecImage_Bad();
        *actual = k;
        return offset + kHeadSize + length;
    }

    std::uint16_t get16(std::uint32_t at) const { return std::uint16_t(image_[at] | (image_[at + 1] << 8)); }
    std::uint32_t get32(std::uint32_t at) const
    {
        return std::uint32_t(image_[at]) | (std::uint32_t(image_[at + 1]) << 8) |
               (std::uint32_t(image_[at + 2]) << 16) | (std::uint32_t(image_[at + 3]) << 24);
    }

    void skipToWord(Cursor &c)
    {
        while (c.at % 4) {
            if (c.at >= c.end)
                CPrecImage_Bad();
            ++c.at;
        }
    }
    std::uint8_t u8(Cursor &c)
    {
        if (c.at + 1 > c.end)
            CPrecImage_Bad();
        return image_[c.at++];
    }
    std::uint16_t u16(Cursor &c)
    {
        if (c.end - c.at < 2)
            CPrecImage_Bad();
        std::uint16_t v = get16(c.at);
        c.at += 2;
        return v;
    }
    std::uint32_t u32(Cursor &c)
    {
        if (c.end - c.at < 4)
            CPrecImage_Bad();
        std::uint32_t v = get32(c.at);
        c.at += 4;
        return v;
    }
    // A double as its bits, low word first.
    double f64(Cursor &c)
    {
        std::uint64_t bits = u32(c);
        bits |= std::uint64_t(u32(c)) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // `from`: the record whose chain or type structure the field continues;
    // such links must not form a cycle.
    void *ptr(Cursor &c, RecordKind kind, std::uint32_t from = 0)
    {
        skipToWord(c);
        std::uint32_t field = c.at;
        std::uint32_t v = u32(c);
        if (from && v)
            edges_.push_back({from, v});
        std::uint8_t mark = wordMark_[field / 4];
        if (v == 0) {
            if (mark < 2)
                return nullptr;
            const FixedRecord &f = fixed_[mark - 2u];
            if (!kindAccepts(kind, f.kind))
                CPrecImage_Bad();
            return const_cast<void *>(f.address);
        }
        if (wordMark_[field / 4] != 1)
            CPrecImage_Bad();
        return target(v, kind);
    }
    NameNode *name(Cursor &c)
    {
        skipToWord(c);
        std::uint32_t field = c.at;
        std::uint32_t v = u32(c);
        if (!v)
            return nullptr;
        if (wordMark_[field / 4] != 1)
            CPrecImage_Bad();
        return nameAt(v);
    }
    // A byte block: its record's whole body, copied into the global pool.
    const std::uint8_t *bytes(Cursor &c, std::uint32_t *length)
    {
        skipToWord(c);
        std::uint32_t field = c.at;
        std::uint32_t v = u32(c);
        *length = 0;
        if (!v)
            return nullptr;
        if (wordMark_[field / 4] != 1)
            CPrecImage_Bad();
        RecordKind k;
        std::uint32_t end = head(v, RK_BYTES, &k);
        *length = end - v - kHeadSize;
        auto *copy = static_cast<std::uint8_t *>(Mem_GlobalAlloc(*length ? *length : 1));
        std::memcpy(copy, image_ + v + kHeadSize, *length);
        return copy;
    }
    const char *text(Cursor &c)
    {
        std::uint32_t length = 0;
        const std::uint8_t *b = bytes(c, &length);
        if (b && (!length || b[length - 1]))
            CPrecImage_Bad();
        return reinterpret_cast<const char *>(b);
    }
    void sourceRef(Cursor &c, SourceRef &r)
    {
        r.source = static_cast<SourceFile *>(ptr(c, RK_SOURCE));
        r.offset = u32(c);
        r.line = u32(c);
        r.column = u16(c);
        r.spare = u16(c);
    }

    NameNode *nameAt(std::uint32_t offset)
    {
        if (offset % 4 == 0 && offset < size_ && nameAt_[offset / 4])
            return nameAt_[offset / 4];
        RecordKind k;
        std::uint32_t end = head(offset, RK_NAME, &k);
        std::uint32_t textAt = offset + kHeadSize + 10;
        if (textAt >= end || image_[end - 1] != 0 || std::memchr(image_ + textAt, 0, end - textAt) != image_ + end - 1)
            CPrecImage_Bad();
        NameNode *n = NameTable_GetName(reinterpret_cast<const char *>(image_ + textAt));
        nameAt_[offset / 4] = n;
        return n;
    }

    void *target(std::uint32_t offset, RecordKind kind)
    {
        if (offset % 4 == 0 && offset < size_ && recordAt_[offset / 4]) {
            if (!kindAccepts(kind, RecordKind(kindAt_[offset / 4])))
                CPrecImage_Bad();
            return recordAt_[offset / 4];
        }
        RecordKind actual;
        head(offset, kind, &actual);
        void *record = allocate(offset, actual);
        recordAt_[offset / 4] = record;
        kindAt_[offset / 4] = std::uint8_t(actual);
        queue_.push_back({offset, actual, record});
        return record;
    }

    void *allocate(std::uint32_t offset, RecordKind kind)
    {
        std::uint32_t size = 0;
        switch (kind) {
        case RK_SOURCE: size = sizeof(SourceFile); break;
        case RK_INCLUDE: size = sizeof(SourceInclude); break;
        case RK_MACRO: size = sizeof(MacroRecord); break;
        case RK_ENTRY: size = sizeof(ScopeNameEntry); break;
        case RK_OBJLIST: size = sizeof(ScopeObjectList); break;
        case RK_ENUMCONST: size = sizeof(EnumConstEntry); break;
        case RK_TYPEDEF: size = sizeof(TypedefEntry); break;
        case RK_TYPENAME: size = sizeof(TypeNameEntry); break;
        case RK_OBJECT: size = sizeof(Object); break;
        case RK_FIELD: size = sizeof(StructField); break;
        case RK_PARAM: size = sizeof(FunctionParam); break;
        case RK_SCOPE: size = sizeof(ScopeRecord); break;
        case RK_BUCKETS: size = SCOPE_BUCKETS * sizeof(ScopeNameEntry *); break;
        case RK_USING: size = sizeof(ScopeUsingNode); break;
        case RK_THROWSPEC: size = sizeof(ThrowSpec); break;
        case RK_SOMINFO: size = sizeof(SOMClassInfo); break;
        case RK_RELEASEORDER: size = sizeof(ReleaseOrder); break;
        case RK_NAMESPACE: size = sizeof(NamespaceEntry); break;
        case RK_MEMBERVAR: size = sizeof(MemberVarEntry); break;
        case RK_CLASSPATH: size = sizeof(ClassPath); break;
        case RK_BASE: size = sizeof(BaseClassRecord); break;
        case RK_VBASE: size = sizeof(VirtualBaseRecord); break;
        case RK_IVAR: size = sizeof(ClassMember); break;
        case RK_VTABLE: size = sizeof(ClassVTable); break;
        case RK_ENODE: size = sizeof(ENode); break;
        case RK_ENODELIST: size = sizeof(ENodeList); break;
        case RK_INLINEBODY: size = sizeof(InlineBody); break;
        case RK_ACTION: size = sizeof(EHActionRecord); break;
        case RK_FUNCTEMPL: size = sizeof(FuncTemplateRecord); break;
        case RK_TEMPLPARAM: size = sizeof(TemplateParam); break;
        case RK_TOKENS: size = sizeof(TokenList); break;
        case RK_FUNCINST: size = sizeof(FuncTemplInstance); break;
        case RK_TEMPLARG: size = sizeof(TemplArg); break;
        case RK_MEMBERDEF: size = sizeof(TemplMemberDef); break;
        case RK_PARTSPEC: size = sizeof(PartialSpecEntry); break;
        case RK_CLASSACTION: size = sizeof(ClassTemplateAction); break;
        case RK_DEFERRED: size = sizeof(TemplDeferredDefault); break;
        case RK_CALLINFO: size = sizeof(CallInfo); break;
        case RK_CTORINIT: size = sizeof(CtorInitializer); break;
        case RK_CLASSSTATE:
            classStates_.push_back(std::make_unique<ClassTemplateState>());
            return classStates_.back().get();
        case RK_TEMPLLIST:
            templateLists_.push_back(std::make_unique<std::vector<FuncTemplateRecord *>>());
            return templateLists_.back().get();
        case RK_FUNCLIST:
            functionLists_.push_back(std::make_unique<std::vector<InlineHeaderFunction>>());
            return functionLists_.back().get();
        case RK_CLASSLIST:
            classLists_.push_back(std::make_unique<std::vector<ClassType *>>());
            return classLists_.back().get();
        case RK_DATALIST:
            dataLists_.push_back(std::make_unique<std::vector<CInitHeaderData>>());
            return dataLists_.back().get();
        case RK_FRIENDLIST:
            friendLists_.push_back(std::make_unique<std::vector<FriendRecord>>());
            return friendLists_.back().get();
        case RK_PRAGMASTATE:
            pragmaStates_.push_back(std::make_unique<PrecPragmaState>());
            return pragmaStates_.back().get();
        case RK_NAMEARRAY:
        case RK_OBJARRAY: {
            std::uint32_t length = get32(offset + 4);
            std::uint32_t n = length >= 4 ? get32(offset + kHeadSize) : 0;
            if (length < 4 || n > (length - 4) / 4)
                CPrecImage_Bad();
            size = n ? std::uint32_t(n * sizeof(void *)) : 1;
            void *slots = Mem_GlobalAlloc(size);
            std::memset(slots, 0, size);
            arrayLength_[slots] = n;
            return slots;
        }
        case RK_TYPE: {
            if (get32(offset + 4) < 1)
                CPrecImage_Bad();
            switch (image_[offset + kHeadSize]) {
            case TK_VOID:
            case TK_LABEL: size = sizeof(Type); break;
            case TK_INT:
            case TK_FLOAT: size = sizeof(IntegralType); break;
            case TK_ENUM: size = sizeof(EnumType); break;
            case TK_STRUCT: size = sizeof(StructType); break;
            case TK_FUNC:
                if (get32(offset + 4) < 6)
                    CPrecImage_Bad();
                size = image_[offset + kHeadSize + 5] ? sizeof(MemberFunctionType) : sizeof(FunctionType);
                break;
            case TK_CLASS:
                if (get32(offset + 4) < 6)
                    CPrecImage_Bad();
                switch (image_[offset + kHeadSize + 5]) {
                case kPlainClass: size = sizeof(ClassType); break;
                case kClassTemplate: size = sizeof(ClassTemplateRecord); break;
                case kClassInstance: size = sizeof(ClassTemplateInstance); break;
                default: CPrecImage_Bad();
                }
                break;
            case TK_BITFIELD: size = sizeof(BitfieldType); break;
            case TK_POINTER: size = sizeof(PointerType); break;
            case TK_ARRAY: size = sizeof(ArrayType); break;
            case TK_MEMBERPOINTER: size = sizeof(MemberPointerType); break;
            case TK_TEMPLDEP: size = sizeof(TemplDepType); break;
            default: CPrecImage_Bad();
            }
            break;
        }
        default: CPrecImage_Bad();
        }
        void *record = Mem_GlobalAlloc(size);
        std::memset(record, 0, size);
        return record;
    }

    void drain()
    {
        while (!queue_.empty()) {
            Pending p = queue_.front();
            queue_.pop_front();
            RecordKind k;
            Cursor c{p.offset + kHeadSize, head(p.offset, p.kind, &k)};
            fill(c, p.kind, p.record, p.offset);
            if (c.at != c.end)
                CPrecImage_Bad();
        }
    }

    void fill(Cursor &c, RecordKind kind, void *record, std::uint32_t self);

    const std::uint8_t *image_;
    std::uint32_t size_;
    std::vector<FixedRecord> fixed_;
    std::vector<std::uint8_t> wordMark_;
    std::vector<void *> recordAt_;
    std::vector<std::uint8_t> kindAt_;
    std::vector<NameNode *> nameAt_;

    std::unordered_map<const void *, std::uint32_t> arrayLength_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges_;

public:
    // Fields that must name a class once everything is decoded.
    // Fields whose target's kind is known only once it is filled.
    std::vector<Type **> classFields_, functionFields_;
    std::vector<std::pair<Type **, std::uint32_t>> kindFields_;  // allowed kinds as bits
    std::vector<const BitfieldType *> bitfields_;
    std::vector<std::unique_ptr<std::vector<ClassType *>>> classLists_;
    std::vector<ScopeNameEntry **> buckets_;
    std::vector<std::pair<Object *, InlineBody *>> bodies_;
    std::vector<const FuncTemplateRecord *> templateBodies_;  // templates with packed bodies
    std::vector<TemplMemberDef *> memberBodies_;              // class templates' members with packed bodies
    std::vector<PrecLocalClass> localHomes_;                  // the functions local classes are declared in
    std::vector<std::unique_ptr<std::vector<InlineHeaderFunction>>> functionLists_;
    std::vector<std::unique_ptr<std::vector<CInitHeaderData>>> dataLists_;
    std::vector<std::unique_ptr<std::vector<FriendRecord>>> friendLists_;
    std::vector<std::unique_ptr<PrecPragmaState>> pragmaStates_;
    std::unordered_set<const Object *> generatedBodies_;
    std::vector<ClassType *> loadedClasses_;
    std::vector<Object *> loadedFunctions_;
    std::vector<const EHActionRecord *> actions_;
    std::vector<std::unique_ptr<std::vector<FuncTemplateRecord *>>> templateLists_;
    // A function object and the template record it names; a record's
    // token lists, copied in once they are filled.
    std::vector<std::pair<Object *, FuncTemplateRecord *>> templateObjects_;
    std::vector<std::pair<TokenList *, const TokenList *>> tokenLists_;
    std::unordered_map<const FuncTemplInstance *, FuncTemplInstance *> instanceUsers_;
    // The class templates and instances as filled, checked once all is read.
    struct KeptReplay {
        ClassTemplateRecord *templ;
        TemplKeptReplay replay;
    };
    std::vector<ClassTemplateRecord *> classTemplates_, originFields_;
    std::vector<ClassTemplateInstance *> classInstances_;
    // The reader allocates every instance as the derived record.
    void noteInstance(TemplClassInst *i) { classInstances_.push_back(static_cast<ClassTemplateInstance *>(i)); }
    std::vector<PartialSpecEntry *> partialSpecs_;
    std::vector<std::pair<FuncTemplateRecord *, bool>> memberTemplates_;  // with its part's link
    std::vector<std::pair<ENode *, TemplDeferredDefault *>> deferredDefaults_;
    std::vector<KeptReplay> replays_;
    std::deque<std::pair<ClassTemplateRecord *, std::vector<TemplMemberClassDef>>> memberClasses_;
    std::vector<std::pair<Object *, ENode *>> dependentValues_;
    std::vector<std::pair<ScopeRecord *, TemplArg *>> argScopes_;
    std::vector<std::unique_ptr<ClassTemplateState>> classStates_;

private:
    std::deque<Pending> queue_;

public:
    // Chains and type structures end: a damaged file must not make a later
    // walk go round for ever.
    void checkAcyclic()
    {
        // The links as adjacency lists over image words, then a depth-first
        // walk that meets no record twice on one path.
        std::sort(edges_.begin(), edges_.end());
        std::vector<std::uint32_t> first(size_ / 4 + 2, 0);
        for (const auto &e : edges_)
            ++first[e.first / 4 + 1];
        for (std::size_t i = 1; i < first.size(); ++i)
            first[i] += first[i - 1];
        std::vector<std::uint8_t> color(size_ / 4 + 1, 0);  // 1 on the path, 2 done
        std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
        for (const auto &start : edges_) {
            std::uint32_t node = start.first / 4;
            if (color[node])
                continue;
            color[node] = 1;
            stack.push_back({node, first[node]});
            while (!stack.empty()) {
                std::uint32_t at = stack.back().first;
                std::uint32_t &next = stack.back().second;
                if (next == first[at + 1]) {
                    color[at] = 2;
                    stack.pop_back();
                    continue;
                }
                std::uint32_t to = edges_[next++].second / 4;
                if (color[to] == 1)
                    CPrecImage_Bad();
                if (color[to] == 0) {
                    color[to] = 1;
                    stack.push_back({to, first[to]});
                }
            }
        }
    }
};

class RecordIn {
public:
    template <class T> using Of = T;
    RecordIn(ImageReader &r, ImageReader::Cursor &c, std::uint32_t self) : r(r), c_(c), self_(self) {}

    template <class T> void u8(T &field, unsigned max = 0xFF)
    {
        std::uint8_t v = r.u8(c_);
        if (v > max)
            CPrecImage_Bad();
        field = T(v);
    }
    template <class T> void u16(T &field) { field = T(r.u16(c_)); }
    template <class T> void u32(T &field) { field = T(r.u32(c_)); }
    template <class T, class F> void u16(T &field, F) { u16(field); }
    template <class T, class F> void u32(T &field, F) { u32(field); }
    void i64(CInt64 &v)
    {
        v.lo = r.u32(c_);
        v.hi = std::int32_t(r.u32(c_));
    }
    void f64(double &v) { v = r.f64(c_); }
    template <class P> void ptr(P *&field, RecordKind kind, unsigned rule = kAny)
    {
        field = static_cast<P *>(r.ptr(c_, kind, rule & kLink ? self_ : 0));
        if (!field && (rule & kNeeded))
            CPrecImage_Bad();
        if (field && (rule & kClass))
            r.classFields_.push_back(typeField(field));
    }
    template <class P, class F> void ptr(P *&field, RecordKind kind, unsigned rule, F) { ptr(field, kind, rule); }
    template <class P> void type(P *&field, std::uint32_t kinds, unsigned rule = kAny)
    {
        ptr(field, RK_TYPE, rule);
        if (field)
            r.kindFields_.push_back({typeField(field), kinds});
    }
    template <class W, class R> void derived(RecordKind kind, W, R read) { read(r, r.ptr(c_, kind)); }
    template <class P> void array(P *&field, RecordKind kind, std::uint32_t count)
    {
        ptr(field, kind);
        if (field ? r.arrayLength_.at(field) != count : count != 0)
            CPrecImage_Bad();
    }
    template <class P> void name(P *&field, unsigned rule = kAny)
    {
        field = r.name(c_);
        if (!field && (rule & kNeeded))
            CPrecImage_Bad();
    }
    void sourceRef(SourceRef &ref) { r.sourceRef(c_, ref); }
    template <class P> void bytes(P *&field, std::uint32_t &length)
    {
        field = reinterpret_cast<P *>(const_cast<std::uint8_t *>(r.bytes(c_, &length)));
    }
    void text(const char *&field) { field = r.text(c_); }
    // Paths live in a buffer of their own size here.
    void path(char *&field)
    {
        std::uint32_t length = 0;
        const std::uint8_t *path = r.bytes(c_, &length);
        if (!path)
            return;
        auto *buffer = static_cast<char *>(Mem_GlobalAlloc(4096));
        std::memset(buffer, 0, 4096);
        std::memcpy(buffer, path, length < 4096 ? length : 4095);
        field = buffer;
    }
    // Copied in once its record is filled.
    void tokens(TokenList &l, unsigned rule = kAny)
    {
        auto *from = static_cast<const TokenList *>(r.ptr(c_, RK_TOKENS));
        if (!from && (rule & kNeeded))
            CPrecImage_Bad();
        if (from)
            r.tokenLists_.push_back({&l, from});
    }
    template <class P> void inlineBytes(P *&field, std::uint32_t count)
    {
        auto *block = static_cast<std::uint8_t *>(Mem_GlobalAlloc(count));
        for (std::uint32_t i = 0; i < count; ++i)
            block[i] = r.u8(c_);
        field = block;
    }
    // The entries are made here, as many as the record can hold.
    template <class V> void count(V &list, std::uint32_t each)
    {
        std::uint32_t n = r.u32(c_);
        if (n > (c_.end - c_.at) / each)
            CPrecImage_Bad();
        list.resize(n);
    }

    void ptr(std::uintptr_t &word, RecordKind kind, unsigned rule = kAny)
    {
        void *p = nullptr;
        ptr(p, kind, rule);
        word = reinterpret_cast<std::uintptr_t>(p);
    }
    void array(std::uintptr_t &word, RecordKind kind, std::uint32_t count)
    {
        void *p = nullptr;
        array(p, kind, count);
        word = reinterpret_cast<std::uintptr_t>(p);
    }
    // One more entry than the count, zeroed, ends the list.
    template <class T> void allocate(T *&field, std::uint32_t count, std::uint32_t each)
    {
        if (std::uint64_t(count) * each > c_.end - c_.at)
            CPrecImage_Bad();
        field = static_cast<T *>(Mem_GlobalAlloc(std::uint32_t(sizeof(T) * (count + 1))));
        std::memset(static_cast<void *>(field), 0, sizeof(T) * (count + 1));
    }
    // `count` entries of a byte each.
    template <class V> void sized(V &list, std::uint32_t count)
    {
        if (count > c_.end - c_.at)
            CPrecImage_Bad();
        list.resize(count);
    }
    template <class F> auto stored(F f) { return decltype(f()){}; }
    template <class V> void grow(V &list, std::uint32_t extra, std::uint32_t each)
    {
        if (std::uint64_t(extra) * each > c_.end - c_.at)
            CPrecImage_Bad();
        list.resize(list.size() + extra);
    }
    template <class T> void make(T *&field)
    {
        field = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
        std::memset(static_cast<void *>(field), 0, sizeof(T));
    }
    // A copy of `list`, one zeroed entry more ending it.
    template <class T, class V> void keep(T *&field, const V &list)
    {
        field = static_cast<T *>(Mem_GlobalAlloc(std::uint32_t(sizeof(T) * (list.size() + 1))));
        std::memset(static_cast<void *>(field), 0, sizeof(T) * (list.size() + 1));
        std::copy(list.begin(), list.end(), field);
    }
    template <class T> void smallCount(T &field)
    {
        std::uint16_t n = r.u16(c_);
        if (n > 0x7FFF)
            CPrecImage_Bad();
        field = T(n);
    }
    void packedAsm(InlineStatement &s)
    {
        s.asmSize = r.u32(c_);
        if (s.asmSize != InlineAsm_PackedSize() || s.asmSize > c_.end - c_.at)
            CPrecImage_Bad();
        s.asmBlock = static_cast<std::uint8_t *>(Mem_GlobalAlloc(s.asmSize));
        for (std::uint32_t n = 0; n < s.asmSize; ++n)
            s.asmBlock[n] = r.u8(c_);
        InlineAsmPackedOperand operands[3];
        if (!InlineAsm_ReadPackedAsm(s.asmBlock, s.asmSize, operands))
            CPrecImage_Bad();
        for (const InlineAsmPackedOperand &o : operands) {
            auto *object = static_cast<Object *>(r.ptr(c_, RK_OBJECT));
            if (o.object || (object && !o.objectPlace))
                CPrecImage_Bad();
            if (object)
                InlineAsm_SetPackedObject(s.asmBlock, o.objectPlace, object);
        }
    }

    template <class T, class V> void implied(T &field, const V &value) { field = value; }
    void require(bool ok)
    {
        if (!ok)
            CPrecImage_Bad();
    }
    template <class F> void onRead(F f) { f(r); }
    template <class F> void onWrite(F) {}
    template <class W, class R> decltype(auto) either(W, R read) { return read(r); }
    template <class F, class M> void refuseUnless(F, M) {}

    ImageReader &r;

private:
    // A field checked once all is read to name a record of the right kind.
    template <class P> static Type **typeField(P *&field)
    {
        return reinterpret_cast<Type **>(const_cast<std::remove_const_t<P> **>(&field));
    }

    ImageReader::Cursor &c_;
    std::uint32_t self_;
};

void ImageReader::fill(Cursor &c, RecordKind kind, void *record, std::uint32_t self)
{
    RecordIn in(*this, c, self);
    if (!transferRecord(in, kind, record, 0))
        CPrecImage_Bad();
}

// The class templates' cross-links name records of the forms they expect;
// each template is on the chain once and each instance on one template's
// list once.
void checkClassTemplates(ImageReader &r, const ClassTemplateState *state)
{
    std::unordered_set<const ClassTemplateRecord *> chained;
    for (const ClassTemplateRecord *t = state ? state->chain : nullptr; t; t = t->chainNext)
        if (!isClassOfForm(t, kClassTemplate) || !chained.insert(t).second)
            CPrecImage_Bad();
    std::unordered_set<const TemplClassInst *> listed;
    for (ClassTemplateRecord *t : r.classTemplates_) {
        if (!chained.count(t) || (t->primary && !isClassOfForm(t->primary, kClassTemplate)) ||
            (t->enclosing && !isClassOfForm(t->enclosing, kClassTemplate)))
            CPrecImage_Bad();
        for (TemplClassInst *i = t->instances; i; i = i->nextInstance)
            if (!isClassOfForm(i, kClassInstance) || i->templ != t || !listed.insert(i).second)
                CPrecImage_Bad();
    }
    for (ClassTemplateRecord *t : r.originFields_)
        t->templ.origin = &t->enclosing->templ;
    for (const ClassTemplateInstance *i : r.classInstances_)
        if (!isClassOfForm(i->templ, kClassTemplate) || !listed.count(i))
            CPrecImage_Bad();
    for (const PartialSpecEntry *e : r.partialSpecs_)
        if (!isClassOfForm(e->templ, kClassTemplate))
            CPrecImage_Bad();
    for (const auto &[t, linked] : r.memberTemplates_) {
        if (!t->tclass || t->tclass->kind != TK_CLASS || (linked && !isClassOfForm(t->tclass, kClassTemplate)))
            CPrecImage_Bad();
        if (linked)
            t->templ.origin = &static_cast<ClassTemplateRecord *>(t->tclass)->templ;
    }
    for (const auto &m : r.replays_)
        if (!isClassOfForm(m.replay.instance, kClassInstance) || !isClassOfForm(m.replay.source, kClassTemplate))
            CPrecImage_Bad();
}

}  // namespace

[[noreturn]] void CPrecImage_Bad() { throw CPrecBadData{}; }

void CPrecImage_ApplyOptions(CompilerOptions &to, const std::vector<PrecOption> &options)
{
    for (const PrecOption &o : options)
        setOptionValue(to, o);
}

const std::vector<PrecOptionField> &CPrecImage_OptionFields()
{
    // Every option a pragma row names, and the fields handlers of their own
    // set; all one byte but these. `segment` is left out: it holds a
    // number of the writing compile's name table, and nothing reads it;
    // so is `defer_codegen`, which the end of every unit turns off before
    // the header is written, so that its value there tells nothing.
    static const std::vector<PrecOptionField> fields = [] {
        const struct {
            std::size_t offset;
            std::uint8_t width;
        } wide[] = {
            {offsetof(CompilerOptions, x86_processor), 2},         {offsetof(CompilerOptions, inline_max_size), 4},
            {offsetof(CompilerOptions, inline_max_total_size), 4}, {offsetof(CompilerOptions, inline_max_auto_size), 4},
            {offsetof(CompilerOptions, inline_depth), 2},          {offsetof(CompilerOptions, maxerrorcount), 4},
            {offsetof(CompilerOptions, stdc_fp_contract), 1},      {offsetof(CompilerOptions, stdc_fenv_access), 1},
            {offsetof(CompilerOptions, stdc_cx_limitedr), 1},      {offsetof(CompilerOptions, profile_thunk_size), 1},
            {offsetof(CompilerOptions, instance_manager), 1}};
        std::vector<PrecOptionField> out;
        auto add = [&](std::size_t offset, std::uint8_t width) {
            for (const PrecOptionField &f : out)
                if (f.offset == offset)
                    return;
            out.push_back({std::uint16_t(offset), width});
        };
        for (const auto &w : wide)
            add(w.offset, w.width);
        for (std::uint32_t row = 0; CPrep_PragmaTable[row].name; ++row) {
            std::uint32_t control = CPrep_PragmaTable[row].control;
            std::uint32_t option = control & 0xFFFF;
            if (option != kPragmaNoOption && !(control & kPragmaIgnored) && option < sizeof(CompilerOptions) &&
                option != offsetof(CompilerOptions, segment) && option != offsetof(CompilerOptions, defer_codegen))
                add(option, 1);
        }
        std::sort(out.begin(), out.end(),
                  [](const PrecOptionField &a, const PrecOptionField &b) { return a.offset < b.offset; });
        return out;
    }();
    return fields;
}

void CPrecImage_Write(PrecompHeader &header, PrecImageOut &out)
{
    if (CFunc_StaticInitializers) {
        out.unsupported = "a data definition in a precompiled header";
        return;
    }
    std::vector<CInitHeaderData> data = CInit_HeaderData();
    if (const char *pragma = CPrep_UncarriedPragma()) {
        out.unsupported = std::string("the lasting effect of #pragma ") + pragma + " in a precompiled header";
        return;
    }
    // Measured from the header's own start: the loading compile applies
    // them to its options, which may differ where the header left them be.
    PrecPragmaState pragmas;
    if (initialOptions) {
        pragmas.options = changedOptions(copts, *initialOptions);
        for (const CompilerOptions *record : COptions_PushedRecords())
            pragmas.pushed.push_back(changedOptions(*record, *initialOptions));
    }
    CPrep_GetLastingPragmas(&pragmas.lasting);
    const std::vector<FriendRecord> &friends = CClass_Friends();
    const std::vector<ClassType *> &classes = CClass_CompletedClasses();
    ScopeRecord *global = CScope_GlobalNamespace;
    if (!global || !global->hashed)
        CError_Internal("FrontEnd/C/CPrec", __LINE__);
    auto **buckets = static_cast<ScopeNameEntry **>(global->names);
    std::size_t functionCount = 0;
    const InlineHeaderFunction *headerFunctions = CInline_HeaderFunctions(&functionCount);
    std::vector<InlineHeaderFunction> functions(headerFunctions, headerFunctions + functionCount);
    std::vector<FuncTemplateRecord *> templates;
    for (FuncTemplateRecord *r = CTemplFunc_Chain(); r; r = r->next)
        templates.push_back(r);
    ClassTemplateState classState;
    classState.chain = CTemplClass_Chain;
    if (!CTemplClass_Settled()) {
        out.unsupported = "class template work still waiting at the end of a precompiled header";
        return;
    }
    // In one order whatever the addresses of the writing compile.
    classState.extents = CTemplClass_KeptExtents();
    std::sort(classState.extents.begin(), classState.extents.end(),
              [](const TemplKeptExtent &a, const TemplKeptExtent &b) {
                  auto path = [](const SourceRef &r) { return r.source && r.source->path ? r.source->path : ""; };
                  int byPath = std::strcmp(path(a.pos), path(b.pos));
                  if (byPath)
                      return byPath < 0;
                  return std::tie(a.pos.offset, a.pos.line, a.pos.column, a.constant) <
                         std::tie(b.pos.offset, b.pos.line, b.pos.column, b.constant);
              });
    // Pass 0 finds the names that some record refers to; pass 1 stores them
    // first and then every record.
    std::unordered_set<const NameNode *> names;
    for (int pass = 0; pass < 2; ++pass) {
        ImageWriter w(pass == 0, &names);
        if (pass == 1)
            w.writeNames(header);
        header.sourceFileList = w.root(CPreprocessor_FirstFile(), RK_SOURCE);
        for (std::uint32_t b = 0; b < kPrecMacroBuckets; ++b)
            header.macroBuckets[b] = w.root(lexer_macro_bucket(b), RK_MACRO);
        header.globalNameCount = global->nameCount;
        for (int b = 0; b < SCOPE_BUCKETS; ++b)
            header.globalScopeBuckets[b] = w.root(buckets[b], RK_ENTRY);
        header.classList = classes.empty() ? 0 : w.root(&classes, RK_CLASSLIST);
        header.deferredFunctionList = functions.empty() ? 0 : w.root(&functions, RK_FUNCLIST);
        header.initDataList = data.empty() ? 0 : w.root(&data, RK_DATALIST);
        header.friendList = friends.empty() ? 0 : w.root(&friends, RK_FRIENDLIST);
        header.optionList = pragmas.empty() ? 0 : w.root(&pragmas, RK_PRAGMASTATE);
        header.globalUsingList = global->usingList ? w.root(global->usingList, RK_USING) : 0;
        header.functionTemplateList = templates.empty() ? 0 : w.root(&templates, RK_TEMPLLIST);
        bool keepsState = classState.chain || !classState.extents.empty();
        header.classTemplateList = keepsState ? w.root(&classState, RK_CLASSSTATE) : 0;
        if (!w.refused.empty()) {
            out.refused = w.refused;
            return;
        }
        if (!w.unsupported.empty()) {
            out.unsupported = w.unsupported;
            return;
        }
        if (pass == 0) {
            names = std::move(w.usedNames);
            continue;
        }
        w.align();
        out.image = std::move(w.image());
        out.fixups = std::move(w.fixups());
        out.fixedRefs = w.fixedRefs();
    }
}

namespace {

// What substitution builds again from a packed template body: each
// operation on a dependent value with its operands, each dependent node of
// the forms that take operands with them, and each parameter value naming
// a value parameter of its template. (The body's nodes were checked to be
// a tree, so the walk is linear.)
bool dependentShape(const ENode *e, const std::vector<const TemplateParam *> &lists)
{
    if (e->type == ETEMPLDEP) {
        // A kind no template body makes is damage.
        if (e->subkind > TEMPLDEP_BASE_OF_THIS)
            return false;
        switch (e->subkind) {
        case 0:
            for (const TemplateParam *list : lists)
                for (const TemplateParam *p = list; p; p = p->next)
                    if (p->kind == TEMPL_PARAM_NONTYPE &&
                        ((std::uint32_t(p->position) | std::uint32_t(p->level) << 16) & 0xFFFFFF) ==
                            (e->payloadWord & 0xFFFFFF))
                        return true;
            return false;
        case 7:
        case 9:
        case 10:
        case 11:
        case 13:
        case 20: return e->left != nullptr;
        case 14: return e->left && e->right;
        case 3: return e->payloadType && e->payload;
        default: return true;
        }
    }
    if (e->rtype != &sttemplexpr)
        return true;
    switch (e->type) {
    case EPOSTINC:
    case EPOSTDEC:
    case EPREINC:
    case EPREDEC:
    case EMONMIN:
    case EBINNOT:
    case ELOGNOT: return e->left != nullptr;
    case ECOND: return e->left && e->right && e->third;
    case ECOMMA:
    case EROTL:
    case EROTR:
    case EMIN:
    case EMAX:
    case EPOINTERSTAR:
    case EDOTSTAR: return e->left && e->right;
    default:
        return ((e->type >= EASS && e->type <= EORASS) || (e->type >= EMUL && e->type <= ELOR)) && e->left && e->right;
    }
}

// `lists` are the parameter lists the body sees.
bool dependentShapes(const InlineBody *b, const std::vector<const TemplateParam *> &lists)
{
    return everyNode(b, [&](const ENode *e) { return dependentShape(e, lists); });
}

}  // namespace

void CPrecImage_Load(const PrecompHeader &h, const std::uint8_t *image, std::uint32_t size,
                     const std::vector<std::uint32_t> &fixups, const std::vector<FixedRefGroup> &fixedRefs,
                     std::vector<InlineHeaderFunction> &loadedFunctions, std::vector<CInitHeaderData> &loadedData,
                     std::vector<PrecLocalClass> &localClasses, PrecPragmaState &pragmas,
                     std::vector<std::pair<Object *, InlineBody *>> &lateBodies, std::string &changedFile)
{
    if (size < 4 || size % 4 || image[0] | image[1] | image[2] | image[3])
        CPrecImage_Bad();
    // Lists this compiler does not store yet must be empty.
    for (std::uint32_t list : {h.somClassList, h.instanceListA, h.instanceListB})
        if (list)
            CPrecImage_Bad();
    ImageReader r(image, size);
    for (std::uint32_t at : fixups)
        r.addFixup(at);
    for (const FixedRefGroup &g : fixedRefs)
        for (std::uint32_t at : g.fields)
            r.addFixedRef(g.index, at);

    // Everything is decoded and checked before the compile's tables change.
    for (std::uint32_t b = 0; b < kPrecNameBuckets; ++b)
        r.rootName(h.nameBuckets[b]);
    auto *files = static_cast<SourceFile *>(r.root(h.sourceFileList, RK_SOURCE));
    std::vector<MacroRecord *> macroHeads(kPrecMacroBuckets);
    for (std::uint32_t b = 0; b < kPrecMacroBuckets; ++b)
        macroHeads[b] = static_cast<MacroRecord *>(r.root(h.macroBuckets[b], RK_MACRO));
    std::vector<ScopeNameEntry *> scopeHeads(kPrecScopeBuckets);
    for (std::uint32_t b = 0; b < kPrecScopeBuckets; ++b)
        scopeHeads[b] = static_cast<ScopeNameEntry *>(r.root(h.globalScopeBuckets[b], RK_ENTRY));
    std::vector<ClassType *> classes;
    if (auto *list = static_cast<std::vector<ClassType *> *>(r.root(h.classList, RK_CLASSLIST)))
        classes = std::move(*list);
    std::vector<InlineHeaderFunction> functions;
    if (auto *list = static_cast<std::vector<InlineHeaderFunction> *>(r.root(h.deferredFunctionList, RK_FUNCLIST)))
        functions = std::move(*list);
    std::vector<CInitHeaderData> data;
    if (auto *list = static_cast<std::vector<CInitHeaderData> *>(r.root(h.initDataList, RK_DATALIST)))
        data = std::move(*list);
    std::vector<FriendRecord> friends;
    if (auto *list = static_cast<std::vector<FriendRecord> *>(r.root(h.friendList, RK_FRIENDLIST)))
        friends = std::move(*list);
    if (auto *st = static_cast<PrecPragmaState *>(r.root(h.optionList, RK_PRAGMASTATE)))
        pragmas = std::move(*st);
    auto *usings = static_cast<ScopeUsingNode *>(r.root(h.globalUsingList, RK_USING));
    std::vector<FuncTemplateRecord *> templates;
    if (auto *list = static_cast<std::vector<FuncTemplateRecord *> *>(r.root(h.functionTemplateList, RK_TEMPLLIST)))
        templates = std::move(*list);
    auto *classState = static_cast<ClassTemplateState *>(r.root(h.classTemplateList, RK_CLASSSTATE));
    for (const auto &[to, from] : r.tokenLists_)
        *to = *from;
    // Each object is defined once, and none after the header's last function.
    std::unordered_set<const Object *> defined;
    for (const CInitHeaderData &d : data)
        if (!defined.insert(d.object).second || d.functionsBefore > functions.size())
            CPrecImage_Bad();
    r.checkAcyclic();
    for (Type **field : r.classFields_)
        if (!*field || (*field)->kind != TK_CLASS)
            CPrecImage_Bad();
    for (Type **field : r.functionFields_)
        if (!*field || (*field)->kind != TK_FUNC)
            CPrecImage_Bad();
    for (const auto &[field, kinds] : r.kindFields_)
        if (!*field || (*field)->kind > 31 || !(kinds & (1u << (*field)->kind)))
            CPrecImage_Bad();
    // A field's bits lie inside its base type.
    for (const BitfieldType *b : r.bitfields_)
        if (std::uint64_t(b->offset) + b->bitlength > std::uint64_t(b->bitfieldType->size) * 8)
            CPrecImage_Bad();
    for (ClassType *c : classes)
        if (!c || c->kind != TK_CLASS)
            CPrecImage_Bad();
    checkClassMembers(r.loadedClasses_, r.loadedFunctions_, r.actions_);
    checkClassTemplates(r, classState);
    for (const FriendRecord &f : friends) {
        if (!f.tclass || f.tclass->kind != TK_CLASS)
            CPrecImage_Bad();
        for (Object *o : f.functions)
            if (!o || !o->type || o->type->kind != TK_FUNC)
                CPrecImage_Bad();
        for (ClassType *c : f.classes)
            if (!c || c->kind != TK_CLASS)
                CPrecImage_Bad();
    }
    // A switch has its type, or in a template's body a value that depends
    // and gives it in each instance.
    auto switchTypes = [](const InlineBody *body, bool templateBody) {
        for (int i = 0; i < body->statementCount; ++i)
            if (const InlineSwitch *sw = body->statements[i].switchInfo)
                if (!sw->type && !(templateBody && sw->expr && CTemplTool_IsDependentExpr(sw->expr)))
                    return false;
        return true;
    };
    for (const auto &[function, body] : r.bodies_)
        if (!CInline_CheckLoadedBody(body) || !switchTypes(body, false))
            CPrecImage_Bad();
    for (const FuncTemplateRecord *t : r.templateBodies_)
        if (!CInline_CheckLoadedBody(t->packed, true) || !switchTypes(t->packed, true) ||
            !dependentShapes(t->packed, {t->templ.params}))
            CPrecImage_Bad();
    // A class template's member body sees the parameters of the template
    // and of those it is declared in, and a definition's own list.
    for (const TemplMemberDef *d : r.memberBodies_) {
        std::vector<const TemplateParam *> lists{d->params};
        ClassType *owner = d->member->nspace ? d->member->nspace->ownerClass : nullptr;
        if (!isClassOfForm(owner, kClassTemplate))
            CPrecImage_Bad();
        for (auto *t = static_cast<const ClassTemplateRecord *>(owner); t; t = t->enclosing)
            lists.push_back(t->templ.params);
        if (!CInline_CheckLoadedBody(d->packed, true) || !switchTypes(d->packed, true) ||
            !dependentShapes(d->packed, lists))
            CPrecImage_Bad();
    }
    // Each template is listed once, its object names it, and only a
    // template's object has the template's type.
    std::unordered_set<const FuncTemplateRecord *> listedTemplates;
    for (const FuncTemplateRecord *t : templates)
        if (!listedTemplates.insert(t).second)
            CPrecImage_Bad();
    std::unordered_set<const Object *> templateObjects;
    for (const auto &[object, templ] : r.templateObjects_)
        if (templ->function != object || !listedTemplates.count(templ) || !templateObjects.insert(object).second)
            CPrecImage_Bad();
    if (templateObjects.size() != templates.size())
        CPrecImage_Bad();
    // An instance's object is an ordinary function, made once.
    std::unordered_set<const Object *> instanceObjects;
    for (const FuncTemplateRecord *t : templates)
        for (const FuncTemplInstance *i = t->instances; i; i = i->next)
            if (i->object->datatype != DATA_KIND_FUNCTION || templateObjects.count(i->object) ||
                !instanceObjects.insert(i->object).second)
                CPrecImage_Bad();
    for (const Object *o : r.loadedFunctions_)
        if (bool(static_cast<const FunctionType *>(o->type)->flags & FUNC_FLAGS_TEMPLATE) != templateObjects.count(o))
            CPrecImage_Bad();
    // Each body has its own place in the order the header defined them, and
    // a number the header reached.
    std::unordered_map<const Object *, const InlineBody *> bodyOf;
    std::unordered_set<std::uint32_t> places;
    for (const auto &[function, body] : r.bodies_) {
        if (body->definedId > h.uniqueIdCounter || (body->sequence && !places.insert(body->sequence).second))
            CPrecImage_Bad();
        bodyOf[function] = body;
    }
    // Each static function with a body is listed once, and each listed one
    // has a body, defined before it is generated.
    std::unordered_set<const Object *> listed;
    for (const InlineHeaderFunction &f : functions)
        if (!r.generatedBodies_.count(f.function) || !listed.insert(f.function).second ||
            (!(f.flag & INLINE_HEADER_DEFERRED) && (f.function->qual & Q_INLINE)) ||
            bodyOf[f.function]->sequence > f.bodies)
            CPrecImage_Bad();
    if (listed.size() != r.generatedBodies_.size())
        CPrecImage_Bad();
    for (ScopeNameEntry **b : r.buckets_)
        for (int i = 0; i < SCOPE_BUCKETS; ++i)
            for (ScopeNameEntry *e = b[i]; e; e = e->next)
                if ((e->name->hash & (SCOPE_BUCKETS - 1)) != unsigned(i))
                    CPrecImage_Bad();
    for (std::uint32_t b = 0; b < kPrecScopeBuckets; ++b)
        for (ScopeNameEntry *e = scopeHeads[b]; e; e = e->next)
            if ((e->name->hash & (SCOPE_BUCKETS - 1)) != b)
                CPrecImage_Bad();

    std::vector<SourceFile *> fileList;
    for (SourceFile *f = files; f; f = f->next)
        fileList.push_back(f);
    // A header that changed after the file was written: its stored state is
    // not what its text now says.
    for (SourceFile *f : fileList)
        if (f->kind == kSourceFileKindFile && f->modTime && storedModTime(f) != f->modTime) {
            changedFile = f->path;
            return;
        }
    for (auto it = fileList.rbegin(); it != fileList.rend(); ++it) {
        SourceFile *f = *it;
        f->text = nullptr;
        f->length = 0;
        f->lineTable = nullptr;
        if (f->kind == kSourceFileKindFile) {
            f->include->fromPrecompiledHeader = 1;
            f->include->useCount = 0;
            f->flags &= std::uint8_t(~(kSourceFileBrowse | kSourceFileMain | kSourceFileHostText));
            f->fileId = 0;
        }
        CPreprocessor_AddFile(f);
    }
    // The stored chains go in front of what the compile has defined so far.
    for (std::uint32_t b = 0; b < kPrecMacroBuckets; ++b) {
        std::vector<MacroRecord *> chain;
        for (MacroRecord *m = macroHeads[b]; m; m = m->next)
            chain.push_back(m);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            lexer_macro_insert(*it);
    }
    ScopeRecord *global = CScope_GlobalNamespace;
    if (!global || !global->hashed)
        CError_Internal("FrontEnd/C/CPrec", __LINE__);
    auto **buckets = static_cast<ScopeNameEntry **>(global->names);
    for (std::uint32_t b = 0; b < kPrecScopeBuckets; ++b)
        buckets[b] = scopeHeads[b];
    global->nameCount = h.globalNameCount;
    global->usingList = usings;
    CClass_RestoreCompletedClasses(classes);
    CClass_RestoreFriends(friends);
    for (const auto &[function, body] : r.bodies_) {
        if (body->sequence > h.bodiesAtEnd && !listed.count(function))
            lateBodies.push_back({function, body});
        else
            CInline_SetBody(function, body);
    }
    std::sort(lateBodies.begin(), lateBodies.end(),
              [](const auto &a, const auto &b) { return a.second->sequence < b.second->sequence; });
    if (classState) {
        if (ClassTemplateRecord *last = classState->chain) {
            while (last->chainNext)
                last = last->chainNext;
            last->chainNext = CTemplClass_Chain;
            CTemplClass_Chain = classState->chain;
        }
        for (const TemplKeptExtent &e : classState->extents)
            CTemplClass_RestoreExtent(e);
    }
    for (const auto &m : r.replays_)
        CTemplClass_RestoreReplay(m.templ, m.replay);
    for (const auto &[templ, members] : r.memberClasses_)
        for (const TemplMemberClassDef &d : members)
            CTemplClass_RestoreMemberClass(templ, d);
    for (const auto &[object, value] : r.dependentValues_)
        CTemplClass_NoteDependentValue(object, value);
    for (const auto &[scope, bindings] : r.argScopes_)
        CTemplClass_SetArgScopeBindings(scope, bindings);
    for (const auto &[placeholder, d] : r.deferredDefaults_)
        CTemplClass_RestoreDeferredDefault(placeholder, *d);
    for (TemplMemberDef *d : r.memberBodies_)
        CTemplClass_RestorePackedBody(d);
    for (auto it = templates.rbegin(); it != templates.rend(); ++it) {
        CTemplFunc_AddTemplate(*it);
        for (FuncTemplInstance *i = (*it)->instances; i; i = i->next)
            CTemplFunc_RestoreInstance(*it, i, r.instanceUsers_.at(i));
    }
    loadedFunctions = std::move(functions);
    loadedData = std::move(data);
    localClasses = std::move(r.localHomes_);
}
