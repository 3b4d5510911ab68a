// The linker's option lists, "General Command-Line Options" first, in the
// native and the Visual C++-style syntax.
#pragma once

struct OptionList;

inline constexpr int kLinkOptionListCount = 8;
extern OptionList *const gLinkNativeOptionLists[kLinkOptionListCount];
extern OptionList *const gLinkVCOptionLists[kLinkOptionListCount];
