/* What Windows' <winnt.h> defines and Wine's leaves out, for the real
   programs that use it: SQLite's shell sets file times with it. */
#define Int32x32To64(a, b) ((LONGLONG)(LONG)(a) * (LONGLONG)(LONG)(b))
