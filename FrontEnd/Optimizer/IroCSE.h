// Common subexpressions: an expression computed again while its value is
// still available on every path is read from a compiler temporary that its
// earlier computations store.
#pragma once

void IRO_CommonSubs();
// The address-hoisting step before the first run; it works only when the
// back end supplies its hoisting hook (x86 does not).
void IRO_HoistVarAddresses();
