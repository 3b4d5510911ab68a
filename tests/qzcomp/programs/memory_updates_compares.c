/* Integers and pointers in memory updated where they are (`x op= v`,
   `x++` as statements, through pointers, in globals and array elements,
   volatile ones too) and compared or tested where they are, at their
   width, with the other operand a constant, a register or memory. */
int printf(const char *, ...);

typedef struct {
    unsigned char *next;
    unsigned avail, lo, hi;
    int count, mask;
    short width;
    int *cursor;
    volatile int ticks;
} Stream;

int total, gates[8];
unsigned char text[] = "memory operands of compares and updates";

/* a block copied into the stream's counters, as a compressor's input loop */
static void feed(Stream *s, int n, int k) {
    while (n-- > 0 && s->avail != 0) {
        s->next++;
        s->avail--;
        s->lo++;
        if (s->lo == 0)
            s->hi++;
        s->count += k;
        s->count -= s->mask;
        s->mask ^= s->count;
        s->mask &= 0x7FFF;
        s->mask |= 0x10;
        s->count <<= 1;
        s->count >>= 1;
        s->lo += s->hi;  /* another word in memory as the operand */
        s->cursor++;
        s->ticks++;
    }
}

static int compares(Stream *s, int r, const unsigned char *b, int i, int j) {
    int v = 0;
    if (s->lo == 0) v |= 1;
    if (s->avail != 0) v |= 2;
    if (s->count < r) v |= 4;
    if (r < s->count) v |= 8;
    if (s->lo == s->hi) v |= 16;
    if (s->mask > 100) v |= 32;
    if (b[i] != b[j]) v |= b[i] > b[j] ? 64 : 128;
    if (b[i] < 'n') v |= 256;
    if (s->width) v |= 512;
    if (s->width < -2) v |= 1024;
    if (total < s->count) v |= 2048;
    if (gates[i & 7] > r) v |= 4096;
    if (s->ticks) v |= 8192;
    if (s->next) v |= 16384;
    return v;
}

int main(void) {
    int cells[40] = {0};
    Stream s = {0, 30u, 0xFFFFFFF0u, 7u, 3, 0x55, -3, 0, 0};
    int i;
    s.next = text;
    s.cursor = cells;
    feed(&s, 25, 11);
    printf("%u %u %u %d %d %d %d\n", s.avail, s.lo, s.hi, s.count, s.mask, (int)(s.next - text),
           (int)(s.cursor - cells));
    printf("%d\n", s.ticks);
    for (i = 0; i < 8; ++i) {
        gates[i] += i * 3;
        gates[(i * 5) & 7] -= 2;
        gates[i] <<= 2;
        gates[7 - i]++;
        total ^= gates[i];
    }
    for (i = 0; i < 8; ++i)
        printf("%d ", gates[i]);
    printf("%d\n", total);
    for (i = 0; i < 12; ++i) {
        s.lo = i & 1 ? 0 : (unsigned)i;
        s.hi = (unsigned)(i & 2);
        s.avail = (unsigned)(i & 4);
        s.count = i - 6;
        s.mask = i * 20;
        s.width = (short)(i - 5);
        s.ticks = i & 1;
        s.next = i & 8 ? text : 0;
        printf("%d ", compares(&s, 2, text, i, i + 3));
    }
    printf("%d\n", total);
    return 0;
}
