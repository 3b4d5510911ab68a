// The object generator: the one interface through which code, data, labels,
// line numbers and relocations reach the file's COFF object. References name
// targets before they have symbols; relocations are queued and resolved when
// the file is finished.
#pragma once

#include <cstdint>
#include <vector>

struct COFFSection;
struct NameNode;
struct Object;

// A reference-table entry; its index is the link id code and data use.
struct ObjGenRef {
    uint8_t kind;          // 0 section position, 1 COFF symbol, 2 external code name, 3 external data name, 4 common
    uint32_t value;        // kind 0: offset in the section; kind 4: size
    COFFSection *section;  // kind 0
    uint32_t symbol;       // kind 1
    const char *name;      // kinds 2 to 4
};

struct ObjGenReloc {
    ObjGenReloc *next;
    COFFSection *section;
    uint32_t offset;
    uint32_t reference;
    uint8_t width;
    uint8_t kind;  // 0 DIR32, 1 REL32, 2 SECREL, 3 SECTION, 4 ABSOLUTE, 5 DIR16, 6 REL16, 7 undefined
};

// A relocation inside a data object's bytes.
struct ObjGenDataReloc {
    ObjGenDataReloc *next;
    uint32_t offset;
    Object *target;
    int32_t addend;
};

struct COFFImageSums;
struct CompilerRequestState;

void ObjGen_Setup();
// Writes the object image; only called when the file compiled without errors.
// `sums`, when given, receives the code and data sizes of the image.
std::vector<uint8_t> ObjGen_Finish(COFFImageSums *sums = nullptr);
// The per-file compile's form: the image becomes the request's object data
// (ObjGenOutput.cpp).
void ObjGen_Finish(CompilerRequestState *state);
void ObjGen_Cleanup();

// The code section of the function being generated.
COFFSection *ObjGen_CurrentCodeSection();
std::vector<uint8_t> *ObjGen_GetSectionData(COFFSection *section);
void ObjGen_AppendSectionData(COFFSection *section, const void *bytes, uint32_t n);
uint32_t ObjGen_GetSectionSize(COFFSection *section);
void ObjGen_SetSectionSize(COFFSection *section, uint32_t size);
COFFSection *ObjGen_CreateAssociatedSection(const char *sectionName, COFFSection *owner, const char *symbolName,
                                            uint32_t alignment, bool writable);
uint32_t ObjGen_AddLiteralData(uint32_t size, const void *bytes, uint32_t alignment);
uint32_t ObjGen_AddAlignedData(uint32_t size, const void *bytes, uint32_t alignment);

uint32_t ObjGen_AddObjectRef(COFFSection *section);
uint32_t ObjGen_AddNameRef(const char *name);
uint32_t ObjGen_AddExternRef(const char *name);
uint32_t ObjGen_AddCommonRef(const char *name, uint32_t size);
uint32_t ObjGen_DeclareCodeLabel(Object *function, uint32_t offset, Object *label);
const ObjGenRef *ObjGen_GetRef(uint32_t index);

void ObjGen_AddReloc(COFFSection *section, uint32_t offset, uint32_t reference, uint8_t width, uint8_t kind);

COFFSection *ObjGen_BeginFunction(Object *function);
void ObjGen_EndFunctionHook();
void ObjGen_EndFunction(Object *function);
void ObjGen_SetSourceFile(NameNode *file, uint32_t modificationTime, bool unused);
void ObjGen_AddLineNumber(NameNode *file, uint32_t line, uint32_t unused, uint32_t offsetOrRef);

void ObjGen_WriteDataObject(Object *object, const void *data, ObjGenDataReloc *relocs, uint32_t size);
void ObjGen_WriteConstData(Object *object, const void *data, ObjGenDataReloc *relocs, uint32_t size);
void ObjGen_WriteConstDataComdat(Object *object, const void *data, ObjGenDataReloc *relocs, uint32_t size);
void ObjGen_SetSegmentName(int kind, const char *name);
