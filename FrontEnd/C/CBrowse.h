// Browse information: where each function, variable, class, struct, union,
// macro, enumeration, typedef, constant and template of the browsed files is
// declared, as one binary stream per compiled file that the plug-in entry
// hands to the framework with the object data. Positions given by callers
// are 1 + the byte offset in the file (0: unknown); files are those of the
// preprocessor whose browse flag and browse file number are set.
#pragma once

#include <cstdint>

#include "FrontEnd/Common/HandleBuffer.h"

struct CompilerRequestState;
struct DeclaratorInfo;
struct MacroRecord;
struct NameNode;
struct Object;
struct ScopeRecord;
struct SourceFile;
struct StructField;
struct StructType;
struct ClassType;
struct ObjMemberVar;

// Record kinds of the stream.
enum : uint8_t {
    BROWSE_FUNCTION = 0,
    BROWSE_VARIABLE = 1,
    BROWSE_CLASS = 2,
    BROWSE_MACRO = 3,
    BROWSE_ENUM = 4,
    BROWSE_TYPEDEF = 5,
    BROWSE_CONSTANT = 6,
    BROWSE_TEMPLATE = 7,
    BROWSE_END = 0xFF,
};
inline constexpr uint32_t kBrowseMagic = 0xBEABBAEB;
inline constexpr uint32_t kBrowseHeaderSize = 76;

// Where the record of an enclosing class waits while a nested one is built;
// a record still open when its area goes (an error left the body) is
// dropped and the enclosing one comes back.
struct CBrowseSaveArea {
    HandleBuffer saved{};
    bool open = false;
    bool recorded = false;
    ~CBrowseSaveArea();
};

void CBrowse_Init(CompilerRequestState *request);
void CBrowse_Free(CompilerRequestState *request);
void CBrowse_Finish(CompilerRequestState *request);
// True while the file's browse data is being collected.
bool CBrowse_Active();

void CBrowse_BeginClass(DeclaratorInfo *info, ClassType *tclass, CBrowseSaveArea *save);
void CBrowse_EndClass(uint32_t end, CBrowseSaveArea *save);
void CBrowse_BeginStruct(DeclaratorInfo *info, StructType *tstruct, CBrowseSaveArea *save);
void CBrowse_EndStruct(uint32_t end, CBrowseSaveArea *save);
void CBrowse_AddDataMember(NameNode *name, uint8_t access, uint32_t start, uint32_t end);
void CBrowse_AddStaticDataMember(Object *object, uint32_t start, uint32_t end);
void CBrowse_AddMemberFunction(Object *object, uint32_t start, uint32_t end);
void CBrowse_AddStructMember(StructField *member, uint32_t start, uint32_t end);
void CBrowse_AddEntry(Object *function, SourceFile *inputFile, SourceFile *tokenFile, uint32_t start, uint32_t end);
void CBrowse_AddVariable(Object *object, SourceFile *inputFile, SourceFile *tokenFile, uint32_t start, uint32_t end);
void CBrowse_AddTypedef(ScopeRecord *scope, NameNode *name, SourceFile *inputFile, SourceFile *tokenFile,
                        uint32_t start, uint32_t end);
void CBrowse_AddEnum(ScopeRecord *scope, NameNode *name, SourceFile *inputFile, SourceFile *tokenFile, uint32_t start,
                     uint32_t end);
void CBrowse_AddEnumerator(ScopeRecord *scope, NameNode *name, SourceFile *inputFile, SourceFile *tokenFile,
                           uint32_t start, uint32_t end);
// A class template's or a function template's declaration, from its
// `template` to its end, in the file that holds it.
void CBrowse_AddClassTemplate(ClassType *templ, SourceFile *file, uint32_t start, uint32_t end);
void CBrowse_AddFunctionTemplate(Object *function, SourceFile *file, uint32_t start, uint32_t end);
void CBrowse_AddMacro(MacroRecord *macro, SourceFile *file, uint32_t start, uint32_t end);
