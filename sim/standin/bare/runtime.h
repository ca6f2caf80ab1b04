#pragma once
// A minimal runtime for the stand-ins that a command starts several times in a row: no C library,
// so a start costs an exec and little more (the C library's own start-up, cache and CPU probing
// above all, costs about a quarter of a millisecond per program on this kind of virtual machine).
// Only what the tools need: raw system calls, bounded texts, buffered standard output.
#include <stddef.h>
#include <stdint.h>

namespace bare {

long Syscall(long number, long a = 0, long b = 0, long c = 0, long d = 0);

size_t Length(const char* s);
bool Equal(const char* a, const char* b);
bool StartsWith(const char* s, const char* prefix);
bool Contains(const char* s, char c);
// The value of an environment variable, or null.
const char* GetEnv(const char* name);

struct FileStat;

// A text of bounded size; what does not fit marks it overflowed (callers then hand the run to the
// full stand-in rather than answer from a cut text).
class Text {
 public:
  static constexpr size_t kCapacity = 8192;
  Text() { buffer_[0] = 0; }
  // Copies what is used, not the whole buffer (the runtime's memcpy goes byte by byte).
  Text(const Text& other) { *this = other; }
  Text& operator=(const Text& other) {
    size_ = other.size_, overflowed_ = other.overflowed_;
    for (size_t i = 0; i <= size_; ++i) buffer_[i] = other.buffer_[i];
    return *this;
  }
  Text& Add(const char* s);
  Text& Add(const char* s, size_t n);
  Text& Add(char c) { return Add(&c, 1); }
  Text& AddNumber(unsigned long value);
  const char* c_str() const { return buffer_; }
  size_t size() const { return size_; }
  bool overflowed() const { return overflowed_; }
  bool operator==(const char* s) const { return Equal(buffer_, s); }
  void Clear() { size_ = 0, buffer_[0] = 0, overflowed_ = false; }

 private:
  friend int ReadFileAt(int dir, const char* path, Text& content, FileStat* st);
  // The counts first: a short text on the stack then touches one page, not its first and last.
  size_t size_ = 0;
  bool overflowed_ = false;
  char buffer_[kCapacity + 1];
};

// Standard output is buffered to the end of the run, as the C library does for a pipe; standard
// error is written at once.
void Out(const char* s, size_t n);
inline void Out(const char* s) { Out(s, Length(s)); }
inline void Out(const Text& t) { Out(t.c_str(), t.size()); }
void Err(const char* s);

struct FileStat {
  bool regular = false;
  int64_t mtimeSec = 0, mtimeNsec = 0;
};
// The file's whole content: 1, 0 when it cannot be read, -1 when it does not fit; with ST, what
// the file read is (no second lookup of its path). The At forms take a path relative to an open
// directory.
int ReadFile(const char* path, Text& content, FileStat* st = nullptr);
int ReadFileAt(int dir, const char* path, Text& content, FileStat* st = nullptr);
bool Stat(const char* path, FileStat& st);
// The bytes of a file read into BUFFER with one read (a short read of a regular or sysfs file is
// its end): their count, SIZE when the file may not fit, -1 when it cannot be opened or read.
long ReadAt(int dir, const char* path, char* buffer, size_t size, FileStat* st = nullptr);
// An open directory (relative to DIR), or a negative number. The Path form only names it for
// the *At calls (no listing), which is a cheaper open.
int OpenDirAt(int dir, const char* path);
int OpenPathAt(int dir, const char* path);
void Close(int fd);
// Calls visit(name) for every entry of an open directory.
template <typename Visit>
void ForEachEntry(int dir, Visit visit);
// The identity of the file a path ends in (links followed, ".." as the kernel resolves it).
// All zero is "no file"; no member initializers, so that static tables of records holding one
// stay in untouched zero pages until used.
struct FileId {
  bool ok;
  uint64_t dev, ino;
  bool operator==(const FileId& o) const { return ok == o.ok && (!ok || (dev == o.dev && ino == o.ino)); }
};
FileId IdAt(int dir, const char* path);
// Appends LINE to ROOT/var/log/hxsim/TOOL.calls (created 0666 less the umask, its folders 0755
// when missing), in one write; nothing when the path or the line does not fit.
void AppendCallLog(const char* root, const char* tool, const Text& line);
// True when ROOT may be one that qvu::RootFault refuses (relative, a host's static files: no
// gen-root marker and a host.xml beside it, or inside a source tree): the full stand-in, which
// tells for sure, says why and never writes there, takes such a run.
bool MayBeRefusedRoot(const char* root);
// Starts PROGRAM in this process with the same arguments and environment; returns only on failure.
void Exec(const char* program, char** argv);

long GetDirEntries(int dir, char* buffer, size_t size);

template <typename Visit>
void ForEachEntry(int dir, Visit visit) {
  alignas(8) char buffer[8192];
  for (long n; (n = GetDirEntries(dir, buffer, sizeof buffer)) > 0;)
    for (long at = 0; at < n;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      const unsigned short length = *reinterpret_cast<const unsigned short*>(buffer + at + 16);
      visit(static_cast<const char*>(buffer + at + 19));
      at += length;
    }
}

}  // namespace bare

// The tool's entry; the runtime flushes standard output and exits with its result.
int BareMain(int argc, char** argv);
