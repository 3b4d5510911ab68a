// The parser callback table of 'Pars' contexts.
//
// No slot is served yet; the parser callbacks fill this table.
#pragma once

#include "Src/CLPluginRequests.h"

extern const KXParserCallbacks gParserCallbacks;
