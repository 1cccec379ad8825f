/*
 * Hands the arguments to ClientMain, whose result becomes the exit code.
 */
#include "shell/entry_point.h"

int main(int argc, char** argv) { return ClientMain(argc, argv); }
