// Libraries the linker writes: the archive model and its writer, the
// static-library build, and the import-library builder (small COFF objects
// in the Microsoft import-library style, built field by field into a
// growable buffer). A short import member of a library is expanded through
// the builder into the long form the link loads.
#pragma once

#include <cstdint>

struct HandleBuffer;
struct ExportEntry;

// Starts a new object: no sections, symbols or names yet.
void LinkLib_ResetBuilder();
// Adds a section to the object being built; its number (from 1).
uint16_t LinkLib_AddSection(const char *name, uint32_t characteristics);
void PutSymbol(HandleBuffer *buffer, const char *name, int16_t section, uint8_t storageClass, uint8_t selection,
               uint16_t associationBase);
void FixupHeaders(HandleBuffer *buffer);
// Builds the long-form import object of one export into the buffer; `base`
// is the DLL's name without its extension.
bool LinkLib_MakeImportMember(const ExportEntry *entry, HandleBuffer *buffer, const char *base);

// The archive model shared by the static-library and import-library
// writers: members in order of addition and the symbols they define.
void LinkLib_InitArchive();
void LinkLib_ClearWriter();
bool ArchiveMember(const char *name, const uint8_t *data, uint32_t size);
// A symbol defined by the last added member, unless the name is known.
void LinkLib_AddArchiveSymbol(const char *name);
uint32_t LinkLib_ArchiveMemberCount();
// Writes the whole archive to `path`; false after reporting.
bool LinkLib_WriteArchive(const char *path);
bool AddObjectModuleToLib(const char *name, const uint8_t *data, uint32_t size);
bool LinkLib_AddLibraryMembers(const char *path);
// The static-library build of a library project: 0 success.
int LinkLibrary();

bool LinkLib_MakeImportDescriptorMember(const char *base, const char *dllName);
bool LinkLib_MakeNullDescriptorMember(const char *dllName);
bool LinkLib_MakeNullThunkMember(const char *base, const char *dllName);
bool LinkLib_BuildImportLibrary(const char *dllPath, const char *libraryPath, const ExportEntry *exports, bool compact);
bool LinkLib_WriteImportLibrary();
