// Reading again a file the scan read, for what reads the code beside the
// blocks: only that file, by the name the list gives, and only as the
// scan read it.
#ifndef TALVEN_READAGAIN_H_
#define TALVEN_READAGAIN_H_

#include <sys/types.h>

#include <string>

#include "textio.h"

// Opens, for reading, the file the scan read as Name (Read), where Name
// still leads to it and it has not changed since; -1 where not, having
// said why in Why. Never opens what is no regular file: a FIFO would
// wait, a device may act on being opened.
int OpenAsRead(const std::string& Name, const FileIdentity& Read, std::string& Why);

// Why a file of Mode is not read again, in the words of a warning.
std::string NotRegular(mode_t Mode);

#endif  // TALVEN_READAGAIN_H_
