/*MODULE Word counter*/ /*
A small word counter in the manner of wc(1): it reads the files named on
its command line, or standard input when there are none, and prints the
lines, words and bytes of each, then a total line when there are several.

The counting lives in words.c, the table of results in table.c; this file
only drives them.
*//*END*/

#include <stdio.h>
#include <string.h>

#include "table.h"
#include "words.h"

/*FUNCTION main*/ /*
Counts each file named in argv, or standard input when argc is 1.
Returns 0 when every file could be read, 1 otherwise; a file that cannot
be opened is reported on standard error and skipped.
*//*END*/
int main(int argc, char **argv)
{
    int status = 0;
    int i;

    if (argc == 1) {
        CountStream(stdin, "-");
    }
    for (i = 1; i < argc; i++) {
        FILE *file = fopen(argv[i], "rb");
        if (file == NULL) {
            perror(argv[i]);
            status = 1;
            continue;
        }
        CountStream(file, argv[i]);
        fclose(file);
    }
    PrintTable(stdout);
    return status;
}
