// Value ranges inside each block: the interval a node's integer value lies
// in and the interval last stored into each variable. A node whose interval
// holds one value becomes that constant (which settles comparisons), and an
// and with a mask that clears no bit its left operand can have goes.
// Nothing is carried across blocks; every store, call or handler whose
// effect is not known forgets the variables' intervals.
#pragma once

void IRO_RangePropagateInFNodes();
