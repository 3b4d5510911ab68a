/* Bit-fields in the upper word of 8-byte units, read through narrower
   accesses where the field fits in one byte or one half-word. */
int printf(const char *, ...);

struct high { long long low : 52; long long top : 12; };
struct mixed { unsigned long long a : 36; unsigned long long b : 4; unsigned long long c : 10; unsigned long long d : 14; };

static int readTop(struct high *h) { return h->top; }

int main(void)
{
    struct high h = {0xFFF000FFF000FLL, 0x123};
    struct mixed m;
    m.a = 0x123456789ULL;
    m.b = 9;
    m.c = 0x2AB;
    m.d = 0x1234;
    h.top += 2;
    printf("%d %d %x %x %x %x\n", readTop(&h), h.top != 0x125, (unsigned)m.b, (unsigned)m.c, (unsigned)m.d,
           (unsigned)(m.a >> 4));
    return h.top == 0x125 && m.c == 0x2AB && m.d == 0x1234 && m.b == 9 ? 0 : 1;
}
