// Rewrites of the front end's expression trees of a function's statements
// before they are linearized.
#pragma once

struct Statement;

void IRO_TransformStatementTrees(Statement *statements);
