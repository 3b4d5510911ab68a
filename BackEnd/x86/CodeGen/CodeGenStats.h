// The register-assignment statistics of `#pragma x86_stats`: a script of
// assignments, one object per module, function and local, in a ".stats"
// file named after the main source file in the output directory.
#pragma once

struct Object;

void CodeGen_OpenStats();
void CodeGen_CloseStats();
// Appends one finished function; nothing while the dump is closed.
void CodeGen_DumpFunctionStats(Object *function);
