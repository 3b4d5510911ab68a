#include "Src/Library/PluginCompileParams.h"

#include <cstring>

void PluginCompileParams_Fill(PluginCompileParams *params, KXPluginPrivateContext *context)
{
    PluginCompileParams &p = *params;
    p.context = context;
    std::memset(&p.objectData, 0, sizeof p.objectData);
    (void)(KXGetPluginRequest(context, &p.request) == kKXNoErr && KXGetAPIVersion(context, &p.apiVersion) == kKXNoErr &&
           KXGetProjectFile(context, &p.projectFile) == kKXNoErr &&
           KXGetProjectFileCount(context, &p.projectFileCount) == kKXNoErr &&
           KXGetMainFileNumber(context, &p.mainFileNumber) == kKXNoErr &&
           KXGetMainFileSpec(context, &p.mainFileSpec) == kKXNoErr &&
           KXGetMainFileText(context, &p.mainFileText, &p.mainFileTextLength) == kKXNoErr &&
           KXIsPrecompiling(context, &p.precompiling) == kKXNoErr &&
           KXGetPrecompileFlag2(context, &p.precompileFlag2) == kKXNoErr &&
           KXGetPreprocessMode(context, &p.preprocessMode) == kKXNoErr &&
           KXGetDriverOptionWord(context, &p.driverOptionWord) == kKXNoErr &&
           KXShouldCacheHeaders(context, &p.compileFlag1679) == kKXNoErr &&
           KXGetBrowseOptions(context, &p.browseOptions) == kKXNoErr);
    p.objectOutput = p.preprocessMode == 0;
    KXGetMainFileID(context, &p.mainFileId);
}
