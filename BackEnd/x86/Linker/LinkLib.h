// The import-library member builder: small COFF objects in the Microsoft
// import-library style, built field by field into a growable buffer. A short
// import member of a library is expanded through it into the long form the
// link loads.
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
