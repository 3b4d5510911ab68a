// Operator functions declared for an enumeration are called for its
// operands, the increments and decrements too; without one the built-in
// operator applies to the enumeration's value.
extern "C" int printf(const char *, ...);

enum Day { Mon, Tue, Wed, Thu, Fri, Sat, Sun };
enum Plain { P0, P1, P2 };

static int calls;

Day &operator++(Day &d) { ++calls; return d = d == Sun ? Mon : Day(d + 1); }
Day operator++(Day &d, int) { Day old = d; ++d; calls += 10; return old; }
Day operator--(Day &d, int) { Day old = d; d = d == Mon ? Sun : Day(d - 1); calls += 100; return old; }
Day operator-(Day d) { calls += 1000; return Day(Sun - d); }
int operator+(Day a, Day b) { calls += 10000; return a * 10 + b; }
bool operator<(Day a, int b) { return int(a) * 2 < b; }

int main()
{
    int seen = 0;
    for (Day d = Mon; d < 9; d++)
        seen = seen * 10 + d;
    printf("%d %d\n", seen, calls);
    Day w = Sun;
    Day was = w++;
    printf("%d %d %d\n", was, w, calls);
    was = w--;
    printf("%d %d %d\n", was, w, calls);
    Day n = -Tue;
    printf("%d %d %d\n", n, Fri + Sat, calls);
    Plain p = P2;
    printf("%d %d %d %d\n", -p, p + P1, p < P1, ~p);
    return 0;
}
