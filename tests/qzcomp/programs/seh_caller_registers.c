/* The caller's EBX, ESI and EDI across a call whose exception an __except
   handler takes: the frame handler enters the handler with registers of
   its own, so a caller that keeps several values in them across the call
   must find them unchanged once the call returns. The faults come from the
   handling function itself, from a deeper frame that uses those registers
   for values of its own, through a frame with a __finally only, from a
   raised exception, and from a filter that declines to a handler one frame
   further up. A frame with a __finally only is checked on its own too.
   The run time calls filters and termination handlers as subroutines and
   keeps its own state in those registers across the call: a filter and
   __finally blocks whose expressions need more registers than EAX, ECX
   and EDX must leave them as they found them.
   clang-flags: -fexceptions -fasync-exceptions */
int printf(const char *, ...);

__declspec(dllimport) void __stdcall RaiseException(unsigned long code, unsigned long flags, unsigned long count,
                                                    const unsigned long *arguments);

volatile int *volatile nowhere = 0;
volatile int zero = 0;
volatile int g1 = 1, g2 = 2, g3 = 3, g4 = 4, g5 = 5, g6 = 6, g7 = 7, g8 = 8;

/* Keeps its own values in the callee-saved registers, then faults. */
int busyFault(int *p, int n)
{
    unsigned a = n + 1, b = n * 3, c = n ^ 0x55, d = n - 7;
    int k;
    for (k = 0; k < n; ++k) {
        a = a * 5 + b;
        b = b * 7 + c;
        c = c * 3 + d;
        d = d * 11 + a;
    }
    return *p + (int)((a + b + c + d) & 0xFFFF);
}

/* What the call is handed picks where the exception comes from. */
int probe(int *p)
{
    int r = 0;
    __try {
        r = *p;
    } __except (1) {
        r = -1;
    }
    return r;
}

int probeDeep(int *p, int n)
{
    int r = 0;
    __try {
        r = busyFault(p, n);
    } __except (1) {
        r = -2;
    }
    return r;
}

int probeRaise(int code)
{
    int r = 0;
    __try {
        if (code)
            RaiseException(0xE0000000u + code, 0, 0, 0);
        r = code + 100;
    } __except (1) {
        r = -3 - code;
    }
    return r;
}

int finallyCount;
int throughFinally(int *p, int n)
{
    int r = 0;
    __try {
        r = busyFault(p, n);
    } __finally {
        ++finallyCount;
    }
    return r;
}

int probeThroughFinally(int *p, int n)
{
    int r = 0;
    __try {
        r = throughFinally(p, n);
    } __except (1) {
        r = -4;
    }
    return r;
}

/* The inner filter declines: the handler of this frame's caller takes it. */
int declines(int *p, int n)
{
    int r = 0;
    __try {
        r = busyFault(p, n);
    } __except (0) {
        r = 99;
    }
    return r;
}

int probeDeclined(int *p, int n)
{
    int r = 0;
    __try {
        r = declines(p, n);
    } __except (1) {
        r = -5;
    }
    return r;
}

int heavyFilter(int *p, int k)
{
    int r = 0;
    __try {
        r = busyFault(p, 3);
    } __except (((g1 * g2 + g3 * g4) * (g5 * g6 + g7 * g8) + (g1 * g3 + g2 * g4) * (g6 * g8 + g5 * g7) + k) > 0) {
        r = -6;
    }
    return r;
}

/* Left normally, by a fault, whose unwinding runs both blocks, and by a
   goto, for which the code calls the run time's unwinding. */
int heavyFinallyTotal;
int heavyFinally(int *p, int how)
{
    int r = 0;
    __try {
        __try {
            r = busyFault(p, 3);
            if (how == 2)
                goto out;
        } __finally {
            heavyFinallyTotal += (g1 * g2 + g3 * g4) * (g5 * g6 + g7 * g8) + (g1 * g3 + g2 * g4) * (g6 * g8 + g5 * g7) + how;
        }
        r += 1;
    } __finally {
        heavyFinallyTotal += (g1 * g4 + g3 * g2) * (g5 * g8 + g7 * g6) - (g1 * g3 + g2 * g4) * (g6 * g8 + g5 * g7) + how;
    }
out:
    return r;
}

int probeHeavyFinally(int *p, int how)
{
    int r = 0;
    __try {
        r = heavyFinally(p, how);
    } __except (1) {
        r = -7;
    }
    return r;
}

/* A __finally only, left normally, by return and by goto. */
int finallyOnly(int how, int v)
{
    int r = v;
    __try {
        if (how == 1)
            return r + 1;
        if (how == 2)
            goto out;
        r += busyFault((int *)&zero, 3) & 0;
    } __finally {
        finallyCount += 10;
    }
    r += 2;
out:
    return r;
}

/* Several values live across each call, in a loop so the allocator keeps
   them in registers. */
int keep(int which, int seed)
{
    int x = seed * 3 + 1, y = seed * 5 + 2, z = seed * 7 + 3, w = seed ^ 0x1234, i, total = 0;
    int x2 = x;
    for (i = 0; i < 3; ++i) {
        int r;
        switch (which) {
        case 0: r = probe(i & 1 ? (int *)nowhere : &x2); break;
        case 1: r = probeDeep(i & 1 ? (int *)nowhere : &x2, i + 4); break;
        case 2: r = probeRaise(i); break;
        case 3: r = probeThroughFinally(i & 1 ? (int *)nowhere : &x2, i + 2); break;
        case 4: r = probeDeclined(i & 1 ? (int *)nowhere : &x2, i + 2); break;
        case 5: r = heavyFilter(i & 1 ? (int *)nowhere : &x2, i); break;
        case 6: r = probeHeavyFinally(i == 1 ? (int *)nowhere : &x2, i); break;
        default: r = finallyOnly(i, seed); break;
        }
        total += r * (i + 1);
        x += y;
        y += z;
        z += w;
        w += x;
    }
    printf("case %d: total %d values %d %d %d %d\n", which, total, x, y, z, w);
    return x ^ y ^ z ^ w;
}

int main(void)
{
    int x = 4, r, which, check = 0;
    __try {
        r = probe(&x) + probe(0);
    } __finally {
        printf("finally ");
    }
    printf("%d\n", r);
    for (which = 0; which <= 7; ++which)
        check = check * 3 + keep(which, which + 10);
    printf("check %d finally count %d %d\n", check, finallyCount, heavyFinallyTotal);
    return 0;
}
