// The per-file compile's end of object output: the finished image becomes
// the request's object data, which the framework owns from then on. It lives
// apart from the generator so that compile tests can take the image
// themselves.
#include <cstring>

#include "BackEnd/Common/Coff/COFF.h"
#include "BackEnd/Common/Coff/ObjGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "Src/Library/PluginAPI.h"

void ObjGen_Finish(CompilerRequestState *state)
{
    COFFImageSums sums{};
    std::vector<uint8_t> image = ObjGen_Finish(&sums);
    KXMemHandle handle = nullptr;
    void *bytes = nullptr;
    if (KXAllocMemHandle(state->context, uint32_t(image.size()), 0, &handle) != kKXNoErr || !handle ||
        KXLockMemHandle(state->context, handle, 0, &bytes) != kKXNoErr || !bytes) {
        if (handle)
            KXFreeMemHandle(state->context, handle);
        CError_Abort();
    }
    std::memcpy(bytes, image.data(), image.size());
    KXUnlockMemHandle(state->context, handle);
    state->objectData.objectData = handle;
    state->objectData.codeSize = sums.code;
    state->objectData.idataSize = sums.initialised;
    state->objectData.udataSize = sums.uninitialised;
}
