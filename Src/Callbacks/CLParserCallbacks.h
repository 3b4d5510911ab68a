// The parser callbacks: the third table of the command-line parser's
// context, through which it adds access paths, stores preference panels,
// names outputs and builds segments and overlays.
#pragma once

#include <cstdint>

#include "Src/Callbacks/CLBaseCallbacks.h"

extern const KXParserCallbacks gParserCallbacks;

KXResult UCBParserAddAccessPath(KXCtx, const KXParserAccessPathOS *path);
KXResult UCBParserSwapAccessPaths(KXCtx);
KXResult UCBParserSetNamedPreferences(KXCtx, const char *name, OSHandle *data);
KXResult UCBParserSetFileOutputName(KXCtx, int32_t file, int16_t kind, const char *name);
KXResult UCBParserSetOutputFileDirectory(KXCtx, const OSSpec *spec);
KXResult UCBParserAddOverlay1Group(KXCtx, const char *name, const uint32_t *address, int32_t *group);
KXResult UCBParserAddOverlay1(KXCtx, const char *name, int32_t group, int32_t *overlay);
KXResult UCBParserAddSegment(KXCtx, const char *name, int16_t attributes, int32_t *segment);
KXResult UCBParserSetSegment(KXCtx, int32_t segment, const char *name, int16_t attributes);
