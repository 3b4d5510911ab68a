// The caller's EBX, ESI and EDI across a call whose exception a catch
// handler of the called function takes: the handler is resumed with
// registers the unwinding left, and the caller, which keeps several values
// in them across the call, must find them unchanged. The throws come from
// a frame that uses those registers for values of its own, through frames
// that have only a destructor to run or nothing at all, through a try
// block whose handler does not match, from a rethrow and from a handler's
// own throw; the catching function's values live across its try block too.
extern "C" int printf(const char *, ...);

volatile int zero = 0;
int destroyed;

struct Guard {
    int id;
    Guard(int i) : id(i) {}
    ~Guard() { destroyed += id; }
};

// Keeps its own values in the callee-saved registers, then throws.
int busyThrow(int v, int n) {
    unsigned a = n + 1, b = n * 3, c = n ^ 0x55, d = n - 7;
    for (int k = 0; k < n; ++k) {
        a = a * 5 + b;
        b = b * 7 + c;
        c = c * 3 + d;
        d = d * 11 + a;
    }
    if (v)
        throw v + int((a + b + c + d) & 0xFF);
    return int((a ^ b ^ c ^ d) & 0xFFFF);
}

int throughGuard(int v, int n) {
    Guard g(n);
    return busyThrow(v, n) + g.id;
}

// Nothing to destroy: values of its own live across the call.
int throughPlain(int v, int n) {
    int a = n * 9 + zero, b = n * 4 + 1, c = n ^ 0x31, d = n + 5;
    int r = busyThrow(v, n);
    return r + a * b + c * d;
}

int throughOtherHandler(int v, int n) {
    try {
        return busyThrow(v, n);
    } catch (const char *) {
        return -100;
    }
}

int rethrows(int v, int n) {
    try {
        return busyThrow(v, n);
    } catch (...) {
        throw;
    }
}

int throwsAnother(int v, int n) {
    try {
        return busyThrow(v, n);
    } catch (int e) {
        throw e * 2;
    }
}

// What the catching function is told picks where the exception comes from.
int probe(int how, int v) {
    int before = v * 13 + zero, other = v ^ 0x77;
    int r = 0;
    try {
        switch (how) {
        case 0: r = busyThrow(v, 4); break;
        case 1: r = throughGuard(v, 5); break;
        case 2: r = throughOtherHandler(v, 6); break;
        case 3: r = rethrows(v, 3); break;
        case 4: r = throughPlain(v, 4); break;
        default: r = throwsAnother(v, 2); break;
        }
    } catch (int e) {
        r = -e;
    }
    return r + before - other;
}

struct Catcher {
    int base;
    int run(int v) {
        try {
            busyThrow(v, 3);
        } catch (int e) {
            return base - e;
        }
        return base;
    }
};

// Several values live across each call, in a loop so the allocator keeps
// them in registers.
int keep(int how, int seed) {
    int x = seed * 3 + 1, y = seed * 5 + 2, z = seed * 7 + 3, w = seed ^ 0x1234, total = 0;
    Catcher c = {seed};
    for (int i = 0; i < 3; ++i) {
        int r = how < 6 ? probe(how, i & 1 ? i + zero : 0) : c.run(i & 1);
        total += r * (i + 1);
        x += y;
        y += z;
        z += w;
        w += x;
    }
    printf("case %d: total %d values %d %d %d %d\n", how, total, x, y, z, w);
    return x ^ y ^ z ^ w;
}

int main() {
    int check = 0;
    for (int how = 0; how <= 6; ++how)
        check = check * 3 + keep(how, how + 10);
    printf("check %d destroyed %d\n", check, destroyed);
    return 0;
}
