// The template instance database: with the instance manager on, the
// compiles of one target share a file (default "kxinst.db") that records,
// per link name of an inline function or function template instance, which
// units need it and which unit defines it, so that only one unit generates
// each. The build notifications of the host examine it and mark the units
// that must define a missing function dirty.
#pragma once

#include <cstdint>

struct NameNode;
struct Object;
struct DumpStream;

struct InstanceEntry {
    InstanceEntry *next;
    NameNode *name;   // the function's link name
    NameNode *file;   // canonical path of the unit
    uint8_t has_def;  // 1: that unit defines the function; 0: it only needs it
};

inline constexpr uint32_t kInstMgrBuckets = 2048;
inline constexpr uint32_t kInstMgrMagic = 0xC1657846;
inline constexpr uint32_t kInstMgrVersion = 2;
inline constexpr uint32_t kInstMgrMagicSum = 0x80080010;

// Raised by #pragma instance_manager_debug: 1 and up notes, 2 and up dumps
// at each build step. Cleared with the database name by CParser_InstMgrInit.
extern uint32_t CParser_InstMgrNoteLevel;
// The database name given by #pragma instmgr_file, or null for the default.
extern NameNode *CParser_InstMgrFileName;

// Per file, from the parser's start-up: clears the note level, the name
// and the table.
void CParser_InstMgrInit();
// Reads the database; with `keepOwnEntries` this unit's entries stay.
void CParser_InstMgrOpen(bool keepOwnEntries);
// Writes the database when it changed.
void CParser_InstMgrWrite();
// Must this unit generate this inline function / function template instance?
bool CParser_InstMgrMustGenerate(Object *object);
bool CParser_InstMgrMustGenerateInst(Object *object);
// The step of a build notification; true when files were marked for
// recompilation.
bool CParser_InstMgrBuildStep(bool buildFinished);
void CParser_InstMgrDump(DumpStream *stream);
void CParser_SetUnitName();

// The state the database was read into, for tests: the bucket heads, the
// dirty and reset flags.
InstanceEntry *const *CParser_InstMgrTable();
bool CParser_InstMgrIsDirty();
bool CParser_InstMgrWasReset();
