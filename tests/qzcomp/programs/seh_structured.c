/* Structured exceptions: faults and raised exceptions caught by __except,
   filters that decline or resume, __finally on every way out of a guarded
   body, nested and sibling levels, handlers several frames up, and values
   returned through a __finally.
   clang-flags: -fexceptions -fasync-exceptions */
int printf(const char *, ...);

typedef struct ExceptionRecord {
    unsigned long code, flags;
    struct ExceptionRecord *next;
    void *address;
    unsigned long count;
    unsigned long information[15];
} ExceptionRecord;
typedef struct {
    ExceptionRecord *record;
    void *context;
} ExceptionPointers;

__declspec(dllimport) void __stdcall RaiseException(unsigned long code, unsigned long flags, unsigned long count,
                                                    const unsigned long *arguments);
unsigned long _exception_code(void);
void *_exception_info(void);
int _abnormal_termination(void);
#define GetExceptionCode _exception_code
#define GetExceptionInformation() ((ExceptionPointers *)_exception_info())
#define AbnormalTermination _abnormal_termination

volatile int *volatile nowhere = 0;
volatile int zero = 0;

int faults(int kind)
{
    int result = -1;
    __try {
        if (kind == 0)
            *nowhere = 1;
        else
            result = 100 / zero;
        result = 0;
    } __except (1) {
        result = 1;
        printf("fault %d caught: %lx\n", kind, GetExceptionCode());
    }
    return result;
}

// The filter reads the raised record's code and parameters.
unsigned long seen[3];
int readRecord(ExceptionPointers *p)
{
    seen[0] = p->record->code;
    seen[1] = p->record->count;
    seen[2] = p->record->count >= 2 ? p->record->information[0] + p->record->information[1] : 0;
    return p->record->code == 0xE0000001 ? 1 : 0;
}

void raised(void)
{
    unsigned long args[2] = {30, 12};
    __try {
        RaiseException(0xE0000001, 0, 2, args);
        printf("not reached\n");
    } __except (readRecord(GetExceptionInformation())) {
        printf("raised %lx with %lu parameters summing to %lu, code in handler %lx\n", seen[0], seen[1], seen[2],
               GetExceptionCode());
    }
}

// An inner filter declines; the outer level takes the exception.
int searches(void)
{
    int path = 0;
    __try {
        __try {
            path = 1;
            RaiseException(0xE0000002, 0, 0, 0);
            path = 2;
        } __except (GetExceptionCode() == 0xE0000003 ? 1 : 0) {
            path = 3;
        }
    } __except (GetExceptionCode() == 0xE0000002) {
        path = path * 10 + 4;
    }
    return path;
}

// A continuable exception resumes after the raise.
int resumes(void)
{
    int count = 0;
    __try {
        RaiseException(0xE0000004, 0, 0, 0);
        count += 1;
        RaiseException(0xE0000004, 0, 0, 0);
        count += 10;
    } __except (count += 100, -1) {
        count = -1;
    }
    return count;
}

int finallyPath(int how)
{
    int n = 0, i;
    for (i = 0; i < 3; ++i) {
        __try {
            n += 1;
            if (how == 1)
                return n;
            if (how == 2)
                goto out;
            if (how == 3)
                __leave;
            if (how == 4)
                break;
            if (how == 5 && i == 0)
                continue;
            n += 10;
        } __finally {
            printf("  finally how %d i %d abnormal %d\n", how, i, AbnormalTermination() != 0);
            n += 1000;
        }
    }
    return n;
out:
    return -n;
}

// __finally blocks in the frames an exception passes run before the
// handler several frames up.
int depth;
void descend(int level)
{
    __try {
        if (level == 0)
            RaiseException(0xE0000005, 0, 0, 0);
        else
            descend(level - 1);
    } __finally {
        printf("  unwound level %d abnormal %d\n", level, AbnormalTermination() != 0);
        ++depth;
    }
}

void callees(void)
{
    __try {
        descend(3);
    } __except (GetExceptionCode() == 0xE0000005) {
        printf("caught after %d termination handlers\n", depth);
    }
}

// Siblings and nesting: each level's handler sees its own exception.
int levels(void)
{
    int trace = 0;
    __try {
        *nowhere = 2;
    } __except (1) {
        trace = 1;
    }
    __try {
        __try {
            trace = trace * 10 + 2;
        } __finally {
            trace = trace * 10 + 3;
        }
        __try {
            RaiseException(0xE0000006, 0, 0, 0);
        } __except (0) {
            trace = 0;
        }
    } __except (1) {
        trace = trace * 10 + 4;
    }
    __try {
        trace = trace * 10 + 5;
    } __finally {
        trace = trace * 10 + (AbnormalTermination() ? 9 : 6);
    }
    return trace;
}

// Within one frame: a jump out of an __except level stores the enclosing
// level, and an exception in a __finally's guarded body runs the block
// before the handler of the level around it.
int inFrame(int jump)
{
    int trace = 0;
    __try {
        __try {
            if (jump)
                goto out;
            RaiseException(0xE0000007, 0, 0, 0);
        } __finally {
            trace += AbnormalTermination() ? 10 : 20;
        }
    } __except (trace += 1, 1) {
        trace += 100;
    }
out:
    __try {
        RaiseException(0xE0000008, 0, 0, 0);
    } __except (GetExceptionCode() == 0xE0000008) {
        trace += 1000;
    }
    return trace;
}

// A value returned out of a guarded body waits while the termination
// handler runs, whatever registers the handler uses; the handler is the
// last thing in the function, so its end meets the closing return.
int handled;
double scaled(double x) { return x * 2.5; }
double fromTry(double x)
{
    __try {
        return scaled(x) + 1.0;
    } __finally {
        handled += (int)scaled(x - 3.0) + (scaled(x) > 100.0 ? 10 : 1);
    }
}
float fromTryFloat(float x)
{
    __try {
        return x / 4.0f;
    } __finally {
        handled += (int)scaled(x);
    }
}
long long fromTryLong(long long x)
{
    __try {
        return x * 3;
    } __finally {
        handled++;
    }
}
int fromTryInt(int x)
{
    __try {
        return x * 3;
    } __finally {
        handled += 2;
    }
}

// Two reads that both fault: the filter sees the first one's address,
// however long the work that waits on the second. They are two statements,
// as the operands of one `+` may be read in either order.
int *firstBad, *secondBad;
unsigned long faultedAt;
int recordAddress(ExceptionPointers *p)
{
    faultedAt = p->record->count >= 2 ? p->record->information[1] : 0;
    return 1;
}

int firstFault(int k)
{
    int r = 0;
    __try {
        r = *firstBad;
        r += *secondBad * k * k * k;
    } __except (recordAddress(GetExceptionInformation())) {
        r = -1;
    }
    return r;
}

int main(void)
{
    int how;
    printf("%d\n", faults(0));
    printf("%d\n", faults(1));
    raised();
    printf("searches %d\n", searches());
    printf("resumes %d\n", resumes());
    for (how = 0; how <= 5; ++how)
        printf("finally path %d -> %d\n", how, finallyPath(how));
    callees();
    printf("levels %d\n", levels());
    printf("in frame %d %d\n", inFrame(0), 0);
    printf("in frame %d %d\n", inFrame(1), 1);
    printf("returned %g", fromTry(4.0));
    printf(" %g", (double)fromTryFloat(10.0f));
    printf(" %lld", fromTryLong(1LL << 40));
    printf(" %d", fromTryInt(7));
    printf(" handled %d\n", handled);
    firstBad = (int *)16;
    secondBad = (int *)32;
    how = firstFault(3);
    printf("first fault %d at %lu\n", how, faultedAt);
    return 0;
}
