// Module-definition files (.def) and the export listing the linker writes
// in the same syntax: names, image base, stack sizes, version, section
// access and exports.
#pragma once

#include <cstdint>

struct ProjectFileEntry;
struct TokenReader;

// The listing of one link: asked for by a keyword or a missing .def file.
struct ExportListingRequest {
    uint8_t requested;
    uint8_t addToProject;
    char listingName[256];
    uint8_t written;
    char writtenPath[4096];
};

extern ExportListingRequest gExportListing;

void LinkDef_Init();
bool LinkDef_ReadDefFile(ProjectFileEntry *entry);
// Reads module-definition text already in memory (the token reader's file
// name is `name`, shown in messages).
bool LinkDef_ReadDefText(TokenReader *reader);
bool LinkDef_NextToken(TokenReader *reader);
bool LinkDef_WriteExportListing();
// The listing text for the link's export list.
void LinkDef_FormatExports(char **text);
int LinkDef_WriteExports(int descriptor);
bool LinkDef_AddListingToProject();
