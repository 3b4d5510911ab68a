// The compiler program's message texts: six static string lists, one text
// per message number (text 1 first), each ended by a null entry. The five
// message lists close with one empty text so that the last number of their
// message context still lies inside the list.
#pragma once

#include <cstdint>

inline constexpr const char *MsgTables_CompilerErrorsName = "Compiler Errors";
inline constexpr int16_t MsgTables_CompilerErrorsID = 10000;
inline constexpr const char *MsgTables_CompilerStringsName = "Compiler Strings";
inline constexpr int16_t MsgTables_CompilerStringsID = 10100;
inline constexpr const char *MsgTables_X86CompilerErrorsName = "x86 Compiler Errors";
inline constexpr int16_t MsgTables_X86CompilerErrorsID = 10001;
inline constexpr const char *MsgTables_X86ObjectImporterErrorsName = "x86 Object Importer Errors";
inline constexpr int16_t MsgTables_X86ObjectImporterErrorsID = 10002;
inline constexpr const char *MsgTables_X86LibraryImporterErrorsName = "x86 Library Importer Errors";
inline constexpr int16_t MsgTables_X86LibraryImporterErrorsID = 10003;
inline constexpr const char *MsgTables_X86DLLImporterErrorsName = "x86 DLL Importer Errors";
inline constexpr int16_t MsgTables_X86DLLImporterErrorsID = 10004;

// Front-end messages 1..403 (404 is the closing empty text); the host sees
// message n under the code n + 10099.
extern const char *const MsgTables_CompilerErrors[];
// Status lines and fixed error lines, 1..13.
extern const char *const MsgTables_CompilerStrings[];
// Back end, inline assembler and register allocator, 1..97 (codes n + 12000).
extern const char *const MsgTables_X86CompilerErrors[];
// The three importers, 1..5, 1..14 and 1..7.
extern const char *const MsgTables_X86ObjectImporterErrors[];
extern const char *const MsgTables_X86LibraryImporterErrors[];
extern const char *const MsgTables_X86DLLImporterErrors[];

// Registers the six lists as built-in string lists (RegisterStaticStringResource), in the order above,
// stopping at the first one that is refused. True when all were registered.
bool MsgTables_RegisterCompilerTables();
