// The image's CodeView debug information in the NB11 layout: per module its
// segments, source lines and realigned symbols, then the publics, the
// symbol references with their name and address hashes, the libraries, the
// merged types, the segment map, the file index and the directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void LinkCV5_Init();
void LinkCV5_Term();
// Writes the NB11 data into the current output from its position `start`
// (a multiple of 4). False when the link's error flag is set or the input
// was damaged (reported, naming the object and the section).
bool WriteModules(uint32_t start);
// The checksum of a symbol name in the name hash tables.
uint32_t LinkCV5_NameChecksum(const uint8_t *name, uint32_t length);

// One module's debug bytes as the CodeView pass takes them outside a link
// (the fuzz target and the tests): .debug$T and one .debug$S section, its
// relocations already applied.
struct LinkCV5_ModuleBytes {
    std::vector<uint8_t> types;
    std::vector<uint8_t> symbols;
};
struct LinkCV5_Result {
    std::vector<std::vector<uint8_t>> alignSym;  // per module; empty when it has none
    std::vector<uint8_t> globalTypes;
    std::string error;
};
// Runs types and symbols of the modules through the pass; false with the
// error for damaged input.
bool LinkCV5_RunModules(const std::vector<LinkCV5_ModuleBytes> &modules, bool merge, LinkCV5_Result *result);
