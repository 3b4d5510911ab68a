// Built against the framework alone: the support library is above it.
#include "Src/Library/PluginOS.h"
#include "FrontEnd/Common/MemPool.h"
