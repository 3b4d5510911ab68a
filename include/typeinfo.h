/* type_info for typeid: the descriptor qzcomp writes for a type, its
   readable name and its table of base classes. A type other than a class
   has a descriptor in each unit that asks for one, so two descriptors are
   the same type when their names are equal. The run time's __get_typeid
   finds a polymorphic object's descriptor, in both exception models. */
#ifndef QZ_TYPEINFO_H
#define QZ_TYPEINFO_H

#ifndef __cplusplus
#error <typeinfo.h> is for C++
#endif

namespace std {
class type_info {
public:
    const char *name() const { return text; }
    bool operator==(const type_info &other) const { return compare(other) == 0; }
    bool operator!=(const type_info &other) const { return compare(other) != 0; }
    bool before(const type_info &other) const { return compare(other) < 0; }

private:
    type_info(const type_info &);
    type_info &operator=(const type_info &);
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
