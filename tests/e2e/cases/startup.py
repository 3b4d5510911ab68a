from e2e import Case, Contains, Lacks, Exact

# Start-up of the framework programs with only their built-in driver plug-in
# registered: no command-line parser serves them, which is fatal. (qzcomp has
# its parser and compiler; its command line is in cmdline.py.)
ADDED = "Added plugin 'Command-Line Driver', version 'Version 3.0'\n"
TYPE = "Type: 'cldr';  Lang: '----';  API range: 7-15\n"
NO_PARSER = "FATAL ERROR:\nCould not find a command-line parser!\n"

CASES = []

for tool, arg in (("qzwinrc", "a.rc"),):
    CASES += [
        Case(name=f"{tool}: plug-in debugging lists the driver",
             argv=[tool, "--plugin-debug", arg], status=133,
             stdout=Contains(ADDED, TYPE), stderr=Exact(NO_PARSER)),
        Case(name=f"{tool}: quiet without plug-in debugging",
             argv=[tool, arg], status=133, stdout=Exact(""), stderr=Exact(NO_PARSER)),
        Case(name=f"{tool}: no arguments at all",
             argv=[tool], status=133, stderr=Exact(NO_PARSER)),
    ]

CASES += [
    # The linker program registers its linker before the driver looks for it.
    Case(name="qzlink: plug-in debugging lists the driver and the linker",
         argv=["qzlink", "--plugin-debug", "-help"], status=0,
         stdout=Contains(ADDED, TYPE, "Win32 x86 Linker")),

    # Early switches count only at the very front.
    Case(name="early switches in any order at the front",
         argv=["qzwinrc", "--debug", "--stdout", "out.txt", "--debug", "--plugin-debug", "-c", "a.c"],
         status=133, stdout=Contains(ADDED), stderr=Exact(NO_PARSER)),
    Case(name="a switch after another argument is left to the parser",
         argv=["qzwinrc", "-c", "--plugin-debug", "a.c"],
         status=133, stdout=Lacks("Added plugin"), stderr=Exact(NO_PARSER)),
    Case(name="the value of --stdout is not a switch",
         argv=["qzwinrc", "--stdout", "--plugin-debug", "a.c"],
         status=133, stdout=Lacks("Added plugin"), stderr=Exact(NO_PARSER)),
    Case(name="switches compare case-sensitively",
         argv=["qzwinrc", "--Plugin-Debug", "a.c"],
         status=133, stdout=Lacks("Added plugin"), stderr=Exact(NO_PARSER)),
    Case(name="a trailing --stdout takes no file",
         argv=["qzwinrc", "--plugin-debug", "--stdout"],
         status=133, stdout=Contains(ADDED), stderr=Exact(NO_PARSER)),

    # A program that cannot find its own executable says so and goes on.
    Case(name="own executable not found along PATH",
         argv=["qzwinrc", "a.c"], argv0="ghost", status=133,
         stderr=Exact("### ghost Driver Error:\n#   Cannot find my executable 'ghost'\n" + NO_PARSER)),
    Case(name="a full path names the program by its file name",
         argv=["qzwinrc"], argv0="/no/such/dir/qzc", status=133,
         stderr=Contains("### qzc Driver Error:\n#   Cannot find my executable '/no/such/dir/qzc'\n",
                         NO_PARSER)),
    Case(name="a relative path is the program name as typed",
         argv=["qzwinrc"], argv0="./qzc", status=133,
         stderr=Contains("### ./qzc Driver Error:\n#   Cannot find my executable './qzc'\n", NO_PARSER)),
    Case(name="found along PATH",
         argv=["qzwinrc"], argv0="qzwinrc", status=133, stderr=Exact(NO_PARSER)),
]
