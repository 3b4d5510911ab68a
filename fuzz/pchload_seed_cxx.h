// The C++ seed of the precompiled-header fuzz target: classes and the
// exception actions of the bodies a header keeps.
#ifndef SEED_CXX_H
#define SEED_CXX_H
struct Error { int code; Error(int c) : code(c) {} ~Error() {} };
struct Holder { Holder(); ~Holder(); int value; virtual int get() const { return value; } };
int risky(int v) throw(int, Error);
inline int caught(int v)
{
    Holder h;
    try { return risky(v) + h.get(); } catch (Error &e) { return e.code; } catch (...) { return -1; }
}
// Generated where the header is loaded: its handlers, specification and
// destroyed local run through the code generator.
static int kept(int v) throw(Error) { Holder h; try { return caught(v); } catch (int) { return h.value; } }
#endif
