// Late in the pass driver: the branch-and-flag code the front end makes of
// `&&`, `||` and `?:` becomes logical and conditional expressions again,
// single-variable branches become conditional assignments, and a division
// and a modulo (or a sine and a cosine) of the same operands in one block
// become one combined call the back end expands inline.
#pragma once

struct LinearNode;

void IRO_RegenerateExpressions();
// A call of `sin` (`cos`) with one floating argument and a floating result,
// of the global or the standard namespace in C++; `argument` gets the
// argument node when given.
bool IRO_IsSinCall(LinearNode *call, LinearNode **argument);
bool IRO_IsCosCall(LinearNode *call, LinearNode **argument);
