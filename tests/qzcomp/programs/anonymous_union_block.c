/* Anonymous unions in blocks: automatic ones (also inside a loop, with array
   members), a static one in a nested block, and one as a structure member.
   clang takes anonymous unions in blocks only in C++, which this text also is.
   clang-flags: -x c++ */
#ifdef __cplusplus
extern "C"
#endif
int printf(const char *, ...);
struct w { int tag; union { int i; float f; }; };
int main(void)
{
    int total = 0, k;
    union { int i; unsigned char b[4]; short h[2]; };
    i = 0x01020304;
    printf("%d %d %d %d %d\n", b[0], b[1], b[2], b[3], h[1]);
    for (k = 0; k < 3; k++) {
        union { long l; char c; };
        l = k * 257;
        total += c;
        {
            static union { int si; char sc; };
            si += k + 1;
            total += sc;
        }
    }
    b[0] = 9;
    printf("%d %d\n", total, i & 0xff);
    {
        struct w v;
        v.f = 1.5f;
        v.tag = 2;
        printf("%d %d\n", v.tag, (int)(v.f * 2));
    }
    return 0;
}
