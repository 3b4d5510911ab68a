// stand-in: every writer and reader of this file is a stand-in for the
// module that will replace it (module-definition files,
// libraries, CodeView, .SYM, dumps). A step that would produce
// something reports "not implemented" and fails the link.
#include "BackEnd/x86/Linker/LinkOutputs.h"

#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "Src/Library/PluginOS.h"

namespace {

bool NotImplemented(const char *what)
{
    linkError = 1;
    Linker_Report(2, kLinkMsgNotImplemented, what);
    return false;
}

}  // namespace

bool LinkDef_ReadDefFile(ProjectFileEntry *)
{
    return NotImplemented("Reading module-definition files");
}

bool LinkDef_WriteExportListing()
{
    return NotImplemented("Writing export listings");
}

int LinkLibrary()
{
    // The settings' errors are the caller's; the library writer starts clean.
    linkError = 0;
    NotImplemented("Writing static libraries");
    return linkError;
}

bool LinkLib_WriteImportLibrary()
{
    return NotImplemented("Writing import libraries");
}

void LinkLib_DeleteImportLibrary()
{
    if (gLinkSettings.importLibPath[0] && PluginOS_CheckIsFile(gLinkSettings.importLibPath))
        PluginOS_Delete(gLinkSettings.importLibPath);
}

void LinkLib_ClearWriter() {}

void LinkCV5_Init() {}

void LinkCV5_Term() {}

void LinkSymFile_Init() {}

void LinkSymFile_Prepare(const char *) {}

bool LinkSymFile_WriteSymFile()
{
    return NotImplemented("Writing .SYM files");
}

void LinkSymFile_Term() {}

void LinkSymFile_Abort() {}

