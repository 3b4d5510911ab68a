#include "Src/Callbacks/CLParserCallbacks.h"

const KXParserCallbacks gParserCallbacks = {};
