/* What __has_intrinsic answers: only names that always expand. */
int answers[] = {
    __has_intrinsic(memcmp), __has_intrinsic(__builtin_memcmp), __has_intrinsic(__builtin_memcpy),
    __has_intrinsic(_alloca), __has_intrinsic(_inp), __has_intrinsic(__builtin_strlen),
    __has_intrinsic(__builtin___rotate_left32), __has_intrinsic(__builtin_sqrt), __has_intrinsic(strcmp),
    __has_intrinsic(__builtin_strcmp), __has_intrinsic(no_such_function),
};
