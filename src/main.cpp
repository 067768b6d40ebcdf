/*
 * Hands the arguments to RunProgram, whose result becomes the exit code.
 */
#include "entry/start_up.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
