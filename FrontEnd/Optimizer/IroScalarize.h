// Scalarization of aggregate members: a member of a local struct, class or
// array that is always read and written the same way, at a constant offset,
// gets a compiler-made scalar of its own, so that the later passes and the
// register allocator treat it like any local.
#pragma once

// Rewrites the current function's linear list; true when a member got a
// scalar (its variable record is made).
bool IRO_ScalarizeClassDataMembers();

// Statement-level post-increments and post-decrements of bit-fields become
// plain assignments of the field plus or minus one; true when one did.
bool ExpandBitFieldIncrements();
// Turns the scalars made for bit-field members back into accesses of their
// fields, once the passes that read them as scalars are done.
void IRO_RewriteBitFieldTemps();
