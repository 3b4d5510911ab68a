// The base callback table served to every plug-in context.
//
// Only the file-text and memory slots are served so far; the other slots are
// empty until the rest of the base callbacks joins this module.
#pragma once

#include "Src/CLPluginRequests.h"
#include "Src/Library/PluginAPI.h"

extern const KXBaseCallbacks gBaseCallbacks;

KXResult UCBGetFileText(KXPluginPrivateContext *context, const OSSpec *spec, const char **text, int32_t *length,
                        uint16_t *dataType);
KXResult UCBReleaseFileText(KXPluginPrivateContext *context, const char *text);
KXResult UCBAllocateMemory(KXPluginPrivateContext *context, uint32_t size, uint8_t permanent, void **out);
KXResult UCBFreeMemory(KXPluginPrivateContext *context, void *memory, uint8_t permanent);
KXResult UCBAllocMemHandle(KXPluginPrivateContext *context, uint32_t size, uint8_t temporary, OSHandle **out);
KXResult UCBFreeMemHandle(KXPluginPrivateContext *context, OSHandle *handle);
KXResult UCBSecretAttachHandle(KXPluginPrivateContext *context, Handle handle, OSHandle **out);
