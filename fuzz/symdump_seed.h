/* Triples its argument; internal linkage gives each including unit its own copy. */
static int helper(int a) { return a * 3; }
