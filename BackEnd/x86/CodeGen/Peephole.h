// The peephole optimizer: local rewrites of the finished instruction list
// (flags liveness, compare elimination, instruction patterns, branch
// clean-up) after register allocation and the frame code.
#pragma once

void Peephole_ValueNumbering(int unused);
void Peephole_PatternPass();
void Peephole_BranchCleanup();
void Peephole_KnownContentsPass();
// Under `new_peepholer`: constants, copies and frame-slot contents followed
// through each block, and with `opt_dead_assignments` the definitions and
// frame stores nothing reads deleted.
void Peephole_NumberValues();
// Puts an immediate into the constant pool, for an instruction that takes
// no immediate (a conditional move).
void MakeImmData(struct Oper *op, signed char size);
