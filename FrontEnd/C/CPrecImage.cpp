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

std::uint32_t optionValue(const CompilerOptions& options, const PrecOptionField& f)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&options) + f.offset;
    std::uint8_t b1 = 0;
    std::uint16_t b2 = 0;
    std::uint32_t b4 = 0;
    switch (f.width) {
    case 1: std::memcpy(&b1, bytes, 1); return b1;
    case 2: std::memcpy(&b2, bytes, 2); return b2;
    default: std::memcpy(&b4, bytes, 4); return b4;
    }
}

void setOptionValue(CompilerOptions& options, const PrecOption& o)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(&options) + o.offset;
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
std::vector<PrecOption> changedOptions(const CompilerOptions& now, const CompilerOptions& before)
{
    std::vector<PrecOption> out;
    for (const PrecOptionField& f : CPrecImage_OptionFields()) {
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

const PrecOptionField* optionField(std::uint16_t offset)
{
    for (const PrecOptionField& f : CPrecImage_OptionFields())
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
    RK_BUCKETS,      // a hashed scope's 1024 chains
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
    RK_INLINEBODY,   // a packed inline function body, its tables held within
    RK_FUNCLIST,     // the header's static functions, in definition order
    RK_ACTION,       // an exception action of a packed body
    RK_DATALIST,     // the header's data definitions, in definition order
    RK_FRIENDLIST,   // the friends each class names
    RK_PRAGMASTATE,  // what the header's pragmas leave for the text after it
    RK_THROWSPEC,    // one type of an exception specification
    RK_SOMINFO,      // a Direct-to-SOM class's own record
    RK_RELEASEORDER, // a method name of a SOM class's release order
    RK_OBJARRAY,     // the type objects of an exception specification
    RK_FUNCTEMPL,    // a function template: parameters, kept tokens, object
    RK_TEMPLPARAM,   // a template parameter
    RK_TOKENS,       // a kept token sequence
    RK_TEMPLLIST,    // the function templates, newest first
    RK_FUNCINST,     // an instance of a function template
    RK_TEMPLARG,     // a template argument
    RK_MEMBERDEF,    // a class template's kept member definition
    RK_PARTSPEC,     // a partial specialisation's entry in its primary
    RK_CLASSACTION,  // what a class template's body does that its record cannot show
    RK_CLASSSTATE,   // the class templates and the readings their instances reuse
    RK_DEFERRED,     // an instance member's default argument kept to be read at its first use
    RK_CALLINFO,     // who a named function set is and on what it is called
    RK_CTORINIT,     // a template constructor's initializer entry, as written
    RK_LAST
};

constexpr std::uint32_t kHeadSize = 8;

// A class record's form, its first byte: a template or an instance holds
// its template part behind the class's own fields.
enum : std::uint8_t { kPlainClass = 0, kClassTemplate = 1, kClassInstance = 2, kClassForms };
std::uint8_t classForm(const ClassType* c)
{
    if (c->flags & CLASS_FLAGS_TEMPLATE)
        return (c->flags & CLASS_FLAGS_TEMPL_INST) ? kClassForms : kClassTemplate;
    return (c->flags & CLASS_FLAGS_TEMPL_INST) ? kClassInstance : kPlainClass;
}

bool isClassOfForm(const void* t, std::uint8_t form)
{
    auto* k = static_cast<const Type*>(t);
    return k && k->kind == TK_CLASS && classForm(static_cast<const ClassType*>(k)) == form;
}

// A member of a class template, or of a class inside one: its body is the
// template's kept tokens, read again by each instance.
bool inClassTemplate(const Object* o)
{
    for (const ScopeRecord* s = o->nspace; s; s = s->parent)
        if (s->ownerClass && isClassOfForm(s->ownerClass, kClassTemplate))
            return true;
    return false;
}

// A dependent expression whose record holds the name of a member: `T::m`
// and `x.m` of a dependent x.
bool namesMember(const ENode* e)
{
    return e->type == ETEMPLDEP && (e->subkind == 3 || e->subkind == 20);
}

// A node the image holds: one carrying code of its own (statements, a
// label, a template or call payload other than a member's name, a call's
// record or a template constructor's initializers not yet built) is not.
bool storableNode(const ENode* e)
{
    const ENodeLeaf leaf = ENode_LeafOf(e->type);
    if (e->type == ECTORINIT)
        for (auto* i = static_cast<const CtorInitializer*>(e->payload); i; i = i->next)
            if (i->built || i->expression)
                return false;
    return !((leaf == ENODE_LEAF_LABEL && e->label) || (leaf == ENODE_LEAF_STATEMENTS && e->statements) ||
             (e->payload && !namesMember(e) && e->type != EOBJACCESS && e->type != ECTORINIT));
}

// The class templates of a header with the readings of template text that
// instances made later reuse (a function template's defaults among them).
struct ClassTemplateState {
    ClassTemplateRecord* chain = nullptr;
    std::vector<TemplKeptExtent> extents;
};
constexpr std::int16_t kTokenString = -4, kTokenWideString = -5, kTokenFloat = -2, kTokenInt = -1;

// The type codes a constant's or a string's token gives its type by
// (CParser_GetBuiltinType's).
bool builtinTypeCode(std::int16_t code) { return (code >= 1 && code <= 12) || code == 14 || code == 16 || code == 17; }

// The fixed records, in table order, with the kind a field naming them has.
struct FixedRecord {
    const void* address;
    RecordKind kind;
};

std::vector<FixedRecord> fixedRecords()
{
    std::vector<FixedRecord> t;
    t.push_back({CScope_GlobalNamespace, RK_SCOPE});
    t.push_back({&stvoid, RK_TYPE});
    for (IntegralType* it : {&stbool, &stchar, &stsignedchar, &stunsignedchar, &stwchar, &stsignedshort,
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
    t.push_back({nullptr, RK_TYPE});   // the shared function type: none in this compiler
    t.push_back({CParser_ExceptionStruct, RK_TYPE});
    const RuntimeObjects& r = CParser_Runtime;
    for (Object* o : {r.newHandle, r.deleteHandle, r.copy, r.clear, r.ptmfNull, r.somPtrgl4, r.somPtrgl5,
                      r.somPtrgl, r.somCheckEv, r.somNew, r.somCheckNew, r.ptmfCompare, r.ptmfCast, r.ptmfTest,
                      r.ptmfCall, r.ptmfStaticCall, r.getTypeid, r.dynamicCast, r.constructArray, r.destroyArray,
                      r.constructNewArray, r.destroyNewArray, r.destroyNewArray3, r.guardAcquire,
                      r.guardRelease, r.registerGlobalObject, static_cast<Object*>(nullptr), r.initCatch,
                      r.endCatch, r.unexpected, r.registerClassObject, r.unregisterClassObject, r.vlaAlloc,
                      r.vlaFree})
        t.push_back({o, RK_OBJECT});
    // This compiler's own additions: the member-function-pointer record and
    // the four predefined allocation operators.
    t.push_back({CParser_MemberFunctionPointerStruct, RK_TYPE});
    for (ScopeNameEntry* e : {CParser_GlobalNewEntry, CParser_GlobalArrayNewEntry, CParser_GlobalDeleteEntry,
                              CParser_GlobalArrayDeleteEntry})
        t.push_back({e ? e->first.object : nullptr, RK_OBJECT});
    return t;
}

// A static member function has the longer form of a function type too; its
// class field tells it.
bool isMemberForm(const FunctionType* f) { return (f->flags & FUNC_FLAGS_METHOD) != 0; }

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
std::uint32_t storedModTime(const SourceFile* f)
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
bool actionWords(std::uint8_t kind, ActionWords* w)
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
template <class Visit> bool everyNode(const InlineBody* b, Visit visit)
{
    std::vector<const ENode*> work;
    for (int i = 0; i < b->statementCount; ++i) {
        const InlineStatement& s = b->statements[i];
        work.push_back(s.expr);
        if (const InlineSwitch* sw = s.switchInfo) {
            work.push_back(sw->expr);
            for (int n = sw->valueCases; n < sw->valueCases + sw->exprCases; ++n) {
                work.push_back(sw->cases[n].lowExpr);
                work.push_back(sw->cases[n].highExpr);
            }
        }
    }
    while (!work.empty()) {
        const ENode* e = work.back();
        work.pop_back();
        if (!e)
            continue;
        if (!visit(e))
            return false;
        for (const ENode* k : {e->left, e->right, e->third, e->fourth})
            work.push_back(k);
        for (const ENodeList* list : {e->args, e->args2})
            for (const ENodeList* a = list; a; a = a->next)
                work.push_back(a->node);
        if (e->type == EOBJACCESS && e->payload) {
            auto* info = static_cast<const CallInfo*>(e->payload);
            work.push_back(info->object);
            for (auto* a = static_cast<const TemplArg*>(info->templateArgs); a; a = a->next)
                work.push_back(a->expr);
        }
        if (e->type == ECTORINIT)
            for (auto* i = static_cast<const CtorInitializer*>(e->payload); i; i = i->next)
                for (const ENodeList* a = i->arguments; a; a = a->next)
                    work.push_back(a->node);
    }
    return true;
}

// A packed body whose statements, actions and expressions the image holds
// (null holds nothing), each node also passing `fits`.
template <class Fits> bool storableBody(const InlineBody* b, Fits fits)
{
    if (!b)
        return false;
    for (int i = 0; i < b->statementCount; ++i) {
        const InlineStatement& s = b->statements[i];
        if (s.kind == ST_ASM)
            return false;
        for (const EHActionRecord* a = s.actions; a; a = a->next) {
            ActionWords words;
            if (!actionWords(a->kind, &words))
                return false;
            const std::uintptr_t op[] = {a->op1, a->op2, a->op3, a->op4, a->op5, a->op6, a->op7};
            for (int n = 0; n < 7; ++n)
                if (!((words.objects | words.optional | words.types) & (1u << n)) &&
                    !(words.objectArray && n == 1) && std::uint64_t(op[n]) > 0xFFFFFFFFu)
                    return false;
        }
        if (const InlineSwitch* sw = s.switchInfo)
            for (int n = 0; n < sw->valueCases; ++n)
                if (sw->cases[n].isExpression)
                    return false;
    }
    return everyNode(b, [&](const ENode* e) { return storableNode(e) && fits(e); });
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

class ImageWriter {
public:
    ImageWriter(bool collecting, const std::unordered_set<const NameNode*>* names)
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

    std::string unsupported;   // the first kind of record that cannot be stored yet
    std::string refused;       // the first record the file has no place for
    std::unordered_set<const NameNode*> usedNames;

    std::vector<std::uint8_t>& image() { return image_; }
    std::vector<std::uint32_t>& fixups() { return fixups_; }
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
    void ptr(const void* target, RecordKind kind, std::uint32_t length = 0)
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
            target = unifiedPointer(static_cast<const Type*>(target));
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
    void name(const NameNode* node)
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
    void sourceRef(const SourceRef& r)
    {
        ptr(r.source, RK_SOURCE);
        u32(r.offset);
        u32(r.line);
        u16(r.column);
        u16(r.spare);
    }
    void refuse(const std::string& what)
    {
        if (unsupported.empty())
            unsupported = what;
    }

    // The name nodes, bucket by bucket, only those some record names.
    void writeNames(PrecompHeader& header)
    {
        for (std::uint32_t b = 0; b < NameTable_BucketCount() && b < kPrecNameBuckets; ++b) {
            std::uint32_t previousNext = 0;
            for (NameNode* n = NameTable_Buckets[b]; n; n = n->next) {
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
    std::uint32_t root(const void* target, RecordKind kind)
    {
        if (!target)
            return 0;
        std::uint32_t at = store(target, kind, 0);
        drain();
        return at;
    }

private:
    struct Pending {
        const void* target;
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

    std::uint32_t store(const void* target, RecordKind kind, std::uint32_t length)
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

    RecordKind scopeObjectKind(const void* entry)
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
    static std::size_t pointerChainHash(const Type* t)
    {
        std::size_t h = 0;
        for (int level = 0; t && t->kind == TK_POINTER; ++level) {
            if (level == kMaxPointerLevels)
                return 0;
            auto* p = static_cast<const PointerType*>(t);
            h = (h * 31 + p->size) * 131 + p->qual;
            t = p->target;
        }
        return h * 31 + std::hash<const void*>()(t);
    }
    static bool samePointerChain(const Type* a, const Type* b)
    {
        for (int level = 0; a && b && a->kind == TK_POINTER && b->kind == TK_POINTER; ++level) {
            auto* p = static_cast<const PointerType*>(a);
            auto* q = static_cast<const PointerType*>(b);
            if (level == kMaxPointerLevels || p->size != q->size || p->qual != q->qual)
                return false;
            a = p->target;
            b = q->target;
        }
        return a == b && (!a || a->kind != TK_POINTER);
    }
    const Type* unifiedPointer(const Type* t)
    {
        if (!t || t->kind != TK_POINTER || t->size < 1 || stored_.count(t))
            return t;
        std::vector<const Type*>& bucket = pointerTypes_[pointerChainHash(t)];
        for (const Type* seen : bucket)
            if (seen == t || samePointerChain(seen, t))
                return seen;
        bucket.push_back(t);
        return t;
    }

    void body(const void* target, RecordKind kind, std::uint32_t length);
    void type(const Type* t);
    void classTemplate(const ClassTemplateRecord* r);
    void classInstance(const TemplClassInst* i);
    void object(const Object* o);
    void inlineBody(const InlineBody* b);
    bool keepsMemberBody(const InlineBody* b);

    bool collecting_;
    const std::unordered_set<const NameNode*>* names_;
    std::vector<std::uint8_t> image_;
    std::unordered_map<const void*, std::uint32_t> stored_;
    std::unordered_map<const void*, std::uint32_t> fixedIndex_;
    std::unordered_map<const NameNode*, std::uint32_t> nameOffset_;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> fixedRefs_;
    std::vector<std::uint32_t> fixups_;
    std::deque<Pending> queue_;
    std::unordered_set<const Type*> longForm_, shortForm_;
    std::unordered_map<std::size_t, std::vector<const Type*>> pointerTypes_;
    std::uint32_t fixedCount_ = 0;
};

void ImageWriter::body(const void* target, RecordKind kind, std::uint32_t length)
{
    switch (kind) {
    case RK_BYTES: {
        auto* bytes = static_cast<const std::uint8_t*>(target);
        image_.insert(image_.end(), bytes, bytes + length);
        break;
    }
    case RK_SOURCE: {
        auto* f = static_cast<const SourceFile*>(target);
        name(f->name);
        ptr(f->next, RK_SOURCE);
        u8(f->kind);
        u8(f->encoding);
        u16(f->textKind);
        u32(storedModTime(f));
        u8(f->flags);
        ptr(f->path, RK_BYTES, f->path ? std::uint32_t(std::strlen(f->path) + 1) : 0);
        ptr(f->include, RK_INCLUDE);
        sourceRef(f->parent);
        ptr(f->target, RK_SOURCE);
        u32(f->givenLine);
        break;
    }
    case RK_INCLUDE: {
        auto* i = static_cast<const SourceInclude*>(target);
        ptr(i->includer, RK_SOURCE);
        name(i->spelledName);
        ptr(i->guardText, RK_BYTES, i->guardText ? std::uint32_t(std::strlen(i->guardText) + 1) : 0);
        u8(i->once);
        u8(i->isSystem);
        break;
    }
    case RK_MACRO: {
        auto* m = static_cast<const MacroRecord*>(target);
        ptr(m->next, RK_MACRO);
        name(m->name);
        ptr(m->body, RK_BYTES, m->body ? m->bodyLength + 2 : 0);
        u32(m->bodyLength);
        sourceRef(m->position);
        u16(m->count);
        u16(std::uint16_t(m->flags & ~kMacroExpanding));
        ptr(m->count > 1 ? m->parameters : nullptr, RK_NAMEARRAY, m->count > 1 ? m->count - 1u : 0);
        break;
    }
    case RK_NAMEARRAY: {
        auto* names = static_cast<NameNode* const*>(target);
        u32(length);
        for (std::uint32_t i = 0; i < length; ++i)
            name(names[i]);
        break;
    }
    case RK_ENTRY: {
        auto* e = static_cast<const ScopeNameEntry*>(target);
        ptr(e->next, RK_ENTRY);
        name(e->name);
        ptr(e->first.object, RK_SCOPEOBJECT);
        ptr(e->first.next, RK_OBJLIST);
        break;
    }
    case RK_OBJLIST: {
        auto* l = static_cast<const ScopeObjectList*>(target);
        ptr(l->next, RK_OBJLIST);
        ptr(l->object, RK_SCOPEOBJECT);
        break;
    }
    case RK_ENUMCONST: {
        auto* e = static_cast<const EnumConstEntry*>(target);
        u8(e->access);
        ptr(e->next, RK_ENUMCONST);
        name(e->name);
        ptr(e->type, RK_TYPE);
        u32(e->value.lo);
        u32(std::uint32_t(e->value.hi));
        break;
    }
    case RK_TYPEDEF: {
        auto* t = static_cast<const TypedefEntry*>(target);
        u8(t->access);
        ptr(t->type, RK_TYPE);
        u32(t->qual);
        name(t->name);
        ptr(t->deprecatedFile, RK_SOURCE);
        u32(t->deprecatedLine);
        break;
    }
    case RK_TYPENAME: {
        auto* t = static_cast<const TypeNameEntry*>(target);
        u8(t->access);
        ptr(t->type, RK_TYPE);
        break;
    }
    case RK_OBJECT: object(static_cast<const Object*>(target)); break;
    case RK_TYPE: type(static_cast<const Type*>(target)); break;
    case RK_FIELD: {
        auto* f = static_cast<const StructField*>(target);
        ptr(f->next, RK_FIELD);
        ptr(f->type, RK_TYPE);
        name(f->name);
        u32(f->offset);
        u32(f->qual);
        break;
    }
    case RK_PARAM: {
        auto* p = static_cast<const FunctionParam*>(target);
        ptr(p->next, RK_PARAM);
        ptr(p->type, RK_TYPE);
        u32(p->qual);
        name(p->name);
        ptr(p->dexpr, RK_ENODE);
        u32(p->flags);
        u8(p->declaredArray);
        u16(p->registerNumber);
        ptr(p->dexpr ? CTemplClass_FindDeferredDefault(p->dexpr) : nullptr, RK_DEFERRED);
        break;
    }
    case RK_DEFERRED: {
        auto* d = static_cast<const TemplDeferredDefault*>(target);
        // The instance whose reading kept it is its class's or one around it.
        bool around = false;
        for (const ScopeRecord* s = d->tclass ? d->tclass->members : nullptr; s && !around; s = s->parent)
            around = s->ownerClass && s->ownerClass == d->instance;
        if (!around)
            refuse("this kept default argument in a precompiled header");
        ptr(d->tokens.count ? &d->tokens : nullptr, RK_TOKENS);
        ptr(d->scope, RK_SCOPE);
        ptr(d->tclass, RK_TYPE);
        ptr(d->instance, RK_TYPE);
        ptr(d->type, RK_TYPE);
        u32(d->qual);
        ptr(d->templ, RK_ENODE);
        u8(d->converted);
        ptr(d->value, RK_ENODE);
        break;
    }
    case RK_SCOPE: {
        auto* s = static_cast<const ScopeRecord*>(target);
        if (s->parameters || !s->permanent)
            refuse("a local scope in a precompiled header");
        // A local class's scope leads out of its function's blocks, which
        // are gone once the function is read: to the scope around them.
        const ScopeRecord* parent = s->parent;
        if (s->ownerClass && s->ownerClass->kind == TK_CLASS &&
            (static_cast<const ClassType*>(s->ownerClass)->flags & CLASS_FLAGS_LOCAL))
            while (parent && (parent->parameters || !parent->permanent))
                parent = parent->parent;
        ptr(parent, RK_SCOPE);
        name(s->name);
        ptr(s->usingList, RK_USING);
        ptr(s->ownerClass, RK_TYPE);
        ptr(s->bindings, RK_ENTRY);
        u8(s->hashed);
        ptr(s->names, s->hashed ? RK_BUCKETS : RK_ENTRY);
        u32(s->nameCount);
        u8(s->permanent);
        u8(s->internal);
        u8(s->forwarding);
        u8(s->templateParams);
        ptr(CTemplClass_ArgScopeBindings(const_cast<ScopeRecord*>(s)), RK_TEMPLARG);
        break;
    }
    case RK_BUCKETS: {
        auto* b = static_cast<ScopeNameEntry* const*>(target);
        for (int i = 0; i < SCOPE_BUCKETS; ++i)
            ptr(b[i], RK_ENTRY);
        break;
    }
    case RK_USING: {
        auto* u = static_cast<const ScopeUsingNode*>(target);
        ptr(u->next, RK_USING);
        ptr(u->nspace, RK_SCOPE);
        break;
    }
    case RK_SOMINFO: {
        auto* i = static_cast<const SOMClassInfo*>(target);
        ptr(i->metaclass, RK_TYPE);
        ptr(i->classdata, RK_OBJECT);
        ptr(i->order, RK_RELEASEORDER);
        u32(i->majorVersion);
        u32(i->minorVersion);
        u8(i->callStyle);
        break;
    }
    case RK_RELEASEORDER: {
        auto* o = static_cast<const ReleaseOrder*>(target);
        ptr(o->next, RK_RELEASEORDER);
        name(o->name);
        u8(o->state);
        break;
    }
    case RK_THROWSPEC: {
        auto* t = static_cast<const ThrowSpec*>(target);
        ptr(t->next, RK_THROWSPEC);
        ptr(t->type, RK_TYPE);
        u32(t->qual);
        break;
    }
    case RK_NAMESPACE: {
        auto* n = static_cast<const NamespaceEntry*>(target);
        u8(n->access);
        ptr(n->nspace, RK_SCOPE);
        break;
    }
    case RK_MEMBERVAR: {
        auto* m = static_cast<const MemberVarEntry*>(target);
        u8(m->access);
        name(m->name);
        ptr(m->type, RK_TYPE);
        u32(m->qual);
        ptr(m->path, RK_CLASSPATH);
        ptr(m->original, RK_MEMBERVAR);
        ptr(m->member, RK_IVAR);
        break;
    }
    case RK_CLASSPATH: {
        auto* c = static_cast<const ClassPath*>(target);
        ptr(c->next, RK_CLASSPATH);
        ptr(c->tclass, RK_TYPE);
        break;
    }
    case RK_BASE: {
        auto* b = static_cast<const BaseClassRecord*>(target);
        ptr(b->next, RK_BASE);
        ptr(b->base, RK_TYPE);
        u32(b->offset);
        u32(b->vtableWord);
        u8(b->access);
        u8(b->isVirtual);
        u8(b->noTablePointer);
        break;
    }
    case RK_VBASE: {
        auto* v = static_cast<const VirtualBaseRecord*>(target);
        ptr(v->next, RK_VBASE);
        ptr(v->base, RK_TYPE);
        u32(v->offset);
        u32(v->vtableWord);
        u8(v->constructionDisplacement);
        break;
    }
    case RK_IVAR: {
        auto* m = static_cast<const ClassMember*>(target);
        u8(m->access);
        u8(m->anonymous);
        ptr(m->next, RK_IVAR);
        name(m->name);
        ptr(m->type, RK_TYPE);
        u32(m->qual);
        u32(std::uint32_t(m->offset));
        break;
    }
    case RK_VTABLE: {
        auto* v = static_cast<const ClassVTable*>(target);
        ptr(v->object, RK_OBJECT);
        u32(std::uint32_t(v->size));
        u32(std::uint32_t(v->nonVirtualSize));
        break;
    }
    case RK_ENODE: {
        // Expressions are stored as default arguments and packed bodies hold
        // them: operands, objects, types, argument lists and constants (a
        // packed label is a statement index in `number`). Nodes that carry
        // code of their own (statements, template or call payloads) are
        // not held.
        auto* e = static_cast<const ENode*>(target);
        // The leaf values share their bytes: each is stored where the kind
        // owns it and as zero elsewhere, so the image keeps one layout.
        const ENodeLeaf leaf = ENode_LeafOf(e->type);
        if (!storableNode(e))
            refuse("this expression in a precompiled header");
        const bool isString = leaf == ENODE_LEAF_STRING, isTempl = leaf == ENODE_LEAF_TEMPLDEP;
        const CInt64 intval = leaf == ENODE_LEAF_INT ? e->intval : CInt64{0, 0};
        u8(e->type);
        u8(e->cost);
        u16(e->flags);
        u32(e->reserved);
        ptr(e->rtype, RK_TYPE);
        ptr(e->left, RK_ENODE);
        ptr(e->right, RK_ENODE);
        ptr(e->third, RK_ENODE);
        ptr(e->fourth, RK_ENODE);
        ptr(e->object, RK_OBJECT);
        ptr(e->args, RK_ENODELIST);
        ptr(e->args2, RK_ENODELIST);
        ptr(leaf == ENODE_LEAF_FUNCTYPE ? e->functype : nullptr, RK_TYPE);
        ptr(isTempl ? e->payloadType : nullptr, RK_TYPE);
        u32(intval.lo);
        u32(std::uint32_t(intval.hi));
        f64(leaf == ENODE_LEAF_FLOAT ? e->floatval : 0.0);
        ptr(isString ? e->string : nullptr, RK_BYTES, isString && e->string ? e->length : 0);
        ptr(leaf == ENODE_LEAF_TEMP ? e->temptype : nullptr, RK_TYPE);
        u32(isString ? e->length : 0);
        u32(e->number);
        u32(isTempl ? e->payloadQual : 0);
        u32(isTempl ? e->payloadWord : 0);
        u8(e->pascal);
        u8(e->needsDestruction);
        u8(e->subkind);
        name(namesMember(e) ? static_cast<const NameNode*>(e->payload) : nullptr);
        ptr(e->type == EOBJACCESS ? e->payload : nullptr, RK_CALLINFO);
        ptr(e->type == ECTORINIT ? e->payload : nullptr, RK_CTORINIT);
        break;
    }
    case RK_CTORINIT: {
        auto* i = static_cast<const CtorInitializer*>(target);
        ptr(i->next, RK_CTORINIT);
        ptr(i->arguments, RK_ENODELIST);
        ptr(i->base, RK_TYPE);
        ptr(i->member, RK_IVAR);
        u8(i->ismember);
        break;
    }
    case RK_CALLINFO: {
        auto* i = static_cast<const CallInfo*>(target);
        ptr(i->candidates, RK_OBJLIST);
        ptr(i->namingClass, RK_TYPE);
        ptr(i->memberClass, RK_TYPE);
        ptr(i->templateArgs, RK_TEMPLARG);
        name(i->lookupName);
        ptr(i->object, RK_ENODE);
        for (std::uint8_t f : i->flags)
            u8(f);
        break;
    }
    case RK_ENODELIST: {
        auto* l = static_cast<const ENodeList*>(target);
        ptr(l->next, RK_ENODELIST);
        ptr(l->node, RK_ENODE);
        break;
    }
    case RK_INLINEBODY: inlineBody(static_cast<const InlineBody*>(target)); break;
    case RK_ACTION: {
        auto* a = static_cast<const EHActionRecord*>(target);
        ActionWords words;
        if (!actionWords(a->kind, &words))
            refuse("this exception action of an inline function in a precompiled header");
        ptr(a->next, RK_ACTION);
        u8(a->kind);
        const std::uintptr_t op[] = {a->op1, a->op2, a->op3, a->op4, a->op5, a->op6, a->op7};
        for (int n = 0; n < 7; ++n) {
            if ((words.objects | words.optional) & (1u << n)) {
                ptr(reinterpret_cast<const Object*>(op[n]), RK_OBJECT);
            } else if (words.types & (1u << n)) {
                ptr(reinterpret_cast<const Type*>(op[n]), RK_TYPE);
            } else if (words.objectArray && n == 1) {
                ptr(op[0] ? reinterpret_cast<const void*>(op[1]) : nullptr, RK_OBJARRAY, std::uint32_t(op[0]));
            } else {
                if (std::uint64_t(op[n]) > 0xFFFFFFFFu)
                    refuse("this exception action of an inline function in a precompiled header");
                u32(std::uint32_t(op[n]));
            }
        }
        break;
    }
    case RK_OBJARRAY: {
        auto* objects = static_cast<const Object* const*>(target);
        u32(length);
        for (std::uint32_t i = 0; i < length; ++i)
            ptr(objects[i], RK_OBJECT);
        break;
    }
    case RK_FUNCLIST: {
        auto* list = static_cast<const std::vector<InlineHeaderFunction>*>(target);
        u32(std::uint32_t(list->size()));
        for (const InlineHeaderFunction& f : *list) {
            ptr(f.function, RK_OBJECT);
            u32(f.flag);
            u32(f.idBefore);
            u32(f.bodies);
        }
        break;
    }
    case RK_PRAGMASTATE: {
        auto* st = static_cast<const PrecPragmaState*>(target);
        auto options = [&](const std::vector<PrecOption>& list) {
            u32(std::uint32_t(list.size()));
            for (const PrecOption& o : list) {
                u16(o.offset);
                u8(o.width);
                u32(o.value);
            }
        };
        auto saves = [&](const std::vector<PragmaSavedValue>& list) {
            u32(std::uint32_t(list.size()));
            for (const PragmaSavedValue& v : list) {
                u32(std::uint32_t(v.key));
                u16(v.value);
            }
        };
        options(st->options);
        u32(std::uint32_t(st->pushed.size()));
        for (const std::vector<PrecOption>& record : st->pushed)
            options(record);
        saves(st->lasting.optionSaves);
        saves(st->lasting.warningSaves);
        saves(st->lasting.warnings);
        u32(std::uint32_t(st->lasting.pack.size()));
        for (const PragmaSavedValue& level : st->lasting.pack) {
            name(level.label);
            u16(level.value);
        }
        u32(st->lasting.templateDepth);
        break;
    }
    case RK_FRIENDLIST: {
        auto* list = static_cast<const std::vector<FriendRecord>*>(target);
        u32(std::uint32_t(list->size()));
        for (const FriendRecord& f : *list) {
            ptr(f.tclass, RK_TYPE);
            u32(std::uint32_t(f.functions.size()));
            for (Object* o : f.functions)
                ptr(o, RK_OBJECT);
            u32(std::uint32_t(f.classes.size()));
            for (ClassType* c : f.classes)
                ptr(c, RK_TYPE);
        }
        break;
    }
    case RK_DATALIST: {
        auto* list = static_cast<const std::vector<CInitHeaderData>*>(target);
        u32(std::uint32_t(list->size()));
        for (const CInitHeaderData& d : *list) {
            ptr(d.object, RK_OBJECT);
            u32(d.size);
            u8(d.hasData);
            u8(d.readOnly);
            u8(d.tentative);
            u8(d.pooled);
            u32(d.functionsBefore);
            u32(d.bodiesBefore);
            for (std::uint8_t byte : d.bytes)
                u8(byte);
            u32(std::uint32_t(d.relocs.size()));
            for (const InitReloc& r : d.relocs) {
                ptr(r.target, RK_OBJECT);
                u32(r.offset);
                u32(std::uint32_t(r.addend));
            }
        }
        break;
    }
    case RK_CLASSLIST: {
        auto* list = static_cast<const std::vector<ClassType*>*>(target);
        u32(std::uint32_t(list->size()));
        for (ClassType* c : *list)
            ptr(c, RK_TYPE);
        break;
    }
    case RK_TEMPLLIST: {
        auto* list = static_cast<const std::vector<FuncTemplateRecord*>*>(target);
        u32(std::uint32_t(list->size()));
        for (FuncTemplateRecord* r : *list)
            ptr(r, RK_FUNCTEMPL);
        break;
    }
    case RK_FUNCTEMPL: {
        // A template at namespace scope whose instances are all made by
        // the loading compile: its declaration and body are read again
        // from the kept tokens there, as in the compile that read the text.
        // A member template's part leads to its class template's.
        auto* r = static_cast<const FuncTemplateRecord*>(target);
        if (r->templ.instanceContext ||
            (r->templ.origin && (!r->tclass || !isClassOfForm(r->tclass, kClassTemplate) ||
                                 r->templ.origin != &static_cast<const ClassTemplateRecord*>(r->tclass)->templ)))
            refuse("a packed function template in a precompiled header");
        ptr(r->tclass, RK_TYPE);
        u8(r->templ.origin != nullptr);
        ptr(r->readingScope, RK_SCOPE);
        ptr(r->definitionScope, RK_SCOPE);
        ptr(r->templ.params, RK_TEMPLPARAM);
        name(r->name);
        ptr(r->body.count ? &r->body : nullptr, RK_TOKENS);
        ptr(r->declaration.count ? &r->declaration : nullptr, RK_TOKENS);
        ptr(r->function, RK_OBJECT);
        u8(r->isStatic);
        ptr(r->instances, RK_FUNCINST);
        ptr(r->packed, RK_INLINEBODY);
        break;
    }
    case RK_FUNCINST: {
        // An instance whose body the header read: its packed body waits
        // with its object as any inline function's does. One the header
        // only deduced reads its body where the loading compile uses it,
        // in a scope of its arguments made again on loading.
        // A specialisation's object is an ordinary function, its body packed
        // as any inline function's is.
        auto* i = static_cast<const FuncTemplInstance*>(target);
        ptr(i->next, RK_FUNCINST);
        ptr(i->args, RK_TEMPLARG);
        ptr(i->nameArgs, RK_TEMPLARG);
        ptr(i->object, RK_OBJECT);
        ptr(CTemplFunc_InstanceUser(i->object), RK_FUNCINST);
        ptr(i->argScope, RK_SCOPE);
        u8(i->instantiated);
        u8(i->explicitlySpecialised);
        u8(i->elsewhere);
        break;
    }
    case RK_TEMPLARG: {
        auto* a = static_cast<const TemplArg*>(target);
        ptr(a->next, RK_TEMPLARG);
        u8(a->kind);
        ptr(a->type, RK_TYPE);
        ptr(a->expr, RK_ENODE);
        u32(a->qual);
        u16(a->position);
        u8(a->level);
        break;
    }
    case RK_TEMPLPARAM: {
        auto* p = static_cast<const TemplateParam*>(target);
        ptr(p->next, RK_TEMPLPARAM);
        name(p->name);
        u16(p->position);
        u8(p->level);
        u8(p->kind);
        ptr(p->first, p->kind == TEMPL_PARAM_TEMPLATE ? RK_TEMPLPARAM : RK_TYPE);
        ptr(p->second, RK_TYPE);
        u32(p->qual);
        ptr(p->defaultExpr, RK_ENODE);
        break;
    }
    case RK_TOKENS: {
        auto* l = static_cast<const TokenList*>(target);
        u32(l->count);
        for (std::uint32_t i = 0; i < l->count; ++i) {
            const Token& t = l->tokens[i];
            bool isString = t.code == kTokenString || t.code == kTokenWideString;
            if (t.text && !isString)
                refuse("this kept token in a precompiled header");
            u16(std::uint16_t(t.code));
            u16(std::uint16_t(t.subCode));
            u32(t.integer.lo);
            u32(std::uint32_t(t.integer.hi));
            f64(t.floating);
            name(t.name);
            ptr(isString ? t.text : nullptr, RK_BYTES, t.textLength & 0x7FFFFFFFu);
            u32(t.textLength);
            sourceRef(t.pos);
            u8(t.flags1);
            u8(t.flags2);
        }
        break;
    }
    case RK_MEMBERDEF: {
        auto* d = static_cast<const TemplMemberDef*>(target);
        ptr(d->next, RK_MEMBERDEF);
        ptr(d->params, RK_TEMPLPARAM);
        ptr(d->member, RK_OBJECT);
        ptr(d->tokens.count ? &d->tokens : nullptr, RK_TOKENS);
        ptr(d->declaration.count ? &d->declaration : nullptr, RK_TOKENS);
        ptr(d->outerNames, RK_SCOPE);
        // A body read where the header defined it: the loading compile's
        // instances make theirs from it, binding names where the header's
        // text binds them. One the image cannot hold is read again from
        // its tokens there.
        ptr(keepsMemberBody(d->packed) ? d->packed : nullptr, RK_INLINEBODY);
        break;
    }
    case RK_PARTSPEC: {
        auto* e = static_cast<const PartialSpecEntry*>(target);
        ptr(e->next, RK_PARTSPEC);
        ptr(e->templ, RK_TYPE);
        ptr(e->args, RK_TEMPLARG);
        break;
    }
    case RK_CLASSACTION: {
        // A dependent base, the one kind a class template's body records.
        auto* a = static_cast<const ClassTemplateAction*>(target);
        if (a->kind != 3)
            refuse("this class template action in a precompiled header");
        ptr(a->next, RK_CLASSACTION);
        sourceRef(a->position);
        ptr(a->payload, RK_TYPE);
        u32(a->extra);
        u8(a->access);
        u8(a->isVirtual);
        u8(a->kind);
        break;
    }
    case RK_CLASSSTATE: {
        auto* st = static_cast<const ClassTemplateState*>(target);
        ptr(st->chain, RK_TYPE);
        u32(std::uint32_t(st->extents.size()));
        for (const TemplKeptExtent& e : st->extents) {
            sourceRef(e.pos);
            u32(std::uint32_t(e.tokens));
            ptr(e.templ, RK_ENODE);
            u8(e.converted);
            u8(e.constant);
        }
        break;
    }
    default: refuse("this record in a precompiled header"); break;
    }
}

void ImageWriter::classTemplate(const ClassTemplateRecord* r)
{
    ptr(r->chainNext, RK_TYPE);
    // A member class template's own part leads to the part of the template
    // it is declared in, which its record names.
    if (r->templ.instanceContext || (r->templ.origin && (!r->enclosing || r->templ.origin != &r->enclosing->templ)))
        refuse("this class template in a precompiled header");
    u8(r->templ.origin != nullptr);
    ptr(r->templ.params, RK_TEMPLPARAM);
    u8(r->templ.isClassTemplate);
    ptr(r->instances, RK_TYPE);
    ptr(r->memberDefs, RK_MEMBERDEF);
    ptr(r->primary, RK_TYPE);
    ptr(r->partialSpecs, RK_PARTSPEC);
    ptr(r->actions, RK_CLASSACTION);
    ptr(r->body.count ? &r->body : nullptr, RK_TOKENS);
    ptr(r->enclosing, RK_TYPE);
    // The instances made from this template's text read its later
    // out-of-class definitions too.
    std::vector<TemplKeptReplay> made = CTemplClass_Replays(const_cast<ClassTemplateRecord*>(r));
    u32(std::uint32_t(made.size()));
    for (const TemplKeptReplay& m : made) {
        ptr(m.instance, RK_TYPE);
        ptr(m.source, RK_TYPE);
        ptr(m.outer, RK_SCOPE);
        u32(std::uint32_t(m.args.size()));
        for (const TemplArg* a : m.args)
            ptr(a, RK_TEMPLARG);
    }
    const std::vector<TemplMemberClassDef>* members = CTemplClass_MemberClasses(const_cast<ClassTemplateRecord*>(r));
    u32(members ? std::uint32_t(members->size()) : 0);
    if (members)
        for (const TemplMemberClassDef& d : *members) {
            name(d.name);
            u8(d.key);
            ptr(d.params, RK_TEMPLPARAM);
            ptr(&d.body, RK_TOKENS);
            ptr(d.memberParams, RK_TEMPLPARAM);
            u8(d.partialSpec);
        }
}

void ImageWriter::classInstance(const TemplClassInst* i)
{
    ptr(i->args, RK_TEMPLARG);
    ptr(i->templ, RK_TYPE);
    ptr(i->nextInstance, RK_TYPE);
    u8(i->instantiated);
    u8(i->explicitlySpecialised);
    u8(i->explicitlyInstantiated);
}

void ImageWriter::type(const Type* t)
{
    u8(t->kind);
    u32(t->size);
    switch (t->kind) {
    case TK_VOID:
    case TK_LABEL: break;
    case TK_INT:
    case TK_FLOAT: u32(static_cast<const IntegralType*>(t)->integral); break;
    case TK_ENUM: {
        auto* e = static_cast<const EnumType*>(t);
        ptr(e->scope, RK_SCOPE);
        ptr(e->enumerators, RK_ENUMCONST);
        ptr(e->underlying, RK_TYPE);
        name(e->name);
        break;
    }
    case TK_STRUCT: {
        auto* s = static_cast<const StructType*>(t);
        name(s->tag);
        ptr(s->members, RK_FIELD);
        u16(s->align);
        u8(s->stype);
        u8(s->defined);
        break;
    }
    case TK_FUNC: {
        auto* f = static_cast<const FunctionType*>(t);
        bool longForm = isMemberForm(f) || longForm_.count(t);
        if (!longForm)
            shortForm_.insert(t);
        u8(longForm);
        if (f->flags & FUNC_FLAGS_BODY_AS_TOKENS)
            refuse("a function template in a precompiled header");
        ptr(f->args, RK_PARAM);
        ptr(f->result, RK_TYPE);
        u32(f->resultQual);
        u32(f->flags);
        u16(f->attributes);
        u16(f->declspecFlags);
        u16(f->reserved);
        u8(f->extra);
        u8(std::uint8_t(f->registerParams));
        if (longForm) {
            auto* m = static_cast<const MemberFunctionType*>(f);
            ptr(m->theclass, RK_TYPE);
            u32(std::uint32_t(m->vtblIndex));
            u32(m->funcid);
            u8(m->isStatic);
        }
        ptr(f->exspecs, RK_THROWSPEC);
        break;
    }
    case TK_BITFIELD: {
        auto* b = static_cast<const BitfieldType*>(t);
        ptr(b->bitfieldType, RK_TYPE);
        u8(b->offset);
        u8(b->bitlength);
        break;
    }
    case TK_POINTER: {
        auto* p = static_cast<const PointerType*>(t);
        ptr(p->target, RK_TYPE);
        u32(p->qual);
        break;
    }
    case TK_ARRAY: {
        auto* a = static_cast<const ArrayType*>(t);
        ptr(a->element, RK_TYPE);
        u32(a->count);
        u8(a->variable);
        u8(a->variableByElement);
        break;
    }
    case TK_CLASS: {
        auto* c = static_cast<const ClassType*>(t);
        std::uint8_t form = classForm(c);
        if ((c->flags & CLASS_FLAGS_LOCAL) && form != kPlainClass)
            refuse("a local class in a precompiled header");
        u8(form);
        ptr(c->members, RK_SCOPE);
        name(c->name);
        ptr(c->bases, RK_BASE);
        ptr(c->vbases, RK_VBASE);
        ptr(c->ivars, RK_IVAR);
        ptr(c->vtable, RK_VTABLE);
        u32(c->sizeWithoutVBases);
        u16(c->flags);
        u8(c->mode);
        u8(c->objectModel);
        u16(c->align);
        u8(c->eflags);
        ptr(c->rttiObject, RK_OBJECT);
        ptr(c->sominfo, RK_SOMINFO);
        u8(c->uuid != nullptr);
        if (c->uuid)
            for (int i = 0; i < 16; ++i)
                u8(static_cast<const std::uint8_t*>(c->uuid)[i]);
        // A local class is named by its function and its number there.
        std::int32_t index = 0;
        const Object* home = (c->flags & CLASS_FLAGS_LOCAL) ? CMangler_LocalHome(c, &index) : nullptr;
        ptr(home, RK_OBJECT);
        u32(std::uint32_t(index));
        if (form == kClassForms)
            refuse("a template instance that is a template in a precompiled header");
        else if (form == kClassTemplate)
            classTemplate(static_cast<const ClassTemplateRecord*>(c));
        else if (form == kClassInstance)
            classInstance(static_cast<const TemplClassInst*>(c));
        break;
    }
    case TK_MEMBERPOINTER: {
        auto* m = static_cast<const MemberPointerType*>(t);
        ptr(m->ty1, RK_TYPE);
        ptr(m->ty2, RK_TYPE);
        u32(m->qual);
        break;
    }
    case TK_TEMPLDEP: {
        // A template's parameter, named by its identity (position, level,
        // kind; a template parameter with its own list); a member of a
        // dependent type; a template-id with dependent arguments; an array or
        // a bit-field of a dependent bound or width; the type of a dependent
        // expression (`__typeof__`).
        auto* d = static_cast<const TemplDepType*>(t);
        u8(d->dtype);
        switch (d->dtype) {
        case 0:
        case 11:
            if (std::uint64_t(reinterpret_cast<std::uintptr_t>(d->first)) > 0xFFFFFFFFu || (d->dtype == 0 && d->second))
                refuse("a template in a precompiled header");
            u32(std::uint32_t(reinterpret_cast<std::uintptr_t>(d->first)));
            ptr(d->second, RK_TEMPLPARAM);
            break;
        case 1:
            ptr(d->first, RK_TYPE);
            name(static_cast<const NameNode*>(d->second));
            break;
        case 2:
        case 4:
            ptr(d->first, RK_TYPE);
            ptr(d->second, RK_TEMPLARG);
            break;
        case 3:
        case 5:
        case 6:
            ptr(d->first, RK_TYPE);
            ptr(d->second, RK_ENODE);
            break;
        case 9:
            ptr(d->first, RK_ENODE);
            break;
        default: refuse("a template in a precompiled header"); break;
        }
        break;
    }
    default: refuse("this type in a precompiled header"); break;
    }
}

// The static member functions a class template's member body names get the
// longer form of their types before a node of the body stores one; a body
// naming one whose type is already stored in the shorter form is not kept.
bool ImageWriter::keepsMemberBody(const InlineBody* b)
{
    std::vector<const Type*> types;
    auto staticMember = [&](const void* entry) {
        auto* o = static_cast<const Object*>(entry);
        if (o->otype != ENTRY_KIND_OBJECT || !o->nspace || !o->nspace->ownerClass || !o->type ||
            o->type->kind != TK_FUNC || isMemberForm(static_cast<const FunctionType*>(o->type)))
            return true;
        types.push_back(o->type);
        return !shortForm_.count(o->type);
    };
    bool kept = storableBody(b, [&](const ENode* e) {
        if (e->object && !staticMember(e->object))
            return false;
        if (e->type == EOBJACCESS && e->payload)
            for (const ScopeObjectList* l = static_cast<const CallInfo*>(e->payload)->candidates; l; l = l->next)
                if (!staticMember(l->object))
                    return false;
        return true;
    });
    if (kept)
        longForm_.insert(types.begin(), types.end());
    return kept;
}

void ImageWriter::object(const Object* o)
{
    // A static member function's type is the longer form as well.
    if (o->nspace && o->nspace->ownerClass && o->type && o->type->kind == TK_FUNC &&
        !isMemberForm(static_cast<const FunctionType*>(o->type))) {
        if (shortForm_.count(o->type))
            refuse("a static member function's type shared in a precompiled header");
        longForm_.insert(o->type);
    }
    // The pointer analysis's summaries of a function are optimizer state,
    // which the file keeps of no object.
    if (o->paSummaries && refused.empty())
        refused = std::string("'") + (o->name ? o->name->text : "?") +
                  "' has a function_summary annotation, which a precompiled header cannot keep";
    u8(o->access);
    u8(o->datatype);
    u8(o->attribute);
    ptr(o->nspace, RK_SCOPE);
    name(o->name);
    ptr(o->type, RK_TYPE);
    u32(o->qual);
    u16(o->sclass);
    u8(o->flags);
    ptr(o->deprecatedFile, RK_SOURCE);
    u32(o->deprecatedLine);
    u32(o->word1);
    u32(o->localNumber);
    u16(o->registerNumber);
    u32(o->word2);
    u32(o->word3);
    u32(o->bodyFlags);
    switch (o->datatype) {
    case DATA_KIND_DATA:
    case DATA_KIND_ABSOLUTE:
    case DATA_KIND_FUNCTION:
    case DATA_KIND_VFUNCTION:
        // The cached link name; the optimizer's and back end's slots belong to
        // the writing compile and are not kept.
    {
        name(static_cast<const NameNode*>(o->linkName));
        // An inline function's packed body waits for a reference, in the
        // compile that loads it as in the one that read the header.
        const InlineBody* b = nullptr;
        if (((o->qual & Q_INLINE) && !(o->flags & OBJECT_FLAGS_DEFINED)) || CInline_IsHeaderFunction(o))
            b = CInline_GetBody(const_cast<Object*>(o));
        ptr(b, RK_INLINEBODY);
        // A function template's definition is its record's kept tokens.
        const FuncTemplateRecord* templ = CTemplFunc_RecordOf(const_cast<Object*>(o));
        ptr(templ, RK_FUNCTEMPL);
        // A class template's constant whose value its parameters give.
        ptr(CTemplClass_KeptDependentValue(o), RK_ENODE);
        if (!b && !templ && !inClassTemplate(o) && o->type && o->type->kind == TK_FUNC &&
            (static_cast<const FunctionType*>(o->type)->flags & FUNC_FLAGS_DEFINED))
            refuse(std::string("the body of '") + (o->name ? o->name->text : "?") +
                   "', which cannot be kept packed, in a precompiled header");
        break;
    }
    case DATA_KIND_ALIAS:
        ptr(o->alias, RK_OBJECT);
        u32(CParser_AliasOffset(o));
        break;
    case DATA_KIND_EXPR:
        // A non-type template argument named in its instance's scope.
        ptr(o->alias, RK_ENODE);
        break;
    case DATA_KIND_LOCAL:
        // A local of a kept template body named in a type (a variable-length
        // array's bound, a `__typeof__` operand): each instance finds its own
        // by number and name. Its back-end record belongs to the writing
        // compile.
        break;
    case DATA_KIND_INLINEFUNC: refuse("an inline function body in a precompiled header"); break;
    default: refuse("this object in a precompiled header"); break;
    }
}

void ImageWriter::inlineBody(const InlineBody* b)
{
    u16(std::uint16_t(b->localCount));
    u16(std::uint16_t(b->argumentCount));
    u16(std::uint16_t(b->statementCount));
    u8(b->inlineClass);
    for (std::uint8_t option : b->options)
        u8(option);
    sourceRef(b->declarationPos);
    u32(b->sequence);
    u32(b->definedId);
    for (int i = 0; i < b->localCount; ++i) {
        const InlineLocal& l = b->locals[i];
        name(l.name);
        ptr(l.type, RK_TYPE);
        u32(l.qual);
        u32(l.number);
        u8(l.flags);
        u8(l.reg);
        u8(l.referenced);
        u8(l.readOnly);
    }
    for (int i = 0; i < b->statementCount; ++i) {
        const InlineStatement& s = b->statements[i];
        u8(s.kind);
        u8(s.flags);
        u16(s.weight);
        sourceRef(s.position);
        ptr(s.expr, RK_ENODE);
        ptr(s.actions, RK_ACTION);
        u16(s.target);
        if (s.kind == ST_ASM) {
            // The block is stored with its object slots empty; the objects
            // follow as references and are put back on loading.
            InlineAsmPackedOperand operands[3];
            if (!InlineAsm_ReadPackedAsm(s.asmBlock, s.asmSize, operands))
                refuse("this inline assembler statement in a precompiled header");
            std::vector<std::uint8_t> bytes(s.asmBlock, s.asmBlock + s.asmSize);
            for (const InlineAsmPackedOperand& o : operands)
                if (o.object)
                    InlineAsm_SetPackedObject(bytes.data(), o.objectPlace, nullptr);
            u32(s.asmSize);
            for (std::uint8_t byte : bytes)
                u8(byte);
            for (const InlineAsmPackedOperand& o : operands)
                ptr(o.object, RK_OBJECT);
        }
        const InlineSwitch* sw = s.switchInfo;
        u8(sw != nullptr);
        if (!sw)
            continue;
        ptr(sw->expr, RK_ENODE);
        ptr(sw->type, RK_TYPE);
        u16(sw->defaultTarget);
        u16(std::uint16_t(sw->valueCases));
        for (int n = 0; n < sw->valueCases; ++n) {
            const InlineSwitchCase& c = sw->cases[n];
            if (c.isExpression)
                refuse("a switch with expression cases in a precompiled header");
            u16(c.target);
            u32(c.low.lo);
            u32(std::uint32_t(c.low.hi));
            u32(c.high.lo);
            u32(std::uint32_t(c.high.hi));
        }
        // A template's cases whose values wait for its arguments.
        u16(std::uint16_t(sw->exprCases));
        for (int n = sw->valueCases; n < sw->valueCases + sw->exprCases; ++n) {
            const InlineSwitchCase& c = sw->cases[n];
            u16(c.target);
            ptr(c.lowExpr, RK_ENODE);
            ptr(c.highExpr, RK_ENODE);
        }
    }
}

// ---- reading ---------------------------------------------------------------

// The member functions the class layout makes and the code generator asks
// for by name: a damaged file that lost one, or that marks a function as
// made by the compiler when no maker would make it, is refused here rather
// than stopping a later step.
bool memberObjectNamed(ClassType* c, const char* text)
{
    for (ScopeObjectList* l = CScope_FindName(c->members, NameTable_GetName(text)); l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT && static_cast<Object*>(l->object)->type &&
            static_cast<Object*>(l->object)->type->kind == TK_FUNC)
            return true;
    return false;
}

void checkClassMembers(const std::vector<ClassType*>& classes, const std::vector<Object*>& functions,
                       const std::vector<const EHActionRecord*>& actions)
{
    for (ClassType* c : classes) {
        if (const ClassVTable* v = c->vtable) {
            if (v->size < 0 || v->nonVirtualSize < 0 || v->nonVirtualSize > v->size ||
                (v->object && (!v->object->type || v->object->type->size != std::uint32_t(v->size))))
                CPrecImage_Bad();
        }
        Object* dtor = c->sominfo ? nullptr : CClass_Destructor(c);
        if (!dtor)
            continue;
        if (!CDecl_IsMemberFunctionType(dtor->type) || static_cast<MemberFunctionType*>(dtor->type)->theclass != c ||
            !memberObjectNamed(c, "?_E") || !memberObjectNamed(c, "?_G") ||
            ((c->flags & CLASS_FLAGS_HAS_VBASES) && !memberObjectNamed(c, "?_D")))
            CPrecImage_Bad();
    }
    for (Object* o : functions) {
        auto* f = static_cast<FunctionType*>(o->type);
        // A virtual function's slot lies in its class's table (a base's
        // slot, which an override keeps, lies in the part the base gives).
        if (o->datatype == DATA_KIND_VFUNCTION && CDecl_IsMemberFunctionType(f)) {
            auto* m = static_cast<MemberFunctionType*>(f);
            const ClassVTable* v = m->theclass ? m->theclass->vtable : nullptr;
            if (m->theclass && v && !m->theclass->sominfo &&
                (m->vtblIndex < 0 || std::int64_t(m->vtblIndex) + 4 > std::int64_t(v->size)))
                CPrecImage_Bad();
        }
        std::uint32_t special = f->flags & (FUNC_FLAGS_COMPILER_GENERATED | FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR);
        if (!special)
            continue;
        if (!CDecl_IsMemberFunctionType(f) || !static_cast<MemberFunctionType*>(f)->theclass)
            CPrecImage_Bad();
        if ((f->flags & FUNC_FLAGS_COMPILER_GENERATED) && !(f->flags & FUNC_FLAGS_DEFINED) &&
            !(f->flags & (FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR)) &&
            CClass_CopyAssignment(static_cast<MemberFunctionType*>(f)->theclass) != o)
            CPrecImage_Bad();
    }
    // A destructor an action names belongs to a class that has one, whose
    // variants the checks above found.
    for (const EHActionRecord* a : actions) {
        int word = destructorWord(a->kind);
        const std::uintptr_t op[] = {a->op1, a->op2, a->op3, a->op4, a->op5, a->op6, a->op7};
        auto* d = word ? reinterpret_cast<const Object*>(op[word - 1]) : nullptr;
        if (!d)
            continue;
        const ClassType* c = d->type && CDecl_IsMemberFunctionType(d->type)
                                 ? static_cast<const MemberFunctionType*>(d->type)->theclass
                                 : nullptr;
        if (!c || c->kind != TK_CLASS || (!c->sominfo && !CClass_Destructor(const_cast<ClassType*>(c))))
            CPrecImage_Bad();
    }
}

class ImageReader {
public:
    ImageReader(const std::uint8_t* image, std::uint32_t size) : image_(image), size_(size)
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
    void* root(std::uint32_t offset, RecordKind kind)
    {
        if (!offset)
            return nullptr;
        void* r = target(offset, kind);
        drain();
        return r;
    }
    NameNode* rootName(std::uint32_t offset) { return offset ? nameAt(offset) : nullptr; }

private:
    struct Cursor {
        std::uint32_t at, end;
    };
    struct Pending {
        std::uint32_t offset;
        RecordKind kind;
        void* record;
    };

    // The head of a record of `kind` at `offset`; its body's end.
    std::uint32_t head(std::uint32_t offset, RecordKind kind, RecordKind* actual)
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

    void skipToWord(Cursor& c)
    {
        while (c.at % 4) {
            if (c.at >= c.end)
                CPrecImage_Bad();
            ++c.at;
        }
    }
    std::uint8_t u8(Cursor& c)
    {
        if (c.at + 1 > c.end)
            CPrecImage_Bad();
        return image_[c.at++];
    }
    std::uint16_t u16(Cursor& c)
    {
        if (c.end - c.at < 2)
            CPrecImage_Bad();
        std::uint16_t v = get16(c.at);
        c.at += 2;
        return v;
    }
    std::uint32_t u32(Cursor& c)
    {
        if (c.end - c.at < 4)
            CPrecImage_Bad();
        std::uint32_t v = get32(c.at);
        c.at += 4;
        return v;
    }
    // A double as its bits, low word first.
    double f64(Cursor& c)
    {
        std::uint64_t bits = u32(c);
        bits |= std::uint64_t(u32(c)) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // `from`: the record whose chain or type structure the field continues;
    // such links must not form a cycle.
    void* ptr(Cursor& c, RecordKind kind, std::uint32_t from = 0)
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
            const FixedRecord& f = fixed_[mark - 2u];
            if (!kindAccepts(kind, f.kind))
                CPrecImage_Bad();
            return const_cast<void*>(f.address);
        }
        if (wordMark_[field / 4] != 1)
            CPrecImage_Bad();
        return target(v, kind);
    }
    NameNode* name(Cursor& c)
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
    const std::uint8_t* bytes(Cursor& c, std::uint32_t* length)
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
        auto* copy = static_cast<std::uint8_t*>(Mem_GlobalAlloc(*length ? *length : 1));
        std::memcpy(copy, image_ + v + kHeadSize, *length);
        return copy;
    }
    const char* text(Cursor& c)
    {
        std::uint32_t length = 0;
        const std::uint8_t* b = bytes(c, &length);
        if (b && (!length || b[length - 1]))
            CPrecImage_Bad();
        return reinterpret_cast<const char*>(b);
    }
    void sourceRef(Cursor& c, SourceRef& r)
    {
        r.source = static_cast<SourceFile*>(ptr(c, RK_SOURCE));
        r.offset = u32(c);
        r.line = u32(c);
        r.column = u16(c);
        r.spare = u16(c);
    }

    NameNode* nameAt(std::uint32_t offset)
    {
        if (offset % 4 == 0 && offset < size_ && nameAt_[offset / 4])
            return nameAt_[offset / 4];
        RecordKind k;
        std::uint32_t end = head(offset, RK_NAME, &k);
        std::uint32_t textAt = offset + kHeadSize + 10;
        if (textAt >= end || image_[end - 1] != 0 || std::memchr(image_ + textAt, 0, end - textAt) !=
                                                          image_ + end - 1)
            CPrecImage_Bad();
        NameNode* n = NameTable_GetName(reinterpret_cast<const char*>(image_ + textAt));
        nameAt_[offset / 4] = n;
        return n;
    }

    void* target(std::uint32_t offset, RecordKind kind)
    {
        if (offset % 4 == 0 && offset < size_ && recordAt_[offset / 4]) {
            if (!kindAccepts(kind, RecordKind(kindAt_[offset / 4])))
                CPrecImage_Bad();
            return recordAt_[offset / 4];
        }
        RecordKind actual;
        head(offset, kind, &actual);
        void* record = allocate(offset, actual);
        recordAt_[offset / 4] = record;
        kindAt_[offset / 4] = std::uint8_t(actual);
        queue_.push_back({offset, actual, record});
        return record;
    }

    void* allocate(std::uint32_t offset, RecordKind kind)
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
        case RK_BUCKETS: size = SCOPE_BUCKETS * sizeof(ScopeNameEntry*); break;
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
            templateLists_.push_back(std::make_unique<std::vector<FuncTemplateRecord*>>());
            return templateLists_.back().get();
        case RK_FUNCLIST:
            functionLists_.push_back(std::make_unique<std::vector<InlineHeaderFunction>>());
            return functionLists_.back().get();
        case RK_CLASSLIST:
            classLists_.push_back(std::make_unique<std::vector<ClassType*>>());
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
            size = n ? std::uint32_t(n * sizeof(void*)) : 1;
            void* slots = Mem_GlobalAlloc(size);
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
        void* record = Mem_GlobalAlloc(size);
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

    void fill(Cursor& c, RecordKind kind, void* record, std::uint32_t self);
    void fillType(Cursor& c, Type* t, std::uint32_t self);
    void fillClassTemplate(Cursor& c, ClassTemplateRecord* r, std::uint32_t self);
    void fillClassInstance(Cursor& c, ClassTemplateInstance* i, std::uint32_t self);
    void fillObject(Cursor& c, Object* o);
    void fillInlineBody(Cursor& c, InlineBody* b);

    const std::uint8_t* image_;
    std::uint32_t size_;
    std::vector<FixedRecord> fixed_;
    std::vector<std::uint8_t> wordMark_;
    std::vector<void*> recordAt_;
    std::vector<std::uint8_t> kindAt_;
    std::vector<NameNode*> nameAt_;

    std::unordered_map<const void*, std::uint32_t> arrayLength_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges_;

public:
    // Fields that must name a class once everything is decoded.
    // Fields whose target's kind is known only once it is filled.
    std::vector<Type**> classFields_, functionFields_;
    std::vector<std::pair<Type**, std::uint32_t>> kindFields_;   // allowed kinds as bits
    std::vector<const BitfieldType*> bitfields_;
    std::vector<std::unique_ptr<std::vector<ClassType*>>> classLists_;
    std::vector<ScopeNameEntry**> buckets_;
    std::vector<std::pair<Object*, InlineBody*>> bodies_;
    std::vector<const FuncTemplateRecord*> templateBodies_;  // templates with packed bodies
    std::vector<TemplMemberDef*> memberBodies_;              // class templates' members with packed bodies
    std::vector<PrecLocalClass> localHomes_;  // the functions local classes are declared in
    std::vector<std::unique_ptr<std::vector<InlineHeaderFunction>>> functionLists_;
    std::vector<std::unique_ptr<std::vector<CInitHeaderData>>> dataLists_;
    std::vector<std::unique_ptr<std::vector<FriendRecord>>> friendLists_;
    std::vector<std::unique_ptr<PrecPragmaState>> pragmaStates_;
    std::unordered_set<const Object*> generatedBodies_;
    std::vector<ClassType*> loadedClasses_;
    std::vector<Object*> loadedFunctions_;
    std::vector<const EHActionRecord*> actions_;
    std::vector<std::unique_ptr<std::vector<FuncTemplateRecord*>>> templateLists_;
    // A function object and the template record it names; a record's
    // token lists, copied in once they are filled.
    std::vector<std::pair<Object*, FuncTemplateRecord*>> templateObjects_;
    std::vector<std::pair<TokenList*, const TokenList*>> tokenLists_;
    std::unordered_map<const FuncTemplInstance*, FuncTemplInstance*> instanceUsers_;
    // The class templates and instances as filled, checked once all is read.
    struct KeptReplay {
        ClassTemplateRecord* templ;
        TemplKeptReplay replay;
    };
    std::vector<ClassTemplateRecord*> classTemplates_, originFields_;
    std::vector<ClassTemplateInstance*> classInstances_;
    std::vector<PartialSpecEntry*> partialSpecs_;
    std::vector<std::pair<FuncTemplateRecord*, bool>> memberTemplates_;   // with its part's link
    std::vector<std::pair<ENode*, TemplDeferredDefault*>> deferredDefaults_;
    std::vector<KeptReplay> replays_;
    std::deque<std::pair<ClassTemplateRecord*, TemplMemberClassDef>> memberClasses_;
    std::vector<std::pair<Object*, ENode*>> dependentValues_;
    std::vector<std::pair<ScopeRecord*, TemplArg*>> argScopes_;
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
        for (const auto& e : edges_)
            ++first[e.first / 4 + 1];
        for (std::size_t i = 1; i < first.size(); ++i)
            first[i] += first[i - 1];
        std::vector<std::uint8_t> color(size_ / 4 + 1, 0);   // 1 on the path, 2 done
        std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
        for (const auto& start : edges_) {
            std::uint32_t node = start.first / 4;
            if (color[node])
                continue;
            color[node] = 1;
            stack.push_back({node, first[node]});
            while (!stack.empty()) {
                std::uint32_t at = stack.back().first;
                std::uint32_t& next = stack.back().second;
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

void ImageReader::fill(Cursor& c, RecordKind kind, void* record, std::uint32_t self)
{
    switch (kind) {
    case RK_SOURCE: {
        auto* f = static_cast<SourceFile*>(record);
        f->name = name(c);
        f->next = static_cast<SourceFile*>(ptr(c, RK_SOURCE, self));
        f->kind = u8(c);
        if (f->kind > kSourceFileKindDerived)
            CPrecImage_Bad();
        f->encoding = u8(c);
        f->textKind = u16(c);
        f->modTime = u32(c);
        f->flags = u8(c);
        std::uint32_t length = 0;
        const std::uint8_t* path = bytes(c, &length);
        if (path) {
            // Paths live in a buffer of their own size here.
            auto* buffer = static_cast<char*>(Mem_GlobalAlloc(4096));
            std::memset(buffer, 0, 4096);
            std::memcpy(buffer, path, length < 4096 ? length : 4095);
            f->path = buffer;
        }
        f->include = static_cast<SourceInclude*>(ptr(c, RK_INCLUDE));
        sourceRef(c, f->parent);
        f->target = static_cast<SourceFile*>(ptr(c, RK_SOURCE));
        f->givenLine = u32(c);
        if (f->kind == kSourceFileKindFile && (!f->path || !f->include || !f->name))
            CPrecImage_Bad();
        break;
    }
    case RK_INCLUDE: {
        auto* i = static_cast<SourceInclude*>(record);
        i->includer = static_cast<SourceFile*>(ptr(c, RK_SOURCE));
        i->spelledName = name(c);
        i->guardText = text(c);
        i->once = u8(c);
        i->isSystem = u8(c);
        break;
    }
    case RK_MACRO: {
        auto* m = static_cast<MacroRecord*>(record);
        m->next = static_cast<MacroRecord*>(ptr(c, RK_MACRO, self));
        m->name = name(c);
        std::uint32_t length = 0;
        m->body = const_cast<std::uint8_t*>(bytes(c, &length));
        m->bodyLength = u32(c);
        if (m->body ? length != std::uint64_t(m->bodyLength) + 2 : m->bodyLength != 0)
            CPrecImage_Bad();
        sourceRef(c, m->position);
        m->count = u16(c);
        m->flags = u16(c);
        m->parameters = static_cast<NameNode**>(ptr(c, RK_NAMEARRAY));
        if (!m->name || (m->count > 1) != (m->parameters != nullptr) ||
            (m->flags & (kMacroBuiltin | kMacroHidden | kMacroExpanding | kMacroPredefined)))
            CPrecImage_Bad();
        if (m->parameters && arrayLength_.at(m->parameters) != m->count - 1u)
            CPrecImage_Bad();
        break;
    }
    case RK_NAMEARRAY: {
        // The slots were allocated for the count read here.
        std::uint32_t n = u32(c);
        auto* slots = static_cast<NameNode**>(record);
        for (std::uint32_t i = 0; i < n; ++i) {
            slots[i] = name(c);
            if (!slots[i])
                CPrecImage_Bad();
        }
        break;
    }
    case RK_ENTRY: {
        auto* e = static_cast<ScopeNameEntry*>(record);
        e->next = static_cast<ScopeNameEntry*>(ptr(c, RK_ENTRY, self));
        e->name = name(c);
        e->first.object = ptr(c, RK_SCOPEOBJECT);
        e->first.next = static_cast<ScopeObjectList*>(ptr(c, RK_OBJLIST));
        if (!e->name || !e->first.object)
            CPrecImage_Bad();
        break;
    }
    case RK_OBJLIST: {
        auto* l = static_cast<ScopeObjectList*>(record);
        l->next = static_cast<ScopeObjectList*>(ptr(c, RK_OBJLIST, self));
        l->object = ptr(c, RK_SCOPEOBJECT);
        if (!l->object)
            CPrecImage_Bad();
        break;
    }
    case RK_ENUMCONST: {
        auto* e = static_cast<EnumConstEntry*>(record);
        e->kind = ENTRY_ENUMCONST;
        e->access = u8(c);
        e->next = static_cast<EnumConstEntry*>(ptr(c, RK_ENUMCONST, self));
        e->name = name(c);
        e->type = static_cast<Type*>(ptr(c, RK_TYPE));
        e->value.lo = u32(c);
        e->value.hi = std::int32_t(u32(c));
        break;
    }
    case RK_TYPEDEF: {
        auto* t = static_cast<TypedefEntry*>(record);
        t->kind = ENTRY_TYPEDEF;
        t->access = u8(c);
        t->type = static_cast<Type*>(ptr(c, RK_TYPE));
        t->qual = u32(c);
        t->name = name(c);
        t->deprecatedFile = static_cast<SourceFile*>(ptr(c, RK_SOURCE));
        t->deprecatedLine = u32(c);
        if (!t->type)
            CPrecImage_Bad();
        break;
    }
    case RK_TYPENAME: {
        auto* t = static_cast<TypeNameEntry*>(record);
        t->kind = ENTRY_TYPENAME;
        t->access = u8(c);
        t->type = static_cast<Type*>(ptr(c, RK_TYPE));
        if (!t->type)
            CPrecImage_Bad();
        break;
    }
    case RK_OBJECT: fillObject(c, static_cast<Object*>(record)); break;
    case RK_TYPE: fillType(c, static_cast<Type*>(record), self); break;
    case RK_FIELD: {
        auto* f = static_cast<StructField*>(record);
        f->next = static_cast<StructField*>(ptr(c, RK_FIELD, self));
        f->type = static_cast<Type*>(ptr(c, RK_TYPE));
        f->name = name(c);
        f->offset = u32(c);
        f->qual = u32(c);
        if (!f->type)
            CPrecImage_Bad();
        break;
    }
    case RK_PARAM: {
        auto* p = static_cast<FunctionParam*>(record);
        p->next = static_cast<FunctionParam*>(ptr(c, RK_PARAM, self));
        p->type = static_cast<Type*>(ptr(c, RK_TYPE, self));
        p->qual = u32(c);
        p->name = name(c);
        p->dexpr = static_cast<ENode*>(ptr(c, RK_ENODE));
        p->flags = u32(c);
        p->declaredArray = u8(c);
        p->registerNumber = u16(c);
        if (auto* d = static_cast<TemplDeferredDefault*>(ptr(c, RK_DEFERRED))) {
            if (!p->dexpr)
                CPrecImage_Bad();
            deferredDefaults_.push_back({p->dexpr, d});
        }
        if (!p->type)
            CPrecImage_Bad();
        break;
    }
    case RK_DEFERRED: {
        auto* d = static_cast<TemplDeferredDefault*>(record);
        if (auto* tokens = static_cast<const TokenList*>(ptr(c, RK_TOKENS)))
            tokenLists_.push_back({&d->tokens, tokens});
        d->scope = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE));
        d->tclass = static_cast<ClassType*>(ptr(c, RK_TYPE));
        d->instance = ptr(c, RK_TYPE);
        d->type = static_cast<Type*>(ptr(c, RK_TYPE));
        d->qual = u32(c);
        d->templ = static_cast<ENode*>(ptr(c, RK_ENODE));
        std::uint8_t converted = u8(c);
        d->value = static_cast<ENode*>(ptr(c, RK_ENODE));
        if (!d->scope || !d->type || converted > 1)
            CPrecImage_Bad();
        d->converted = converted;
        classFields_.push_back(reinterpret_cast<Type**>(&d->tclass));
        classFields_.push_back(reinterpret_cast<Type**>(&d->instance));
        break;
    }
    case RK_SCOPE: {
        auto* s = static_cast<ScopeRecord*>(record);
        s->parent = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE, self));
        s->name = name(c);
        s->usingList = static_cast<ScopeUsingNode*>(ptr(c, RK_USING));
        s->ownerClass = static_cast<ClassType*>(ptr(c, RK_TYPE));
        s->bindings = static_cast<ScopeNameEntry*>(ptr(c, RK_ENTRY));
        s->hashed = u8(c);
        s->names = ptr(c, s->hashed ? RK_BUCKETS : RK_ENTRY);
        s->nameCount = u32(c);
        s->permanent = u8(c);
        s->internal = u8(c);
        s->forwarding = u8(c);
        s->templateParams = u8(c);
        if (auto* bindings = static_cast<TemplArg*>(ptr(c, RK_TEMPLARG)))
            argScopes_.push_back({s, bindings});
        if (s->hashed && !s->names)
            CPrecImage_Bad();
        if (s->ownerClass)
            classFields_.push_back(reinterpret_cast<Type**>(&s->ownerClass));
        break;
    }
    case RK_BUCKETS: {
        auto** b = static_cast<ScopeNameEntry**>(record);
        for (int i = 0; i < SCOPE_BUCKETS; ++i)
            b[i] = static_cast<ScopeNameEntry*>(ptr(c, RK_ENTRY));
        buckets_.push_back(b);
        break;
    }
    case RK_USING: {
        auto* u = static_cast<ScopeUsingNode*>(record);
        u->next = static_cast<ScopeUsingNode*>(ptr(c, RK_USING, self));
        u->nspace = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE));
        if (!u->nspace)
            CPrecImage_Bad();
        break;
    }
    case RK_SOMINFO: {
        auto* i = static_cast<SOMClassInfo*>(record);
        i->metaclass = static_cast<ClassType*>(ptr(c, RK_TYPE));
        i->classdata = static_cast<Object*>(ptr(c, RK_OBJECT));
        i->order = static_cast<ReleaseOrder*>(ptr(c, RK_RELEASEORDER));
        i->majorVersion = u32(c);
        i->minorVersion = u32(c);
        i->callStyle = u8(c);
        if (i->metaclass)
            classFields_.push_back(reinterpret_cast<Type**>(&i->metaclass));
        if (!i->classdata || i->callStyle > 1)
            CPrecImage_Bad();
        break;
    }
    case RK_RELEASEORDER: {
        auto* o = static_cast<ReleaseOrder*>(record);
        o->next = static_cast<ReleaseOrder*>(ptr(c, RK_RELEASEORDER, self));
        o->name = name(c);
        o->state = u8(c);
        if (!o->name || o->state > 2)
            CPrecImage_Bad();
        break;
    }
    case RK_THROWSPEC: {
        // Only the one entry of an empty list has no type.
        auto* t = static_cast<ThrowSpec*>(record);
        t->next = static_cast<ThrowSpec*>(ptr(c, RK_THROWSPEC, self));
        t->type = static_cast<Type*>(ptr(c, RK_TYPE));
        t->qual = u32(c);
        if (!t->type && t->next)
            CPrecImage_Bad();
        break;
    }
    case RK_NAMESPACE: {
        auto* n = static_cast<NamespaceEntry*>(record);
        n->kind = ENTRY_NAMESPACE;
        n->access = u8(c);
        n->nspace = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE));
        if (!n->nspace)
            CPrecImage_Bad();
        break;
    }
    case RK_MEMBERVAR: {
        auto* m = static_cast<MemberVarEntry*>(record);
        m->kind = ENTRY_MEMBERVAR;
        m->access = u8(c);
        m->name = name(c);
        m->type = static_cast<Type*>(ptr(c, RK_TYPE));
        m->qual = u32(c);
        m->path = static_cast<ClassPath*>(ptr(c, RK_CLASSPATH));
        m->original = static_cast<MemberVarEntry*>(ptr(c, RK_MEMBERVAR, self));
        m->member = static_cast<ClassMember*>(ptr(c, RK_IVAR));
        if (!m->type)
            CPrecImage_Bad();
        break;
    }
    case RK_CLASSPATH: {
        auto* p = static_cast<ClassPath*>(record);
        p->next = static_cast<ClassPath*>(ptr(c, RK_CLASSPATH, self));
        p->tclass = static_cast<ClassType*>(ptr(c, RK_TYPE));
        if (!p->tclass)
            CPrecImage_Bad();
        classFields_.push_back(reinterpret_cast<Type**>(&p->tclass));
        break;
    }
    case RK_BASE: {
        auto* b = static_cast<BaseClassRecord*>(record);
        b->next = static_cast<BaseClassRecord*>(ptr(c, RK_BASE, self));
        b->base = static_cast<ClassType*>(ptr(c, RK_TYPE, self));
        b->offset = u32(c);
        b->vtableWord = u32(c);
        b->access = u8(c);
        b->isVirtual = u8(c);
        b->noTablePointer = u8(c);
        classFields_.push_back(reinterpret_cast<Type**>(&b->base));
        break;
    }
    case RK_VBASE: {
        auto* v = static_cast<VirtualBaseRecord*>(record);
        v->next = static_cast<VirtualBaseRecord*>(ptr(c, RK_VBASE, self));
        v->base = static_cast<ClassType*>(ptr(c, RK_TYPE));
        v->offset = u32(c);
        v->vtableWord = u32(c);
        v->constructionDisplacement = u8(c);
        classFields_.push_back(reinterpret_cast<Type**>(&v->base));
        break;
    }
    case RK_IVAR: {
        auto* m = static_cast<ClassMember*>(record);
        m->access = u8(c);
        m->anonymous = u8(c);
        m->next = static_cast<ClassMember*>(ptr(c, RK_IVAR, self));
        m->name = name(c);
        m->type = static_cast<Type*>(ptr(c, RK_TYPE));
        m->qual = u32(c);
        m->offset = std::int32_t(u32(c));
        if (!m->type)
            CPrecImage_Bad();
        break;
    }
    case RK_ENODE: {
        auto* e = static_cast<ENode*>(record);
        e->type = u8(c);
        e->cost = u8(c);
        e->flags = u16(c);
        e->reserved = u32(c);
        e->rtype = static_cast<Type*>(ptr(c, RK_TYPE));
        e->left = static_cast<ENode*>(ptr(c, RK_ENODE, self));
        e->right = static_cast<ENode*>(ptr(c, RK_ENODE, self));
        e->third = static_cast<ENode*>(ptr(c, RK_ENODE, self));
        e->fourth = static_cast<ENode*>(ptr(c, RK_ENODE, self));
        e->object = static_cast<Object*>(ptr(c, RK_OBJECT));
        e->args = static_cast<ENodeList*>(ptr(c, RK_ENODELIST, self));
        e->args2 = static_cast<ENodeList*>(ptr(c, RK_ENODELIST, self));
        // Every leaf value is read in the image's order; the node keeps the
        // one its kind owns, and a value stored for another kind is damage.
        auto* functype = static_cast<FunctionType*>(ptr(c, RK_TYPE));
        auto* payloadType = static_cast<Type*>(ptr(c, RK_TYPE));
        CInt64 intval;
        intval.lo = u32(c);
        intval.hi = std::int32_t(u32(c));
        const double floatval = f64(c);
        std::uint32_t length = 0;
        const auto* string = reinterpret_cast<const char*>(bytes(c, &length));
        auto* temptype = static_cast<Type*>(ptr(c, RK_TYPE));
        const std::uint32_t stringLength = u32(c);
        e->number = u32(c);
        const std::uint32_t payloadQual = u32(c);
        const std::uint32_t payloadWord = u32(c);
        const ENodeLeaf leaf = ENode_LeafOf(e->type);
        const bool isString = leaf == ENODE_LEAF_STRING, isTempl = leaf == ENODE_LEAF_TEMPLDEP;
        if ((functype && leaf != ENODE_LEAF_FUNCTYPE) || ((payloadType || payloadQual || payloadWord) && !isTempl) ||
            ((intval.lo || intval.hi) && leaf != ENODE_LEAF_INT) || (floatval != 0.0 && leaf != ENODE_LEAF_FLOAT) ||
            ((string || stringLength) && !isString) || (temptype && leaf != ENODE_LEAF_TEMP) ||
            (string && length != stringLength))
            CPrecImage_Bad();
        switch (leaf) {
        case ENODE_LEAF_INT: e->intval = intval; break;
        case ENODE_LEAF_FLOAT: e->floatval = floatval; break;
        case ENODE_LEAF_STRING: e->string = string; e->length = stringLength; break;
        case ENODE_LEAF_TEMP: e->temptype = temptype; break;
        case ENODE_LEAF_FUNCTYPE: e->functype = functype; break;
        case ENODE_LEAF_TEMPLDEP:
            e->payloadType = payloadType;
            e->payloadQual = payloadQual;
            e->payloadWord = payloadWord;
            break;
        default: break;
        }
        e->pascal = u8(c);
        e->needsDestruction = u8(c);
        e->subkind = u8(c);
        e->payload = name(c);
        if (auto* info = ptr(c, RK_CALLINFO)) {
            if (e->type != EOBJACCESS)
                CPrecImage_Bad();
            e->payload = info;
        }
        if (auto* inits = ptr(c, RK_CTORINIT)) {
            if (e->type != ECTORINIT || e->payload)
                CPrecImage_Bad();
            e->payload = inits;
        }
        if (!e->rtype || (e->payload && !namesMember(e) && e->type != EOBJACCESS && e->type != ECTORINIT))
            CPrecImage_Bad();
        if (leaf == ENODE_LEAF_FUNCTYPE && e->functype)
            functionFields_.push_back(reinterpret_cast<Type**>(&e->functype));
        break;
    }
    case RK_CALLINFO: {
        auto* i = static_cast<CallInfo*>(record);
        i->candidates = static_cast<ScopeObjectList*>(ptr(c, RK_OBJLIST));
        i->namingClass = static_cast<ClassType*>(ptr(c, RK_TYPE));
        i->memberClass = static_cast<ClassType*>(ptr(c, RK_TYPE));
        i->templateArgs = ptr(c, RK_TEMPLARG);
        i->lookupName = name(c);
        i->object = static_cast<ENode*>(ptr(c, RK_ENODE, self));
        for (std::uint8_t& f : i->flags)
            f = u8(c);
        for (Type** field : {reinterpret_cast<Type**>(&i->namingClass), reinterpret_cast<Type**>(&i->memberClass)})
            if (*field)
                classFields_.push_back(field);
        break;
    }
    case RK_CTORINIT: {
        // An entry names its base's type or its member, as its flag says.
        auto* i = static_cast<CtorInitializer*>(record);
        i->next = static_cast<CtorInitializer*>(ptr(c, RK_CTORINIT, self));
        i->arguments = static_cast<ENodeList*>(ptr(c, RK_ENODELIST, self));
        i->base = static_cast<Type*>(ptr(c, RK_TYPE));
        i->member = static_cast<ClassMember*>(ptr(c, RK_IVAR));
        i->ismember = u8(c);
        if (i->ismember > 1 || (i->ismember ? !i->member || i->base : !i->base || i->member))
            CPrecImage_Bad();
        break;
    }
    case RK_ENODELIST: {
        auto* l = static_cast<ENodeList*>(record);
        l->next = static_cast<ENodeList*>(ptr(c, RK_ENODELIST, self));
        l->node = static_cast<ENode*>(ptr(c, RK_ENODE, self));
        if (!l->node)
            CPrecImage_Bad();
        break;
    }
    case RK_INLINEBODY: fillInlineBody(c, static_cast<InlineBody*>(record)); break;
    case RK_ACTION: {
        auto* a = static_cast<EHActionRecord*>(record);
        actions_.push_back(a);
        a->next = static_cast<EHActionRecord*>(ptr(c, RK_ACTION, self));
        a->kind = u8(c);
        ActionWords words;
        if (!actionWords(a->kind, &words))
            CPrecImage_Bad();
        std::uintptr_t* op[] = {&a->op1, &a->op2, &a->op3, &a->op4, &a->op5, &a->op6, &a->op7};
        for (int n = 0; n < 7; ++n) {
            if ((words.objects | words.optional) & (1u << n)) {
                auto* o = static_cast<Object*>(ptr(c, RK_OBJECT));
                if (!o && (words.objects & (1u << n)))
                    CPrecImage_Bad();
                *op[n] = reinterpret_cast<std::uintptr_t>(o);
            } else if (words.types & (1u << n)) {
                *op[n] = reinterpret_cast<std::uintptr_t>(ptr(c, RK_TYPE));
            } else if (words.objectArray && n == 1) {
                // The array holds as many objects as word 1 says.
                void* array = ptr(c, RK_OBJARRAY);
                if (array ? arrayLength_.at(array) != a->op1 : a->op1 != 0)
                    CPrecImage_Bad();
                *op[n] = reinterpret_cast<std::uintptr_t>(array);
            } else {
                *op[n] = u32(c);
            }
        }
        break;
    }
    case RK_OBJARRAY: {
        // The slots were allocated for the count read here.
        std::uint32_t n = u32(c);
        auto* slots = static_cast<Object**>(record);
        for (std::uint32_t i = 0; i < n; ++i) {
            slots[i] = static_cast<Object*>(ptr(c, RK_OBJECT));
            if (!slots[i])
                CPrecImage_Bad();
        }
        break;
    }
    case RK_FUNCLIST: {
        auto* list = static_cast<std::vector<InlineHeaderFunction>*>(record);
        std::uint32_t n = u32(c);
        if (n > (c.end - c.at) / 16)
            CPrecImage_Bad();
        std::uint32_t previous = 0, previousBodies = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            auto* o = static_cast<Object*>(ptr(c, RK_OBJECT));
            std::uint32_t flag = u32(c);
            std::uint32_t idBefore = u32(c);
            std::uint32_t bodies = u32(c);
            // Definition order: the numbers the header had reached and the
            // bodies it had defined grow. Waiting entries come last, each an
            // inline function's.
            bool waiting = flag & INLINE_HEADER_WAITING;
            if (!o || flag > (INLINE_HEADER_WAITING | INLINE_HEADER_DEFERRED | 1) || idBefore < previous ||
                bodies < previousBodies || (waiting && !(flag & INLINE_HEADER_DEFERRED)) ||
                (!waiting && !list->empty() && (list->back().flag & INLINE_HEADER_WAITING)))
                CPrecImage_Bad();
            previous = idBefore;
            previousBodies = bodies;
            list->push_back({o, std::uint8_t(flag), idBefore, bodies});
        }
        break;
    }
    case RK_PRAGMASTATE: {
        // Each field one the pragmas can change, in its width; each saved
        // value a byte or the compile's own start; the pack levels no more
        // than its stack holds.
        auto* st = static_cast<PrecPragmaState*>(record);
        auto count = [&](std::uint32_t each) {
            std::uint32_t n = u32(c);
            if (n > (c.end - c.at) / each)
                CPrecImage_Bad();
            return n;
        };
        auto options = [&](std::vector<PrecOption>& list) {
            for (std::uint32_t n = count(7); n > 0; --n) {
                PrecOption o{};
                o.offset = u16(c);
                o.width = u8(c);
                o.value = u32(c);
                const PrecOptionField* f = optionField(o.offset);
                if (!f || f->width != o.width || (o.width < 4 && o.value >> (8 * o.width)))
                    CPrecImage_Bad();
                list.push_back(o);
            }
        };
        auto saves = [&](std::vector<PragmaSavedValue>& list, bool options, std::uint16_t limit) {
            for (std::uint32_t n = count(6); n > 0; --n) {
                PragmaSavedValue v{std::int32_t(u32(c)), u16(c), nullptr};
                if ((options && (v.key < 0 || v.key > 0xFFFF || !optionField(std::uint16_t(v.key)))) ||
                    (!options && !knownWarning(v.key)) ||
                    (v.value > limit && v.value != kPragmaStartValue))
                    CPrecImage_Bad();
                list.push_back(v);
            }
        };
        options(st->options);
        for (std::uint32_t n = count(4); n > 0; --n) {
            st->pushed.emplace_back();
            options(st->pushed.back());
        }
        saves(st->lasting.optionSaves, true, 0xFF);
        saves(st->lasting.warningSaves, false, 1);
        saves(st->lasting.warnings, false, 1);
        for (const PragmaSavedValue& w : st->lasting.warnings)
            if (w.value == kPragmaStartValue)
                CPrecImage_Bad();
        std::uint32_t levels = count(6);
        if (levels > std::uint32_t(kPragmaPackDepth))
            CPrecImage_Bad();
        for (; levels > 0; --levels) {
            PragmaSavedValue level{0, 0, name(c)};
            level.value = u16(c);
            if (level.value > 0xFF && level.value != kPragmaStartValue)
                CPrecImage_Bad();
            st->lasting.pack.push_back(level);
        }
        st->lasting.templateDepth = u32(c);
        if (st->lasting.templateDepth > 30000)
            CPrecImage_Bad();
        break;
    }
    case RK_FRIENDLIST: {
        auto* list = static_cast<std::vector<FriendRecord>*>(record);
        std::uint32_t n = u32(c);
        if (n > (c.end - c.at) / 12)
            CPrecImage_Bad();
        auto count = [&](std::uint32_t each) {
            std::uint32_t k = u32(c);
            if (k > (c.end - c.at) / each)
                CPrecImage_Bad();
            return k;
        };
        for (std::uint32_t i = 0; i < n; ++i) {
            FriendRecord f{static_cast<ClassType*>(ptr(c, RK_TYPE)), {}, {}};
            for (std::uint32_t k = count(4); k > 0; --k)
                f.functions.push_back(static_cast<Object*>(ptr(c, RK_OBJECT)));
            for (std::uint32_t k = count(4); k > 0; --k)
                f.classes.push_back(static_cast<ClassType*>(ptr(c, RK_TYPE)));
            list->push_back(std::move(f));
        }
        break;
    }
    case RK_DATALIST: {
        auto* list = static_cast<std::vector<CInitHeaderData>*>(record);
        std::uint32_t n = u32(c);
        if (n > (c.end - c.at) / 24)
            CPrecImage_Bad();
        std::uint32_t previous = 0;
        bool tentatives = false;
        for (std::uint32_t i = 0; i < n; ++i) {
            CInitHeaderData d;
            d.object = static_cast<Object*>(ptr(c, RK_OBJECT));
            d.size = u32(c);
            std::uint32_t hasData = u8(c), readOnly = u8(c), tentative = u8(c), pooled = u8(c);
            d.functionsBefore = u32(c);
            d.bodiesBefore = u32(c);
            // A pooled block holds its bytes, in whole words.
            if (pooled > 7 || (pooled && (!(pooled & 1) || !hasData || d.size % 4)))
                CPrecImage_Bad();
            d.pooled = std::uint8_t(pooled);
            // Definition order, the tentative ones last: the positions grow.
            if (!d.object || hasData > 1 || readOnly > 1 || tentative > 1 || d.functionsBefore < previous ||
                (tentatives && !tentative) || (tentative && hasData))
                CPrecImage_Bad();
            previous = d.functionsBefore;
            tentatives = tentative;
            d.hasData = hasData;
            d.readOnly = readOnly;
            d.tentative = tentative;
            if (hasData) {
                if (d.size > c.end - c.at)
                    CPrecImage_Bad();
                d.bytes.resize(d.size);
                for (std::uint8_t& byte : d.bytes)
                    byte = std::uint8_t(u8(c));
            }
            std::uint32_t relocs = u32(c);
            if (relocs > (c.end - c.at) / 12 || (relocs && !hasData))
                CPrecImage_Bad();
            for (std::uint32_t k = 0; k < relocs; ++k) {
                InitReloc r{};
                r.target = static_cast<Object*>(ptr(c, RK_OBJECT));
                r.offset = u32(c);
                r.addend = std::int32_t(u32(c));
                if (!r.target || r.offset > d.size || d.size - r.offset < 4)
                    CPrecImage_Bad();
                d.relocs.push_back(r);
            }
            list->push_back(std::move(d));
        }
        break;
    }
    case RK_CLASSLIST: {
        auto* list = static_cast<std::vector<ClassType*>*>(record);
        std::uint32_t n = u32(c);
        if (n > (c.end - c.at) / 4)
            CPrecImage_Bad();
        for (std::uint32_t i = 0; i < n; ++i)
            list->push_back(static_cast<ClassType*>(ptr(c, RK_TYPE)));
        break;
    }
    case RK_MEMBERDEF: {
        auto* d = static_cast<TemplMemberDef*>(record);
        d->next = static_cast<TemplMemberDef*>(ptr(c, RK_MEMBERDEF, self));
        d->params = static_cast<TemplateParam*>(ptr(c, RK_TEMPLPARAM));
        d->member = static_cast<Object*>(ptr(c, RK_OBJECT));
        if (auto* tokens = static_cast<const TokenList*>(ptr(c, RK_TOKENS)))
            tokenLists_.push_back({&d->tokens, tokens});
        if (auto* declaration = static_cast<const TokenList*>(ptr(c, RK_TOKENS)))
            tokenLists_.push_back({&d->declaration, declaration});
        d->outerNames = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE));
        d->packed = static_cast<InlineBody*>(ptr(c, RK_INLINEBODY));
        if (d->packed)
            memberBodies_.push_back(d);
        if (!d->member)
            CPrecImage_Bad();
        break;
    }
    case RK_PARTSPEC: {
        auto* e = static_cast<PartialSpecEntry*>(record);
        e->next = static_cast<PartialSpecEntry*>(ptr(c, RK_PARTSPEC, self));
        e->templ = static_cast<ClassTemplateRecord*>(ptr(c, RK_TYPE));
        e->args = static_cast<TemplArg*>(ptr(c, RK_TEMPLARG));
        if (!e->templ)
            CPrecImage_Bad();
        partialSpecs_.push_back(e);
        break;
    }
    case RK_CLASSACTION: {
        auto* a = static_cast<ClassTemplateAction*>(record);
        a->next = static_cast<ClassTemplateAction*>(ptr(c, RK_CLASSACTION, self));
        sourceRef(c, a->position);
        a->payload = ptr(c, RK_TYPE);
        a->extra = u32(c);
        a->access = u8(c);
        a->isVirtual = u8(c);
        a->kind = u8(c);
        if (a->kind != 3 || !a->payload || a->access > 2 || a->isVirtual > 1)
            CPrecImage_Bad();
        break;
    }
    case RK_CLASSSTATE: {
        auto* st = static_cast<ClassTemplateState*>(record);
        st->chain = static_cast<ClassTemplateRecord*>(ptr(c, RK_TYPE));
        std::uint32_t n = u32(c);
        if (std::uint64_t(n) * 24 > c.end - c.at)
            CPrecImage_Bad();
        for (std::uint32_t i = 0; i < n; ++i) {
            TemplKeptExtent e{};
            sourceRef(c, e.pos);
            e.tokens = std::int32_t(u32(c));
            e.templ = static_cast<ENode*>(ptr(c, RK_ENODE));
            std::uint8_t converted = u8(c), constant = u8(c);
            if (!e.pos.source || e.tokens < 1 || converted > 1 || constant > 1)
                CPrecImage_Bad();
            e.converted = converted;
            e.constant = constant;
            st->extents.push_back(e);
        }
        break;
    }
    case RK_TEMPLLIST: {
        auto* list = static_cast<std::vector<FuncTemplateRecord*>*>(record);
        std::uint32_t n = u32(c);
        if (n > (c.end - c.at) / 4)
            CPrecImage_Bad();
        for (std::uint32_t i = 0; i < n; ++i) {
            auto* r = static_cast<FuncTemplateRecord*>(ptr(c, RK_FUNCTEMPL));
            if (!r)
                CPrecImage_Bad();
            list->push_back(r);
        }
        break;
    }
    case RK_FUNCTEMPL: {
        auto* r = static_cast<FuncTemplateRecord*>(record);
        r->tclass = static_cast<ClassType*>(ptr(c, RK_TYPE));
        std::uint8_t hasOrigin = u8(c);
        r->readingScope = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE));
        r->definitionScope = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE));
        if (hasOrigin > 1 || (hasOrigin && !r->tclass))
            CPrecImage_Bad();
        if (r->tclass)
            memberTemplates_.push_back({r, hasOrigin != 0});
        r->templ.params = static_cast<TemplateParam*>(ptr(c, RK_TEMPLPARAM));
        r->name = name(c);
        if (auto* body = static_cast<const TokenList*>(ptr(c, RK_TOKENS)))
            tokenLists_.push_back({&r->body, body});
        if (auto* declaration = static_cast<const TokenList*>(ptr(c, RK_TOKENS)))
            tokenLists_.push_back({&r->declaration, declaration});
        r->function = static_cast<Object*>(ptr(c, RK_OBJECT));
        r->isStatic = u8(c);
        r->instances = static_cast<FuncTemplInstance*>(ptr(c, RK_FUNCINST));
        r->packed = static_cast<InlineBody*>(ptr(c, RK_INLINEBODY));
        if (r->packed)
            templateBodies_.push_back(r);
        if (!r->name || !r->function || r->isStatic > 1)
            CPrecImage_Bad();
        break;
    }
    case RK_FUNCINST: {
        auto* i = static_cast<FuncTemplInstance*>(record);
        i->next = static_cast<FuncTemplInstance*>(ptr(c, RK_FUNCINST, self));
        i->args = static_cast<TemplArg*>(ptr(c, RK_TEMPLARG));
        i->nameArgs = static_cast<TemplArg*>(ptr(c, RK_TEMPLARG));
        i->object = static_cast<Object*>(ptr(c, RK_OBJECT));
        instanceUsers_[i] = static_cast<FuncTemplInstance*>(ptr(c, RK_FUNCINST));
        i->argScope = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE));
        i->instantiated = u8(c);
        i->explicitlySpecialised = u8(c);
        i->elsewhere = u8(c);
        if (!i->object || i->instantiated > 1 || i->explicitlySpecialised > 1 || i->elsewhere > 1)
            CPrecImage_Bad();
        break;
    }
    case RK_TEMPLARG: {
        auto* a = static_cast<TemplArg*>(record);
        a->next = static_cast<TemplArg*>(ptr(c, RK_TEMPLARG, self));
        a->kind = u8(c);
        a->type = static_cast<Type*>(ptr(c, RK_TYPE, self));
        a->expr = static_cast<ENode*>(ptr(c, RK_ENODE));
        a->qual = u32(c);
        a->position = u16(c);
        a->level = u8(c);
        if (a->kind > TEMPL_PARAM_TEMPLATE || (a->kind == TEMPL_PARAM_NONTYPE ? !a->expr : !a->type))
            CPrecImage_Bad();
        break;
    }
    case RK_TEMPLPARAM: {
        auto* p = static_cast<TemplateParam*>(record);
        p->next = static_cast<TemplateParam*>(ptr(c, RK_TEMPLPARAM, self));
        p->name = name(c);
        p->position = u16(c);
        p->level = u8(c);
        p->kind = u8(c);
        if (p->kind > TEMPL_PARAM_TEMPLATE)
            CPrecImage_Bad();
        p->first = ptr(c, p->kind == TEMPL_PARAM_TEMPLATE ? RK_TEMPLPARAM : RK_TYPE, self);
        p->second = ptr(c, RK_TYPE);
        p->qual = u32(c);
        p->defaultExpr = static_cast<ENode*>(ptr(c, RK_ENODE));
        if ((p->kind == TEMPL_PARAM_NONTYPE && !p->first) || (p->kind != TEMPL_PARAM_NONTYPE && p->defaultExpr))
            CPrecImage_Bad();
        // A template parameter's default is a class template or an earlier
        // template parameter (`template <class> class B = A`).
        if (p->second)
            kindFields_.push_back({reinterpret_cast<Type**>(&p->second), 1u << TK_CLASS | 1u << TK_TEMPLDEP});
        break;
    }
    case RK_TOKENS: {
        // Each token takes 50 bytes at least: a count the record cannot
        // hold is refused before anything is allocated.
        auto* l = static_cast<TokenList*>(record);
        l->count = u32(c);
        if (std::uint64_t(l->count) * 50 > c.end - c.at)
            CPrecImage_Bad();
        l->tokens = static_cast<Token*>(Mem_GlobalAlloc(std::uint32_t(sizeof(Token) * (l->count + 1))));
        std::memset(l->tokens, 0, sizeof(Token) * (l->count + 1));
        for (std::uint32_t i = 0; i < l->count; ++i) {
            Token& t = l->tokens[i];
            t.code = std::int16_t(u16(c));
            t.subCode = std::int16_t(u16(c));
            t.integer.lo = u32(c);
            t.integer.hi = std::int32_t(u32(c));
            t.floating = f64(c);
            t.name = name(c);
            std::uint32_t length = 0;
            t.text = reinterpret_cast<const char*>(bytes(c, &length));
            t.textLength = u32(c);
            sourceRef(c, t.pos);
            t.flags1 = u8(c);
            t.flags2 = u8(c);
            bool isString = t.code == kTokenString || t.code == kTokenWideString;
            bool typed = isString || t.code == kTokenInt || t.code == kTokenFloat;
            // The end of input ends a replay: a kept one would cut it short.
            if (t.code == 0 || (t.code == -3 && !t.name) || (t.text && !isString) ||
                (isString && (!t.text || length != (t.textLength & 0x7FFFFFFFu))) ||
                (typed && !builtinTypeCode(t.subCode)))
                CPrecImage_Bad();
        }
        break;
    }
    case RK_VTABLE: {
        auto* v = static_cast<ClassVTable*>(record);
        v->object = static_cast<Object*>(ptr(c, RK_OBJECT));
        v->size = std::int32_t(u32(c));
        v->nonVirtualSize = std::int32_t(u32(c));
        break;
    }
    default: CPrecImage_Bad();
    }
}

void ImageReader::fillType(Cursor& c, Type* t, std::uint32_t self)
{
    t->kind = u8(c);
    t->size = u32(c);
    switch (t->kind) {
    case TK_VOID:
    case TK_LABEL: break;
    case TK_INT:
    case TK_FLOAT: static_cast<IntegralType*>(t)->integral = u32(c); break;
    case TK_ENUM: {
        auto* e = static_cast<EnumType*>(t);
        e->scope = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE));
        e->enumerators = ptr(c, RK_ENUMCONST);
        e->underlying = static_cast<Type*>(ptr(c, RK_TYPE, self));
        if (e->underlying)
            kindFields_.push_back({&e->underlying, 1u << TK_INT});
        e->name = name(c);
        break;
    }
    case TK_STRUCT: {
        auto* s = static_cast<StructType*>(t);
        s->tag = name(c);
        s->members = static_cast<StructField*>(ptr(c, RK_FIELD));
        s->align = u16(c);
        s->stype = u8(c);
        s->defined = u8(c);
        break;
    }
    case TK_FUNC: {
        auto* f = static_cast<FunctionType*>(t);
        bool longForm = u8(c) != 0;
        f->args = static_cast<FunctionParam*>(ptr(c, RK_PARAM, self));
        f->result = static_cast<Type*>(ptr(c, RK_TYPE, self));
        f->resultQual = u32(c);
        f->flags = u32(c);
        f->attributes = u16(c);
        f->declspecFlags = u16(c);
        f->reserved = u16(c);
        f->extra = u8(c);
        f->registerParams = std::int8_t(u8(c));
        if (!f->result || (isMemberForm(f) && !longForm))
            CPrecImage_Bad();
        if (longForm) {
            auto* m = static_cast<MemberFunctionType*>(f);
            m->theclass = static_cast<ClassType*>(ptr(c, RK_TYPE));
            m->vtblIndex = std::int32_t(u32(c));
            m->funcid = u32(c);
            m->isStatic = u8(c);
            if (m->theclass)
                classFields_.push_back(reinterpret_cast<Type**>(&m->theclass));
        }
        f->exspecs = ptr(c, RK_THROWSPEC);
        break;
    }
    case TK_CLASS: {
        auto* k = static_cast<ClassType*>(t);
        std::uint8_t form = u8(c);
        k->members = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE));
        k->name = name(c);
        k->bases = static_cast<BaseClassRecord*>(ptr(c, RK_BASE));
        k->vbases = static_cast<VirtualBaseRecord*>(ptr(c, RK_VBASE));
        k->ivars = static_cast<ClassMember*>(ptr(c, RK_IVAR));
        k->vtable = static_cast<ClassVTable*>(ptr(c, RK_VTABLE));
        k->sizeWithoutVBases = u32(c);
        k->flags = u16(c);
        k->mode = u8(c);
        k->objectModel = u8(c);
        k->align = u16(c);
        k->eflags = u8(c);
        k->rttiObject = static_cast<Object*>(ptr(c, RK_OBJECT));
        // A template's or an instance's flags say the form its record was
        // allocated by; a local class is neither.
        if (!k->members || ((k->flags & CLASS_FLAGS_LOCAL) && form != kPlainClass) || classForm(k) != form ||
            k->mode > 3)
            CPrecImage_Bad();
        if (form == kPlainClass)
            loadedClasses_.push_back(k);
        k->sominfo = ptr(c, RK_SOMINFO);
        if (std::uint8_t hasUuid = u8(c)) {
            if (hasUuid != 1)
                CPrecImage_Bad();
            auto* uuid = static_cast<std::uint8_t*>(Mem_GlobalAlloc(16));
            for (int i = 0; i < 16; ++i)
                uuid[i] = u8(c);
            k->uuid = uuid;
        }
        auto* home = static_cast<Object*>(ptr(c, RK_OBJECT));
        std::int32_t index = std::int32_t(u32(c));
        // Only a local class has a home (one nested in another has none),
        // and a numbered one.
        if ((home && !(k->flags & CLASS_FLAGS_LOCAL)) || (home && (index < 1 || !k->name)))
            CPrecImage_Bad();
        if (home) {
            functionFields_.push_back(&home->type);
            localHomes_.push_back({k, home, index});
        }
        if (form == kClassTemplate)
            fillClassTemplate(c, static_cast<ClassTemplateRecord*>(k), self);
        else if (form == kClassInstance)
            fillClassInstance(c, static_cast<ClassTemplateInstance*>(k), self);
        break;
    }
    case TK_BITFIELD: {
        auto* b = static_cast<BitfieldType*>(t);
        b->bitfieldType = static_cast<Type*>(ptr(c, RK_TYPE, self));
        kindFields_.push_back({&b->bitfieldType, 1u << TK_INT | 1u << TK_ENUM});
        b->offset = u8(c);
        b->bitlength = u8(c);
        if (!b->bitfieldType || b->offset + b->bitlength > 64)
            CPrecImage_Bad();
        bitfields_.push_back(b);
        break;
    }
    case TK_POINTER: {
        auto* p = static_cast<PointerType*>(t);
        p->target = static_cast<Type*>(ptr(c, RK_TYPE, self));
        p->qual = u32(c);
        if (!p->target)
            CPrecImage_Bad();
        break;
    }
    case TK_ARRAY: {
        auto* a = static_cast<ArrayType*>(t);
        a->element = static_cast<Type*>(ptr(c, RK_TYPE, self));
        a->count = u32(c);
        a->variable = u8(c);
        a->variableByElement = u8(c);
        if (!a->element)
            CPrecImage_Bad();
        break;
    }
    case TK_MEMBERPOINTER: {
        auto* m = static_cast<MemberPointerType*>(t);
        m->ty1 = static_cast<Type*>(ptr(c, RK_TYPE, self));
        m->ty2 = static_cast<ClassType*>(ptr(c, RK_TYPE));
        m->qual = u32(c);
        if (!m->ty1)
            CPrecImage_Bad();
        // a template's member pointer may point into a class its parameters give
        kindFields_.push_back({reinterpret_cast<Type**>(&m->ty2), 1u << TK_CLASS | 1u << TK_TEMPLDEP});
        break;
    }
    case TK_TEMPLDEP: {
        auto* d = static_cast<TemplDepType*>(t);
        d->dtype = u8(c);
        switch (d->dtype) {
        case 0:
        case 11:
            d->first = reinterpret_cast<void*>(std::uintptr_t(u32(c)));
            d->second = ptr(c, RK_TEMPLPARAM);
            if (d->dtype == 0 && d->second)
                CPrecImage_Bad();
            break;
        case 1:
            d->first = ptr(c, RK_TYPE, self);
            d->second = name(c);
            if (!d->first || !d->second)
                CPrecImage_Bad();
            break;
        case 2:
        case 4:
            d->first = ptr(c, RK_TYPE, self);
            d->second = ptr(c, RK_TEMPLARG);
            if (!d->first)
                CPrecImage_Bad();
            if (d->dtype == 2)
                classFields_.push_back(reinterpret_cast<Type**>(&d->first));
            break;
        case 3:
        case 5:
        case 6:
            d->first = ptr(c, RK_TYPE, self);
            d->second = ptr(c, RK_ENODE);
            if (!d->first || !d->second)
                CPrecImage_Bad();
            break;
        case 9:
            d->first = ptr(c, RK_ENODE);
            if (!d->first)
                CPrecImage_Bad();
            break;
        default: CPrecImage_Bad();
        }
        break;
    }
    default: CPrecImage_Bad();
    }
}

void ImageReader::fillClassTemplate(Cursor& c, ClassTemplateRecord* r, std::uint32_t self)
{
    r->chainNext = static_cast<ClassTemplateRecord*>(ptr(c, RK_TYPE, self));
    std::uint8_t hasOrigin = u8(c);
    r->templ.params = static_cast<TemplateParam*>(ptr(c, RK_TEMPLPARAM));
    r->templ.isClassTemplate = u8(c);
    r->instances = static_cast<ClassTemplateInstance*>(ptr(c, RK_TYPE));
    r->memberDefs = static_cast<TemplMemberDef*>(ptr(c, RK_MEMBERDEF));
    r->primary = static_cast<ClassTemplateRecord*>(ptr(c, RK_TYPE));
    r->partialSpecs = static_cast<PartialSpecEntry*>(ptr(c, RK_PARTSPEC));
    r->actions = static_cast<ClassTemplateAction*>(ptr(c, RK_CLASSACTION));
    if (auto* body = static_cast<const TokenList*>(ptr(c, RK_TOKENS)))
        tokenLists_.push_back({&r->body, body});
    r->enclosing = static_cast<ClassTemplateRecord*>(ptr(c, RK_TYPE));
    if (hasOrigin > 1 || (hasOrigin && !r->enclosing))
        CPrecImage_Bad();
    if (hasOrigin)
        originFields_.push_back(r);
    std::uint32_t made = u32(c);
    if (std::uint64_t(made) * 16 > c.end - c.at)
        CPrecImage_Bad();
    for (std::uint32_t k = 0; k < made; ++k) {
        KeptReplay m{r, {}};
        m.replay.instance = static_cast<TemplClassInst*>(ptr(c, RK_TYPE));
        m.replay.source = static_cast<ClassTemplateRecord*>(ptr(c, RK_TYPE));
        m.replay.outer = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE));
        std::uint32_t n = u32(c);
        if (!m.replay.instance || !m.replay.source || std::uint64_t(n) * 4 > c.end - c.at)
            CPrecImage_Bad();
        for (std::uint32_t a = 0; a < n; ++a)
            m.replay.args.push_back(static_cast<TemplArg*>(ptr(c, RK_TEMPLARG)));
        replays_.push_back(std::move(m));
    }
    std::uint32_t members = u32(c);
    if (std::uint64_t(members) * 13 > c.end - c.at)
        CPrecImage_Bad();
    for (std::uint32_t k = 0; k < members; ++k) {
        memberClasses_.push_back({r, {name(c), u8(c), nullptr, {}, nullptr, 0}});
        TemplMemberClassDef& d = memberClasses_.back().second;
        d.params = static_cast<TemplateParam*>(ptr(c, RK_TEMPLPARAM));
        auto* body = static_cast<const TokenList*>(ptr(c, RK_TOKENS));
        d.memberParams = static_cast<TemplateParam*>(ptr(c, RK_TEMPLPARAM));
        d.partialSpec = u8(c);
        if (d.partialSpec > 1)
            CPrecImage_Bad();
        if (!d.name || d.key > CLASS_MODE_CLASS || !body)
            CPrecImage_Bad();
        tokenLists_.push_back({&d.body, body});
    }
    classTemplates_.push_back(r);
}

void ImageReader::fillClassInstance(Cursor& c, ClassTemplateInstance* i, std::uint32_t self)
{
    i->args = static_cast<TemplArg*>(ptr(c, RK_TEMPLARG));
    i->templ = static_cast<ClassType*>(ptr(c, RK_TYPE));
    i->nextInstance = static_cast<TemplClassInst*>(ptr(c, RK_TYPE, self));
    i->instantiated = u8(c);
    i->explicitlySpecialised = u8(c);
    i->explicitlyInstantiated = u8(c);
    if (!i->templ || i->instantiated > 1 || i->explicitlySpecialised > 1 || i->explicitlyInstantiated > 2)
        CPrecImage_Bad();
    classInstances_.push_back(i);
}

void ImageReader::fillObject(Cursor& c, Object* o)
{
    o->otype = ENTRY_KIND_OBJECT;
    o->access = u8(c);
    o->datatype = u8(c);
    o->attribute = u8(c);
    o->nspace = static_cast<ScopeRecord*>(ptr(c, RK_SCOPE));
    o->name = name(c);
    o->type = static_cast<Type*>(ptr(c, RK_TYPE));
    o->qual = u32(c);
    o->sclass = u16(c);
    o->flags = u8(c);
    o->deprecatedFile = static_cast<SourceFile*>(ptr(c, RK_SOURCE));
    o->deprecatedLine = u32(c);
    o->word1 = u32(c);
    o->localNumber = u32(c);
    o->registerNumber = u16(c);
    o->word2 = u32(c);
    o->word3 = u32(c);
    o->bodyFlags = u32(c);
    switch (o->datatype) {
    case DATA_KIND_DATA:
    case DATA_KIND_ABSOLUTE:
    case DATA_KIND_FUNCTION:
    case DATA_KIND_VFUNCTION:
    {
        o->linkName = name(c);
        auto* b = static_cast<InlineBody*>(ptr(c, RK_INLINEBODY));
        if (auto* templ = static_cast<FuncTemplateRecord*>(ptr(c, RK_FUNCTEMPL))) {
            if (b || o->datatype != DATA_KIND_FUNCTION)
                CPrecImage_Bad();
            templateObjects_.push_back({o, templ});
        }
        if (auto* value = static_cast<ENode*>(ptr(c, RK_ENODE))) {
            if (o->datatype != DATA_KIND_DATA)
                CPrecImage_Bad();
            dependentValues_.push_back({o, value});
        }
        if (o->datatype != DATA_KIND_DATA && o->datatype != DATA_KIND_ABSOLUTE) {
            functionFields_.push_back(&o->type);
            loadedFunctions_.push_back(o);
        }
        if (b) {
            // An inline function not yet generated, or a function of the
            // header's list: static, or inline and asked for by the header
            // (checked once the list is read).
            bool waiting = (o->qual & Q_INLINE) && !(o->flags & OBJECT_FLAGS_DEFINED);
            bool generated = (o->sclass == SCLASS_STATIC || (o->qual & Q_INLINE)) && (o->flags & OBJECT_FLAGS_DEFINED);
            // A virtual one waits too, until its class's table refers to it.
            bool function = o->datatype == DATA_KIND_FUNCTION || ((o->qual & Q_INLINE) && o->datatype == DATA_KIND_VFUNCTION);
            if (!function || (!waiting && !generated))
                CPrecImage_Bad();
            bodies_.push_back({o, b});
            if (!waiting)
                generatedBodies_.insert(o);
        }
        break;
    }
    case DATA_KIND_ALIAS:
        o->alias = ptr(c, RK_OBJECT);
        o->linkName = reinterpret_cast<void*>(std::uintptr_t(u32(c)));
        if (!o->alias)
            CPrecImage_Bad();
        break;
    case DATA_KIND_EXPR:
        o->alias = ptr(c, RK_ENODE);
        break;
    case DATA_KIND_LOCAL:
        o->alias = nullptr;
        break;
    default: CPrecImage_Bad();
    }
    if (!o->type || !o->name)
        CPrecImage_Bad();
}

void ImageReader::fillInlineBody(Cursor& c, InlineBody* b)
{
    auto count = [&]() {
        std::uint16_t n = u16(c);
        if (n > 0x7FFF)
            CPrecImage_Bad();
        return std::int16_t(n);
    };
    b->localCount = count();
    b->argumentCount = count();
    b->statementCount = count();
    b->inlineClass = u8(c);
    for (std::uint8_t& option : b->options)
        option = u8(c);
    sourceRef(c, b->declarationPos);
    b->sequence = u32(c);
    b->definedId = u32(c);
    // Each local takes 20 bytes and each statement 31 at least: counts the
    // record cannot hold are refused before anything is allocated.
    if (std::uint64_t(b->localCount) * 20 + std::uint64_t(b->statementCount) * 31 > c.end - c.at)
        CPrecImage_Bad();
    b->locals = static_cast<InlineLocal*>(Mem_GlobalAlloc(std::uint32_t(sizeof(InlineLocal) * (b->localCount + 1))));
    std::memset(b->locals, 0, sizeof(InlineLocal) * (b->localCount + 1));
    for (int i = 0; i < b->localCount; ++i) {
        InlineLocal& l = b->locals[i];
        l.name = name(c);
        l.type = static_cast<Type*>(ptr(c, RK_TYPE));
        l.qual = u32(c);
        l.number = u32(c);
        l.flags = u8(c);
        l.reg = u8(c);
        l.referenced = u8(c);
        l.readOnly = u8(c);
        if (!l.type)
            CPrecImage_Bad();
    }
    b->statements = static_cast<InlineStatement*>(
        Mem_GlobalAlloc(std::uint32_t(sizeof(InlineStatement) * (b->statementCount + 1))));
    std::memset(b->statements, 0, sizeof(InlineStatement) * (b->statementCount + 1));
    for (int i = 0; i < b->statementCount; ++i) {
        InlineStatement& s = b->statements[i];
        s.kind = u8(c);
        s.flags = u8(c);
        s.weight = u16(c);
        sourceRef(c, s.position);
        s.expr = static_cast<ENode*>(ptr(c, RK_ENODE));
        s.actions = static_cast<EHActionRecord*>(ptr(c, RK_ACTION));
        s.target = u16(c);
        if (s.kind == ST_ASM) {
            s.asmSize = u32(c);
            if (s.asmSize != InlineAsm_PackedSize() || s.asmSize > c.end - c.at)
                CPrecImage_Bad();
            s.asmBlock = static_cast<std::uint8_t*>(Mem_GlobalAlloc(s.asmSize));
            for (std::uint32_t n = 0; n < s.asmSize; ++n)
                s.asmBlock[n] = u8(c);
            InlineAsmPackedOperand operands[3];
            if (!InlineAsm_ReadPackedAsm(s.asmBlock, s.asmSize, operands))
                CPrecImage_Bad();
            for (const InlineAsmPackedOperand& o : operands) {
                auto* object = static_cast<Object*>(ptr(c, RK_OBJECT));
                if (o.object || (object && !o.objectPlace))
                    CPrecImage_Bad();
                if (object)
                    InlineAsm_SetPackedObject(s.asmBlock, o.objectPlace, object);
            }
        }
        if (!u8(c))
            continue;
        auto* sw = static_cast<InlineSwitch*>(Mem_GlobalAlloc(sizeof(InlineSwitch)));
        std::memset(sw, 0, sizeof *sw);
        sw->expr = static_cast<ENode*>(ptr(c, RK_ENODE));
        sw->type = static_cast<Type*>(ptr(c, RK_TYPE));
        sw->defaultTarget = u16(c);
        sw->valueCases = count();
        if (std::uint64_t(sw->valueCases) * 18 > c.end - c.at)
            CPrecImage_Bad();
        // The expression cases' count follows the value cases: room for
        // both is taken once it is known.
        std::vector<InlineSwitchCase> cases(std::size_t(sw->valueCases));
        for (InlineSwitchCase& k : cases) {
            k.target = u16(c);
            k.low.lo = u32(c);
            k.low.hi = std::int32_t(u32(c));
            k.high.lo = u32(c);
            k.high.hi = std::int32_t(u32(c));
        }
        sw->exprCases = count();
        if (std::uint64_t(sw->exprCases) * 10 > c.end - c.at)
            CPrecImage_Bad();
        for (int n = 0; n < sw->exprCases; ++n) {
            InlineSwitchCase k{};
            k.target = u16(c);
            k.isExpression = 1;
            k.lowExpr = static_cast<ENode*>(ptr(c, RK_ENODE));
            k.highExpr = static_cast<ENode*>(ptr(c, RK_ENODE));
            cases.push_back(k);
        }
        sw->cases = static_cast<InlineSwitchCase*>(
            Mem_GlobalAlloc(std::uint32_t(sizeof(InlineSwitchCase) * (cases.size() + 1))));
        std::memset(sw->cases, 0, sizeof(InlineSwitchCase) * (cases.size() + 1));
        std::copy(cases.begin(), cases.end(), sw->cases);
        s.switchInfo = sw;
    }
}


// The class templates' cross-links name records of the forms they expect;
// each template is on the chain once and each instance on one template's
// list once.
void checkClassTemplates(ImageReader& r, const ClassTemplateState* state)
{
    std::unordered_set<const ClassTemplateRecord*> chained;
    for (const ClassTemplateRecord* t = state ? state->chain : nullptr; t; t = t->chainNext)
        if (!isClassOfForm(t, kClassTemplate) || !chained.insert(t).second)
            CPrecImage_Bad();
    std::unordered_set<const TemplClassInst*> listed;
    for (ClassTemplateRecord* t : r.classTemplates_) {
        if (!chained.count(t) || (t->primary && !isClassOfForm(t->primary, kClassTemplate)) ||
            (t->enclosing && !isClassOfForm(t->enclosing, kClassTemplate)))
            CPrecImage_Bad();
        for (TemplClassInst* i = t->instances; i; i = i->nextInstance)
            if (!isClassOfForm(i, kClassInstance) || i->templ != t || !listed.insert(i).second)
                CPrecImage_Bad();
    }
    for (ClassTemplateRecord* t : r.originFields_)
        t->templ.origin = &t->enclosing->templ;
    for (const ClassTemplateInstance* i : r.classInstances_)
        if (!isClassOfForm(i->templ, kClassTemplate) || !listed.count(i))
            CPrecImage_Bad();
    for (const PartialSpecEntry* e : r.partialSpecs_)
        if (!isClassOfForm(e->templ, kClassTemplate))
            CPrecImage_Bad();
    for (const auto& [t, linked] : r.memberTemplates_) {
        if (!t->tclass || t->tclass->kind != TK_CLASS || (linked && !isClassOfForm(t->tclass, kClassTemplate)))
            CPrecImage_Bad();
        if (linked)
            t->templ.origin = &static_cast<ClassTemplateRecord*>(t->tclass)->templ;
    }
    for (const auto& m : r.replays_)
        if (!isClassOfForm(m.replay.instance, kClassInstance) || !isClassOfForm(m.replay.source, kClassTemplate))
            CPrecImage_Bad();
}

}  // namespace

[[noreturn]] void CPrecImage_Bad() { throw CPrecBadData{}; }

void CPrecImage_ApplyOptions(CompilerOptions& to, const std::vector<PrecOption>& options)
{
    for (const PrecOption& o : options)
        setOptionValue(to, o);
}

const std::vector<PrecOptionField>& CPrecImage_OptionFields()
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
        } wide[] = {{offsetof(CompilerOptions, x86_processor), 2},
                    {offsetof(CompilerOptions, inline_max_size), 4},
                    {offsetof(CompilerOptions, inline_max_total_size), 4},
                    {offsetof(CompilerOptions, inline_max_auto_size), 4},
                    {offsetof(CompilerOptions, inline_depth), 2},
                    {offsetof(CompilerOptions, maxerrorcount), 4},
                    {offsetof(CompilerOptions, stdc_fp_contract), 1},
                    {offsetof(CompilerOptions, stdc_fenv_access), 1},
                    {offsetof(CompilerOptions, stdc_cx_limitedr), 1},
                    {offsetof(CompilerOptions, profile_thunk_size), 1},
                    {offsetof(CompilerOptions, instance_manager), 1}};
        std::vector<PrecOptionField> out;
        auto add = [&](std::size_t offset, std::uint8_t width) {
            for (const PrecOptionField& f : out)
                if (f.offset == offset)
                    return;
            out.push_back({std::uint16_t(offset), width});
        };
        for (const auto& w : wide)
            add(w.offset, w.width);
        for (std::uint32_t row = 0; CPrep_PragmaTable[row].name; ++row) {
            std::uint32_t control = CPrep_PragmaTable[row].control;
            std::uint32_t option = control & 0xFFFF;
            if (option != kPragmaNoOption && !(control & kPragmaIgnored) && option < sizeof(CompilerOptions) &&
                option != offsetof(CompilerOptions, segment) && option != offsetof(CompilerOptions, defer_codegen))
                add(option, 1);
        }
        std::sort(out.begin(), out.end(),
                  [](const PrecOptionField& a, const PrecOptionField& b) { return a.offset < b.offset; });
        return out;
    }();
    return fields;
}

void CPrecImage_Write(PrecompHeader& header, PrecImageOut& out)
{
    if (CFunc_StaticInitializers) {
        out.unsupported = "a data definition in a precompiled header";
        return;
    }
    std::vector<CInitHeaderData> data = CInit_HeaderData();
    if (const char* pragma = CPrep_UncarriedPragma()) {
        out.unsupported = std::string("the lasting effect of #pragma ") + pragma + " in a precompiled header";
        return;
    }
    // Measured from the header's own start: the loading compile applies
    // them to its options, which may differ where the header left them be.
    PrecPragmaState pragmas;
    if (initialOptions) {
        pragmas.options = changedOptions(copts, *initialOptions);
        for (const CompilerOptions* record : COptions_PushedRecords())
            pragmas.pushed.push_back(changedOptions(*record, *initialOptions));
    }
    CPrep_GetLastingPragmas(&pragmas.lasting);
    const std::vector<FriendRecord>& friends = CClass_Friends();
    const std::vector<ClassType*>& classes = CClass_CompletedClasses();
    ScopeRecord* global = CScope_GlobalNamespace;
    if (!global || !global->hashed)
        CError_Internal("FrontEnd/C/CPrec", __LINE__);
    auto** buckets = static_cast<ScopeNameEntry**>(global->names);
    std::size_t functionCount = 0;
    const InlineHeaderFunction* headerFunctions = CInline_HeaderFunctions(&functionCount);
    std::vector<InlineHeaderFunction> functions(headerFunctions, headerFunctions + functionCount);
    std::vector<FuncTemplateRecord*> templates;
    for (FuncTemplateRecord* r = CTemplFunc_Chain(); r; r = r->next)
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
              [](const TemplKeptExtent& a, const TemplKeptExtent& b) {
                  auto path = [](const SourceRef& r) { return r.source && r.source->path ? r.source->path : ""; };
                  int byPath = std::strcmp(path(a.pos), path(b.pos));
                  if (byPath)
                      return byPath < 0;
                  return std::tie(a.pos.offset, a.pos.line, a.pos.column, a.constant) <
                         std::tie(b.pos.offset, b.pos.line, b.pos.column, b.constant);
              });
    // Pass 0 finds the names that some record refers to; pass 1 stores them
    // first and then every record.
    std::unordered_set<const NameNode*> names;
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
bool dependentShape(const ENode* e, const std::vector<const TemplateParam*>& lists)
{
    if (e->type == ETEMPLDEP) {
        // A kind no template body makes is damage.
        if (e->subkind > TEMPLDEP_BASE_OF_THIS)
            return false;
        switch (e->subkind) {
        case 0:
            for (const TemplateParam* list : lists)
                for (const TemplateParam* p = list; p; p = p->next)
                    if (p->kind == TEMPL_PARAM_NONTYPE &&
                        ((std::uint32_t(p->position) | std::uint32_t(p->level) << 16) & 0xFFFFFF) ==
                            (e->payloadWord & 0xFFFFFF))
                        return true;
            return false;
        case 7: case 9: case 10: case 11: case 13: case 20: return e->left != nullptr;
        case 14: return e->left && e->right;
        case 3: return e->payloadType && e->payload;
        default: return true;
        }
    }
    if (e->rtype != &sttemplexpr)
        return true;
    switch (e->type) {
    case EPOSTINC: case EPOSTDEC: case EPREINC: case EPREDEC: case EMONMIN: case EBINNOT: case ELOGNOT:
        return e->left != nullptr;
    case ECOND: return e->left && e->right && e->third;
    case ECOMMA: case EROTL: case EROTR: case EMIN: case EMAX: case EPOINTERSTAR: case EDOTSTAR:
        return e->left && e->right;
    default:
        return ((e->type >= EASS && e->type <= EORASS) || (e->type >= EMUL && e->type <= ELOR)) && e->left &&
               e->right;
    }
}

// `lists` are the parameter lists the body sees.
bool dependentShapes(const InlineBody* b, const std::vector<const TemplateParam*>& lists)
{
    return everyNode(b, [&](const ENode* e) { return dependentShape(e, lists); });
}

}  // namespace

void CPrecImage_Load(const PrecompHeader& h, const std::uint8_t* image, std::uint32_t size,
                     const std::vector<std::uint32_t>& fixups, const std::vector<FixedRefGroup>& fixedRefs,
                     std::vector<InlineHeaderFunction>& loadedFunctions, std::vector<CInitHeaderData>& loadedData,
                     std::vector<PrecLocalClass>& localClasses, PrecPragmaState& pragmas,
                     std::vector<std::pair<Object*, InlineBody*>>& lateBodies,
                     std::string& changedFile)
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
    for (const FixedRefGroup& g : fixedRefs)
        for (std::uint32_t at : g.fields)
            r.addFixedRef(g.index, at);

    // Everything is decoded and checked before the compile's tables change.
    for (std::uint32_t b = 0; b < kPrecNameBuckets; ++b)
        r.rootName(h.nameBuckets[b]);
    auto* files = static_cast<SourceFile*>(r.root(h.sourceFileList, RK_SOURCE));
    std::vector<MacroRecord*> macroHeads(kPrecMacroBuckets);
    for (std::uint32_t b = 0; b < kPrecMacroBuckets; ++b)
        macroHeads[b] = static_cast<MacroRecord*>(r.root(h.macroBuckets[b], RK_MACRO));
    std::vector<ScopeNameEntry*> scopeHeads(kPrecScopeBuckets);
    for (std::uint32_t b = 0; b < kPrecScopeBuckets; ++b)
        scopeHeads[b] = static_cast<ScopeNameEntry*>(r.root(h.globalScopeBuckets[b], RK_ENTRY));
    std::vector<ClassType*> classes;
    if (auto* list = static_cast<std::vector<ClassType*>*>(r.root(h.classList, RK_CLASSLIST)))
        classes = std::move(*list);
    std::vector<InlineHeaderFunction> functions;
    if (auto* list = static_cast<std::vector<InlineHeaderFunction>*>(r.root(h.deferredFunctionList, RK_FUNCLIST)))
        functions = std::move(*list);
    std::vector<CInitHeaderData> data;
    if (auto* list = static_cast<std::vector<CInitHeaderData>*>(r.root(h.initDataList, RK_DATALIST)))
        data = std::move(*list);
    std::vector<FriendRecord> friends;
    if (auto* list = static_cast<std::vector<FriendRecord>*>(r.root(h.friendList, RK_FRIENDLIST)))
        friends = std::move(*list);
    if (auto* st = static_cast<PrecPragmaState*>(r.root(h.optionList, RK_PRAGMASTATE)))
        pragmas = std::move(*st);
    auto* usings = static_cast<ScopeUsingNode*>(r.root(h.globalUsingList, RK_USING));
    std::vector<FuncTemplateRecord*> templates;
    if (auto* list = static_cast<std::vector<FuncTemplateRecord*>*>(r.root(h.functionTemplateList, RK_TEMPLLIST)))
        templates = std::move(*list);
    auto* classState = static_cast<ClassTemplateState*>(r.root(h.classTemplateList, RK_CLASSSTATE));
    for (const auto& [to, from] : r.tokenLists_)
        *to = *from;
    // Each object is defined once, and none after the header's last function.
    std::unordered_set<const Object*> defined;
    for (const CInitHeaderData& d : data)
        if (!defined.insert(d.object).second || d.functionsBefore > functions.size())
            CPrecImage_Bad();
    r.checkAcyclic();
    for (Type** field : r.classFields_)
        if (!*field || (*field)->kind != TK_CLASS)
            CPrecImage_Bad();
    for (Type** field : r.functionFields_)
        if (!*field || (*field)->kind != TK_FUNC)
            CPrecImage_Bad();
    for (const auto& [field, kinds] : r.kindFields_)
        if (!*field || (*field)->kind > 31 || !(kinds & (1u << (*field)->kind)))
            CPrecImage_Bad();
    // A field's bits lie inside its base type.
    for (const BitfieldType* b : r.bitfields_)
        if (std::uint64_t(b->offset) + b->bitlength > std::uint64_t(b->bitfieldType->size) * 8)
            CPrecImage_Bad();
    for (ClassType* c : classes)
        if (!c || c->kind != TK_CLASS)
            CPrecImage_Bad();
    checkClassMembers(r.loadedClasses_, r.loadedFunctions_, r.actions_);
    checkClassTemplates(r, classState);
    for (const FriendRecord& f : friends) {
        if (!f.tclass || f.tclass->kind != TK_CLASS)
            CPrecImage_Bad();
        for (Object* o : f.functions)
            if (!o || !o->type || o->type->kind != TK_FUNC)
                CPrecImage_Bad();
        for (ClassType* c : f.classes)
            if (!c || c->kind != TK_CLASS)
                CPrecImage_Bad();
    }
    // A switch has its type, or in a template's body a value that depends
    // and gives it in each instance.
    auto switchTypes = [](const InlineBody* body, bool templateBody) {
        for (int i = 0; i < body->statementCount; ++i)
            if (const InlineSwitch* sw = body->statements[i].switchInfo)
                if (!sw->type && !(templateBody && sw->expr && CTemplTool_IsDependentExpr(sw->expr)))
                    return false;
        return true;
    };
    for (const auto& [function, body] : r.bodies_)
        if (!CInline_CheckLoadedBody(body) || !switchTypes(body, false))
            CPrecImage_Bad();
    for (const FuncTemplateRecord* t : r.templateBodies_)
        if (!CInline_CheckLoadedBody(t->packed, true) || !switchTypes(t->packed, true) ||
            !dependentShapes(t->packed, {t->templ.params}))
            CPrecImage_Bad();
    // A class template's member body sees the parameters of the template
    // and of those it is declared in, and a definition's own list.
    for (const TemplMemberDef* d : r.memberBodies_) {
        std::vector<const TemplateParam*> lists{d->params};
        ClassType* owner = d->member->nspace ? d->member->nspace->ownerClass : nullptr;
        if (!isClassOfForm(owner, kClassTemplate))
            CPrecImage_Bad();
        for (auto* t = static_cast<const ClassTemplateRecord*>(owner); t; t = t->enclosing)
            lists.push_back(t->templ.params);
        if (!CInline_CheckLoadedBody(d->packed, true) || !switchTypes(d->packed, true) ||
            !dependentShapes(d->packed, lists))
            CPrecImage_Bad();
    }
    // Each template is listed once, its object names it, and only a
    // template's object has the template's type.
    std::unordered_set<const FuncTemplateRecord*> listedTemplates;
    for (const FuncTemplateRecord* t : templates)
        if (!listedTemplates.insert(t).second)
            CPrecImage_Bad();
    std::unordered_set<const Object*> templateObjects;
    for (const auto& [object, templ] : r.templateObjects_)
        if (templ->function != object || !listedTemplates.count(templ) || !templateObjects.insert(object).second)
            CPrecImage_Bad();
    if (templateObjects.size() != templates.size())
        CPrecImage_Bad();
    // An instance's object is an ordinary function, made once.
    std::unordered_set<const Object*> instanceObjects;
    for (const FuncTemplateRecord* t : templates)
        for (const FuncTemplInstance* i = t->instances; i; i = i->next)
            if (i->object->datatype != DATA_KIND_FUNCTION || templateObjects.count(i->object) ||
                !instanceObjects.insert(i->object).second)
                CPrecImage_Bad();
    for (const Object* o : r.loadedFunctions_)
        if (bool(static_cast<const FunctionType*>(o->type)->flags & FUNC_FLAGS_TEMPLATE) != templateObjects.count(o))
            CPrecImage_Bad();
    // Each body has its own place in the order the header defined them, and
    // a number the header reached.
    std::unordered_map<const Object*, const InlineBody*> bodyOf;
    std::unordered_set<std::uint32_t> places;
    for (const auto& [function, body] : r.bodies_) {
        if (body->definedId > h.uniqueIdCounter || (body->sequence && !places.insert(body->sequence).second))
            CPrecImage_Bad();
        bodyOf[function] = body;
    }
    // Each static function with a body is listed once, and each listed one
    // has a body, defined before it is generated.
    std::unordered_set<const Object*> listed;
    for (const InlineHeaderFunction& f : functions)
        if (!r.generatedBodies_.count(f.function) || !listed.insert(f.function).second ||
            (!(f.flag & INLINE_HEADER_DEFERRED) && (f.function->qual & Q_INLINE)) ||
            bodyOf[f.function]->sequence > f.bodies)
            CPrecImage_Bad();
    if (listed.size() != r.generatedBodies_.size())
        CPrecImage_Bad();
    for (ScopeNameEntry** b : r.buckets_)
        for (int i = 0; i < SCOPE_BUCKETS; ++i)
            for (ScopeNameEntry* e = b[i]; e; e = e->next)
                if ((e->name->hash & (SCOPE_BUCKETS - 1)) != unsigned(i))
                    CPrecImage_Bad();
    for (std::uint32_t b = 0; b < kPrecScopeBuckets; ++b)
        for (ScopeNameEntry* e = scopeHeads[b]; e; e = e->next)
            if ((e->name->hash & (SCOPE_BUCKETS - 1)) != b)
                CPrecImage_Bad();

    std::vector<SourceFile*> fileList;
    for (SourceFile* f = files; f; f = f->next)
        fileList.push_back(f);
    // A header that changed after the file was written: its stored state is
    // not what its text now says.
    for (SourceFile* f : fileList)
        if (f->kind == kSourceFileKindFile && f->modTime && storedModTime(f) != f->modTime) {
            changedFile = f->path;
            return;
        }
    for (auto it = fileList.rbegin(); it != fileList.rend(); ++it) {
        SourceFile* f = *it;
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
        std::vector<MacroRecord*> chain;
        for (MacroRecord* m = macroHeads[b]; m; m = m->next)
            chain.push_back(m);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            lexer_macro_insert(*it);
    }
    ScopeRecord* global = CScope_GlobalNamespace;
    if (!global || !global->hashed)
        CError_Internal("FrontEnd/C/CPrec", __LINE__);
    auto** buckets = static_cast<ScopeNameEntry**>(global->names);
    for (std::uint32_t b = 0; b < kPrecScopeBuckets; ++b)
        buckets[b] = scopeHeads[b];
    global->nameCount = h.globalNameCount;
    global->usingList = usings;
    CClass_RestoreCompletedClasses(classes);
    CClass_RestoreFriends(friends);
    for (const auto& [function, body] : r.bodies_) {
        if (body->sequence > h.bodiesAtEnd && !listed.count(function))
            lateBodies.push_back({function, body});
        else
            CInline_SetBody(function, body);
    }
    std::sort(lateBodies.begin(), lateBodies.end(),
              [](const auto& a, const auto& b) { return a.second->sequence < b.second->sequence; });
    if (classState) {
        if (ClassTemplateRecord* last = classState->chain) {
            while (last->chainNext)
                last = last->chainNext;
            last->chainNext = CTemplClass_Chain;
            CTemplClass_Chain = classState->chain;
        }
        for (const TemplKeptExtent& e : classState->extents)
            CTemplClass_RestoreExtent(e);
    }
    for (const auto& m : r.replays_)
        CTemplClass_RestoreReplay(m.templ, m.replay);
    for (const auto& [templ, d] : r.memberClasses_)
        CTemplClass_RestoreMemberClass(templ, d);
    for (const auto& [object, value] : r.dependentValues_)
        CTemplClass_NoteDependentValue(object, value);
    for (const auto& [scope, bindings] : r.argScopes_)
        CTemplClass_SetArgScopeBindings(scope, bindings);
    for (const auto& [placeholder, d] : r.deferredDefaults_)
        CTemplClass_RestoreDeferredDefault(placeholder, *d);
    for (TemplMemberDef* d : r.memberBodies_)
        CTemplClass_RestorePackedBody(d);
    for (auto it = templates.rbegin(); it != templates.rend(); ++it) {
        CTemplFunc_AddTemplate(*it);
        for (FuncTemplInstance* i = (*it)->instances; i; i = i->next)
            CTemplFunc_RestoreInstance(*it, i, r.instanceUsers_.at(i));
    }
    loadedFunctions = std::move(functions);
    loadedData = std::move(data);
    localClasses = std::move(r.localHomes_);
}
