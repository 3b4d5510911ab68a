// The statement-level clean-up that every function gets before it is
// linearized, whatever the optimization level: unreferenced labels go,
// jumps are shortened and statements no path reaches are removed.
#pragma once

#include <cstdint>

struct Object;
struct Statement;

// A label statement that must stay (its address is taken, or an exception
// action names it): never turned into a nop, and a root of reachability.
constexpr std::uint8_t STMT_FLAG_KEEP = 0x01;

// Tidies the jumps and labels of the body whose first statement is held in
// *head, then unlinks every statement no path reaches and every nop; *head
// follows when the first statements go.
void COptimizer_RemoveUnreachableStatements(Object *function, Statement **head);

// One iteration of the label and jump tidy-up; true when it changed
// something.
bool COptimizer_TidyJumps(Statement *first);

// Marks (`marked`) the statements reached from `s`.
void COptimizer_MarkReachable(Statement *s);
