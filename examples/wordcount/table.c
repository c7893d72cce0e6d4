/*MODULE Result table*/ /*
Keeps one row of counts per file and prints them in aligned columns, with
a total row when more than one file was counted.
*//*END*/

#include <stdio.h>
#include <string.h>

#include "table.h"

/*DATA MaxRows*/ /*
The most files one run can count. Rows past it are dropped with a
warning, so the table never grows without bound.
*//*END*/
#define MaxRows 256

/*DATA Row*/ /*
One line of the table: the file name and its three counts.
*//*END*/
struct Row {
    char name[64];
    long lines;
    long words;
    long bytes;
};

/*DATA Rows*/ /*
The table itself, filled in the order the files were counted.
*//*END*/
static struct Row Rows[MaxRows];

/*DATA RowCount*/ /*
How many entries of Rows are in use.
*//*END*/
static int RowCount;

/*FUNCTION AddRow*/ /*
Appends a row for name with the given counts. The name is cut to 63
characters; a row past MaxRows is dropped with a message on stderr.
*//*END*/
void AddRow(const char *name, long lines, long words, long bytes)
{
    struct Row *row;

    if (RowCount == MaxRows) {
        fprintf(stderr, "too many files; %s not shown\n", name);
        return;
    }
    row = &Rows[RowCount++];
    strncpy(row->name, name, sizeof row->name - 1);
    row->lines = lines;
    row->words = words;
    row->bytes = bytes;
}

/*FUNCTION PrintRow*/ /*
Prints one row as three right-aligned columns of eight and the name.
*//*END*/
static void PrintRow(FILE *out, const struct Row *row)
{
    fprintf(out, "%8ld %8ld %8ld %s\n", row->lines, row->words, row->bytes,
            row->name);
}

/*FUNCTION PrintTable*/ /*
Prints every row in the order added, then, when there are two rows or
more, a row named "total" that adds them up.

Example, for two files:

       3       12       80 a.txt
      10       41      233 b.txt
      13       53      313 total
*//*END*/
void PrintTable(FILE *out)
{
    struct Row total;
    int i;

    memset(&total, 0, sizeof total);
    strcpy(total.name, "total");
    for (i = 0; i < RowCount; i++) {
        PrintRow(out, &Rows[i]);
        total.lines += Rows[i].lines;
        total.words += Rows[i].words;
        total.bytes += Rows[i].bytes;
    }
    if (RowCount > 1) {
        PrintRow(out, &total);
    }
}
