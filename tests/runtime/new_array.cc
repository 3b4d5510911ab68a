// The global operator new[], over msvcrt's heap (see new.cc).
extern "C" void *malloc(unsigned int size) noexcept;

void *operator new[](unsigned int size) { return malloc(size ? size : 1); }
