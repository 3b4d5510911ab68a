// Conditions whose value is kept as a narrow result (a SETcc) and then
// tested again by a branch or a select: the flags the branch reads must
// survive the instructions placed between, such as the clearing of the
// register the other arm's value goes to.
extern "C" int printf(const char *, ...);

bool lowBit(unsigned b) { return (b & 1) ? true : false; }
bool notLowBit(unsigned b) { return (b & 1) ? false : true; }
bool below(int a, int b) { return a < b ? true : false; }
bool unsignedAbove(unsigned a, unsigned b) { return a > b ? true : false; }
bool bothSet(unsigned a, unsigned b) { return (a & 4) && (b & 8) ? true : false; }
char charPick(unsigned b) { return (b & 2) ? 1 : 0; }
signed char minusOne(int v) { return v == 3 ? -1 : 0; }
unsigned char byteTest(unsigned char c) { return (c & 0x80) ? 1 : 0; }
short shortPick(int v) { return v != 0 ? 1 : 0; }
unsigned short wordSelect(int v) { return v > 10 ? 0x1234 : 0; }
int intPick(unsigned b) { return (b & 1) ? 1 : 0; }

// A narrow result branched on at once, and one that selects between
// values (a conditional move where the processor has one).
int branchOnResult(unsigned b)
{
    bool odd = (b & 1) ? true : false;
    int r = 0;
    if (odd)
        r += 5;
    return r + (odd ? 100 : 200);
}
int selectOnResult(int a, int b)
{
    bool less = a < b ? true : false;
    int lo = less ? a : b;
    int hi = less ? b : a;
    return lo * 1000 + hi;
}
// The result stored, then compared with zero after other work.
int storedThenTested(unsigned b, int *seen)
{
    bool odd = (b & 1) ? true : false;
    *seen = 7;
    return odd ? *seen + 1 : *seen - 1;
}

int main()
{
    int failures = 0;
    const unsigned values[] = {0, 1, 2, 3, 4, 5, 8, 12, 13, 0x80, 0x81, 0xFFFFFFFFu};
    for (unsigned k = 0; k < sizeof values / sizeof values[0]; ++k) {
        unsigned v = values[k];
        int seen = 0;
        printf("%u: %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", v, lowBit(v), notLowBit(v), below(int(v), 4),
               unsignedAbove(v, 4), bothSet(v, v), charPick(v), minusOne(int(v)), byteTest((unsigned char)v),
               shortPick(int(v)), wordSelect(int(v)), intPick(v), branchOnResult(v), selectOnResult(int(v), 5),
               storedThenTested(v, &seen));
        failures += lowBit(v) != ((v & 1) != 0);
    }
    return failures + (lowBit(1) ? 10 : 20);
}
