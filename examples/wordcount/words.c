#if 0
/*MODULE Word scanning*/
Splits a byte stream into lines and words. A word is a run of bytes that
are not blanks, tabs or line ends; nothing else is looked at, so any text
encoding counts the same.
/*END*/
#endif

#include <stdio.h>

#include "table.h"
#include "words.h"

#if 0
/*DATA WordSeparators*/
The bytes that end a word: blank, tab, carriage return, line feed,
vertical tab and form feed.
/*END*/
#endif
static const char WordSeparators[] = " \t\r\n\v\f";

#if 0
/*FUNCTION IsSeparator*/
Returns 1 when the byte c ends a word, 0 otherwise.
/*END*/
#endif
static int IsSeparator(int c)
{
    const char *p;

    for (p = WordSeparators; *p != '\0'; p++) {
        if (*p == c) {
            return 1;
        }
    }
    return 0;
}

#if 0
/*FUNCTION CountStream*/
Reads stream to its end and adds one row, named name, to the table of
results: the number of line feeds, of words and of bytes read.

The stream is read a byte at a time through the buffered getc, which is
as fast as larger reads for a tool of this size.
/*END*/
#endif
void CountStream(FILE *stream, const char *name)
{
    long lines = 0;
    long words = 0;
    long bytes = 0;
    int inWord = 0;
    int c;

    while ((c = getc(stream)) != EOF) {
        bytes++;
        if (c == '\n') {
            lines++;
        }
        if (IsSeparator(c)) {
            inWord = 0;
        } else if (!inWord) {
            inWord = 1;
            words++;
        }
    }
    AddRow(name, lines, words, bytes);
}
