from e2e import Case, Contains, Exact, Lacks

# Damaged sources through qzcomp, syntax only and through code generation:
# whatever the damage, the compile ends in time with diagnostics and status
# 1, never in a crash, a hang or an internal compiler error.

C = ("c",)
CXX = ("c++",)
BOTH = ("c", "c++")

# (what the damage is, the source, the languages it is compiled as, a
# diagnostic it must give)
DAMAGED = [
    ("a class member named by a using declaration at namespace scope",
     "struct Base { static int counted(int k) { return k; } };\nusing Base::counted;\n", CXX,
     "illegal access/using declaration"),
    ("a class member named by a using declaration in a function",
     "struct Base { int m; };\nint f() { using Base::m; return 0; }\n", CXX, "illegal access/using declaration"),
    ("a name statement after another one cut at the end of the file", "main() { 1; x", C, "undefined identifier 'x'"),
    ("a call cut at the end of the file after damaged statements",
     ":: s {\n  int a[3];\n};\nmain()\n{\n  if (1)\n    ();\n  exit", BOTH, "Error:"),
    ("an unknown name statement cut at the end of a function", "void f(void) { exit;", CXX, "'}' expected"),
    ("a function defined again with other parameters",
     "int over(int v) { return v; }\nint over(const char *s) { return s[0]; }\n", C, "identifier 'over' redeclared"),
    ("a function declared with other parameters before its definition",
     "int over(int v);\nint over(const char *s) { return s[0]; }\nint g(void) { return over(2); }\n", C,
     "identifier 'over' redeclared"),
    ("a class first named in a parameter list, shown in a later message",
     "int f(struct T *t);\nint main() { struct T *t; return f(t, 1); }\n", CXX, "does not match"),
    ("a class first named in a function definition's parameters",
     "int f(struct T *t) { return 0; }\nint main() { struct T t; return f(&t, 1); }\n", CXX, "does not match"),
    ("a class defined in a parameter list",
     "int f(struct T { int x; } *t);\nint main() { struct T *t; return f(t, 1); }\n", CXX,
     "illegal struct/union/enum/class definition"),
    ("an unnamed class defined in a parameter list", "int f(struct { int x; } *t);\nint g() { return f(0, 1); }\n",
     CXX, "illegal struct/union/enum/class definition"),
    ("a class that names itself as a member through the global scope", "struct S { char a; ::S; };\n", CXX,
     "illegal use of incomplete struct/union/class 'S'"),
    ("a class that names itself as a member", "typedef struct S { char a; long long b; S; } S;\n", CXX,
     "illegal use of incomplete struct/union/class 'S'"),
    ("a member of a class declared but not defined", "struct T;\nstruct S { char a; T; };\n", CXX,
     "illegal use of incomplete struct/union/class 'T'"),
    ("values for an array of classes without members, its bound from them", "struct E {};\nE t[] = { 1 };\n", CXX,
     "too many initializers"),
    ("a value for a member array of classes without members", "struct E {};\nstruct H { E e[3]; int x; } h = { 1 };\n",
     CXX, "too many initializers"),
    ("a member function body of a class inside a function cut at the end of the file",
     "int r(){struct{int A(int){}", CXX, "'}' expected"),
    ("friend in a local declaration", "int s(){int friend*e;}", CXX, "illegal 'friend' declaration"),
    ("a type name before '<' in an expression", "typedef int T;\nvoid n(){ T < 1; }\n", CXX, "'(' expected"),
    ("a type name before '<' as the first token of a statement list", "typedef int T;\nvoid n(){ 1; T<1; }\n", CXX,
     "'(' expected"),
    ("a class name before '<' in an expression", "struct C {};\nint n(){ return C < 1; }\n", CXX, "'(' expected"),
    ("a qualified type name before '<' in an expression", "namespace N { typedef int T; }\nint n(){ return N::T < 1; }\n",
     CXX, "'(' expected"),
    ("a compound assignment to a comparison's value", "int s = (1 == 9) += 9;\n", CXX, "not an lvalue"),
    ("an argument that failed before a call looked up through its arguments",
     "struct Base{int get();};\nint n(){Base*p; f(p->get = 1); }\n", CXX, "not an lvalue"),
    ("a parameter list cut by a name, an array of functions after it", "int d(int r w[](int){", BOTH, "')' expected"),
    ("a template's instance defined in a parameter list, a member named through an unknown scope",
     "template<class>struct Kind{};template<struct Kind<char>{*name(){{}}N::;", CXX, "declaration syntax error"),
    ("a specialisation naming a member through an unknown scope after a function",
     "template<class> struct Kind {};\ntemplate<> struct Kind<char> { int f(); N::x; };\n", CXX,
     "undefined identifier 'N'"),
    ("a member class template named like its class template",
     "template <class T> struct b { template <class U> struct b { T x; }; };\n", CXX,
     "illegal constructor/destructor declaration"),
    ("a member class template named like its class template, naming itself",
     "template <class T> struct b { template <class U> struct b { b x; }; };\n", CXX,
     "illegal constructor/destructor declaration"),
    ("a member class declared with its class's name", "struct b { struct b; };\n", CXX,
     "illegal constructor/destructor declaration"),
    ("a class template's member function defined with template arguments and no parameters",
     "template<class T> struct A { void f(); }; template<class T> void A<T>::f<T>;\n", CXX,
     "identifier 'f' redeclared"),
    ("a template template parameter with arguments as a value",
     "template <template <class> class a> struct b { static const int v = a<int>; };\n", CXX, "'(' expected"),
    ("an integer for a reference template parameter",
     "template <int &a> struct b { enum { c = a }; }; int x = b<0>::c;\n", CXX,
     "illegal non-type template argument"),
    ("an integer for a pointer template parameter",
     "template <int *p> struct b { enum { c = 1 }; }; int x = b<0>::c;\n", CXX,
     "illegal non-type template argument"),
    ("a class with members defined in a function template's parameter list",
     "template <class T> int f(struct s { int b; } x);\n", CXX, "illegal struct/union/enum/class definition"),
    # The body of the local class's constructor went on past its own brace,
    # read the class again and queued another body, without end.
    ("a local class's constructor naming an unknown template-id, in a class cut at the end of the file",
     "template<class>struct B{};struct S{S():){}0;;struct F:B<n>{F():x<n>(){}", CXX, "declaration syntax error"),
    # The specialisation's body was read inside the function's own body,
    # whose records it took over.
    ("a member template and its specialisation in a local class",
     "void l(){struct B{template<class T>int code(T){return 0;}template<>int code(int){return 1;}};}\n", CXX,
     "local classes shall not have member templates"),
    ("a compound literal of a function type", "typedef int a(void); void b(void) { (a){0}; }\n", BOTH,
     "illegal use of type 'int ()'"),
]


def damaged(what, source, language, stage, diagnostic):
    args = ["-nocodegen"] if stage == "syntax" else ["-c", "-o", "t.obj"]
    return Case(name=f"{what} ({language}, {stage})", argv=["qzcomp", *args, "-lang", language, "t.c"],
                files={"t.c": source.encode()}, status=1, timeout=30,
                stderr=[Contains(diagnostic), Lacks("internal compiler error")])


CASES = [damaged(what, source, language, stage, diagnostic)
         for what, source, languages, diagnostic in DAMAGED
         for language in languages
         for stage in ("syntax", "code")]

# After a constructor initializer that went wrong the body is still its own:
# what follows it is read as written, not as the rest of that body.
CASES.append(Case(name="a constructor initializer naming an unknown template-id, members after it",
                  argv=["qzcomp", "-msgstyle", "gcc", "-nocodegen", "-lang", "c++", "t.c"],
                  files={"t.c": b"struct F{F():x<n>(){} int g(){return 1;}};\nint h(){return 2;}\n"}, status=1,
                  timeout=30, stderr=Exact("t.c:1: undefined identifier 'x'\n\nErrors caused tool to abort.\n")))
