/* Conditions that test bits of a comma expression whose value is a
   constant the front end does not fold, as (x, 3LL) & 4: the code must
   still put one of the two constants in registers to test them, for 64-bit
   values on either half and for plain ints. */
int printf(const char *, ...);

static int side;
static long long wide = 5;

int main(void) {
    int n = 0;
    if ((side++, 3LL) & 4)
        n |= 1;
    if ((side++, 5LL) & 4)
        n |= 2;
    if ((side++, 0x500000000LL) & 0x100000000LL)
        n |= 4;
    if ((side++, 0x500000000LL) & 0x200000000LL)
        n |= 8;
    if ((wide, 6LL) & 2 && wide)
        n |= 16;
    if (4 & (side++, 12LL))
        n |= 32;
    if ((side++, 12) & 8)
        n |= 64;
    n |= (side++, 9LL) & 1 ? 128 : 0;
    printf("%d %d\n", n, side);
    return 0;
}
