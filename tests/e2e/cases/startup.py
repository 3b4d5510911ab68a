from e2e import Case, Contains, Lacks, Exact

# Start-up of the framework programs: the early switches and the program's
# own name. (qzcomp's command line is in cmdline.py, qzwinrc's in qzwinrc.py.)
ADDED = "Added plugin 'Command-Line Driver', version 'Version 3.0'\n"
TYPE = "Type: 'cldr';  Lang: '----';  API range: 7-15\n"
NOT_FOUND = "### qzwinrc Usage Error:\n#   Specified file 'a.c' not found\n\nErrors caused tool to abort.\n"

CASES = []

CASES += [
    Case(name="qzwinrc: plug-in debugging lists the driver",
         argv=["qzwinrc", "--plugin-debug", "-help"], stdout=Contains(ADDED, TYPE)),
    Case(name="qzwinrc: quiet without plug-in debugging",
         argv=["qzwinrc", "-help"], stdout=Lacks("Added plugin")),
]

CASES += [
    # The linker program registers its linker before the driver looks for it.
    Case(name="qzlink: plug-in debugging lists the driver and the linker",
         argv=["qzlink", "--plugin-debug", "-help"], status=0,
         stdout=Contains(ADDED, TYPE, "Win32 x86 Linker")),

    # Early switches count only at the very front.
    Case(name="early switches in any order at the front",
         argv=["qzwinrc", "--debug", "--stdout", "out.txt", "--debug", "--plugin-debug", "-c", "a.c"],
         status=1, stdout=Contains(ADDED), stderr=Exact(NOT_FOUND)),
    Case(name="a switch after another argument is left to the parser",
         argv=["qzwinrc", "-c", "--plugin-debug", "a.c"],
         status=1, stdout=Lacks("Added plugin"), stderr=Contains("Unknown option '-plugin-debug'")),
    Case(name="the value of --stdout is not a switch",
         argv=["qzwinrc", "--stdout", "--plugin-debug", "a.c"],
         status=1, stdout=Lacks("Added plugin"), stderr=Exact(NOT_FOUND)),
    Case(name="switches compare case-sensitively",
         argv=["qzwinrc", "--Plugin-Debug", "a.c"],
         status=1, stdout=Lacks("Added plugin"), stderr=Contains("Unknown option '-Plugin-Debug'")),
    Case(name="a trailing --stdout takes no file",
         argv=["qzwinrc", "--plugin-debug", "--stdout"], stdout=Contains(ADDED)),

    # A program that cannot find its own executable says so and goes on.
    Case(name="own executable not found along PATH",
         argv=["qzwinrc", "a.c"], argv0="ghost", status=1,
         stderr=Contains("### ghost Driver Error:\n#   Cannot find my executable 'ghost'\n")),
    Case(name="a full path names the program by its file name",
         argv=["qzwinrc"], argv0="/no/such/dir/qzc",
         stderr=Contains("### qzc Driver Error:\n#   Cannot find my executable '/no/such/dir/qzc'\n")),
    Case(name="a relative path is the program name as typed",
         argv=["qzwinrc"], argv0="./qzc",
         stderr=Contains("### ./qzc Driver Error:\n#   Cannot find my executable './qzc'\n")),
    Case(name="found along PATH",
         argv=["qzwinrc"], argv0="qzwinrc", stderr=Exact("")),
]
