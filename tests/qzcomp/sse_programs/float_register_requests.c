/* Floating locals that ask for XMM registers: kept there where no call or
   inline assembler lies inside their lifetime, in the frame otherwise.
   Values carried around a loop's back edge, one assigned on one path of
   the loop and read on the other, requests for the registers the
   allocator keeps back for its spilled values beside double work, values
   live across a call (also only around the back edge), constants
   (infinity too) stored into a requested float, and parameters that ask for a register:
   read in a loop, assigned on one path only, live across a call, and an
   old-style one that arrives as a double. */
int printf(const char *, ...);

static float data[8] = {1.5f, -2.25f, 3.0f, 0.125f, -7.5f, 4.0f, 2.5f, -0.5f};

static float carried(int n) {
    register float prev __asm__("xmm2") = 0;
    register float out __asm__("xmm3") = 0;
    int i;
    for (i = 0; i < n; ++i) {
        if (i > 0)
            out += prev * data[i];
        prev = data[i];
    }
    return out + prev;
}

static float half(float x) { return x * 0.5f; }

/* (its value passed to a call it is dead after) */
static float onePath(int n) {
    register float s __asm__("xmm7") = 0;
    int i;
    for (i = 0; i < n; ++i) {
        if (i == 0)
            s = 1;
        else
            s = s * 0.5f + data[i & 7];
    }
    return half(s);
}

static double dsum(int n) {
    register float d __asm__("xmm6") = 0.25f;
    double w = 0;
    int i;
    for (i = 0; i < n; ++i) {
        d = d * 1.5f - data[i & 7];
        w += d;
    }
    return w + d;
}

static float sideEffect(float x) { return x * 3.0f; }

static float acrossCall(float x) {
    register float k __asm__("xmm1") = x + 1.0f;
    float y = sideEffect(x);
    return k * y;
}

static float twice(float x) { return (x * 2.0f + 0.5f) * (x - 1.0f); }

/* live across the call only around the back edge: kept in the frame */
static float aroundCall(int n) {
    register float s __asm__("xmm1") = 1.0f;
    float t = 0;
    int i;
    for (i = 0; i < n; ++i) {
        t += s;
        s = data[i & 7] * 0.5f;
        t = twice(t);
    }
    return t;
}

static float bits(unsigned u, int n) {
    register float f __asm__("xmm5") = 2.0f;
    float g;
    int i;
    for (i = 0; i < n; ++i)
        f = f * f - (float)i;
    *(unsigned *)&g = u;
    return f + g;
}

static float infinite(int n) {
    register float k __asm__("xmm6") = 1e38f * 10;
    int i;
    for (i = 0; i < n; ++i)
        k = k * 0.5f;
    return n > 4 ? -k : k;
}

/* (clang's reference build takes no register request on a parameter) */
#ifdef __clang__
#define IN(reg)
#else
#define IN(reg) __asm__(reg)
#endif

static float scaled(register float x IN("xmm4"), int n) {
    int i;
    for (i = 0; i < n; ++i)
        x = x * 0.75f + data[i & 7];
    return x;
}

static float onePathParam(register float x IN("xmm3"), int n) {
    if (n > 4)
        x = 1.0f;
    return x * 2.0f - data[n & 7];
}

static float paramAcrossCall(register float x IN("xmm2"), float y) {
    y = sideEffect(y);
    return x * y;
}

static float oldStyle(x, n)
register float x IN("xmm5");
int n;
{
    while (n-- > 0)
        x = x * x - 0.5f;
    return x;
}

int main(void) {
    int n;
    for (n = 0; n <= 8; n += 3)
        printf("%d %a %a %a %a\n", n, carried(n), onePath(n), dsum(n), bits(0x3F800000u + (unsigned)n, n % 4));
    printf("%a %a\n", infinite(1), infinite(5));
    printf("%a %a %a %a\n", acrossCall(2.5f), acrossCall(-0.75f), aroundCall(1), aroundCall(4));
    for (n = 0; n <= 8; n += 4)
        printf("%d %a %a %a %a\n", n, scaled(1.25f, n), onePathParam(-3.5f, n), paramAcrossCall(0.5f + n, 1.5f),
               oldStyle(0.625f, n));
    return 0;
}
