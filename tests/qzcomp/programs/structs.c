/* Structures: members, nested members, copies, pointers to them, arrays of them,
   values passed from behind a pointer to const. */
struct point { int x, y; };
struct rect { struct point a, b; char tag; };

static int area(const struct rect *r) { return (r->b.x - r->a.x) * (r->b.y - r->a.y); }

static struct point mid(struct rect r)
{
    struct point p;
    p.x = (r.a.x + r.b.x) / 2;
    p.y = (r.a.y + r.b.y) / 2;
    return p;
}

/* the argument is read through a pointer to const */
static int midSum(const struct rect *r)
{
    struct point p = mid(*r);
    return p.x + p.y;
}

int main(void)
{
    struct rect rs[3];
    struct rect copy;
    struct point m;
    int i, total = 0;
    for (i = 0; i < 3; i++) {
        rs[i].a.x = i;
        rs[i].a.y = i;
        rs[i].b.x = i + 2 + i;
        rs[i].b.y = i + 3;
        rs[i].tag = (char)('a' + i);
    }
    copy = rs[2];
    copy.a.x = 0;
    for (i = 0; i < 3; i++)
        total += area(&rs[i]);
    m = mid(copy);
    total += midSum(&rs[1]);
    return total + m.x * 10 + m.y + (copy.tag - 'a') + (int)sizeof(struct rect);
}
