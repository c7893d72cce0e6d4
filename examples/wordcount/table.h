#ifndef TABLE_H
#define TABLE_H

#include <stdio.h>

void AddRow(const char *name, long lines, long words, long bytes);
void PrintTable(FILE *out);

#endif
