// The store of the run's block texts: every text line of every entry, one
// after another, each ended by a NUL. An entry holds where its text starts
// and how many bytes it takes; what the store holds stays until the process
// ends.
#ifndef TALVEN_TEXTSTORE_H_
#define TALVEN_TEXTSTORE_H_

#include <cstddef>
#include <cstring>
#include <string_view>

// The store itself, for the inline functions below only. Each thread has
// its own: a thread that reads ahead fills one of its own, and the run's
// texts are those of the main thread's.
struct TextStore {
  char* Data = nullptr;
  std::size_t Size = 0;      // bytes stored
  std::size_t Capacity = 0;  // bytes mapped
};
extern constinit thread_local TextStore TheTextStore;

// Makes room for Count more bytes, moving the store where it must. Ends the
// run with "out of memory" where there is none.
void GrowStore(std::size_t Count);

// The bytes stored so far: where the next text will start.
inline std::size_t StoredSize() { return TheTextStore.Size; }

// The bytes that can be written past the end before the store must grow,
// and where they start; valid until it grows. What is written there is
// added with KeepWritten.
inline std::size_t RoomLeft() { return TheTextStore.Capacity - TheTextStore.Size; }
inline char* StoreEnd() { return TheTextStore.Data + TheTextStore.Size; }

// Adds Bytes at the end. The store is named, not bound to a reference:
// GCC 12 with AddressSanitizer checks a reference to a thread's own object
// against null with flags it has not set, and so reports a null reference
// that is none.
inline void AppendToStore(std::string_view Bytes) {
  if (RoomLeft() < Bytes.size()) GrowStore(Bytes.size());
  if (!Bytes.empty()) std::memcpy(StoreEnd(), Bytes.data(), Bytes.size());
  TheTextStore.Size += Bytes.size();
}

// Adds the Count bytes written at StoreEnd(), no more than RoomLeft().
inline void KeepWritten(std::size_t Count) { TheTextStore.Size += Count; }

// Sets the end to Size, no more than StoredSize(), then adds a NUL: what
// stood after Size is dropped, its room serving the next texts.
inline void EndStoredLine(std::size_t Size) {
  TheTextStore.Size = Size;
  if (TheTextStore.Capacity == Size) GrowStore(1);
  TheTextStore.Data[TheTextStore.Size++] = '\0';
}

// Sets the end back to Size, no more than StoredSize().
inline void CutStore(std::size_t Size) { TheTextStore.Size = Size; }

// Size bytes from Start, which must lie within what is stored. Valid until
// the store next grows, which may move it.
inline std::string_view StoredBytes(std::size_t Start, std::size_t Size) {
  return Size == 0 ? std::string_view() : std::string_view(TheTextStore.Data + Start, Size);
}

// Drops every text, for a process that scans again and again (the fuzzers):
// no earlier entry's text may be read after it.
inline void ForgetStoredTexts() { TheTextStore.Size = 0; }

#endif  // TALVEN_TEXTSTORE_H_
