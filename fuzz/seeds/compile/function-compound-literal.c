/* Writes a compound literal whose typedef names a function type. */
typedef int a(void); void b(void) { (a){0}; }
