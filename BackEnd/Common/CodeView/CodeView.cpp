#include "BackEnd/Common/CodeView/CodeView.h"

void CodeView_Begin() {}
