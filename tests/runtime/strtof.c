/* strtof, which Wine's <stdlib.h> declares as an msvcrt import and
   msvcrt.dll (older than the UCRT) does not export: strtod's value rounded
   to float, with its import-table slot, so that a call through the
   dllimport declaration lands here. A value within double's range and out
   of float's (infinite or lost to zero once rounded) sets ERANGE, as strtod
   does for double's. */
double strtod(const char *text, char **end);
int *_errno(void);

float strtof(const char *text, char **end)
{
    double value = strtod(text, end);
    float result = (float)value;
    int finite = value - value == 0;
    if ((finite && result - result != 0) || (result == 0 && value != 0))
        *_errno() = 34; /* ERANGE */
    return result;
}

float (*const importedStrtof)(const char *, char **) __asm__("__imp__strtof") = strtof;
