/*
 * Collects the debug records of one file in memory and writes them out as two sections at the end.
 * Starting a file reserves the header; the file, function and data-object calls then append
 * big-endian records to one byte buffer, while type records gather in a second. Records refer to
 * names by an index into a table that grows on first use and becomes the second section. A
 * function's record is built in steps, from begin through lines and code size to the contained
 * variables, which close it. All of this shares one static state, so one file can be in progress
 * at a time.
 */
#include "BackEnd/x86/Sym/SymGen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "BackEnd/Common/Coff/COFF.h"
#include "BackEnd/x86/CodeGen/LocalScopes.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/Sym/SymObj.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr const char *kSource = "BackEnd/x86/Sym/SymGen";
constexpr uint32_t kHeaderSize = 32;

// Assigning a fresh State is the whole reset. Name nodes and objects are held by bare pointer and
// must outlive the file being written.
struct State {
    bool started = false;
    bool functionOpen = false;
    Object *function = nullptr;
    std::vector<uint8_t> records;
    std::vector<uint8_t> types;
    // Type IDs run downwards from -1, so a counter still at -1 means that none was handed out.
    int32_t typeCounter = -1;
    std::unordered_map<NameNode *, uint32_t> index;
    std::vector<NameNode *> names;  // by index - 1
    uint32_t lastSource = 0;
    // Statics placed while a function was compiled, for its variables.
    std::vector<std::pair<Object *, Object *>> localStatics;  // {function, static}
} Y;

// Runs twice: first on an empty buffer to reserve the 32 bytes, then at the end to overwrite them
// with the final counts. The fields must keep adding up to kHeaderSize, because that many bytes
// are copied.
void writeHeader()
{
    std::vector<uint8_t> h;
    h.insert(h.end(), {'S', 'Y', 'M', 'H'});
    SymGen_Put32(h, uint32_t(Y.records.size()));
    // The complement turns the counter into a count: after IDs -1, -2 and -3 it stands at -4, and
    // ~(-4) is 3.
    SymGen_Put32(h, uint32_t(~Y.typeCounter));
    SymGen_Put32(h, SymObj_UnnamedCount());
    h.insert(h.end(), 16, 0);
    if (Y.records.size() < kHeaderSize)
        Y.records.resize(kHeaderSize);
    std::memcpy(Y.records.data(), h.data(), kHeaderSize);
}

bool isSignedType(const Type *t)
{
    if (!t || t->kind != TK_INT)
        return true;
    switch (static_cast<const IntegralType *>(t)->integral & 0xFF) {
    case IT_UCHAR:
    case IT_USHORT:
    case IT_UINT:
    case IT_ULONG:
    case IT_ULONGLONG:
    case IT_BOOL:
    case IT_WCHAR_T: return false;
    case IT_CHAR: return !copts.unsigned_char;
    default: return true;
    }
}

// One contained-variable entry; false when the storage is not listed.
bool putVariable(const std::string &name, int32_t type, uint8_t kind, int32_t value)
{
    uint8_t inMemory, storage;
    switch (kind) {
    case ObjLocEBPFrame:
        inMemory = 1;
        storage = 2;
        break;  // frame relative
    case ObjLocESPFrame:
        inMemory = 1;
        storage = 3;
        break;  // stack relative
    case ObjLocRegister:
        inMemory = 0;
        storage = 0;
        break;
    default: return false;
    }
    SymGen_Put32(Y.records, SymGen_GetNameIndex(NameTable_GetName(name.c_str())));
    SymGen_Put32(Y.records, uint32_t(type));
    Y.records.push_back(inMemory);
    Y.records.push_back(storage);
    SymGen_Put32(Y.records, uint32_t(value));
    return true;
}

}  // namespace

void SymGen_Put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void SymGen_Put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

void SymGen_Set16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

std::vector<uint8_t> &SymGen_TypeBuffer() { return Y.types; }

int32_t SymGen_NextTypeID() { return Y.typeCounter--; }

void SymGen_Init()
{
    Y = State();
    SymObj_Init();
}

bool SymGen_Started() { return Y.started; }

void SymGen_BeginFile()
{
    if (Y.started || !copts.sym || !copts.syminfo)
        return;
    // The reset has to come before the flag is set, and the header before any record, since it
    // occupies the start of the buffer.
    Y = State();
    Y.started = true;
    Y.records.reserve(5000);
    Y.types.reserve(5000);
    writeHeader();
    SymObj_Init();
}

uint32_t SymGen_GetNameIndex(NameNode *name)
{
    if (!name)
        return 0;
    // The key is the node's address, not its text, so callers pass names through NameTable_GetName
    // to share one index per spelling. Index 0 stays free to mean no name.
    auto it = Y.index.find(name);
    if (it != Y.index.end())
        return it->second;
    Y.names.push_back(name);
    uint32_t n = uint32_t(Y.names.size());
    Y.index.emplace(name, n);
    return n;
}

void SymGen_FileRecord(NameNode *file, uint32_t time)
{
    if (!Y.started)
        return;
    SymGen_Put16(Y.records, 3);
    SymGen_Put32(Y.records, file ? SymGen_GetNameIndex(file) : 0);
    // The time is present only with a name, so this record is 6 bytes for the main file and 10 for
    // others.
    if (file)
        SymGen_Put32(Y.records, time);
}

void SymGen_BeginFunction(Object *function, uint16_t section, uint32_t sourceOffset)
{
    if (!Y.started || !function)
        return;
    NameNode *name = function->name;
    // Functions with C++ linkage, except main, are listed under their display name; a null or
    // empty one falls back to the plain name.
    if ((function->qual & Q_CPP_LINKAGE) && function->name && std::strcmp(function->name->text, "main") != 0) {
        const char *display = CError_GetObjectName(function);
        if (display && *display)
            name = NameTable_GetName(display);
    }
    SymGen_Put16(Y.records, 1);
    SymGen_Put32(Y.records, SymGen_GetNameIndex(name));
    // The section takes four bytes here but two in a data-object record.
    SymGen_Put32(Y.records, section);
    SymGen_Put32(Y.records, sourceOffset);
    Y.functionOpen = true;
    Y.function = function;
    // The first statement often begins where the function's record says it
    // does; it still gets its entry.
    Y.lastSource = 0;
}

bool SymGen_FunctionOpen() { return Y.functionOpen; }

void SymGen_AddLine(uint32_t sourceOffset, uint32_t codeOffset)
{
    if (!Y.functionOpen)
        return;
    // Only the low 28 bits are kept and compared, so 0x10000005 counts as 5. The end entry skips
    // the filter below and leaves lastSource alone.
    sourceOffset &= 0x0FFFFFFF;
    if (codeOffset != 0xFFFFFFFF) {
        if (!sourceOffset || sourceOffset == Y.lastSource)
            return;
        Y.lastSource = sourceOffset;
    }
    SymGen_Put32(Y.records, codeOffset);
    SymGen_Put32(Y.records, sourceOffset);
}

void SymGen_AddCodeSize(uint32_t size)
{
    if (Y.functionOpen)
        SymGen_Put32(Y.records, size);
}

void SymGen_ContainedVars(int flag)
{
    if (!Y.functionOpen)
        return;
    // Lines and code size arriving after this are ignored. Y.function stays set, as the search for
    // local statics below still needs it.
    Y.functionOpen = false;
    // A zero count is written first and patched at the end, when the number of entries is known.
    // With a nonzero flag the zero stands and no entry follows.
    size_t countAt = Y.records.size();
    SymGen_Put16(Y.records, 0);
    if (flag)
        return;
    uint32_t count = 0;
    auto describe = [&](Object *v) {
        const char *own = v->name ? v->name->text : "";
        if (own[0] == '@' || v->datatype != DATA_KIND_LOCAL)
            return;
        if (!StackFrame_HasObjectLocation(v) || !StackFrame_IsObjectLocationValid(v))
            return;
        ObjLocation loc;
        StackFrame_GetObjectLocation(v, &loc);
        uint32_t size = v->type ? v->type->size : 0;
        if (StackFrame_IsLocationContiguous(loc, size)) {
            int32_t type = SymObj_GetVarTypeID(own, v->type);
            count += putVariable(own, type, loc.kind[0], loc.value[0]);
            return;
        }
        // A value not held in one contiguous place is listed as two halves, which works only for 8
        // bytes: x becomes x@lo and x@hi. The low half is always type 2; the high half is type 3
        // when the value is signed.
        if (size != 8) {
            MlInternalError(1, nullptr, kSource, "SymGen_ContainedVars", 467);
            return;
        }
        // Leaves room for the three-character suffix: 252 + 3 gives 255 at most.
        std::string cut = std::string(own).substr(0, 252);
        count += putVariable(cut + "@lo", 2, loc.kind[0], loc.value[0]);
        count += putVariable(cut + "@hi", isSignedType(v->type) ? 3 : 2, loc.kind[1], loc.value[1]);
    };
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        describe(a->object);
    for (ObjectList *l = CFunc_Locals; l; l = l->next)
        describe(l->object);
    // The local statics: placed while the function was compiled, in the
    // locals' list or in the scopes.
    std::vector<Object *> statics;
    for (auto &[owner, object] : Y.localStatics)
        if (owner == Y.function)
            statics.push_back(object);
    for (ObjectList *l = CFunc_Locals; l; l = l->next)
        statics.push_back(l->object);
    std::vector<LocalScope *> scopes;
    if (CodeGen_ScopeRoot)
        scopes.push_back(CodeGen_ScopeRoot);
    // The vector serves as a queue: children are appended while it is walked, so outer scopes come
    // before inner ones. Indexing is required, because push_back may invalidate iterators.
    for (size_t k = 0; k < scopes.size(); ++k) {
        std::vector<Object *> here;
        // Inserting at the front reverses the scope's linked list.
        for (LocalScopeObject *o = scopes[k]->objects; o; o = o->next)
            here.insert(here.begin(), o->object);
        for (Object *o : here)
            if (std::find(statics.begin(), statics.end(), o) == statics.end())
                statics.push_back(o);
        for (LocalScope *c = scopes[k]->firstChild; c; c = c->nextSibling)
            scopes.push_back(c);
    }
    for (Object *v : statics) {
        if (v->datatype != DATA_KIND_DATA || (v->qual & Q_THREAD))
            continue;
        NameNode *link = CMangler_GetLinkName(v);
        const char *own = v->name ? v->name->text : "";
        if (own[0] == '@' || std::strncmp(link->text, "??_R0", 5) == 0 || std::strncmp(link->text, "??_7", 4) == 0)
            continue;
        std::string name = own;
        // A static's name loses its last '$' and what follows, so count$12 is listed as count; a
        // name whose only '$' is its first character stays whole.
        if (v->sclass == SCLASS_STATIC) {
            size_t dollar = name.rfind('$');
            if (dollar != std::string::npos && dollar > 0)
                name.erase(dollar);
        }
        int32_t type = SymObj_GetVarTypeID(name.c_str(), v->type);
        SymGen_Put32(Y.records, SymGen_GetNameIndex(NameTable_GetName(name.c_str())));
        SymGen_Put32(Y.records, uint32_t(type));
        // Same 14-byte layout as the frame and register entries, but storage 1 is followed by the
        // link name's index instead of an offset.
        Y.records.push_back(0);
        Y.records.push_back(1);
        SymGen_Put32(Y.records, SymGen_GetNameIndex(link));
        ++count;
    }
    if (count > 0xFFFF)
        count = 0xFFFF;
    SymGen_Set16(Y.records, countAt, count);
}

void SymGen_DataObject(Object *object, uint16_t section, bool internal, uint32_t offset)
{
    if (!Y.started || !object || (object->qual & Q_THREAD))
        return;
    std::string name = object->name ? object->name->text : "";
    if (object->sclass == SCLASS_STATIC) {
        size_t dollar = name.rfind('$');
        if (dollar != std::string::npos)
            name.erase(dollar);
    }
    // Remembers the owner, so that the function's contained variables can pick out this static
    // later.
    if (CScope_CurrentFunction && object->sclass == SCLASS_STATIC)
        Y.localStatics.push_back({CScope_CurrentFunction, object});
    SourceRef raw{}, flat{};
    CPrep_GetCurrentSourceRef(&raw, &flat);
    int32_t type = SymObj_GetVarTypeID(name.c_str(), object->type);
    // Indexes follow first use, so asking for the link name's index before this one could change
    // the numbering in the output.
    uint32_t nameIndex = SymGen_GetNameIndex(NameTable_GetName(name.c_str()));
    if (!section)
        offset = SymGen_GetNameIndex(CMangler_GetLinkName(object));
    SymGen_Put16(Y.records, 2);
    SymGen_Put32(Y.records, nameIndex);
    SymGen_Put32(Y.records, uint32_t(type));
    SymGen_Put32(Y.records, flat.source && flat.source != SourceRef_NoPosition() ? SourceRef_Offset(flat) : 0);
    SymGen_Put16(Y.records, section);
    Y.records.push_back(internal ? 1 : 0);
    Y.records.push_back(0);
    SymGen_Put32(Y.records, offset);
}

void SymGen_FinishFile()
{
    if (!Y.started)
        return;
    // Has to precede the header, whose type and unnamed counts are read from the current state.
    SymObjTypeNameClose();
    writeHeader();
    COFFSection *dbg = COFF_CreateSection(".SYM$DBG", 0x00100A00, 0, 0);
    std::vector<uint8_t> *d = COFF_GetSectionData(dbg);
    d->insert(d->end(), Y.records.begin(), Y.records.end());
    if (Y.typeCounter != -1)
        d->insert(d->end(), Y.types.begin(), Y.types.end());
    COFFSection *nam = COFF_CreateSection(".SYM$NAM", 0x00100A00, 0, 0);
    std::vector<uint8_t> *n = COFF_GetSectionData(nam);
    // The stored number is one more than the count of names, matching indexes that start at 1.
    SymGen_Put32(*n, uint32_t(Y.names.size() + 1));
    for (NameNode *name : Y.names) {
        // Each name is the low 13 bits of its hash in two bytes, then the text with its
        // terminating zero.
        SymGen_Put16(*n, name->hash & 0x1FFF);
        n->insert(n->end(), name->text, name->text + std::strlen(name->text) + 1);
    }
    // Pads to an even size: one name "ab" gives 4 + 2 + 3 = 9 bytes, so one zero is added.
    if (n->size() & 1)
        n->push_back(0);
    Y.started = false;
}

void SymGen_Cleanup()
{
    Y = State();
    SymObj_Init();
}
