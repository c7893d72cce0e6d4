// The run sequence of `talven listfile outputfile`.
#ifndef TALVEN_RUN_H_
#define TALVEN_RUN_H_

// Reads the list, scans the sources and writes the report. Returns the exit
// status of a complete run; a fatal problem ends the process where it is
// met, with its message and exit status 1.
int Run(int argc, char** argv);

#endif  // TALVEN_RUN_H_
