// The global operator new, over msvcrt's heap. A zero size still gives a
// block of its own; an exhausted heap gives null, as msvcrt's own operator
// new does without a new handler, and the new-expression tests for it. Each
// operator is a member of its own, so that a program's own definition
// replaces this one alone.
extern "C" void *malloc(unsigned int size) noexcept;

void *operator new(unsigned int size) { return malloc(size ? size : 1); }
