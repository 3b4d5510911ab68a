// The runtime library's operators new and delete and their array forms
// (the program defines none), objects destroyed through a virtual
// destructor, typeid and dynamic_cast of polymorphic objects, and a throw
// caught by its base class.
// clang-flags: -frtti
#include "../../runtime/typeinfo.h"

extern "C" int printf(const char *, ...);

struct Animal {
    explicit Animal(int id) : id(id) {}
    // Virtual so that deleting through an Animal * runs the derived destructor first: the cat with
    // id 2 prints "~Cat 2 (20)", then "~Animal 2".
    virtual ~Animal() { printf("~Animal %d\n", id); }
    virtual int legs() const = 0;
    int id;
};
struct Bird : Animal {
    explicit Bird(int id) : Animal(id) {}
    ~Bird() { printf("~Bird %d\n", id); }
    int legs() const { return 2; }
};
struct Cat : Animal {
    explicit Cat(int id) : Animal(id), lives(new int[9]) { lives[8] = id * 10; }
    ~Cat()
    {
        printf("~Cat %d (%d)\n", id, lives[8]);
        delete[] lives;
    }
    int legs() const { return 4; }
    int *lives;
};

struct Failure {
    explicit Failure(int code) : code(code) {}
    // Makes Failure polymorphic, without which the dynamic_cast in main's handler would not
    // compile.
    virtual ~Failure() {}
    int code;
};
struct TooMany : Failure {
    TooMany() : Failure(5) {}
};

struct Counted {
    Counted() : n(++made) {}
    ~Counted() { printf("~Counted %d\n", n); }
    int n;
    static int made;
};
int Counted::made = 0;

int total(Animal *const *animals, int n)
{
    int legs = 0;
    for (int i = 0; i < n; ++i)
        legs += animals[i]->legs();
    // One bird gives 2 and returns; bird, cat and bird give 2 + 4 + 2 = 8 and throw.
    if (legs > 5)
        throw TooMany();
    return legs;
}

int main()
{
    Animal **animals = new Animal *[3];
    animals[0] = new Bird(1);
    animals[1] = new Cat(2);
    animals[2] = new Bird(3);
    for (int i = 0; i < 3; ++i) {
        // Null for the two birds, so the cast succeeds for animals[1] alone.
        Cat *cat = dynamic_cast<Cat *>(animals[i]);
        printf("%d: cat %d, same type as the first %d, a bird %d\n", animals[i]->id, cat != 0,
               typeid(*animals[i]) == typeid(*animals[0]), typeid(*animals[i]) == typeid(Bird));
    }
    try {
        printf("legs %d\n", total(animals, 1));
        printf("legs %d\n", total(animals, 3));
    } catch (Failure &failure) {
        // The handler binds by reference, so the object is still a TooMany and the cast succeeds:
        // this prints 5 and 1.
        printf("caught %d, too many %d\n", failure.code, dynamic_cast<TooMany *>(&failure) != 0);
    }
    for (int i = 0; i < 3; ++i)
        delete animals[i];
    delete[] animals;
    Counted *row = new Counted[3];
    // Elements go in reverse order of construction, printing 3, 2, 1.
    delete[] row;
    // A zero-length array still yields a non-null pointer that has to be released.
    char *bytes = new char[0];
    delete[] bytes;
    // With a null pointer no virtual destructor is looked up, so nothing is printed.
    delete (Animal *)0;
    return 0;
}
