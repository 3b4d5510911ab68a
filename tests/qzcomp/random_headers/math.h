/* msvcrt has the double functions only. */
double fabs(double);
double ldexp(double, int);
static float fabsf(float x) { return x < 0 ? -x : x; }
static float ldexpf(float x, int e) { return (float)ldexp(x, e); }
