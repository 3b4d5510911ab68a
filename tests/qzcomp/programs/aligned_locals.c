/* Locals declared with an alignment above the stack's 4 bytes: their
   addresses keep it whatever the caller left ESP at, through calls,
   recursion, a frame of more than a page, and an asm block that names one.
   clang-flags: -fasm-blocks */
int printf(const char *, ...);

static unsigned misalignment(const void *p, unsigned a) { return (unsigned)p & (a - 1); }

static int depth(int n, char pad)
{
    __declspec(align(16)) int v[4];
    char c = pad;
    __declspec(align(64)) double d[2];
    unsigned bad;
    v[0] = n;
    d[0] = n * 0.5;
    d[1] = c;
    bad = misalignment(v, 16) + misalignment(d, 64);
    if (n > 0)
        bad += depth(n - 1, (char)(pad + 1));
    return (int)bad + (v[0] != n) + (d[0] != n * 0.5) + (d[1] != pad);
}

static int bigFrame(int k)
{
    __declspec(align(32)) int wide[8];
    int page[1500];
    int i, s = 0;
    for (i = 0; i < 1500; ++i)
        page[i] = i ^ k;
    for (i = 0; i < 8; ++i)
        wide[i] = page[i * 100];
    for (i = 0; i < 8; ++i)
        s += wide[i];
    return s * 10 + (int)misalignment(wide, 32);
}

static int viaAsm(int k)
{
    __declspec(align(32)) char buf[3];
    int r;
    buf[0] = (char)k;
    __asm {
        mov eax, k
        add al, buf[0]
        movzx eax, al
        mov r, eax
    }
    return r * 10 + (int)misalignment(buf, 32);
}

int main(void)
{
    char odd[3];
    odd[0] = 1;
    printf("%d %d %d %d\n", depth(5, odd[0]), bigFrame(7), viaAsm(21), depth(0, 'x'));
    return 0;
}
