/* gmtime_s of the later Microsoft run times, which mbedtls calls and
   msvcrt.dll lacks: msvcrt's gmtime copied into the caller's record. With
   a null argument, or a time gmtime cannot convert, the record (when there
   is one) is filled with -1 and the result is EINVAL. */
struct tm {
    int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};
struct tm *gmtime(const long *time);

int gmtime_s(struct tm *out, const long *time)
{
    struct tm *result = time ? gmtime(time) : 0;
    if (!out)
        return 22;
    if (!result) {
        out->tm_sec = out->tm_min = out->tm_hour = out->tm_mday = out->tm_mon = out->tm_year = out->tm_wday =
            out->tm_yday = out->tm_isdst = -1;
        return 22;
    }
    *out = *result;
    return 0;
}
