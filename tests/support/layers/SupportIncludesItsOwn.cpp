// Built against the support library alone: its own headers and the
// framework's are found.
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "Src/Library/PluginOS.h"
