// Books on a shelf, kept in a block from new[], summed through the C library.
#include <stdio.h>
#include <stats/stats.h>

class Shelf {
public:
    explicit Shelf(int capacity) : pages_(new double[capacity]), count_(0) {}
    ~Shelf() { delete[] pages_; }
    void add(int pages) { pages_[count_++] = pages; }
    void report() const { printf("shelf of %d books: mean %.3f\n", count_, stats_mean(pages_, count_)); }

private:
    double *pages_;
    int count_;
};

int main()
{
    Shelf shelf(8);
    shelf.add(200);
    shelf.add(250);
    shelf.add(300);
    shelf.report();
    return 0;
}
