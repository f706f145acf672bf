/*
 * Entry point: hands the arguments to StartUp and returns its exit code.
 */
#include "StartUp.h"

int main(int argc, char **argv) { return elv::StartUp(argc, argv); }
