/*
 * Computes the mean and the population deviation, dividing by count and not count - 1; a count of
 * 0 gives 0 for both.
 */
#include <math.h>
#include <stats/stats.h>

double stats_mean(const double *values, int count)
{
    double sum = 0;
    int i;
    for (i = 0; i < count; i++)
        sum += values[i];
    return count ? sum / count : 0;
}

double stats_deviation(const double *values, int count)
{
    double mean = stats_mean(values, count), sum = 0;
    int i;
    for (i = 0; i < count; i++)
        sum += (values[i] - mean) * (values[i] - mean);
    return count ? sqrt(sum / count) : 0;
}
