/*
 * Does the whole run and hands its result to EndProcess.
 */
#include "run.h"
#include "textio.h"

int main(int argc, char** argv) { EndProcess(Run(argc, argv)); }
