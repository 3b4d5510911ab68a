#include "Src/Callbacks/CLBaseCallbacks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Src/MacEmul/Memory.h"

KXResult UCBGetFileText(KXPluginPrivateContext *, const OSSpec *spec, const char **text, int32_t *length,
                        uint16_t *dataType)
{
    if (!spec || !text || !length || !dataType)
        return kKXBadArgument;
    int fd = -1;
    if (OS_Open(spec, OS_OPEN_READ, &fd) != 0)
        return kKXFileNotFound;
    uint32_t size = 0;
    char *block = nullptr;
    bool ok = OS_GetSize(fd, &size) == 0 && (block = static_cast<char *>(std::malloc(size + 1u))) != nullptr;
    uint32_t count = size;
    ok = ok && OS_Read(fd, block, &count) == 0 && count == size;
    OS_Close(fd);
    if (!ok) {
        std::free(block);
        return kKXRequestFailed;
    }
    block[size] = 0;
    *text = block;
    *length = int32_t(size);
    *dataType = std::memchr(block, 0, size) ? 2 : 1;
    return kKXNoErr;
}

KXResult UCBReleaseFileText(KXPluginPrivateContext *context, const char *text)
{
    if (!text)
        return kKXBadArgument;
    bool compilerLinker = context && (context->pluginType == KXDROPINCOMPILERTYPE ||
                                      context->pluginType == KXDROPINLINKERTYPE);
    if (compilerLinker && reinterpret_cast<KXCompilerLinkerContext *>(context)->sourceText == text)
        return kKXNoErr;
    std::free(const_cast<char *>(text));
    return kKXNoErr;
}

KXResult UCBAllocateMemory(KXPluginPrivateContext *context, uint32_t size, uint8_t permanent, void **out)
{
    if (!out)
        return kKXBadArgument;
    *out = std::malloc(size ? size_t(size) : 1u);
    if (!*out)
        return kKXOutOfMemory;
    PluginMem_Track(context, *out, false, false, permanent != 0, false);
    return kKXNoErr;
}

KXResult UCBFreeMemory(KXPluginPrivateContext *context, void *memory, uint8_t)
{
    if (!memory || !PluginMem_Find(context, memory, false))
        return kKXBadArgument;
    PluginMem_Untrack(context, memory, false);
    std::free(memory);
    return kKXNoErr;
}

KXResult UCBAllocMemHandle(KXPluginPrivateContext *context, uint32_t size, uint8_t, OSHandle **out)
{
    if (!out)
        return kKXBadArgument;
    *out = nullptr;
    OSHandle *handle = static_cast<OSHandle *>(std::malloc(sizeof(OSHandle)));
    int err = handle ? OS_NewHandle(size, handle) : ENOMEM;
    if (err) {
        std::free(handle);
        context->callbackOSError = err;
        return kKXOutOfMemory;
    }
    PluginMem_Track(context, handle, false, true, false, false);
    *out = handle;
    return kKXNoErr;
}

KXResult UCBFreeMemHandle(KXPluginPrivateContext *context, OSHandle *handle)
{
    if (!handle || !PluginMem_Find(context, handle, true))
        return kKXBadArgument;
    int err = OS_FreeHandle(handle);
    PluginMem_Untrack(context, handle, true);
    context->callbackOSError = err;
    return err ? kKXRequestFailed : kKXNoErr;
}

KXResult UCBSecretAttachHandle(KXPluginPrivateContext *context, Handle handle, OSHandle **out)
{
    OSHandle *os = handle ? MacHandle_GetOSHandle(handle) : nullptr;
    if (!os || !out)
        return kKXBadArgument;
    if (!PluginMem_Find(context, os, true))
        PluginMem_Track(context, os, false, true, false, true);
    *out = os;
    return kKXNoErr;
}

const KXBaseCallbacks gBaseCallbacks = [] {
    KXBaseCallbacks table = {};
    table.GetFileText = UCBGetFileText;
    table.ReleaseFileText = UCBReleaseFileText;
    table.AllocateMemory = UCBAllocateMemory;
    table.FreeMemory = UCBFreeMemory;
    table.AllocMemHandle = UCBAllocMemHandle;
    table.FreeMemHandle = UCBFreeMemHandle;
    table.SecretAttachHandle = UCBSecretAttachHandle;
    return table;
}();
