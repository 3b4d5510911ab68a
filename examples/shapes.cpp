// Classes: a virtual function chosen by the object's dynamic type, and
// constructors and destructors that run as the objects come and go.
#include <stdio.h>

class Shape {
public:
    explicit Shape(const char *name) : name_(name) { printf("make %s\n", name_); }
    ~Shape() { printf("drop %s\n", name_); }
    virtual int area() const = 0;
    const char *name() const { return name_; }

private:
    const char *name_;
};

class Rect : public Shape {
public:
    Rect(int w, int h) : Shape("rect"), w_(w), h_(h) {}
    int area() const { return w_ * h_; }

private:
    int w_, h_;
};

class Circle : public Shape {
public:
    explicit Circle(int r) : Shape("circle"), r_(r) {}
    int area() const { return 355 * r_ * r_ / 113; }

private:
    int r_;
};

int main()
{
    Rect r(3, 4);
    Circle c(10);
    const Shape *shapes[] = {&r, &c};
    for (int i = 0; i < 2; i++)
        printf("%s: area %d\n", shapes[i]->name(), shapes[i]->area());
    return 0;
}
