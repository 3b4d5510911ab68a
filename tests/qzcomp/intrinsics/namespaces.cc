// Only the global (or std) _alloca is the compiler's; a user namespace's is
// a function like any other.
extern "C" void *_alloca(unsigned int);
namespace user {
void *_alloca(unsigned int);
}
void *global_alloca() { return _alloca(8); }
void *user_alloca() { return user::_alloca(8); }
