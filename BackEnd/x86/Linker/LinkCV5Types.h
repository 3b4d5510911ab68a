// The image's one CodeView type table: every module's .debug$T types,
// renumbered into a global table as the kept symbols reach them. Merge mode
// stores structurally equal types of different modules once (and lets a
// definition take the place of an earlier forward reference); plain mode
// copies every reached type once per module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Damaged or foreign debug data: what is wrong, for an error that names the
// object and the section.
struct CvInputError {
    std::string section;
    std::string what;
};

// Starts a new global table (every CodeView output); merge selects the mode.
void LinkCV5_ResetTypes(bool merge);
// Loads one module's .debug$T bytes (none: an empty table). True when the
// table names a type server, whose module then gets no symbols. Throws
// CvInputError for a table that does not end with its section.
bool LinkCV5_LoadTypes(const uint8_t *data, uint32_t size);
// Replaces the local type index in the 32-bit field by its global index.
void LinkCV5_TranslateType(uint8_t *field);
// Discards the module's local table.
void LinkCV5_EndModuleTypes();
// The number of global types and the sstGlobalTypes body.
uint32_t LinkCV5_GlobalTypeCount();
void LinkCV5_GlobalTypesBody(std::vector<uint8_t> &out);
void LinkCV5_FreeTypes();
