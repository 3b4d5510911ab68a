// The inliner's entry for finished function bodies: generates a body at
// once or keeps it for inlining and later generation.
#pragma once

struct Object;
struct Statement;

void CInline_GenFunction(Statement *statements, Object *function, bool oldStyle);
