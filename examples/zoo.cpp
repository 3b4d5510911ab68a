// What compiled C++ takes from the runtime library: objects from new and
// delete (and their array forms) destroyed through a virtual destructor,
// typeid and dynamic_cast, and an exception caught by its base class. It
// builds and runs the same under either exception model.
#include <stdio.h>
#include <typeinfo.h>

class Animal {
public:
    explicit Animal(const char *name) : name_(name) {}
    virtual ~Animal() { printf("release %s\n", name_); }
    virtual int legs() const = 0;
    const char *name() const { return name_; }

private:
    const char *name_;
};

class Bird : public Animal {
public:
    Bird() : Animal("bird") {}
    int legs() const { return 2; }
};

class Cat : public Animal {
public:
    Cat() : Animal("cat") {}
    int legs() const { return 4; }
    void purr() const { printf("%s purrs\n", name()); }
};

struct ZooError {
    explicit ZooError(int code) : code(code) {}
    virtual ~ZooError() {}
    int code;
};
struct Escaped : ZooError {
    Escaped() : ZooError(7) {}
};

void count(Animal *const *animals, int n)
{
    int legs = 0;
    for (int i = 0; i < n; ++i)
        legs += animals[i]->legs();
    if (legs > 5)
        throw Escaped();
}

int main()
{
    Animal **animals = new Animal *[2];
    animals[0] = new Bird;
    animals[1] = new Cat;
    for (int i = 0; i < 2; ++i) {
        printf("%s is a %s\n", animals[i]->name(), typeid(*animals[i]).name());
        if (Cat *cat = dynamic_cast<Cat *>(animals[i]))
            cat->purr();
    }
    try {
        count(animals, 2);
    } catch (const ZooError &error) {
        printf("caught error %d\n", error.code);
    }
    for (int i = 0; i < 2; ++i)
        delete animals[i];
    delete[] animals;
    return 0;
}
