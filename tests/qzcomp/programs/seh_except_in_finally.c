/* A __try/__except inside a __finally block: the __finally block runs as a
   subroutine, called by the function itself on the normal way out and by
   the run time's unwind when an exception passes, so its stack lies below
   the function's; the nested handler must go on with the block's stack.
   The outer handler's exception code is the one its filter saw, not the
   one handled inside the block during the unwind. (clang cannot build the
   exception code's use inside a __finally, and its -O0 build of a handler
   inside a __finally loses the frame pointer; its -O2 build is right.)
   clang-flags: -fexceptions -fasync-exceptions -O2 */
int printf(const char *, ...);

__declspec(dllimport) void __stdcall RaiseException(unsigned long code, unsigned long flags, unsigned long count,
                                                    const unsigned long *arguments);
unsigned long _exception_code(void);
#define GetExceptionCode _exception_code

volatile int *volatile nowhere = 0;
int trace;

// The block runs on the normal way out of its body.
int normalExit(int n)
{
    int local = n * 3;
    __try {
        trace = trace * 10 + 1;
    } __finally {
        __try {
            RaiseException(0xE0000002, 0, 0, 0);
        } __except (1) {
            printf("inner caught\n");
            local += 1;
        }
        printf("finally done, local %d\n", local);
    }
    printf("after the block, local %d\n", local);
    return local;
}

// The block runs in the unwind that an outer handler starts.
int duringUnwind(void)
{
    int result = 0;
    __try {
        __try {
            *nowhere = 1;
        } __finally {
            __try {
                RaiseException(0xE0000004, 0, 0, 0);
            } __except (1) {
                printf("inner caught in the unwind\n");
                result += 10;
            }
            printf("finally in the unwind\n");
            result += 1;
        }
    } __except (1) {
        printf("outer caught %lx\n", GetExceptionCode());
        result += 100;
    }
    return result;
}

// Two handlers nested in one block, one of them in a nested __finally.
int deeper(void)
{
    int count = 0;
    __try {
        count = 1;
    } __finally {
        __try {
            __try {
                *nowhere = 2;
            } __finally {
                __try {
                    RaiseException(0xE0000005, 0, 0, 0);
                } __except (1) {
                    count += 10;
                }
            }
        } __except (1) {
            count += 100;
        }
    }
    return count;
}

int main(void)
{
    printf("normal exit %d\n", normalExit(4));
    printf("normal exit again %d\n", normalExit(5));
    printf("during unwind %d\n", duringUnwind());
    printf("deeper %d\n", deeper());
    printf("trace %d\n", trace);
    return 0;
}
