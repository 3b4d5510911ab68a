// type_info for the test programs. qzcomp's descriptors are {name, base
// table}, one per unit for types other than classes, so equality compares
// the names; clang's builds take Microsoft's class from Wine's run time.
#pragma once

#if defined(__clang__)
class type_info {
public:
    virtual ~type_info();
    const char *name() const;
    int operator==(const type_info &other) const;
    int operator!=(const type_info &other) const;
    int before(const type_info &other) const;

private:
    void *data;
    char decorated[1];
};
namespace std {
using ::type_info;
}
#else
namespace std {
class type_info {
public:
    const char *name() const { return text; }
    bool operator==(const type_info &other) const { return compare(other) == 0; }
    bool operator!=(const type_info &other) const { return compare(other) != 0; }
    bool before(const type_info &other) const { return compare(other) < 0; }

private:
    int compare(const type_info &other) const
    {
        const char *a = text, *b = other.text;
        while (*a && *a == *b)
            ++a, ++b;
        return (unsigned char)*a - (unsigned char)*b;
    }
    const char *text;
    const void *bases;
};
}  // namespace std
using std::type_info;
#endif
