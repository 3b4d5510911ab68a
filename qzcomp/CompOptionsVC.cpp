// The first of the compiler's Visual C++-compatible option lists, the
// general options; the others are in CompilerOptionTables.
//
// STAND-IN: only help, verbosity and plain file names exist so far.
#include "Src/Library/ParserHandlers.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/Parameter.h"
#include "Src/Plugin/ParserState.h"
#include "qzcomp/CompGlue.h"

namespace {

constexpr uint32_t kAllTools = OF_TOOL_COMPILER | OF_TOOL_LINKER | OF_TOOL_DISASSEMBLER;

SET_T helpOther = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.hasOtherActions};
SET_T helpRequested = {{PT_SET, PF_NOARG, nullptr, &helpOther}, 1, 1, &parseopts.helpRequested};
MASK_T helpFlags = {{PT_MASK, PF_NOARG, nullptr, &helpRequested}, 4, 0x680, 0, &parseopts.helpFlags};
Option optHelp = {"help||-help|?", OF_GLOBAL | OF_ONCE | OF_TOOL_COMPILER | OF_NO_DEFAULT, &helpFlags, nullptr,
                  nullptr, nullptr};

GENERIC_T verboseShow = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, VersionHandler, nullptr, nullptr};
GENERIC_T verboseRaise = {{PT_CALLBACK, PF_NOARG, nullptr, &verboseShow}, VerboseHandler, nullptr, nullptr};
Option optVerbose = {"v|verbose", OF_GLOBAL | kAllTools, &verboseRaise, nullptr, nullptr, nullptr};

GENERIC_T fileParam = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, FileHandler, nullptr, nullptr};
Option optFile = {"", OF_TOOL_COMPILER, &fileParam, nullptr, nullptr, nullptr};

Option* generalOptions[] = {&optHelp, &optVerbose, &optFile, nullptr};
OptionList generalList = {"General Command-Line Options\n", OL_COMPILER | OL_LINKER | OL_DISASSEMBLER,
                          generalOptions};

}  // namespace

OptionList* const gCompVCGeneralList = &generalList;
