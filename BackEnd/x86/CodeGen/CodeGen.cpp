#include "BackEnd/x86/CodeGen/CodeGen.h"

#include "BackEnd/Common/Coff/ObjGen.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"

bool CodeGen_SetupDone = false;

void CodeGen_SetupThrowFunction(int32_t) {}

MsgContext *CodeGen_MessageContext = nullptr;

void CodeGen_Init() {}

void CodeGen_Term() {}

// stand-in: label numbering and link ids of the back-end driver.
uint16_t CodeGen_LabelCount = 0;

// The link name's reference is made on first use: functions and labels are
// code names (with the "__imp_" pair), anything else data names.
int32_t CodeGen_GetLinkID(Object *object) {
    NameNode *linkName = CMangler_GetLinkName(object);
    if (linkName->number < 0) {
        bool code = object->datatype == DATA_KIND_FUNCTION || object->datatype == DATA_KIND_VFUNCTION ||
                    (object->type && object->type->kind == TK_LABEL);
        linkName->number = int32_t(code ? ObjGen_AddNameRef(linkName->text) : ObjGen_AddExternRef(linkName->text));
    }
    return linkName->number;
}

Object *CodeGen_GetNumberedLabelObject(uint32_t) { return nullptr; }

const SourceRef *CodeGen_CurrentStatementPos = nullptr;
uint8_t CodeGen_CurrentLoopDepth = 0;
Object *CodeGen_ThrowFunction = nullptr;

uint32_t CodeGen_NewLabel() { return CodeGen_LabelCount++; }
int32_t CodeGen_CurrentFunctionRef = -1;
bool CodeGen_FrameLaidOut = true;
bool CodeGen_HasSourcePositions = false;
