// The back end's internal-error report, the text output contexts, and the
// text of instructions, operands and register sets.
#pragma once

#include <cstdint>

struct Inst;
struct Oper;

// Reports a failed consistency check of `function` in the module at
// `sourcePath`, line `line`; with `fatal` set it does not return: the compile
// of the file ends.
void MlInternalError(int32_t fatal, const char *text, const char *sourcePath, const char *function, int32_t line);

// Called when the back end is set up for an object file; affects no output.
void MlReset();

// Output contexts: text goes into the buffer of the context on top of the
// stack; with none pushed it is dropped.
struct MlContext {
    MlContext *next;
    char *buffer;
    int32_t capacity;
    int32_t used;
    void (*flush)(MlContext *context);
};
MlContext *MlNewContext(MlContext *context, char *buffer, int32_t capacity, void (*flush)(MlContext *));
void MlPushContext(MlContext *context);
void MlPopContext();
void MlString(const char *text);
void MlChar(uint8_t c);
void MlPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void MlNewLine();
int32_t MlColumn();

// Columns of MlInstruction.
enum : uint32_t {
    ML_BACKWARD = 0x0001,
    ML_LABELFIELD = 0x0002,
    ML_FPDEPTH = 0x0004,
    ML_LOOPDEPTH = 0x0010,
    ML_FLAGS = 0x0020,
    ML_NUMBER = 0x0080,
    ML_QUOTE = 0x0200,
    ML_REGSETS = 0x0400,
};
void MlInstruction(Inst *inst, uint32_t columns);
void MlOp(const Oper *op, int8_t size);
void MlOpReg(const Oper *op, int8_t size, bool showSize);
void MlRegSet(const char *label, uint32_t set, int regClass);
