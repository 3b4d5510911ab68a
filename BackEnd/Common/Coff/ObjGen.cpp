/*
 * Turns the code generator's functions and data objects into sections, symbols and relocations of
 * the COFF writer. Code and data name their targets by reference, an index into G.refs, and a
 * name's node keeps that index in `number`. A reference may start as a mere name and become a
 * symbol when the definition arrives, so relocations are queued and resolved in ObjGen_Finish.
 * ObjGen_Setup must run first; each function goes through ObjGen_BeginFunction, its lines and
 * relocations, and ObjGen_EndFunction. Cleanup has to reset the names, since they outlive the
 * file.
 */
#include "BackEnd/Common/Coff/ObjGen.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "BackEnd/Common/CodeView/CodeView.h"
#include "BackEnd/Common/Coff/COFF.h"
#include "BackEnd/x86/CodeGen/Brop.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/X86Opt.h"
#include "BackEnd/x86/Sym/SymGen.h"
#include "FrontEnd/Optimizer/IroOptimizer.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr const char *kSource = "BackEnd/Common/Coff/ObjGen";

// Object qualifier bits that choose COMDAT selection.
constexpr uint32_t kInline = 0x10, kSelectAny = 0x20000, kWeak = 0x40000;

// The state of one object file. code is the section of the newest function. data, rdata, bss and
// tls are the shared sections, null until first needed and, but for tls, again after a change of
// segment name.
struct GenState {
    NameNode *slots[8] = {};
    COFFSection *code = nullptr;
    COFFSection *data = nullptr;
    COFFSection *rdata = nullptr;
    COFFSection *bss = nullptr;
    COFFSection *tls = nullptr;
    // The kinds are 0 for an offset in a section, 1 for a symbol, 2 for a name made by
    // ObjGen_AddNameRef, 3 for an external name and 4 for a common block with its size in value.
    // Entries are changed in place but not removed, so an index stays good for the file.
    std::vector<ObjGenRef> refs;
    ObjGenReloc *head = nullptr, *tail = nullptr;
    std::vector<ObjGenReloc *> owned;
    bool linesRecorded = false;
} G;

[[noreturn]] void fail(const char *function, int line)
{
    MlInternalError(1, nullptr, kSource, function, line);
    std::abort();
}

uint32_t alignmentCode(uint32_t alignment)
{
    // The code is the power of two plus one, in bits 20 to 23: alignment 1 gives 0x00100000, 8
    // gives 0x00400000, 16 gives 0x00500000. Other values, and those past 8192, give 0.
    for (uint32_t code = 1, a = 1; a <= 8192; a <<= 1, ++code)
        if (a == alignment)
            return code << 20;
    return 0;
}

void raiseAlignment(COFFSection *section, uint32_t alignment)
{
    uint32_t code = alignmentCode(alignment);
    // A section needs the strictest alignment of its contents, so the field is raised but not
    // lowered.
    if ((section->characteristics & 0x00F00000) < code)
        section->characteristics = (section->characteristics & ~0x00F00000u) | code;
}

COFFSection *newSection(NameNode *name, uint32_t characteristics, uint8_t selection, uint16_t associated,
                        NameNode *symbolName = nullptr, uint8_t aux = 1)
{
    COFFSection *s = COFF_CreateSectionHash(name, characteristics, selection, associated);
    // The section's own symbol is what relocations to unnamed data refer to; its auxiliary record
    // is filled in by EndObj. It is added at once and so comes before the symbols defined in the
    // section.
    s->symbol = COFF_AddSymbol(3, symbolName ? symbolName : name, int16_t(s->number), 0, aux, false);
    return s;
}

uint32_t addRef(uint8_t kind, uint32_t value, COFFSection *section, uint32_t symbol, const char *name)
{
    ObjGenRef r{};
    r.kind = kind;
    r.value = value;
    r.section = section;
    r.symbol = symbol;
    r.name = name;
    G.refs.push_back(r);
    return uint32_t(G.refs.size() - 1);
}

// The link name's reference becomes the symbol (made when missing).
void bindSymbol(NameNode *linkName, uint32_t symbol)
{
    // A negative number means that the name has no reference yet.
    if (linkName->number < 0) {
        linkName->number = int32_t(addRef(1, 0, nullptr, symbol, linkName->text));
    } else {
        // The entry is rewritten in place. Relocations queued earlier hold its index and so reach
        // the definition without being touched.
        ObjGenRef &r = G.refs[uint32_t(linkName->number)];
        r.kind = 1;
        r.value = 0;
        r.symbol = symbol;
    }
}

bool isInternal(const Object *object) { return object->sclass == SCLASS_STATIC; }

bool isCodeLike(const Object *object)
{
    return object->datatype == DATA_KIND_FUNCTION || object->datatype == DATA_KIND_VFUNCTION ||
           (object->type && object->type->kind == TK_LABEL);
}

const char *const kDefaultSlots[8] = {nullptr, ".text", ".data", ".bss", nullptr, nullptr, ".CRT$XCU", ".rdata"};

void setDefaultSlots()
{
    for (int k = 0; k < 8; ++k)
        G.slots[k] = kDefaultSlots[k] ? NameTable_GetName(kDefaultSlots[k]) : nullptr;
}

COFFSection *sharedSection(COFFSection *&slot, int kind, uint32_t characteristics)
{
    // The characteristics count just for the call that creates the section. Later callers get it
    // as it is and must raise the alignment themselves.
    if (!slot)
        slot = newSection(G.slots[kind], characteristics, 0, 0);
    return slot;
}

void appendAligned(COFFSection *section, uint32_t alignment, const void *bytes, uint32_t size, uint32_t *offset)
{
    std::vector<uint8_t> *d = COFF_GetSectionData(section);
    // Pads with zeros up to the alignment: at size 5 with alignment 4, three bytes are added and
    // the offset is 8.
    while (alignment > 1 && d->size() % alignment)
        d->push_back(0);
    *offset = uint32_t(d->size());
    if (bytes)
        d->insert(d->end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    else
        d->insert(d->end(), size, 0);
}

void writeDataToSection(Object *object, const void *data, ObjGenDataReloc *relocs, uint32_t size, bool ownSection,
                        bool readOnly)
{
    // Covers data that is written before ObjGen_Setup has filled in the names.
    if (!G.slots[1])
        setDefaultSlots();
    NameNode *linkName = CMangler_GetLinkName(object);
    // An imported object is defined elsewhere: only its import slot is named.
    if (object->qual & Q_DLLIMPORT) {
        // Data for an imported object is a user error, not an internal one.
        if (data) {
            CError_Error(230, object);
            return;
        }
        if (linkName->number < 0)
            linkName->number = int32_t(ObjGen_AddExternRef(linkName->text));
        return;
    }
    if (object->datatype == DATA_KIND_ABSOLUTE) {
        // Section -1 marks a value that is no address, so there is nothing to place or align.
        COFF_AddSymbol(isInternal(object) ? 3 : 2, linkName, -1, object->word2, 0, false);
        return;
    }
    if ((object->qual & Q_DLLEXPORT) && object->sclass != SCLASS_STATIC)
        COFF_AddExportDirective(linkName->text, true);
    int16_t align = CMach_GetObjectAlign(object);
    uint32_t alignment = align > 0 ? uint32_t(align) : 1;
    // Weak and selectany objects need a visible symbol even when declared static, since the linker
    // has to match them by name.
    bool internal = !(object->qual & (kSelectAny | kWeak)) && isInternal(object);
    // Also true for an object without data and without Q_CPP_LINKAGE, which may be defined in
    // several units and be merged by the linker.
    bool mergeable = (object->qual & (kSelectAny | kWeak)) != 0 || (!data && !(object->qual & Q_CPP_LINKAGE));
    // True where bytes must be written, zeros if there is no data: thread data, a renamed segment,
    // or an alignment over 8. A 16-byte aligned object without data thus gets a data section, not
    // ".bss".
    bool initialised = (object->qual & Q_THREAD) || data != nullptr ||
                       std::strcmp(G.slots[readOnly ? 7 : 2]->text, readOnly ? ".rdata" : ".data") || alignment > 8;
    int baseSlot = 3;
    uint32_t base = 0xC0000080;
    if (initialised) {
        baseSlot = readOnly ? 7 : 2;
        base = readOnly ? 0x40000040 : 0xC0000040;
    }
    COFFSection *section = nullptr;
    if (object->qual & Q_THREAD) {
        // One section serves all thread data, so the alignment of later objects is raised below.
        if (!G.tls)
            G.tls = newSection(NameTable_GetName(".tls$"), base | alignmentCode(alignment), 0, 0);
        section = G.tls;
    } else if (ownSection || (mergeable && initialised) || (copts.sect_per_datum && initialised)) {
        // The linker drops or keeps a section as a whole, so an object that may be merged must be
        // alone in it.
        uint8_t selection = mergeable ? 2 : 1;
        if (mergeable)
            object->sclass = SCLASS_EXTERN;
        section = newSection(G.slots[baseSlot], base | alignmentCode(alignment) | 0x1000, selection, 0);
    } else if (initialised) {
        section = readOnly ? sharedSection(G.rdata, 7, 0x40400040) : sharedSection(G.data, 2, 0xC0400040);
    } else if (internal || !mergeable) {
        // What is left has no bytes. Without Q_CPP_LINKAGE a static object goes to ".bss" and an
        // external one gets no section and becomes a common block; with it both go to ".bss".
        section = sharedSection(G.bss, 3, 0xC0400080);
    }
    if (section)
        raiseAlignment(section, alignment);
    if (!section && data)
        fail("write_data_to_section", 1392);
    if (relocs && !data && !initialised)
        fail("write_data_to_section", 1405);

    uint32_t offset = 0;
    if (section && (data || initialised)) {
        std::vector<uint8_t> bytes(size);
        if (data)
            std::memcpy(bytes.data(), data, size);
        // A nonzero addend replaces the four bytes at the relocation, and the linker adds the
        // target's address to it. A zero addend leaves the object's bytes alone.
        for (ObjGenDataReloc *r = relocs; r; r = r->next)
            if (r->addend && r->offset + 4 <= size)
                for (int i = 0; i < 4; ++i)
                    bytes[r->offset + uint32_t(i)] = uint8_t(uint32_t(r->addend) >> (8 * i));
        appendAligned(section, alignment, bytes.data(), size, &offset);
        for (ObjGenDataReloc *r = relocs; r; r = r->next) {
            if (!r->target)
                fail("write_data_to_section", 1477);
            NameNode *target = CMangler_GetLinkName(r->target);
            bool code = isCodeLike(r->target);
            // Stored in the name, so that further uses and a later definition share the reference.
            if (target->number < 0)
                target->number = int32_t(code ? ObjGen_AddNameRef(target->text) : ObjGen_AddExternRef(target->text));
            uint32_t ref = uint32_t(target->number);
            // Data should hold the address of the function and not that of its import slot. The
            // plain name's reference is the next one, as ObjGen_AddNameRef adds the two together.
            if (code && std::strncmp(target->text, "__imp_", 6) == 0)
                ++ref;
            ObjGen_AddReloc(section, offset + r->offset, ref, 4, 0);
        }
        bindSymbol(linkName,
                   COFF_FindOrAddSymbol(internal ? 3 : 2, linkName, int16_t(section->number), offset, 0, false, true));
    } else if (section) {
        // Only the size grows; no buffer may be made here, or it would hide rawSize. With rawSize
        // 5, alignment 4 and size 8 the object is at 8 and rawSize becomes 16.
        offset = (section->rawSize + alignment - 1) / alignment * alignment;
        section->rawSize = offset + size;
        bindSymbol(linkName,
                   COFF_FindOrAddSymbol(internal ? 3 : 2, linkName, int16_t(section->number), offset, 0, false, true));
    } else {
        // A common block has no symbol until ObjGen_Finish. Until then a second write of the name
        // gets here again and sets the size anew.
        if (linkName->number < 0)
            linkName->number = int32_t(ObjGen_AddCommonRef(linkName->text, size));
        else {
            ObjGenRef &r = G.refs[uint32_t(linkName->number)];
            r.kind = 4;
            r.value = size;
        }
    }
    const char *own = object->name ? object->name->text : "";
    // Runs after the object has been placed. Names made by the compiler, such as switch tables,
    // get no debug record.
    if (copts.sym && copts.codeviewinfo && own[0] != '@' && std::strncmp(own, "??_R0", 5) != 0 &&
        std::strncmp(own, ".sw$", 4) != 0)
        CV_OutputDataObject(object);
    if (copts.sym && copts.syminfo && own[0] != '@' && std::strncmp(own, "??_R0", 5) != 0 &&
        std::strncmp(own, ".sw$", 4) != 0 && !(object->qual & Q_THREAD))
        SymGen_DataObject(object, section ? section->number : 0, internal, offset);
}

}  // namespace

void ObjGen_Setup()
{
    // The order matters: COFF_Init already calls CV_BeginFile and SymGen_BeginFile, so both debug
    // writers must be reset before it.
    ObjGen_Cleanup();
    CV_Init();
    SymGen_Init();
    COFF_Init();
    setDefaultSlots();
    G.refs.reserve(100);
    X86Opt_RegisterHooks();
}

std::vector<uint8_t> ObjGen_Finish(COFFImageSums *sums)
{
    // The string pools get their data before names become symbols.
    CInit_FlushStringPools();
    // Has to come before the relocations are resolved, while references and section data can still
    // be added.
    if (copts.sym && copts.codeviewinfo)
        CV_OutputTypes();
    // References by name become external symbols.
    for (ObjGenRef &r : G.refs) {
        // What no definition has bound by now is undefined in this file: section 0, with the size
        // as value for a common block. If a symbol of that name exists it is taken instead.
        if (r.kind == 2 || r.kind == 3 || r.kind == 4) {
            uint32_t value = r.kind == 4 ? r.value : 0;
            r.symbol = COFF_FindOrAddSymbolByName(2, r.name, 0, value, 0, false, true);
            r.kind = 1;
            r.value = 0;
        }
    }
    // Maps the queue's relocation kinds to the i386 COFF types: kind 0, an absolute address,
    // becomes 6 and kind 1, a relative one, 20.
    static const uint16_t kTypes[8] = {6, 20, 11, 10, 0, 1, 2, 3};
    for (ObjGenReloc *q = G.head; q; q = q->next) {
        const ObjGenRef &r = G.refs[q->reference];
        uint32_t symbol;
        if (r.kind == 0) {
            std::vector<uint8_t> *d = COFF_GetSectionData(q->section);
            // A section index takes no offset: only the 32-bit kinds add it.
            if (q->kind <= 2 && q->offset + 4 <= d->size()) {
                // The relocation goes against the section's symbol, so the offset within the
                // section has to be in the field itself. A field with 4 and a reference to offset
                // 16 becomes 20.
                uint8_t *p = d->data() + q->offset;
                uint32_t v = uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) + r.value;
                for (int i = 0; i < 4; ++i)
                    p[i] = uint8_t(v >> (8 * i));
            } else if ((q->kind == 5 || q->kind == 6) && q->offset + 2 <= d->size()) {
                // The same for the 16-bit kinds; the sum is cut to 16 bits.
                uint8_t *p = d->data() + q->offset;
                uint16_t v = uint16_t(p[0] | p[1] << 8);
                v = uint16_t(v + r.value);
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
            }
            symbol = r.section->symbol;
        } else if (r.kind == 1) {
            // The symbol may have been superseded since; EndObj maps the old index to its
            // replacement.
            symbol = r.symbol;
        } else {
            continue;
        }
        // The queue is walked in the order of the ObjGen_AddReloc calls, and each section's
        // relocations keep that order.
        COFF_Relocate(q->section, q->offset, symbol, kTypes[q->kind & 7]);
    }
    SymGen_FinishFile();
    return EndObj(sums);
}

void ObjGen_Cleanup()
{
    IRO_TermOptimizer();
    // The queue's links are plain pointers into these nodes, so the nodes are freed through the
    // owner list.
    for (ObjGenReloc *r : G.owned)
        delete r;
    // Names keep their reference index for the file only.
    for (const ObjGenRef &r : G.refs)
        if (r.name)
            NameTable_GetName(r.name)->number = -1;
    // The names were reset while G.refs still existed. A number left behind would point at an
    // unrelated reference of the next file.
    COFF_Cleanup();
    CV_EndFile();
    SymGen_Cleanup();
    G = GenState();
}

COFFSection *ObjGen_CurrentCodeSection() { return G.code; }

std::vector<uint8_t> *ObjGen_GetSectionData(COFFSection *section) { return COFF_GetSectionData(section); }

void ObjGen_AppendSectionData(COFFSection *section, const void *bytes, uint32_t n)
{
    std::vector<uint8_t> *d = COFF_GetSectionData(section);
    d->insert(d->end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + n);
}

uint32_t ObjGen_GetSectionSize(COFFSection *section)
{
    // Once a section has a buffer its length is the size, and what ObjGen_SetSectionSize stored is
    // not looked at.
    return section->data ? uint32_t(section->data->size()) : section->rawSize;
}

void ObjGen_SetSectionSize(COFFSection *section, uint32_t size) { section->rawSize = size; }

COFFSection *ObjGen_CreateAssociatedSection(const char *sectionName, COFFSection *owner, const char *symbolName,
                                            uint32_t alignment, bool writable)
{
    // The section is tied to owner by its number, so the linker keeps or drops the two together.
    // The symbol has a name of its own, apart from the section's.
    uint32_t characteristics = alignmentCode(alignment) | (writable ? 0xC0001040 : 0x40001040);
    return newSection(NameTable_GetName(sectionName), characteristics, 5, owner->number, NameTable_GetName(symbolName));
}

uint32_t ObjGen_AddLiteralData(uint32_t size, const void *bytes, uint32_t alignment)
{
    COFFSection *s =
        copts.readonly_strings ? sharedSection(G.rdata, 7, 0x40400040) : sharedSection(G.data, 2, 0xC0400040);
    uint32_t offset;
    // Appending nothing pads the section and gives the offset, which the reference needs before
    // the bytes go in.
    appendAligned(s, alignment, nullptr, 0, &offset);
    uint32_t ref = addRef(0, offset, s, 0, nullptr);
    ObjGen_AppendSectionData(s, bytes, size);
    return ref;
}

uint32_t ObjGen_AddAlignedData(uint32_t size, const void *bytes, uint32_t alignment)
{
    COFFSection *s;
    // The shared section is opened for 8-byte alignment and is not raised here, so stricter data
    // gets a section of its own.
    if (alignment > 8)
        s = newSection(G.slots[2], alignmentCode(alignment) | 0xC0000040, 1, 0);
    else
        s = sharedSection(G.data, 2, 0xC0400040);
    uint32_t offset;
    appendAligned(s, alignment, nullptr, 0, &offset);
    uint32_t ref = addRef(0, offset, s, 0, nullptr);
    ObjGen_AppendSectionData(s, bytes, size);
    return ref;
}

uint32_t ObjGen_AddObjectRef(COFFSection *section)
{
    // Refers to the present end of the section. Take the reference before appending the bytes it
    // should point to.
    return addRef(0, ObjGen_GetSectionSize(section), section, 0, nullptr);
}

uint32_t ObjGen_AddNameRef(const char *name)
{
    // The name text is taken from the name table, since the caller's string need not live until
    // ObjGen_Finish.
    uint32_t ref = addRef(2, 0, nullptr, 0, NameTable_GetName(name)->text);
    // An import slot's name brings the plain name right behind it, so data
    // that points at the function can name the function itself.
    if (std::strncmp(name, "__imp_", 6) == 0)
        addRef(2, 0, nullptr, 0, NameTable_GetName(name + 6)->text);
    return ref;
}

uint32_t ObjGen_AddExternRef(const char *name) { return addRef(3, 0, nullptr, 0, NameTable_GetName(name)->text); }

uint32_t ObjGen_AddCommonRef(const char *name, uint32_t size)
{
    return addRef(4, size, nullptr, 0, NameTable_GetName(name)->text);
}

uint32_t ObjGen_DeclareCodeLabel(Object *function, uint32_t offset, Object *label)
{
    COFFSection *section = G.code;
    if (function) {
        // A label in data belongs to the section its function's attribute names, otherwise to the
        // current code section.
        switch (function->attribute) {
        case 0:
        case 1: section = G.code; break;
        case 2: section = G.data; break;
        case 3: section = G.bss; break;
        case 7: section = G.rdata; break;
        default: fail("ObjGen_DeclareCodeLabel", 724);
        }
    }
    // No function has been started, or the shared section is not open.
    if (!section)
        fail("ObjGen_DeclareCodeLabel", 728);
    NameNode *linkName = CMangler_GetLinkName(label);
    // Without an auxiliary record, even where the symbol is marked as a function. A label referred
    // to earlier is bound to it here.
    uint32_t symbol = COFF_FindOrAddSymbol(6, linkName, int16_t(section->number), offset, 0, section == G.code, true);
    bindSymbol(linkName, symbol);
    return uint32_t(linkName->number);
}

// The pointer goes into a vector, so use it before the next reference is added. An index out of
// range gives null.
const ObjGenRef *ObjGen_GetRef(uint32_t index) { return index < G.refs.size() ? &G.refs[index] : nullptr; }

void ObjGen_AddReloc(COFFSection *section, uint32_t offset, uint32_t reference, uint8_t width, uint8_t kind)
{
    if (reference >= G.refs.size())
        fail("ObjGen_AddReloc", 1880);
    // Nothing is resolved here: the target may still be a bare name. The offset must be that in
    // the finished section.
    auto *r = new ObjGenReloc{nullptr, section, offset, reference, width, kind};
    G.owned.push_back(r);
    if (G.tail)
        G.tail->next = r;
    else
        G.head = r;
    G.tail = r;
}

namespace {

// A function declared dllimport is being defined here: it takes its plain
// name, and its import pointer, which callers in this unit and elsewhere read,
// becomes a data object pointing at it.
void defineImportedFunction(Object *function, FunctionType *ft)
{
    if (copts.warn_dll_override && !(function->qual & Q_INLINE))
        CError_Warning(290, function->name->text);
    // The import name is the function's link name while it is still marked
    // dllimport; the definition itself then takes the plain name.
    NameNode *importName = CMangler_GetLinkName(function);
    // The flag goes before the qualifiers are copied to the pointer below. With it the pointer
    // would count as imported, and its data would be refused with error 230.
    function->qual &= ~uint32_t(Q_DLLIMPORT);
    ft->attributes &= ~uint16_t(FUNC_ATTR_DLLIMPORT);
    // Drops the stored link name, so that the next CMangler_GetLinkName call builds the plain one.
    function->linkName = nullptr;
    Object *pointer = CParser_NewDataObject();
    pointer->name = function->name;
    pointer->type = CDecl_NewPointerType(ft);
    pointer->qual = function->qual | Q_SELECTANY | Q_WEAK;
    pointer->flags |= OBJECT_FLAGS_DEFINED;
    pointer->sclass = SCLASS_EXTERN;
    pointer->linkName = importName;
    static const uint8_t zero[4] = {};
    // Four zero bytes and a relocation at offset 0 make up the pointer. The relocation names the
    // function by its plain link name, although its symbol does not exist yet.
    ObjGenDataReloc toFunction{nullptr, 0, function, 0};
    ObjGen_WriteConstData(pointer, zero, &toFunction, 4);
}

}  // namespace

// Opens a section for the function and binds its link name. A null function gives a section
// without a function symbol, entered as an initializer. References made earlier to the name now
// reach this definition.
COFFSection *ObjGen_BeginFunction(Object *function)
{
    uint8_t selection = 0;
    if (function) {
        if (function->qual & kWeak) {
            selection = 2;
            function->sclass = SCLASS_EXTERN;
        } else if (!(function->qual & (kInline | kSelectAny))) {
            selection = 1;
        } else if (function->qual & kInline) {
            // An inline function keeps its storage class, so a static one remains local to the
            // unit. The weak and selectany cases are made external.
            selection = 2;
        } else {
            selection = 2;
            function->sclass = SCLASS_EXTERN;
        }
    }
    // In the terms of alignmentCode these ask for 1, 32 and 16 bytes.
    uint32_t characteristics = copts.optimize_for_size    ? 0x60100020
                               : Brop_CodeAlignment == 32 ? 0x60600020
                                                          : 0x60500020;
    if (selection)
        characteristics |= 0x1000;
    // Created before the function's symbol, because COFF wants the section symbol of a COMDAT
    // ahead of the symbol that names it.
    G.code = newSection(G.slots[1], characteristics, selection, 0);
    COFF_ResetLineState();
    G.linesRecorded = false;
    if (function) {
        auto *ft =
            function->type && function->type->kind == TK_FUNC ? static_cast<FunctionType *>(function->type) : nullptr;
        if (ft && (copts.old_class_export || !(ft->flags & FUNC_FLAGS_COMPILER_GENERATED)) &&
            ((ft->attributes & FUNC_ATTR_DLLIMPORT) || (function->qual & Q_DLLIMPORT)))
            defineImportedFunction(function, ft);
        NameNode *linkName = CMangler_GetLinkName(function);
        bool exported = (function->qual & Q_DLLEXPORT) || (ft && (ft->attributes & FUNC_ATTR_DLLEXPORT));
        if (exported && !CParser_HasInternalLinkageInNS(function))
            COFF_AddExportDirective(linkName->text, false);
        // The offset is 0, as the section is still empty. The auxiliary record is reserved for
        // CodeView even if the function turns out to have no lines.
        bindSymbol(linkName, COFF_FindOrAddSymbol(isInternal(function) ? 3 : 2, linkName, int16_t(G.code->number),
                                                  ObjGen_GetSectionSize(G.code),
                                                  copts.sym && copts.codeviewinfo ? 1 : 0, true, true));
    }
    if (!function || std::strncmp(function->name->text, "$static_initializer$", 20) == 0) {
        // A new ".CRT$XCU" section with one pointer to the code. The linker joins these into the
        // table that the C runtime walks at startup, calling each entry.
        COFFSection *init = COFF_CreateSectionHash(G.slots[6], 0xC0300040, 0, 0);
        std::vector<uint8_t> *d = COFF_GetSectionData(init);
        d->insert(d->end(), 4, 0);
        // Goes straight to the writer, since the target is a symbol index already and needs no
        // reference.
        COFF_Relocate(init, 0, G.code->symbol, 6);
    }
    return G.code;
}

void ObjGen_EndFunctionHook() {}

void ObjGen_EndFunction(Object *function)
{
    // CodeView output reads the COFF lines, so they are written with it even
    // when the symbolic records are on too.
    if ((!copts.syminfo || copts.codeviewinfo) && (copts.sym || copts.coff_debug) && G.linesRecorded) {
        NameNode *linkName = function ? CMangler_GetLinkName(function) : nullptr;
        // COFF_AddDebug needs a real symbol index, which only a kind 1 reference has.
        if (linkName && linkName->number >= 0 && G.refs[uint32_t(linkName->number)].kind == 1) {
            // The order is fixed: the debug symbols are counted from the pending lines, and the
            // next call moves those into the section and empties them.
            COFF_AddDebug(G.refs[uint32_t(linkName->number)].symbol, G.code);
            COFF_EndFunctionLines(G.code);
        } else {
            // Lines need the function's symbol.
            COFF_ResetLineState();
        }
    }
    if (copts.codeviewinfo && function) {
        NameNode *linkName = CMangler_GetLinkName(function);
        if (linkName->number >= 0)
            CV_OutputFunction(function, uint32_t(linkName->number));
    }
}

void ObjGen_SetSourceFile(NameNode *file, uint32_t modificationTime, bool)
{
    COFF_SetSourceFile(file, modificationTime);
}

void ObjGen_AddLineNumber(NameNode *file, uint32_t line, uint32_t, uint32_t offsetOrRef)
{
    if (line == 0) {
        const ObjGenRef *r = ObjGen_GetRef(offsetOrRef);
        if (!r || r->kind != 1)
            fail("ObjGen_AddLineNumber", 1930);
        offsetOrRef = r->symbol;
    }
    G.linesRecorded = true;
    COFF_AddLine(G.code, file, line, offsetOrRef);
}

void ObjGen_WriteDataObject(Object *object, const void *data, ObjGenDataReloc *relocs, uint32_t size)
{
    // A name that has a symbol is not written twice; the first write stands.
    if (COFF_FindSymbol(CMangler_GetLinkName(object)) >= 0)
        return;
    // Const objects with this prefix are virtual tables and go to read-only data; the rest stay
    // writable.
    bool vtable =
        object->type && (object->qual & Q_CONST) && object->name && std::strncmp(object->name->text, "??_7", 4) == 0;
    writeDataToSection(object, data, relocs, size, false, vtable);
}

void ObjGen_WriteConstData(Object *object, const void *data, ObjGenDataReloc *relocs, uint32_t size)
{
    if (COFF_FindSymbol(CMangler_GetLinkName(object)) >= 0)
        return;
    writeDataToSection(object, data, relocs, size, false, true);
}

void ObjGen_WriteConstDataComdat(Object *object, const void *data, ObjGenDataReloc *relocs, uint32_t size)
{
    if (COFF_FindSymbol(CMangler_GetLinkName(object)) >= 0)
        return;
    // Forces a section of its own even for an object that can't be merged, which then gets
    // selection 1.
    writeDataToSection(object, data, relocs, size, true, true);
}

void ObjGen_SetSegmentName(int kind, const char *name)
{
    static const char *const kDefaults[8] = {nullptr, ".text", ".data", ".bss", nullptr, nullptr, ".CRT$XCU", ".rdata"};
    // Kinds 1, 2, 3, 6 and 7 have a name to set; others are ignored.
    if (kind < 0 || kind > 7 || !kDefaults[kind])
        return;
    // A null or empty name brings the default back.
    G.slots[kind] = NameTable_GetName(name && *name ? name : kDefaults[kind]);
    // Forgets the open section, so the next object opens one under the new name; what was placed
    // before stays where it is. Code needs no such step, as each function opens its own section.
    if (kind == 2)
        G.data = nullptr;
    else if (kind == 3)
        G.bss = nullptr;
    else if (kind == 7)
        G.rdata = nullptr;
}
