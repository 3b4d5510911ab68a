// The compiler's command-line option lists after "General Command-Line
// Options": native syntax (-name) and the Visual C++-compatible syntax
// (/name). Both fill the same panel copies.
#pragma once

struct OptionList;

// Lists 2 to 12 of each syntax, in registration, parse and help order.
constexpr int kCompilerOptionListCount = 11;
extern OptionList *const gNativeOptionLists[kCompilerOptionListCount];
extern OptionList *const gVCOptionLists[kCompilerOptionListCount];

// List 12 of each syntax, shared by both tables.
extern OptionList gNativeDisassemblerList;
extern OptionList gVCDisassemblerList;
