/* A hexadecimal or octal constant that needs bit 63 is unsigned long long,
   with an LL suffix or without: compared with a small int, the int becomes
   unsigned long long too. (Microsoft's compiler keeps LL constants signed;
   C does not, so clang builds this program without that compatibility.)
   clang-flags: -fno-ms-compatibility */
int printf(const char *, ...);

static int one = 1;
static unsigned char bits = 0xB0;

int main(void) {
    printf("hex LL: %d %d\n", one > 0xA1F8CF04F020DED8LL, (one | 0L) < 0xA1F8CF04F020DED8LL);
    printf("octal LL: %d\n", one > 01000000000000000000000LL);
    printf("i64 range: %d %d\n", one < 0x8000000000000000LL, 0x8000000000000000LL > 0);
    printf("unsuffixed: %d %d\n", one > 0xFFFFFFFFFFFFFFFF, -one < 0x7FFFFFFFFFFFFFFFLL);
    bits |= (((one != 4294967290UL) || (-1L)) | 0L) > 0xA1F8CF04F020DED8LL;
    printf("or-assigned: %X\n", bits);
    printf("quotient: %llu\n", 0xF000000000000000LL / 16);
    return 0;
}
