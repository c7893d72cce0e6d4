// Reading ahead: the sources read and searched on the other processors the
// run may use while the scan hands on, in list order, what they found.
// Everything the scan does in list order (messages, limits, the stop at a
// block error) stays with the thread that hands on; a worker only makes a
// file's result ready, and keeps back all it would have printed.
#ifndef TALVEN_READAHEAD_H_
#define TALVEN_READAHEAD_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "glossary.h"
#include "message.h"
#include "textio.h"
#include "textstore.h"

// What a worker made of one file: what its scan in its turn would have made.
struct ScannedFile {
  // False: the file is left to be opened and scanned in its turn, as with
  // no reading ahead: it is no regular file, or too long, or could not be
  // opened or read.
  bool Scanned = false;
  FileIdentity File;                   // as it was opened
  std::vector<GlossaryEntry> Entries;  // their TextStart counted in Texts
  TextStore Texts;
  std::vector<DeferredMessage> Messages;  // in the order met
  bool BlockError = false;                // the last message is one
  std::size_t Bytes = 0;                  // counted against kMostAheadBytes
};

// The threads a run reads with: TALVEN_THREADS where it is a whole number
// from 1, else the processors this process may run on (its affinity mask);
// no more than the descriptors the run can spare.
std::size_t ReadAheadThreads();

// A file longer than this is read in its turn, as one stream; the files
// read ahead of the one handed on take no more than kMostAheadBytes and
// kFilesAheadPerWorker for each worker.
constexpr std::size_t kMostAheadFileBytes = 2 << 20;
constexpr std::size_t kMostAheadBytes = 8 << 20;
constexpr std::size_t kFilesAheadPerWorker = 4;

struct ReadAhead {
  const std::vector<std::string>* FileNames = nullptr;
  std::size_t FileCount = 0;
  std::size_t Window = 0;     // files claimed ahead of the next to hand on, at most
  std::size_t HintAhead = 0;  // a worker claiming file i hints file i + HintAhead
  std::vector<std::thread> Workers;
  std::mutex Lock;                   // guards all below
  std::condition_variable Handed;    // a file handed on, or the stop
  std::condition_variable Finished;  // a file's result ready
  std::size_t NextToClaim = 0;
  std::size_t HandedOn = 0;  // the files handed on so far
  std::size_t BytesAhead = 0;
  bool Stopping = false;
  std::vector<ScannedFile> Slots;  // file i's result in Slots[i % Window]
  std::vector<char> Ready;
  std::vector<TextStore> FreeStores;  // mappings to use again
};

// Starts Threads workers over FileNames[0 .. FileCount-1]. The ending
// signals stay with the calling thread.
void StartReadAhead(ReadAhead& Ahead, const std::vector<std::string>& FileNames,
                    std::size_t FileCount, std::size_t Threads);

// File i's result, once it is ready; i counts up from 0 by one each call.
// Not scanned where no worker took it: it is then the caller's to read.
ScannedFile TakeScanned(ReadAhead& Ahead, std::size_t i);

// Gives back what a result taken held, once handed on.
void DoneWith(ReadAhead& Ahead, ScannedFile&& Done);

// Stops the workers, waits for them, and drops what they read past the
// last file handed on.
void StopReadAhead(ReadAhead& Ahead);

#endif  // TALVEN_READAHEAD_H_
