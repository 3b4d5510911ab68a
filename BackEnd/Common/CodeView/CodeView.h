// CodeView 5 debug output: type records in ".debug$T", symbol records in
// ".debug$S" (one file-level section, one COMDAT section per function).
//
// Types are queued when a record first refers to them; every reference is
// a 32-bit slot that gets the type's index at once (primitive types and
// types already written) or is patched when the queue is written at the end
// of the file, with indices from 0x1000 in queue order.
#pragma once

#include <cstdint>
#include <vector>

struct Object;
struct Type;
struct LocalScope;

// Per-file reset; called when the object generator is set up.
void CV_Init();
// Creates ".debug$S" (with the compile record) and ".debug$T" once per file.
void CV_BeginFile();
void CV_EndFile();

// Appends the u32 type field of `type` to `buffer` (a section's data):
// its index, or a slot patched when the types are written.
void AddTypeRef(std::vector<uint8_t> *buffer, Type *type);
// A numeric leaf: the value itself up to 0x7FFF, else a typed leaf.
void CV_PutNumeric(std::vector<uint8_t> *buffer, int64_t value);
// Writes every queued type, then the pending S_UDT records.
void CV_OutputTypes();

// The per-function ".debug$S" of a finished function; `reference` is the
// object generator's reference of its link name.
void CV_OutputFunction(Object *function, uint32_t reference);
// The data symbol of a placed data object, in the file-level ".debug$S".
void CV_OutputDataObject(Object *object);

// The CodeView register number of a machine register (`floating` for the
// x87 stack registers).
uint16_t CV_ConvertRegister(int reg, bool floating);
