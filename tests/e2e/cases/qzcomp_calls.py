import re

import e2e
from e2e import Case, Contains, function

# Member calls in the object code qzcomp writes (read back with
# llvm-objdump): the object pointer in ECX, the callee releasing its stack
# arguments, virtual calls through the table slot and direct calls of a
# virtual function on a named object; then the diagnostics of member calls.

CLASSES = (b"struct V { int k; virtual int f(int a); virtual int g(int a); };\n"
           b"struct W : V { int g(int a); };\n"
           b"extern W w;\n"
           b"struct M { int m; int add(int a, int b) { return m + a + b; }\n"
           b"  int __stdcall std(int a) { return m - a; } int var(int n, ...) { return n; } };\n")


def disassembly(work):
    return e2e.disassembly(work, relocations=True)


def expect(name, *patterns, absent=()):
    def check(work, proc):
        body = function(disassembly(work), name)
        if not body:
            return f"no function {name} in\n{disassembly(work)}"
        for p in patterns:
            if not re.search(p, body):
                return f"{name}: no match for {p!r} in\n{body}"
        for p in absent:
            if re.search(p, body):
                return f"{name}: unexpected {p!r} in\n{body}"
        return None
    return check


# The members are defined in their classes: inlining is off so that their
# calls stay calls.
def compiled(name, source, check):
    return Case(name=name, argv=["qzcomp", "-c", "-inline", "off", "t.cpp", "-o", "t.obj"], files={"t.cpp": CLASSES + source},
                check=check)


# A push other than the prologue's saving of registers.
ARGUMENT_PUSH = r"push\s+(?!ebp|ebx|esi|edi)"


# A processor that sets calls up with stores: the arguments go into an area
# lowered once before them.
def stored(name, source, check, flags=()):
    return Case(name=name, argv=["qzcomp", "-c", "-O2", "-inline", "off", "-proc", "PentiumPro", *flags, "t.cpp", "-o",
                                 "t.obj"], files={"t.cpp": CLASSES + source}, check=check)


def diagnosed(name, source, text):
    return Case(name=name, argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
                files={"t.cpp": CLASSES + source}, status=1, stderr=Contains(text))


CASES = [
    compiled("a virtual call through a pointer loads the table and calls the slot",
             b"int call(V *v) { return v->g(3); }\n",
             expect("?call@@YAHPAUV@@@Z", r"mov\s+(e..), dword ptr \[e..\]\n.*\n?.*call\s+dword ptr \[\1 \+ 4\]",
                    r"mov\s+ecx, e..")),
    compiled("a __stdcall virtual call pushes the object last and calls its slot",
             b"struct V2 { int k; virtual int __stdcall s(int a); };\nint call(V2 *v) { return v->s(1); }\n",
             expect("?call@@YAHPAUV2@@@Z", r"push\s+1\n(.*\n)*.*push\s+(e..)\n.*mov\s+(e..), dword ptr \[\2\]\n"
                    r".*call\s+dword ptr \[\3\]", absent=[r"mov\s+ecx", r"add\s+esp"])),
    compiled("a virtual function called on a named object is called directly",
             b"int call() { return w.g(2); }\n",
             expect("?call@@YAHXZ", r"mov\s+ecx, e..", r"IMAGE_REL_I386_REL32\s+\?g@W@@UAEHH@Z",
                    absent=[r"call\s+dword ptr"])),
    compiled("a member function takes its object in ECX and releases its arguments",
             b"int use(M *p) { return p->add(1, 2); }\n",
             expect("?add@M@@QAEHHH@Z", r"mov\s+dword ptr \[ebp - \d+\], ecx", r"ret\s+8")),
    compiled("the caller of a member leaves the stack to the callee",
             b"int use(M *p) { return p->add(1, 2) + 1; }\n",
             expect("?use@@YAHPAUM@@@Z", r"push\s+2\n.*push\s+1", r"mov\s+ecx, e..", absent=[r"add\s+esp", r"pop\s+ecx"])),
    compiled("a __stdcall member takes its object on the stack top",
             b"int use(M *p) { return p->std(5); }\n",
             expect("?use@@YAHPAUM@@@Z", r"push\s+5\n(.*\n)*.*push\s+e..\n(.*\n)*.*call", absent=[r"mov\s+ecx"])),
    compiled("a member with ... passes its object on the stack and the caller pops",
             b"int use(M *p) { return p->var(1, 2); }\n",
             expect("?use@@YAHPAUM@@@Z", r"push\s+e..\n(.*\n)*.*call", r"add\s+esp, 12")),
    # Structure arguments copied into a block of the stack: above a page the
    # block is allocated by the runtime, which touches each page on the way.
    compiled("a 5000-byte argument takes its block through _stack_alloc",
             b"struct B { char b[5000]; } big;\nint take(B);\nint call() { return take(big); }\n",
             expect("?call@@YAHXZ", r"mov\s+eax, 5000\n.*call.*\n.*IMAGE_REL_I386_REL32\s+__stack_alloc\n(.*\n)*.*rep",
                    absent=[r"sub\s+esp, 5000"])),
    compiled("a 200-byte argument touches the stack top and lowers it",
             b"struct B { char b[200]; } big;\nint take(B);\nint call() { return take(big); }\n",
             expect("?call@@YAHXZ", r"or\s+dword ptr \[esp\], 0\n.*sub\s+esp, 200", absent=[r"__stack_alloc"])),
    compiled("without stack allocation a 5000-byte argument lowers ESP at once",
             b"#pragma disable_stackalloc on\nstruct B { char b[5000]; } big;\nint take(B);\n"
             b"int call() { return take(big); }\n",
             expect("?call@@YAHXZ", r"sub\s+esp, 5000", absent=[r"__stack_alloc"])),
    stored("stored arguments fill an area reserved before them, the first lowest",
           b"int f(int, int, int);\nint call(int a) { return f(a, 2, 3); }\n",
           expect("?call@@YAHH@Z", r"sub\s+esp, 12\n(.*\n)*.*mov\s+dword ptr \[esp \+ 8\], 3\n"
                  r".*mov\s+dword ptr \[esp \+ 4\], 2\n(.*\n)*.*mov\s+dword ptr \[esp\], e..\n(.*\n)*.*call"
                  r"(.*\n)*.*add\s+esp, 12", absent=[ARGUMENT_PUSH, r"pop\s+ecx"])),
    stored("a call among the arguments keeps pushes",
           b"int f(int, int, int);\nint h();\nint call(int a) { return f(a, h(), 3); }\n",
           expect("?call@@YAHH@Z", r"push\s+3", absent=[r"sub\s+esp"])),
    stored("one argument of two bytes is pushed",
           b"int f(short);\nint call(short a) { return f(a); }\n",
           expect("?call@@YAHF@Z", r"push", absent=[r"sub\s+esp"])),
    stored("a double, a long long and a structure are stored whole, the structure through its bytes",
           b"struct Q { int q[6]; };\nint f(double, long long, Q);\n"
           b"int call(double d, long long l, Q *q) { return f(d, l, *q); }\n",
           expect("?call@@YAHN_JPAUQ@@@Z", r"or\s+dword ptr \[esp\], 0\n.*sub\s+esp, 40\n",
                  r"mov\s+dword ptr \[esp \+ 4\], e..", r"mov\s+dword ptr \[esp \+ 12\], e..",
                  r"lea\s+edi, \[esp \+ 16\]", absent=[ARGUMENT_PUSH])),
    stored("the object of a virtual __stdcall call is stored and gives the table",
           b"struct V2 { int k; virtual int __stdcall s(int a); };\nint call(V2 *v) { return v->s(1); }\n",
           expect("?call@@YAHPAUV2@@@Z", r"sub\s+esp, 8\n", r"mov\s+dword ptr \[esp \+ 4\], 1\n",
                  r"mov\s+dword ptr \[esp\], (e..)\n.*mov\s+(e..), dword ptr \[\1\]\n.*call\s+dword ptr \[\2\]",
                  absent=[ARGUMENT_PUSH, r"add\s+esp"])),
    diagnosed("a non-static member called from a static member",
              b"struct S { int v; int get() { return v; } static int make() { return get(); } };\n",
              "t.cpp:6: illegal use of non-static member"),
    diagnosed("a non-const member called on a const object",
              b"struct S { int v; int get() { return v; } };\nint f(const S &s) { return s.get(); }\n",
              "t.cpp:7: function call '[const S].get()' does not match"),
    diagnosed("a non-const member called from a const member",
              b"struct S { int v; int get() { return v; } int peek() const { return get(); } };\n",
              "t.cpp:6: cannot pass const/volatile data object to non-const/volatile member"),
    diagnosed("pointers to unrelated classes compared",
              b"struct S { int s; } s;\nstruct T { int t; } t;\nint f() { return &s == &t; }\n",
              "t.cpp:8: type mismatch"),
    diagnosed("pointers to unrelated classes in ?:",
              b"struct S { int s; } s;\nstruct T { int t; } t;\nint f(int c) { return (c ? &s : &t) != 0; }\n",
              "t.cpp:8: type mismatch"),
]
