#pragma once
int UnmangleX86_Main(int argc, char **argv);
