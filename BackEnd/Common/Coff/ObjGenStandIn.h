// Stand-in of the object generator until it is built: the per-file compile
// calls it to write the object of a file that compiled without errors.
#pragma once

struct CompilerRequestState;

// Reports that object generation is not implemented (an error).
void ObjGen_Finish(CompilerRequestState* state);
