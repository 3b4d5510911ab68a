/* Prints the mean and deviation of the numbers on its command line. */
#include <stdio.h>
#include <stdlib.h>
#include <stats/stats.h>

int main(int argc, char **argv)
{
    double values[16];
    int count = 0;
    while (count < 16 && count + 1 < argc) {
        values[count] = atof(argv[count + 1]);
        count++;
    }
    printf("mean %.3f deviation %.3f\n", stats_mean(values, count), stats_deviation(values, count));
    return 0;
}
