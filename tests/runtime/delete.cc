// The global operator delete, over msvcrt's heap (see new.cc).
extern "C" void free(void *block) noexcept;

void operator delete(void *block) noexcept { free(block); }
