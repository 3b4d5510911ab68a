/* Integer conversions: truncation, sign and zero extension, and pointer casts. */
int main(void)
{
    volatile int big = 0x12345687;
    signed char sc = (signed char)big;            /* 0x87 = -121 */
    unsigned char uc = (unsigned char)big;        /* 0x87 = 135 */
    short ss = (short)0x8001;                     /* -32767 */
    unsigned short us = (unsigned short)-1;       /* 65535 */
    int from_sc = sc, from_uc = uc;
    unsigned int from_ss = (unsigned int)ss;
    long l = us;
    char buffer[8];
    char *cp = buffer;
    int *ip = (int *)(cp + 4);
    int r = 0;
    r += from_sc == -121;
    r += from_uc == 135;
    r += from_ss == 0xFFFF8001u;
    r += l == 65535;
    r += (char *)ip - cp == 4;
    /* The sum is made in int, 135 + 200 = 335, and only the cast wraps it to 335 - 256 = 79. */
    r += (unsigned char)(uc + 200) == 79;
    r += (int)(unsigned short)ss == 32769;
    /* All seven checks holding gives 70, and the two sign tests add 1 each, so the expected result
       is 72. */
    return r * 10 + (sc < 0) + (uc > 0);
}
