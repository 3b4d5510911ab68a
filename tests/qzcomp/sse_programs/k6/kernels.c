/* Single-precision kernels for the 3DNow! unit, built by qzcomp with
   -inst 3dnow and run under an emulator beside harness.c, which checks each
   result against its own SSE arithmetic. Only absolute relocations may join
   the two (a call goes through a pointer): the object changes format on its
   way to the emulator. */
float add(float a, float b) { return a + b; }
float sub(float a, float b) { return a - b; }
float mul(float a, float b) { return a * b; }
float dv(float a, float b) { return a / b; }
float neg(float a) { return -a; }
float __builtin_fabsf(float);
float ab(float a) { return __builtin_fabsf(a); }
double __builtin_sqrt(double);
float sq(float a) { return (float)__builtin_sqrt(a); }
int toi(float a) { return (int)a; }
unsigned tou(float a) { return (unsigned)a; }
float fromu(unsigned u) { return u; }
float fromi(int i) { return i; }
float froms(short i) { return i; }
float fromuc(unsigned char i) { return i; }
short tos(float a) { return (short)a; }
float fromll(long long v) { return v; }
long long toll(float a) { return (long long)a; }
double widen(float a, float b) { return (double)(a * b) + 0.5; }
float narrow(double d, float b) { return (float)d * b; }
float dot(const float *p, const float *q, int n)
{
    float s = 0;
    int i;
    for (i = 0; i < n; i++)
        s += p[i] * q[i];
    return s;
}
/* locals held in the MMX registers they ask for, one carried around the
   loop's back edge */
float carried(const float *p, int n)
{
    register float prev __asm__("mm2") = 0;
    register float out __asm__("mm5") = 1;
    int i;
    for (i = 0; i < n; i++) {
        if (i > 0)
            out += prev * p[i];
        prev = p[i];
    }
    return out - prev;
}
/* a parameter held in the MMX register it asks for, loaded there on entry */
float inRegister(register float x __asm__("mm4"), const float *p, int n)
{
    int i;
    for (i = 0; i < n; i++)
        x = x * p[i] + 0.5f;
    return x;
}
int lt(float a, float b) { return a < b; }
int ge(float a, float b)
{
    if (a >= b)
        return 7;
    return 3;
}
float sel(float a, float b) { return a < b ? a : b; }
int relations(float a, float b)
{
    return (a > b) + (a <= b) * 2 + (a == b) * 4 + (a != b) * 8 + (a >= b) * 16 + (a < b) * 32;
}
int count(float a, float b)
{
    int n = 0;
    while (a < b) {
        a += 1.0f;
        n++;
    }
    return n;
}
float poly(float x) { return ((x * 0.5f + 1.25f) * x - 3.0f) / (x + 10.0f); }
float __3dcall r3(float a) { return a * 2.0f + 0.25f; }
float (__3dcall *volatile rp)(float) = r3;
float call3(float x) { return rp(x) + rp(x * 3.0f); }
void store(float *p, float a, float b)
{
    p[0] = a * b;
    p[1] = a - b;
}
/* Selects left to the code generator (not rewritten into statements): with
   conditional moves they stay with the x87 (FCOMI and FCMOV, the unordered
   outcome through FCMOVU), otherwise they branch. */
#pragma opt_prelinearize off
float cmin(float a, float b) { return a < b ? a : b; }
float cne(float a, float b, float x, float y) { return a != b ? x : y; }
float csel(int c, float x, float y) { return c < 3 ? x : y; }
#ifdef IEEE_COMPARES
int ieeeCompares = 1;
#else
int ieeeCompares = 0;
#endif
