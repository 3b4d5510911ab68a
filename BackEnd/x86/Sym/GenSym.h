// Symbolic-debug (.SYM) output.
//
// Only the start hook is here so far.
#pragma once

// Starts the .SYM output of the current file once (when `sym` and `syminfo`
// are on).
void GenSym_Begin();
