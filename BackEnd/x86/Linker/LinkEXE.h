// The PE image writer: headers, section bytes with their relocations
// applied, the export directory, base relocations and the checksum.
#pragma once

#include <cstdint>

struct SectionContrib;

struct BaseRelocBlock {
    uint32_t page;
    uint16_t count;
    uint16_t *entries;
    BaseRelocBlock *next;
};

void LinkEXE_Init();
bool OutputExe(const char *path);
// Applies the contribution's relocations to a copy of its bytes.
void DoFixups(SectionContrib *contribution, uint8_t *bytes);
void LinkEXE_AddBaseReloc(uint32_t address, uint32_t type);
void LinkEXE_CreateDebugDirectory();
void LinkEXE_ExportOrdinalRange(uint16_t *lowest, uint16_t *highest);
// Closes the image of a failed link; the request drops it with its other
// outputs.
void LinkEXE_CloseOutput();
// The folded 16-bit word sum of the data (continuing from sum), as the
// image checksum adds it up.
uint32_t LinkEXE_ChecksumWords(uint32_t sum, const uint8_t *data, uint32_t size);
