/* The 64-bit helpers that generated code calls for what it does not expand
   inline. Each takes two 64-bit operands on the stack, removes them
   (__stdcall) and returns the result in EDX:EAX. Division is done by shift
   and subtract, so that no other runtime routine is pulled in. */
typedef unsigned long long u64;
typedef long long s64;

/* A divisor of 0 traps as the hardware division does. */
static u64 divide_by_zero(void) {
    volatile unsigned zero = 0;
    return 1u / zero;
}

static u64 udivmod(u64 n, u64 d, u64 *rem) {
    u64 q = 0, r = 0;
    int i;
    if (d == 0)
        return divide_by_zero();
    for (i = 63; i >= 0; --i) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= (u64)1 << i;
        }
    }
    *rem = r;
    return q;
}

static u64 magnitude(s64 v) { return v < 0 ? 0 - (u64)v : (u64)v; }

u64 __stdcall _rt_mul64(u64 a, u64 b) { return a * b; }

u64 __stdcall _rt_divu64(u64 a, u64 b) {
    u64 r;
    return udivmod(a, b, &r);
}

u64 __stdcall _rt_modu64(u64 a, u64 b) {
    u64 r = 0;
    udivmod(a, b, &r);
    return r;
}

s64 __stdcall _rt_divs64(s64 a, s64 b) {
    u64 r;
    u64 q = udivmod(magnitude(a), magnitude(b), &r);
    return (s64)((a < 0) != (b < 0) ? 0 - q : q);
}

s64 __stdcall _rt_mods64(s64 a, s64 b) {
    u64 r = 0;
    udivmod(magnitude(a), magnitude(b), &r);
    return (s64)(a < 0 ? 0 - r : r);
}

/* The count is taken modulo 64. */
u64 __stdcall _rt_rotl64(u64 v, u64 n) {
    unsigned c = (unsigned)n & 63;
    return c ? (v << c) | (v >> (64 - c)) : v;
}

u64 __stdcall _rt_rotr64(u64 v, u64 n) {
    unsigned c = (unsigned)n & 63;
    return c ? (v >> c) | (v << (64 - c)) : v;
}

/* clang's builds of the same programs call the Microsoft runtime's names
   for the divisions (__stdcall, undecorated); MinGW-w64's import libraries
   do not carry them. */
s64 __stdcall clang_alldiv(s64 a, s64 b) __asm__("__alldiv");
s64 __stdcall clang_alldiv(s64 a, s64 b) { return _rt_divs64(a, b); }
s64 __stdcall clang_allrem(s64 a, s64 b) __asm__("__allrem");
s64 __stdcall clang_allrem(s64 a, s64 b) { return _rt_mods64(a, b); }
u64 __stdcall clang_aulldiv(u64 a, u64 b) __asm__("__aulldiv");
u64 __stdcall clang_aulldiv(u64 a, u64 b) { return _rt_divu64(a, b); }
u64 __stdcall clang_aullrem(u64 a, u64 b) __asm__("__aullrem");
u64 __stdcall clang_aullrem(u64 a, u64 b) { return _rt_modu64(a, b); }
