// Member function bodies written in their class are read after the class:
// a name that ends a line, followed on the next by an operator, a `?`, a
// `:`, a parenthesis or an argument list, must read as where it was
// written, for members, enumerators, statics, functions, qualified names
// and a function template's body.
extern "C" int printf(const char *, ...);

enum { Limit = 3 };

int twice(int v) { return 2 * v; }

struct Counter {
    typedef enum { Low = 0, Mid = 1, High = 3 } level_t;
    static const int step = 2;
    unsigned value;

    level_t level() const
    {
        return (value >= High)
                   ? High
                   : ((level_t)value);
    }
    int scaled() const
    {
        return value
               * step
               + Limit;
    }
    int called() const
    {
        return twice
            (int(value))
            + Counter::step;
    }
    int chosen(bool b) const
    {
        int r = b ? value
                  : step;
        return r;
    }
};

template <class T> struct Box {
    T item;
    T doubled() const
    {
        return item
               + item;
    }
};

int main()
{
    Counter c = {1};
    Counter d = {7};
    Box<int> b = {21};
    printf("%d %d %d %d %d %d %d\n", c.level(), d.level(), c.scaled(), c.called(), c.chosen(true), c.chosen(false),
           b.doubled());
    return 0;
}
