// Default arguments, used by calls in later function bodies: constants, an
// expression of earlier globals, and a string.
static int base = 30;

static int add(int a, int b = 40, int c = 2 * 3) { return a + b + c; }
static int length(const char *s = "four") {
    int n = 0;
    while (s[n])
        n++;
    return n;
}
static int scaled(int v, int by = sizeof(int)) { return v * by; }

extern "C" int main() {
    return add(2) - 46 + add(1, 2) + add(1, 2, 3) - 9 + length() + length("ab") + scaled(base) - 120 + base;
}
