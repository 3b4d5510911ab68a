// The help printer: the tool's option lists, the help of one option, or the
// guide to the help notation, shown as a text document.
//
// STAND-IN: only the entry exists so far; it lists each option list's
// heading and the names of its visible options, without the help texts, the
// columns or the help keywords.
#pragma once

// Prints what the help flags ask for; 1 on success, 0 when the option asked
// for was not found.
int Help_Dispatch();
