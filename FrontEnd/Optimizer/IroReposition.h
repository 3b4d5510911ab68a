// Static branch prediction and code repositioning: the flow nodes are laid
// out so that the likely successor of each branch falls through and unlikely
// code moves out of the way; jumps are fixed up so the function means what
// it meant, and the flow graph is built anew.
#pragma once

void IRO_RepositionCode();
