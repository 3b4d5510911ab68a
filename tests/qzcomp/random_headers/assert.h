/* Calls abort when the expression is zero, printing no message. */
void abort(void);
#define assert(e) ((e) ? (void)0 : abort())
