// The compiler and linker callbacks: the second table of 'Comp' and 'Link'
// contexts, through which a compiler, importer or linker hands back object
// data, asks where its outputs go, caches precompiled headers and reads and
// writes precompiled units.
#pragma once

#include <cstdint>

#include "Src/Callbacks/CLBaseCallbacks.h"

extern const KXCompilerLinkerCallbacks gCompilerLinkerCallbacks;

KXResult UCBCachePrecompiledHeader(KXCtx, const OSSpec *spec, OSHandle *text);
KXResult UCBLoadObjectData(KXCtx, int32_t file, OSHandle **data);
KXResult UCBStoreObjectData(KXCtx, int32_t file, const KXObjectDataOS *data);
KXResult UCBFreeObjectData(KXCtx, int32_t file, OSHandle *data);
KXResult UCBDisplayLines(KXCtx, int32_t lines);
KXResult UCBBeginSubCompile(KXCtx, int32_t file, KXPluginPrivateContext **sub);
KXResult UCBEndSubCompile(KXCtx);
KXResult UCBGetPrecompiledHeaderSpec(KXCtx, OSSpec *spec, const char *target);
KXResult UCBGetResourceFile(KXCtx, const OSSpec *spec);
KXResult UCBPutResourceFile(KXCtx, const char *prompt, const char *name, const OSSpec *spec);
KXResult UCBLookUpUnit(KXCtx, const char *name, uint8_t isDependency, const void **data, int32_t *size);
KXResult UCBSBMfiles(KXCtx, int16_t count);
KXResult UCBStoreUnit(KXCtx, const char *name, OSHandle *data, uint32_t tag);
KXResult UCBReleaseUnit(KXCtx, void *data);
KXResult UCBUnitNameToFileName(KXCtx, const char *unit, char *fileName);
KXResult UCBOSErrorMessage(KXCtx, const char *text, int16_t error);
KXResult UCBOSAlert(KXCtx, const char *text, int16_t error);
KXResult UCBGetModifiedFiles(KXCtx, void *first, void *second);
KXResult UCBGetSuggestedObjectFileSpec(KXCtx, int32_t file, OSSpec *spec);
KXResult UCBGetStoredObjectFileSpec(KXCtx, int32_t file, OSSpec *spec);
KXResult UCBGetRuntimeSettings(KXCtx);
KXResult UCBGetFrameworkCount(KXCtx, int32_t *count);
KXResult UCBGetFrameworkSharedLibrary(KXCtx, int32_t index, OSSpec *spec);
KXResult UCBGetLocationForPlaceholderID(KXCtx, int32_t id, OSSpec *spec);
