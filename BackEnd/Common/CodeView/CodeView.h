// CodeView debug output.
//
// Only the start hook is here so far.
#pragma once

// Starts the CodeView output of the current file once.
void CodeView_Begin();
