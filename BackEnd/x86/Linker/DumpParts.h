// The parts of an object's dump, in the modules that print them:
// DumpHeaders (headers, section table, symbols), DumpDirectories (export,
// import and debug directories of images), DumpSections (section contents
// and the code listing), DumpSource, DumpExceptions, the CodeView dumps
// (DumpCodeView*), and the SYM debug-data dump (DumpDebugData).
#pragma once

#include <cstdint>

#include "BackEnd/x86/Linker/Dump.h"
#include "BackEnd/x86/Linker/SymRead.h"

// DumpHeaders
const char *Dump_FileHeaderFlagNames(uint16_t flags);
const char *Dump_SectionFlagNames(uint32_t flags);
const char *Dump_MachineName(uint16_t machine);
const char *Dump_TimeText(uint32_t time);
const char *Dump_SymbolName(uint32_t index);
const char *Dump_UnmangledName(const char *name, int flag);
void Dump_MarkUniqueSymbols();
void Dump_DumpFileHeader();
void Dump_DumpImportRecord();
void Dump_DumpOptionalHeader();
void Dump_DumpDataDirectories();
void Dump_DumpSectionHeaders();
void Dump_DumpSymbolTable();
void Dump_DumpStringTable();

// DumpDirectories
void Dump_DumpExportDirectory(const uint8_t *bytes, uint32_t size);
void Dump_DumpImportDirectory(const uint8_t *bytes, uint32_t size);
void Dump_DumpDebugDirectory(const uint8_t *bytes, uint32_t size);
// The image's export and import directories after its data directories,
// and its debug directory after the section contents.
void Dump_DumpImageDirectories();
void Dump_DumpImageDebugDirectory();

// DumpSections
// Runs one section's dump inside the section recovery point (Dump); false
// when the dump left it early.
bool Dump_RunSectionPart(void (*part)(void *), void *context);
void Dump_DumpSectionData();
const char *Dump_OperandName(void *context, const uint8_t *operandBytes, uint32_t operandAddress, int kind,
                             uint32_t value, uint32_t second, char *text);
const char *Dump_LocalOperandName(int kind, uint32_t value, uint32_t reg, uint32_t address, int32_t *offset);
void Dump_PrintSymbolLabel(const COFFReadSection *section, const COFFReadSymbol *symbol, bool labelForm, bool codeMark);
// Restarts the listing's walk over the current section's relocations.
void Dump_ResetRelocationCursor();
// The unmangler as the disassembler's readable-name hook.
const char *Dump_DisasmUnmangle(const char *name);

// DumpSource
void Dump_StartSourceInterleaving();
void Dump_EndSourceInterleaving();
void Dump_PrepareLineInfo(const DumpObjectDescription *description);
void Dump_SeekTextSection(const COFFReadSection *section);
void Dump_EmitSourceBlock(uint32_t address, void (*print)(const char *format, ...));

// DumpExceptions
bool Dump_IsExceptionSection(const COFFReadSection *section);
// The section's dump under its title: the hex dump of an ".exc$BBB"
// section, the decoded table of an ".rdata" section one points at.
void Dump_DumpExceptionTable(const COFFReadSection *section);
// Decodes the table at an offset of an ".rdata" section; false when it
// stopped at a damaged field.
bool Dump_DumpExceptionTables(const COFFReadSection *section, uint32_t offset);
// A relocated field's target as "name", "name+0x..", or its raw value.
const char *Dump_FieldTargetName(const COFFReadSection *section, const uint8_t *field);

// DumpCodeView, DumpCodeViewRecords, DumpCodeViewImage
using DumpPrintFn = void (*)(const char *format, ...);
using DumpRawFn = void (*)(const uint8_t *bytes, uint32_t length, uint32_t address, uint32_t width);
// How a CodeView dump ended: clean, with inconsistencies counted (names
// of types that are not there), or at damaged bytes, which it reported.
enum class CvDumpResult { kClean, kErrors, kDamaged };
void Dump_ResetCodeViewDump();
// The .debug$S and .debug$T sections of an object; `where` names the
// section in the report of damaged bytes.
CvDumpResult Dump_DumpCodeViewSymbols(const uint8_t *bytes, uint32_t size, DumpPrintFn print, const char *where);
CvDumpResult Dump_DumpCodeViewTypes(const uint8_t *bytes, uint32_t size, DumpPrintFn print, const char *where);
// An image's or DBG file's CodeView blob; the raw bytes of a damaged
// subsection go through `raw`.
CvDumpResult Dump_DumpCodeViewImage(const uint8_t *bytes, uint32_t size, DumpPrintFn print, DumpRawFn raw);
// The locals of one .debug$S section, for the names of a code listing's
// operands; register codes are CodeView's.
bool Dump_CollectLocals(const uint8_t *bytes, uint32_t size);
void Dump_ClearLocals();
const char *Dump_FindFrameLocal(uint32_t reg, int32_t displacement, int32_t *delta);
const char *Dump_FindRegisterLocal(uint32_t reg);

// DumpDebugData: the ".SYM$DBG" dump, with the names of ".SYM$NAM".
void Dump_DumpSymData(const COFFReadSection *section, const COFFReadSection *names,
                      void (*write)(const char *text, int32_t length));
// The checked copy of a ".SYM$DBG" section; a damaged one ends the section's
// dump with an error (its raw bytes follow).
SymReadData Dump_ConvertSymData(const uint8_t *data, uint32_t size);
