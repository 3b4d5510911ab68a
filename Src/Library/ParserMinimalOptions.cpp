#include "Src/Library/ParserMinimalOptions.h"

#include "Src/Library/ParserHandlers.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/Parameter.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugin/Targets.h"

namespace {

SET_T helpOther = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.hasOtherActions};
SET_T helpRequested = {{PT_SET, PF_NOARG, nullptr, &helpOther}, 1, 1, &parseopts.helpRequested};
MASK_T helpFlags = {{PT_MASK, PF_NOARG, nullptr, &helpRequested}, 4, 0x680, 0, &parseopts.helpFlags};
Option optHelp = {"help||-help", OF_GLOBAL | OF_ONCE | OF_NO_DEFAULT, &helpFlags, nullptr, nullptr, nullptr};

SET_T versionOther = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.hasOtherActions};
GENERIC_T versionShow = {{PT_CALLBACK, PF_NOARG, nullptr, &versionOther}, VersionHandler, nullptr, nullptr};
Option optVersion = {"version||-version", OF_GLOBAL, &versionShow, nullptr, nullptr, nullptr};

GENERIC_T verboseShow = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, VersionHandler, nullptr, nullptr};
GENERIC_T verboseRaise = {{PT_CALLBACK, PF_NOARG, nullptr, &verboseShow}, VerboseHandler, nullptr, nullptr};
Option optVerbose = {"v|verbose", OF_GLOBAL, &verboseRaise, nullptr, nullptr, nullptr};

GENERIC_T outputParam = {{PT_CALLBACK, 0, "file|dir", nullptr}, OutputHandler, nullptr, nullptr};
Option optOutput = {"o", 0, &outputParam, nullptr, nullptr, nullptr};

GENERIC_T fileParam = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, FileHandler, nullptr, nullptr};
Option optFile = {"", 0, &fileParam, nullptr, nullptr, nullptr};

Option* generalOptions[] = {&optHelp, &optVersion, &optVerbose, &optOutput, &optFile, nullptr};
OptionList generalList = {"General Command-Line Options\n", OL_LINKER, generalOptions};

}  // namespace

OptionList* const gMinimalOptionLists[] = {&generalList};
const int gMinimalOptionListCount = 1;

PrefDataPanel gMinimalPrefs[] = {
    {"CmdLine Panel", &pCmdLine, sizeof pCmdLine},
    {"CmdLine Compiler Panel", &pCmdLineCompiler, sizeof pCmdLineCompiler},
    {"CmdLine Linker Panel", &pCmdLineLinker, sizeof pCmdLineLinker},
};
const int gMinimalPrefCount = 3;

bool MinimalOptions_PostParse()
{
    FinishOutputFileName();
    return CheckFilesToBuild(true) != 0;
}
