// A thrown bit-field is an object of its declared type, not of the smaller
// unit it is read through: caught by a handler of that type, before one of
// the unit's type, with its value; also after ++ and a compound assignment.
extern "C" int printf(const char *, ...);

struct S {
    int a : 3;
    unsigned b : 5;
    int c : 8;
    unsigned short d : 4;
};

template <class F> void show(const char *what, F throwIt)
{
    try {
        throwIt();
    } catch (signed char v) {
        printf("%s: signed char %d\n", what, v);
    } catch (unsigned char v) {
        printf("%s: unsigned char %d\n", what, v);
    } catch (short v) {
        printf("%s: short %d\n", what, v);
    } catch (int v) {
        printf("%s: int %d\n", what, v);
    } catch (unsigned v) {
        printf("%s: unsigned %u\n", what, v);
    } catch (unsigned short v) {
        printf("%s: unsigned short %u\n", what, v);
    } catch (...) {
        printf("%s: other\n", what);
    }
}

S s;
void throwA() { throw s.a; }
void throwB() { throw s.b; }
void throwC() { throw s.c; }
void throwD() { throw s.d; }
void throwIncremented() { throw ++s.a; }
void throwAssigned() { throw s.b += 2; }

int main()
{
    s.a = -3;
    s.b = 21;
    s.c = -100;
    s.d = 9;
    show("a", throwA);
    show("b", throwB);
    show("c", throwC);
    show("d", throwD);
    show("++a", throwIncremented);
    show("b += 2", throwAssigned);
    return 0;
}
