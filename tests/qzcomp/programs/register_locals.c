/* Locals that optimized code keeps in registers next to ones that must stay
   in memory: values carried around loop back edges, across calls and
   through switch and goto, locals whose address escapes or that are changed
   through a pointer, volatile locals, and more live values than registers. */
int printf(const char *, ...);

static int bump(int *p) { return ++*p; }
static int __stdcall twice(int a, int b) { a += a; b += b; return a - b; }
static int __fastcall mix(int a, int b, int c) { a ^= b; b += c; return a * 3 + b; }
static int *kept;
static void keep(int *p) { kept = p; }

/* The previous iteration's value is read before this one writes it. */
static int carried(int n) {
    int prev = 1, cur = 1, i;
    for (i = 0; i < n; ++i) {
        int next = prev + cur;
        prev = cur;
        cur = next % 10007;
    }
    return cur + prev;
}

static int nested(int n) {
    int total = 0, i, j, k = 3;
    for (i = 0; i < n; ++i) {
        for (j = i; j < n; ++j) {
            if ((i + j) % 5 == 0)
                continue;
            if (j - i > 7)
                break;
            total += i * j + k;
        }
        k = (k * 7 + i) % 13;
    }
    return total;
}

static int dispatch(const unsigned char *code, int len) {
    int acc = 0, pc = 0, x = 1, steps = 0;
again:
    if (pc >= len || steps++ > 1000)
        return acc * 100 + x;
    switch (code[pc++]) {
    case 0: acc += x; break;
    case 1: x *= 2; break;
    case 2: acc -= 3; break;
    case 3: if (acc < 50) pc = 0; break;
    default: x = -x; break;
    }
    goto again;
}

/* More live values than the processor has registers, across calls. */
static int pressure(int seed) {
    int a = seed, b = seed + 1, c = seed * 2, d = seed ^ 5, e = seed - 7, f = seed * seed, g = 11, h = seed % 3;
    int i, local = 4;
    for (i = 0; i < 10; ++i) {
        a += b; b ^= c; c += d; d -= e; e += f; f ^= g; g += h; h += a;
        bump(&local);
        a += local;
    }
    return a + b + c + d + e + f + g + h + local;
}

static int escapes(void) {
    int x = 5, y = 7, i;
    keep(&x);
    for (i = 0; i < 3; ++i) {
        *kept += y;
        y += x;
    }
    return x * 1000 + y;
}

static int through_pointer(int n) {
    int v = n, w = 0, *p = &v, i;
    for (i = 0; i < 4; ++i) {
        *p += i;
        w += v;
    }
    return v * 100 + w;
}

static int volatiles(int n) {
    volatile int count = 0;
    int i;
    for (i = 0; i < n; ++i)
        count = count + i;
    return count;
}

/* A value read only at the top of a loop lives across the runtime routine
   called further down the loop. */
static int divloop(long long big, int n) {
    int i, keep = n * 3, acc = 0;
    for (i = 0; i < n; ++i) {
        acc += keep;
        big = big / 3 + 1000000007LL;
    }
    return acc + (int)(big % 1000);
}

static unsigned hash(const char *s) {
    unsigned h = 2166136261u;
    while (*s)
        h = (h ^ (unsigned char)*s++) * 16777619u;
    return h;
}

int main(void) {
    static const unsigned char code[] = {0, 1, 0, 2, 4, 0, 1, 1, 0, 3, 0};
    printf("%d %d %d\n", carried(50), nested(30), dispatch(code, sizeof code));
    printf("%d %d %d\n", pressure(3), pressure(-9), escapes());
    printf("%d %d %d\n", through_pointer(6), volatiles(20), bump(&(int){41}));
    printf("%d %d %u\n", twice(9, 4), mix(5, 6, 7), hash("register allocation"));
    printf("%d\n", divloop(123456789012345LL, 12));
    return 0;
}
