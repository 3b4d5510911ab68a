// Symbolic (.SYM) debug records of a file: the ".SYM$DBG" section (header,
// source-file, function and data-object records, then the type records of
// SymObj) and its ".SYM$NAM" name table. Every number is big-endian; source
// positions are byte offsets into the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct NameNode;
struct Object;

void SymGen_Init();
// Once per file, when `sym` and `syminfo` are on.
void SymGen_BeginFile();
bool SymGen_Started();
// The file's name index of `name` (from 1, in order of first use).
uint32_t SymGen_GetNameIndex(NameNode *name);
// The kind-3 record: null names the main file; `time` counts from 1904.
void SymGen_FileRecord(NameNode *file, uint32_t time);
// The kind-1 record of a function in code section `section`, whose text
// begins at `sourceOffset`.
void SymGen_BeginFunction(Object *function, uint16_t section, uint32_t sourceOffset);
bool SymGen_FunctionOpen();
// A line entry while a function record is open; a code offset of
// 0xFFFFFFFF is the end entry. Entries whose source offset is 0 or repeats
// the previous one are dropped.
void SymGen_AddLine(uint32_t sourceOffset, uint32_t codeOffset);
void SymGen_AddCodeSize(uint32_t size);
// The contained variables of the function; closes its record.
void SymGen_ContainedVars(int flag);
// The kind-2 record of a placed data object; `offset` is the name index of
// its link name when `section` is 0 (a common symbol).
void SymGen_DataObject(Object *object, uint16_t section, bool internal, uint32_t offset);
// Creates ".SYM$DBG" and ".SYM$NAM".
void SymGen_FinishFile();
void SymGen_Cleanup();

// For SymObj: the type buffer, the type counter and the big-endian writers.
std::vector<uint8_t> &SymGen_TypeBuffer();
int32_t SymGen_NextTypeID();
void SymGen_Put16(std::vector<uint8_t> &b, uint32_t v);
void SymGen_Put32(std::vector<uint8_t> &b, uint32_t v);
void SymGen_Set16(std::vector<uint8_t> &b, size_t at, uint32_t v);
