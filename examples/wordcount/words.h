#ifndef WORDS_H
#define WORDS_H

#include <stdio.h>

void CountStream(FILE *stream, const char *name);

#endif
