/* Mean and standard deviation of a list of numbers. */
#ifndef STATS_STATS_H
#define STATS_STATS_H

#ifdef __cplusplus
extern "C" {
#endif

double stats_mean(const double *values, int count);
double stats_deviation(const double *values, int count);

#ifdef __cplusplus
}
#endif

#endif
