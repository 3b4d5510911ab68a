// stand-in: every writer and reader of this file is a stand-in for the
// module that will replace it (.SYM). A step that would produce something
// reports "not implemented" and fails the link.
#include "BackEnd/x86/Linker/LinkOutputs.h"

#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"

namespace {

bool NotImplemented(const char *what)
{
    linkError = 1;
    Linker_Report(2, kLinkMsgNotImplemented, what);
    return false;
}

}  // namespace

void LinkSymFile_Init() {}

void LinkSymFile_Prepare(const char *) {}

bool LinkSymFile_WriteSymFile()
{
    return NotImplemented("Writing .SYM files");
}

void LinkSymFile_Term() {}

void LinkSymFile_Abort() {}

