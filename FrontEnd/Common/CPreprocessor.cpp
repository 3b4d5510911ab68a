#include "FrontEnd/Common/CPreprocessor.h"

void CPreprocessor_Init() {}

void CPreprocessor_Term() {}
