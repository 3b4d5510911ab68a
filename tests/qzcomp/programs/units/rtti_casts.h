// What the two units of rtti_casts.cc share.
#pragma once

struct Base {
    int base;
    Base() : base(1) {}
    // A virtual member makes Base polymorphic, so typeid on a Base reference, as in DynamicType,
    // names the complete object's class.
    virtual ~Base() {}
    virtual int kind() const { return 0; }
};
struct Derived : Base {
    int derived;
    Derived() : derived(2) {}
    int kind() const { return 1; }
};

const type_info &IntType();
const type_info &DerivedType();
const type_info &DoublePointerType();
const type_info &DynamicType(const Base &b);
