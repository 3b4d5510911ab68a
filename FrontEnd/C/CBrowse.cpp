/*
 * Collects a binary stream of declaration positions while a file is compiled and hands it over at
 * the end. CBrowse_Init writes the header, the Add functions append records, and CBrowse_Finish
 * adds the member functions still undefined, ends the stream and stores it. Most records go
 * straight to gData, but a class and its members are built in gClass and copied to gData in one
 * piece when the class ends, so other records cannot land in the middle of it. For nested classes
 * the enclosing gClass waits in the caller's CBrowseSaveArea, so begin and end calls must nest
 * strictly. Without a gData buffer, records are dropped.
 */
#include "FrontEnd/C/CBrowse.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/CPrepMacro.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/NameTable.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A null handle here means that nothing is being collected; active() tests just that.
HandleBuffer gData{};
HandleBuffer gClass{};  // the record of the class being defined
bool gClassIsCStruct = false;
// Member functions that had no definition when their class entry was written. CBrowse_Finish looks
// at them again, since a definition may have followed.
std::vector<Object *> gUndefined;
// Numbering starts at 1 because 0 in a record stands for a function without a number.
uint32_t gFunctionNumber = 1;

constexpr uint32_t kDataCapacity = 64 * 1024;
constexpr uint32_t kClassCapacity = 16 * 1024;
constexpr uint16_t kMaxName = 32000;

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CBrowse", line); }

bool active() { return gData.handle != nullptr; }

// Returns 0 for a missing file, one of another kind or one not flagged for browsing, so 0 serves
// both as "not browsed" and as the number written for such a file.
uint16_t fileNumber(const SourceFile *file)
{
    if (!file || file->kind != kSourceFileKindFile || !(file->flags & kSourceFileBrowse))
        return 0;
    return file->fileId;
}

// A record needs its token file browsed (and its input file too where
// `both`), a known start and an end not before it.
bool recordable(SourceFile *input, SourceFile *token, uint32_t start, uint32_t end, bool both)
{
    if (!active() || !fileNumber(token) || (both && !fileNumber(input)))
        return false;
    return start > 0 && end >= start;
}

// Writes a 16-bit length, the bytes and a closing zero that the length does not count: "abc" gives
// 3, then a, b, c, 0. A null or empty text gives the zero length alone, without a closing byte.
void name(HandleBuffer *b, const char *text)
{
    size_t length = text ? std::strlen(text) : 0;
    // Longer names are cut, so a length of 40000 is written as 32000 and the count fits its 16
    // bits.
    uint16_t n = length > kMaxName - 1 ? kMaxName : static_cast<uint16_t>(length);
    HandleBuffer_AppendWord(b, n);
    if (n) {
        HandleBuffer_AppendData(b, text, n);
        HandleBuffer_AppendByte(b, 0);
    }
}

// The full name counts only when it differs from the simple one.
void fullName(HandleBuffer *b, const char *simple, const char *full)
{
    name(b, full && std::strcmp(full, simple ? simple : "") ? full : nullptr);
}

// The order is fixed: kind at byte 0, file numbers at 1 and 3, start at 5, end at 9, then a zero
// long. closeClass patches the end by its position, so a change here must be made there too.
void head(HandleBuffer *b, uint8_t kind, SourceFile *input, SourceFile *token, uint32_t start, uint32_t end)
{
    HandleBuffer_AppendByte(b, kind);
    HandleBuffer_AppendWord(b, fileNumber(input));
    HandleBuffer_AppendWord(b, fileNumber(token));
    // Positions arrive as 1 + offset and are stored as offsets, so 1 becomes 0. A start of 0 would
    // wrap around, which is why callers check with recordable first.
    HandleBuffer_AppendLong(b, start - 1);
    HandleBuffer_AppendLong(b, end - 1);
    HandleBuffer_AppendLong(b, 0);
}

// An end at the `;` of a declaration (or the `,` after an enumerator) is
// moved past that one-character token.
uint32_t pastSeparator(uint32_t end, bool comma, uint32_t by)
{
    // This looks at the current token, so callers must come here before the parser reads past the
    // separator.
    if (CurTokenCode == ';' || (comma && CurTokenCode == ','))
        end += by;
    return end;
}

uint8_t accessCode(uint8_t access)
{
    switch (access) {
    case 0: return 4;
    case 1: return 1;
    case 2: return 2;
    default: return 0;
    }
}

// Null for anything but a function type with the method flag; callers take that as "not a member
// of a class".
MemberFunctionType *memberType(Object *object)
{
    Type *t = object->type;
    return t && t->kind == TK_FUNC && (static_cast<FunctionType *>(t)->flags & FUNC_FLAGS_METHOD)
               ? static_cast<MemberFunctionType *>(t)
               : nullptr;
}

// A member function's number, given the first time a record needs it.
uint32_t functionNumber(MemberFunctionType *mt, bool *fresh)
{
    *fresh = false;
    // The signed comparison treats 0 and values with the top bit set, such as 0xFFFFFFFF, as not
    // numbered yet. The number is kept in the type, so the class entry and the definition's record
    // carry the same one.
    if (static_cast<int32_t>(mt->funcid) <= 0) {
        mt->funcid = gFunctionNumber++;
        *fresh = true;
    }
    return mt->funcid;
}

// The diagnostic name of a variable as the browser lists it: decoration
// and import prefixes dropped, cut at the next '@'.
std::string variableFullName(Object *object)
{
    std::string full = CError_GetObjectName(object);
    if (full.size() >= 2 && (full[0] == '3' || full[0] == '4' || full[0] == '5') && full[1] == '@')
        full.erase(0, 2);
    // A mangled C++ name contains '@' as part of its encoding, so it is returned whole before the
    // trimming below could cut it.
    if (!full.empty() && full[0] == '?')
        return full;
    if (full.compare(0, 6, "__imp_") == 0)
        full.erase(0, 6);
    // One leading character goes before the search for '@'; otherwise "@count@4" would be cut to
    // nothing. For example "__imp__count@4" becomes "_count@4", then "count@4", and finally
    // "count".
    if (!full.empty() && (full[0] == '@' || full[0] == '_'))
        full.erase(0, 1);
    size_t at = full.find('@');
    if (at != std::string::npos)
        full.resize(at);
    if (full.size() > 2047)
        full.resize(2047);
    return full;
}

// Constructors and destructors are spelled from their class's name, and operators from the
// operator table. These cases come before the plain name, because the object's own name may be an
// internal one that means nothing to a reader.
std::string functionSimpleName(Object *object)
{
    FunctionType *ft = static_cast<FunctionType *>(object->type);
    MemberFunctionType *mt = memberType(object);
    ClassType *owner = mt ? mt->theclass : nullptr;
    if (owner && owner->name && (ft->flags & FUNC_FLAGS_CONSTRUCTOR))
        return owner->name->text;
    if (owner && owner->name && (ft->flags & FUNC_FLAGS_DESTRUCTOR)) {
        std::string n = std::string("~") + owner->name->text;
        if (n.size() > 255)
            n.resize(255);
        return n;
    }
    if (const char *op = CMangler_GetOperatorName(object->name))
        return op;
    if (CParser_IsInternalName(object->name))
        return CError_GetObjectName(object);
    return object->name->text;
}

// Ends the current class record and brings back the enclosing one. The record reaches gData only
// if it was really started and keep is set; the enclosing buffer is restored either way.
void closeClass(CBrowseSaveArea *save, bool keep, uint32_t end)
{
    if (!save)
        internal(__LINE__);
    if (!save->open)
        return;
    if (save->recorded && keep && gClass.handle && active()) {
        uint8_t *data = HandleBuffer_Data(&gClass);
        // The end was unknown when the head was written, so it is stored now over bytes 9 to 12,
        // lowest byte first: 0x1234 gives 34 12 00 00.
        for (int i = 0; i < 4; ++i)
            data[9 + i] = static_cast<uint8_t>(end >> (8 * i));
        HandleBuffer_AppendData(&gData, HandleBuffer_Data(&gClass), gClass.used);
        // The entries of a class are not counted in advance, so this byte marks where they stop.
        HandleBuffer_AppendByte(&gData, BROWSE_END);
    }
    // Free before restoring: the other way round, the enclosing class's buffer would be freed and
    // this one lost.
    HandleBuffer_Free(&gClass);
    gClass = save->saved;
    save->saved = {};
    save->open = false;
}

// Starts a class or struct record; false when the type gets none.
bool openClass(CBrowseSaveArea *save, DeclaratorInfo *info, NameNode *tag, bool cStruct)
{
    if (!save || !info)
        internal(__LINE__);
    // The enclosing buffer is put aside before any early return, so closeClass can restore it even
    // for a class that gets no record. Clearing gClass also makes the members of such a class be
    // dropped instead of being added to the enclosing record.
    save->saved = gClass;
    gClass = {};
    save->open = true;
    save->recorded = false;
    gClassIsCStruct = cStruct;
    uint32_t start = info->browseOffset;
    if (!active() || !tag || CParser_IsInternalName(tag) ||
        !recordable(info->browseFile, info->browseFile, start, start, true))
        return false;
    if (HandleBuffer_Init(&gClass, kClassCapacity) != 0)
        CError_Abort();
    save->recorded = true;
    // The start stands in for the end until closeClass patches it.
    head(&gClass, BROWSE_CLASS, info->browseFile, info->browseFile, start, start);
    name(&gClass, tag->text);
    return true;
}

bool classOpen() { return active() && gClass.handle; }

}  // namespace

// Covers a class body left without its end call: the half-built record is thrown away. After a
// normal end, open is false and nothing happens.
CBrowseSaveArea::~CBrowseSaveArea()
{
    if (open)
        closeClass(this, false, 0);
}

bool CBrowse_Active() { return active(); }

void CBrowse_Init(CompilerRequestState *request)
{
    if (!request)
        internal(__LINE__);
    // This stays null unless CBrowse_Finish stores a stream.
    request->objectData.browseData = nullptr;
    // The previous file's buffers went with its request (CBrowse_Free).
    gData = {};
    gClass = {};
    if (HandleBuffer_Init(&gData, kDataCapacity) != 0)
        CError_Abort();
    gUndefined.clear();
    gFunctionNumber = 1;
    // The fields below take 4 + 4 + 2 + 2 + 4 bytes and the padding 60, which makes the 76 of
    // kBrowseHeaderSize. CBrowse_Finish relies on that sum to tell an empty stream.
    HandleBuffer_AppendLong(&gData, kBrowseMagic);
    HandleBuffer_AppendLong(&gData, 2);
    HandleBuffer_AppendWord(&gData, copts.cplusplus ? 2 : 1);
    HandleBuffer_AppendWord(&gData, 0);
    HandleBuffer_AppendLong(&gData, 2);
    for (int i = 0; i < 60; ++i)
        HandleBuffer_AppendByte(&gData, 0);
}

// Drops the buffers without storing them and resets the numbering, so nothing carries over to the
// next file.
void CBrowse_Free(CompilerRequestState *request)
{
    if (!request)
        internal(__LINE__);
    HandleBuffer_Free(&gData);
    HandleBuffer_Free(&gClass);
    gUndefined.clear();
    gFunctionNumber = 1;
}

void CBrowse_Finish(CompilerRequestState *request)
{
    if (!request)
        internal(__LINE__);
    // With nothing after the header, no stream is stored and gData is left to CBrowse_Free.
    if (!active() || gData.used <= kBrowseHeaderSize)
        return;
    for (Object *object : gUndefined) {
        // The defined flag is tested again here because the function was queued at its
        // declaration, before a later definition could set it.
        if (!object->type || object->type->kind != TK_FUNC ||
            (static_cast<FunctionType *>(object->type)->flags & FUNC_FLAGS_DEFINED))
            continue;
        HandleBuffer_AppendByte(&gData, BROWSE_FUNCTION);
        // Such a function has no definition to point to, so both file numbers are 0 and a fixed
        // mark takes the place of the offsets. The rest follows the layout that CBrowse_AddEntry
        // writes.
        HandleBuffer_AppendWord(&gData, 0);
        HandleBuffer_AppendWord(&gData, 0);
        HandleBuffer_AppendLong(&gData, 0xFFFFFFFE);
        HandleBuffer_AppendLong(&gData, 0xFFFFFFFE);
        HandleBuffer_AppendLong(&gData, 0);
        std::string simple = functionSimpleName(object);
        name(&gData, simple.c_str());
        fullName(&gData, simple.c_str(), CError_GetObjectName(object));
        FunctionType *ft = static_cast<FunctionType *>(object->type);
        uint32_t flags = 0x8;
        if (object->qual & Q_INLINE)
            flags |= 0x80;
        if (object->sclass == SCLASS_STATIC)
            flags |= 0x2;
        (void)ft;
        HandleBuffer_AppendLong(&gData, flags);
        HandleBuffer_AppendLong(&gData, memberType(object) ? memberType(object)->funcid : 0);
    }
    // The end mark must go in before the stream is stored, and the buffer may be freed only after
    // that.
    HandleBuffer_AppendByte(&gData, BROWSE_END);
    Compiler_StoreBrowseData(request, &gData);
    HandleBuffer_Free(&gData);
}

void CBrowse_BeginClass(DeclaratorInfo *info, ClassType *tclass, CBrowseSaveArea *save)
{
    if (!tclass)
        internal(__LINE__);
    // Even when no record is started the save area is open, so the matching CBrowse_EndClass is
    // still needed to restore the enclosing class.
    if (!openClass(save, info, tclass->name, false))
        return;
    const char *display = CError_GetTypeName(tclass, 0, 0);
    fullName(&gClass, tclass->name->text, display);
    HandleBuffer_AppendLong(&gClass, 0);
    uint8_t count = 0;
    // The count precedes the bases in the record, so the list is walked once to count and again to
    // write.
    for (BaseClassRecord *b = tclass->bases; b; b = b->next)
        ++count;
    HandleBuffer_AppendByte(&gClass, count);
    for (BaseClassRecord *b = tclass->bases; b; b = b->next) {
        HandleBuffer_AppendByte(&gClass, accessCode(b->access));
        HandleBuffer_AppendByte(&gClass, b->isVirtual ? 1 : 0);
        const char *text = CError_GetTypeName(b->base, 0, 0);
        // Leading digits of the type's display name are not part of the listed name: "3Foo" is
        // written as "Foo".
        while (text && std::isdigit(static_cast<unsigned char>(*text)))
            ++text;
        name(&gClass, text);
    }
}

void CBrowse_EndClass(uint32_t end, CBrowseSaveArea *save)
{
    // A `;` right after the class belongs to its range, but the end is not moved beyond the length
    // of the file.
    if (CurTokenCode == ';') {
        SourceFile *file = CPrep_BrowserCurrentFile();
        if (file && end < file->length)
            ++end;
    }
    closeClass(save, true, end);
}

void CBrowse_BeginStruct(DeclaratorInfo *info, StructType *tstruct, CBrowseSaveArea *save)
{
    if (!tstruct)
        internal(__LINE__);
    if (!openClass(save, info, tstruct->tag, true))
        return;
    name(&gClass, nullptr);
    HandleBuffer_AppendLong(&gClass, 0);
}

void CBrowse_EndStruct(uint32_t end, CBrowseSaveArea *save) { closeClass(save, true, end); }

// A data entry starts with 1 and a member function's entry with 0, which tells the two apart
// inside a class record. Members without a known start are left out.
void CBrowse_AddDataMember(NameNode *member, uint8_t access, uint32_t start, uint32_t end)
{
    end = pastSeparator(end, false, 1);
    if (!classOpen() || start == 0 || end < start)
        return;
    HandleBuffer_AppendByte(&gClass, 1);
    HandleBuffer_AppendByte(&gClass, accessCode(access));
    HandleBuffer_AppendLong(&gClass, 0);
    HandleBuffer_AppendLong(&gClass, start - 1);
    HandleBuffer_AppendLong(&gClass, end - 1);
    name(&gClass, member ? member->text : nullptr);
}

void CBrowse_AddStaticDataMember(Object *object, uint32_t start, uint32_t end)
{
    if (!object)
        internal(__LINE__);
    end = pastSeparator(end, false, 1);
    if (!classOpen() || start == 0 || end < start)
        return;
    HandleBuffer_AppendByte(&gClass, 1);
    HandleBuffer_AppendByte(&gClass, accessCode(object->access));
    // The value 2 marks a static member; ordinary data members write 0 in this place.
    HandleBuffer_AppendLong(&gClass, 2);
    HandleBuffer_AppendLong(&gClass, start - 1);
    HandleBuffer_AppendLong(&gClass, end - 1);
    name(&gClass, object->name->text);
}

// The entry holds no name, just the number that the function's own record repeats, so the two can
// be matched. That record comes from CBrowse_AddEntry or, for a function left undefined, from
// CBrowse_Finish.
void CBrowse_AddMemberFunction(Object *object, uint32_t start, uint32_t end)
{
    if (!object)
        internal(__LINE__);
    MemberFunctionType *mt = static_cast<MemberFunctionType *>(object->type);
    // These checks come before the numbering, so a function that is left out here does not use up
    // a number.
    if (!classOpen() || start == 0 || end < start || !mt || mt->kind != TK_FUNC ||
        (mt->flags & FUNC_FLAGS_COMPILER_GENERATED))
        return;
    uint32_t flags = 0;
    if (object->datatype == DATA_KIND_VFUNCTION)
        flags |= 0x400;
    if (mt->flags & FUNC_FLAGS_PURE)
        flags |= 0x1;
    // A method whose type is not that of a true member function has no object to work on, so it
    // gets the static bit.
    if (!CDecl_IsMemberFunctionType(mt))
        flags |= 0x2;
    if (mt->flags & FUNC_FLAGS_CONSTRUCTOR)
        flags |= 0x800;
    if (mt->flags & FUNC_FLAGS_DESTRUCTOR)
        flags |= 0x1000;
    bool fresh = false;
    uint32_t number = functionNumber(mt, &fresh);
    // Queued only when the number is new, so a function is listed at most once even if it is
    // entered again.
    if (fresh && !((mt->flags & FUNC_FLAGS_DEFINED) && mt->funcid != 0xFFFFFFFF))
        gUndefined.push_back(object);
    HandleBuffer_AppendByte(&gClass, 0);
    HandleBuffer_AppendByte(&gClass, accessCode(object->access));
    HandleBuffer_AppendLong(&gClass, flags);
    HandleBuffer_AppendLong(&gClass, number);
    HandleBuffer_AppendLong(&gClass, start - 1);
    HandleBuffer_AppendLong(&gClass, end - 1);
}

void CBrowse_AddStructMember(StructField *member, uint32_t start, uint32_t end)
{
    if (!member)
        internal(__LINE__);
    end = pastSeparator(end, false, 1);
    if (!classOpen() || start == 0 || end < start)
        return;
    HandleBuffer_AppendByte(&gClass, 1);
    // Plain struct members have no access of their own; 4 is what accessCode gives for access 0.
    HandleBuffer_AppendByte(&gClass, 4);
    HandleBuffer_AppendLong(&gClass, 0);
    HandleBuffer_AppendLong(&gClass, start - 1);
    HandleBuffer_AppendLong(&gClass, end - 1);
    name(&gClass, member->name ? member->name->text : nullptr);
}

void CBrowse_AddEntry(Object *function, SourceFile *inputFile, SourceFile *tokenFile, uint32_t start, uint32_t end)
{
    if (!function)
        internal(__LINE__);
    if (!function->type || function->type->kind != TK_FUNC)
        internal(__LINE__);
    FunctionType *ft = static_cast<FunctionType *>(function->type);
    if ((ft->flags & (FUNC_FLAGS_COMPILER_GENERATED | 0x200)) && !fileNumber(tokenFile))
        return;
    // The end is moved on by one, but not past the end of the token file.
    if (tokenFile && end < tokenFile->length)
        ++end;
    if (!recordable(inputFile, tokenFile, start, end, true))
        return;
    head(&gData, BROWSE_FUNCTION, inputFile, tokenFile, start, end);
    std::string simple = functionSimpleName(function);
    name(&gData, simple.c_str());
    fullName(&gData, simple.c_str(), CError_GetObjectName(function));
    uint32_t flags = 0;
    if (function->qual & Q_INLINE)
        flags |= 0x80;
    if (function->qual & Q_PASCAL)
        flags |= 0x100;
    if (function->qual & Q_ASM)
        flags |= 0x200;
    if (function->sclass == SCLASS_STATIC)
        flags |= 0x2;
    // A function outside a class keeps 0. A member reuses the number from its class entry or gets
    // one now; it is not queued in gUndefined, since this record already describes it.
    uint32_t number = 0;
    if (MemberFunctionType *mt = memberType(function)) {
        flags |= 0x8;
        bool fresh = false;
        number = functionNumber(mt, &fresh);
    }
    HandleBuffer_AppendLong(&gData, flags);
    HandleBuffer_AppendLong(&gData, number);
}

void CBrowse_AddVariable(Object *object, SourceFile *inputFile, SourceFile *tokenFile, uint32_t start, uint32_t end)
{
    if (!object)
        internal(__LINE__);
    end = pastSeparator(end, false, 1);
    // Only the token file has to be browsed here. An input file that is not browsed is written as
    // number 0.
    if (!recordable(inputFile, tokenFile, start, end, false))
        return;
    // A const variable counts as a constant only when its value is known as well, as with `const
    // int n = 5`; one set at run time stays a variable.
    bool constant = CParser_IsConstType(object->type, object->qual) && (object->qual & Q_VALUE_KNOWN);
    head(&gData, constant ? BROWSE_CONSTANT : BROWSE_VARIABLE, inputFile, tokenFile, start, end);
    name(&gData, object->name->text);
    std::string full = variableFullName(object);
    fullName(&gData, object->name->text, full.c_str());
    HandleBuffer_AppendLong(&gData, object->sclass == SCLASS_STATIC ? 2 : 0);
}

namespace {

// Shared by typedefs, enumerations and enumerators. An entity without a name gets no record, and
// the full name is built from the scope, so it is left empty where it adds nothing to the simple
// one.
void scopedRecord(uint8_t kind, ScopeRecord *scope, NameNode *entity, SourceFile *inputFile, SourceFile *tokenFile,
                  uint32_t start, uint32_t end)
{
    if (!entity || !recordable(inputFile, tokenFile, start, end, false))
        return;
    head(&gData, kind, inputFile, tokenFile, start, end);
    name(&gData, entity->text);
    fullName(&gData, entity->text, CError_GetQualifiedName(scope, entity));
}

}  // namespace

void CBrowse_AddTypedef(ScopeRecord *scope, NameNode *entity, SourceFile *inputFile, SourceFile *tokenFile,
                        uint32_t start, uint32_t end)
{
    scopedRecord(BROWSE_TYPEDEF, scope, entity, inputFile, tokenFile, start, end);
}

void CBrowse_AddEnum(ScopeRecord *scope, NameNode *entity, SourceFile *inputFile, SourceFile *tokenFile, uint32_t start,
                     uint32_t end)
{
    // An enumeration with an internal name has nothing useful to list; a null name is caught in
    // scopedRecord.
    if (entity && CParser_IsInternalName(entity))
        return;
    scopedRecord(BROWSE_ENUM, scope, entity, inputFile, tokenFile, start, end);
}

void CBrowse_AddEnumerator(ScopeRecord *scope, NameNode *entity, SourceFile *inputFile, SourceFile *tokenFile,
                           uint32_t start, uint32_t end)
{
    // In `A, B` the current token after A is the comma, so A's end grows by one to take it in.
    end = pastSeparator(end, true, 1);
    scopedRecord(BROWSE_CONSTANT, scope, entity, inputFile, tokenFile, start, end);
}

void CBrowse_AddClassTemplate(ClassType *templ, SourceFile *file, uint32_t start, uint32_t end)
{
    if (!templ)
        internal(__LINE__);
    if (!recordable(file, file, start, end, true))
        return;
    head(&gData, BROWSE_TEMPLATE, file, file, start, end);
    name(&gData, CError_GetTypeName(templ, 0, 0));
    name(&gData, nullptr);
    // The last byte tells the template kinds apart: 0 for a class template, 1 for a function
    // template.
    HandleBuffer_AppendByte(&gData, 0);
}

void CBrowse_AddFunctionTemplate(Object *function, SourceFile *file, uint32_t start, uint32_t end)
{
    if (!function || !function->name)
        internal(__LINE__);
    if (!recordable(file, file, start, end, true))
        return;
    head(&gData, BROWSE_TEMPLATE, file, file, start, end);
    name(&gData, function->name->text);
    fullName(&gData, function->name->text, CError_GetObjectName(function));
    HandleBuffer_AppendByte(&gData, 1);
}

void CBrowse_AddMacro(MacroRecord *macro, SourceFile *file, uint32_t start, uint32_t end)
{
    if (!macro)
        internal(__LINE__);
    if (!recordable(file, file, start, end, true))
        return;
    head(&gData, BROWSE_MACRO, file, file, start, end);
    name(&gData, macro->name ? macro->name->text : nullptr);
    // A macro belongs to no scope, so its full name is written as empty.
    name(&gData, nullptr);
}
