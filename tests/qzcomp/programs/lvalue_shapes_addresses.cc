// Addresses of lvalues that are not plain objects: a conditional, a comma,
// an assignment or an increment as an lvalue, a member or element of a
// function's result, and indexes of several terms into local and global
// arrays. Each is read back through the address taken.
extern "C" int printf(const char *, ...);

struct Q { int x, y; long long z; int a[4]; };
// Only after is a plain int, so it is the one member here whose address can be taken.
struct BF { int lo : 4; int mid : 12; unsigned hi : 16; int after; };

Q gq1, gq2, gqa[4];
BF gb1, gb2;
int grid[8][8];
int table[16];

Q mkq(int i) {
    // z holds i above its low 32 bits, so results() gets i back only if the full 64-bit value
    // survives the return and the shift by 33.
    Q q = {i, i + 1, (long long)i << 33, {i, i * 2, i * 3, i * 4}};
    return q;
}
Q &refq(int i) { return gqa[i & 3]; }
struct H {
    Q q;
    // Returns a copy, whereas r() yields the stored object itself.
    Q get() const { return q; }
    Q &r() { return q; }
};
H gh[3];

int conditionals(int c, int i, int j) {
    int x = i, y = j;
    int *p = &(c ? x : y);
    *p += 5;
    (c ? x : y) <<= 2;
    // The comma's side effect stays: i is one higher when it serves as the shift count for z
    // below.
    int *q = &(i++, y);
    *q -= 1;
    int *r = &(x = 9);
    *r *= 3;
    int *s = &++y;
    *s ^= 0x30;
    // Binds to the variable itself, so the remainder lands in x or y. With c = 0, i = 2, j = 5, y
    // goes 5, 10, 40, 39, 40, 24 and ends at 3.
    int &ref = c ? x : y;
    ref %= 7;
    (c ? gq1 : gq2).z >>= i;
    long long *z = &(c ? gq1 : gq2).z;
    *z += 1;
    return x * 1000 + y * 10 + int(gq1.z & 0xffff) + int(gq2.z & 0xff);
}

// i may be at most 1 and j at most 2, or gh[i + 1], gqa[i + 2] and a[j + 1] run past their arrays.
int results(int i, int j) {
    gh[1].q = mkq(5);
    gh[2].q = mkq(7);
    int v = mkq(i).a[j] + mkq(j).y + int(mkq(i).z >> 33);
    v += gh[i].get().a[j + 1] + gh[i + 1].r().a[j];
    // j drops before mkq(j) is called and is restored by the j++ in the next statement.
    v = v * 10 + (j--, mkq(j)).a[i];
    gqa[i + 2] = (j++, mkq(3));
    refq(i + 1) = mkq(j + 4);
    int *pa = &refq(i + 1).a[j];
    *pa += 100;
    return v * 1000 + gqa[i + 2].a[3] + refq(i + 1).a[j];
}

int bitfields(int c, int i) {
    // 60000 needs all 16 bits of hi and reads back positive because the field is unsigned.
    gb1.lo = 3; gb1.mid = 100; gb1.hi = 60000; gb1.after = 11;
    gb2.lo = -2; gb2.mid = -100; gb2.hi = 7; gb2.after = 22;
    (c ? gb1 : gb2).lo += i;
    (c ? gb1 : gb2).mid *= -3;
    ++(c ? gb1 : gb2).hi;
    (i++, gb2).mid -= 5;
    int *after = &(c ? gb1 : gb2).after;
    *after += gb1.lo + gb2.mid;
    return gb1.lo * 100000 + gb1.mid * 10 + int(gb1.hi) + gb1.after + gb2.lo + gb2.mid + gb2.after;
}

int indexes(int i, int j, int k) {
    int local[4][8] = {{0}};
    // Refilled on each call, so the += 5 below never builds on an earlier call's result.
    for (int n = 0; n < 16; ++n)
        table[n] = n * n;
    local[i + 1][j + k] = 7;
    local[i][j + k + 1] = 9;
    grid[i + j][j * 2 + k] = 13;
    grid[i * 2 + j][i + j + k] = 17;
    table[i + j + k + 1] += 5;
    // For (1, 2, 3) the terms are 700 + 9 + 130000 + 17 + 54000000 + 36 = 54130762.
    return local[i + 1][j + k] * 100 + local[i][j + k + 1] + grid[i + j][j * 2 + k] * 10000 +
           grid[i * 2 + j][i + j + k] + table[i + j + k + 1] * 1000000 + table[(i << 2) + j];
}

int main() {
    for (int c = 0; c < 2; ++c) {
        // conditionals() shifts and increments one of these, so both are set afresh for each c.
        gq1.z = 0x12345678; gq2.z = 0x7654321;
        printf("%d %d\n", conditionals(c, 2, 5), bitfields(c, 3));
    }
    printf("%d %d\n", results(1, 1), results(0, 2));
    printf("%d %d\n", indexes(1, 2, 3), indexes(2, 0, 1));
    return 0;
}
