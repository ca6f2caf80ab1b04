/*
 * Gives a program its process start, raw system calls, bounded texts, file reads and output
 * without a C library. BareStart receives the kernel's initial stack, records the environment,
 * runs BareMain, then flushes the output buffer and exits with the result. Out collects bytes in
 * one shared buffer, while Err and the log writer go straight to the kernel. File helpers pass
 * through Syscall, whose failures come back as negative error numbers, since there is no errno
 * here.
 */
#include "sim/standin/bare/runtime.h"

#include <asm/stat.h>
#include <asm/unistd.h>
#include <linux/errno.h>
#include <linux/fcntl.h>
#include <linux/uio.h>

namespace bare {
namespace {

// BareStart sets this before BareMain runs. GetEnv searches it and Exec hands it on unchanged;
// while it is null, GetEnv finds nothing.
char** environment = nullptr;
char outBuffer[65536];
size_t outSize = 0;

// A write may take fewer bytes than asked, so the loop goes on from where it stopped. An error
// other than an interruption drops the rest without telling the caller.
void WriteAll(int fd, const char* s, size_t n) {
  while (n > 0) {
    const long w = Syscall(__NR_write, fd, reinterpret_cast<long>(s), static_cast<long>(n));
    if (w == -4) continue;  // EINTR
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void FlushOut() {
  WriteAll(1, outBuffer, outSize);
  outSize = 0;
}

}  // namespace

// The kernel takes the fourth argument in r10, because the syscall instruction itself overwrites
// rcx and r11. The "memory" clobber makes the compiler store buffers before the call and reload
// them after it, as the kernel reads and writes them through plain integers.
long Syscall(long number, long a, long b, long c, long d) {
  long result;
  register long r10 __asm__("r10") = d;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                   : "rcx", "r11", "memory");
  return result;
}

size_t Length(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

bool Equal(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

bool StartsWith(const char* s, const char* prefix) {
  while (*prefix)
    if (*s++ != *prefix++) return false;
  return true;
}

bool Contains(const char* s, char c) {
  for (; *s; ++s)
    if (*s == c) return true;
  return false;
}

const char* GetEnv(const char* name) {
  const size_t n = Length(name);
  // The '=' test rejects longer names: looking for "AB", the entry "ABC=1" passes StartsWith but
  // has 'C' at index 2. That index is within the entry, since the prefix matched first.
  for (char** e = environment; e && *e; ++e)
    if (StartsWith(*e, name) && (*e)[n] == '=') return *e + n + 1;
  return nullptr;
}

Text& Text::Add(const char* s) { return Add(s, Length(s)); }

Text& Text::Add(const char* s, size_t n) {
  // size_ stays at or below kCapacity, so the subtraction cannot wrap. With 8190 bytes held,
  // adding 5 copies 2 and sets the overflow mark, which later calls leave set until Clear. The
  // buffer's extra byte keeps room for the terminator.
  if (n > kCapacity - size_) {
    n = kCapacity - size_;
    overflowed_ = true;
  }
  for (size_t i = 0; i < n; ++i) buffer_[size_ + i] = s[i];
  size_ += n;
  buffer_[size_] = 0;
  return *this;
}

Text& Text::AddNumber(unsigned long value) {
  char digits[24];
  size_t n = 0;
  // Digits are laid down from the end of the array: 405 puts '5' at index 23, '0' at 22 and '4' at
  // 21, and Add then takes 3 bytes from 21. Testing after the first digit makes zero come out as
  // "0".
  do digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
  while ((value /= 10) != 0);
  return Add(digits + sizeof digits - n, n);
}

void Out(const char* s, size_t n) {
  while (n > 0) {
    // A full buffer is flushed when more bytes arrive, so exactly 65536 bytes stay here until the
    // next Out or the end of the run.
    if (outSize == sizeof outBuffer) FlushOut();
    size_t room = sizeof outBuffer - outSize;
    const size_t k = n < room ? n : room;
    for (size_t i = 0; i < k; ++i) outBuffer[outSize + i] = s[i];
    outSize += k;
    s += k;
    n -= k;
  }
}

void Err(const char* s) { WriteAll(2, s, Length(s)); }

int ReadFile(const char* path, Text& content, FileStat* st) { return ReadFileAt(AT_FDCWD, path, content, st); }

int OpenDirAt(int dir, const char* path) {
  return static_cast<int>(Syscall(__NR_openat, dir, reinterpret_cast<long>(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

int OpenPathAt(int dir, const char* path) {
  return static_cast<int>(Syscall(__NR_openat, dir, reinterpret_cast<long>(path), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

void Close(int fd) {
  if (fd >= 0) Syscall(__NR_close, fd);
}

long GetDirEntries(int dir, char* buffer, size_t size) {
  return Syscall(__NR_getdents64, dir, reinterpret_cast<long>(buffer), static_cast<long>(size));
}

FileId IdAt(int dir, const char* path) {
  struct stat s;
  if (Syscall(__NR_newfstatat, dir, reinterpret_cast<long>(path), reinterpret_cast<long>(&s), 0) != 0) return {};
  return {true, static_cast<uint64_t>(s.st_dev), static_cast<uint64_t>(s.st_ino)};
}

namespace {

void Fill(const struct stat& s, FileStat& st) {
  st.regular = (s.st_mode & 0170000) == 0100000;
  st.mtimeSec = static_cast<int64_t>(s.st_mtime);
  st.mtimeNsec = static_cast<int64_t>(s.st_mtime_nsec);
}

}  // namespace

long ReadAt(int dir, const char* path, char* buffer, size_t size, FileStat* st) {
  const long fd = Syscall(__NR_openat, dir, reinterpret_cast<long>(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  long n;
  while ((n = Syscall(__NR_read, fd, reinterpret_cast<long>(buffer), static_cast<long>(size))) == -EINTR) {
  }
  struct stat s;
  // A failed fstat turns the whole read into a failure, so Fill is not reached with an unset
  // structure.
  if (n >= 0 && st && Syscall(__NR_fstat, fd, reinterpret_cast<long>(&s)) != 0) n = -1;
  Syscall(__NR_close, fd);
  if (n < 0) return -1;
  if (st) Fill(s, *st);
  return n;
}

int ReadFileAt(int dir, const char* path, Text& content, FileStat* st) {
  content.Clear();
  // Straight into the text, one byte more than it holds to tell a file that does not fit.
  const long n = ReadAt(dir, path, content.buffer_, Text::kCapacity + 1, st);
  if (n < 0) return 0;
  content.size_ = static_cast<size_t>(n);
  // A count of 8193 means the extra byte was filled: the size goes back to 8192, the terminator
  // replaces that byte, and the result is -1.
  if (content.size_ > Text::kCapacity) content.size_ = Text::kCapacity, content.overflowed_ = true;
  content.buffer_[content.size_] = 0;
  return content.overflowed_ ? -1 : 1;
}

bool Stat(const char* path, FileStat& st) {
  struct stat s;
  if (Syscall(__NR_stat, reinterpret_cast<long>(path), reinterpret_cast<long>(&s)) != 0) return false;
  Fill(s, st);
  return true;
}

namespace {

// -errno when the file cannot be opened.
long AppendLine(const char* path, const Text& line) {
  const long fd = Syscall(__NR_openat, AT_FDCWD, reinterpret_cast<long>(path),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return fd;
  // One write (the line and its end gathered), so that lines of tools that log at the same time
  // do not interleave.
  const iovec parts[] = {{const_cast<char*>(line.c_str()), line.size()}, {const_cast<char*>("\n"), 1}};
  Syscall(__NR_writev, fd, reinterpret_cast<long>(parts), 2);
  Syscall(__NR_close, fd);
  return 0;
}

}  // namespace

namespace {

// True when a folder above ROOT (or ROOT itself) is the top of a source tree (a .git entry, or
// CMakeLists.txt beside sim/hosts) before any build tree (CMakeCache.txt), as qvu::RootFault tells;
// also when the folders cannot be walked.
bool MayBeInSourceTree(const char* root) {
  int at = OpenPathAt(AT_FDCWD, root);
  for (int depth = 0; at >= 0 && depth < 256; ++depth) {
    // Tested before the build-tree mark, so a folder holding both counts as a source tree. The
    // break leaves the folder open for the Close after the loop.
    if (IdAt(at, ".git").ok || (IdAt(at, "CMakeLists.txt").ok && IdAt(at, "sim/hosts").ok)) break;
    // At the top of the file system ".." is the folder itself, so equal identities end the climb.
    if (IdAt(at, "CMakeCache.txt").ok || IdAt(at, ".") == IdAt(at, "..")) {
      Close(at);
      return false;
    }
    // ".." of the open folder: the folder it really is in, whatever links the path went through.
    const int parent = OpenPathAt(at, "..");
    Close(at);
    at = parent;
  }
  Close(at);
  return true;
}

}  // namespace

bool MayBeRefusedRoot(const char* root) {
  if (root[0] != '/') return true;
  FileStat st;
  Text marker, hostXml;
  marker.Add(root).Add("/.hxsim-root");
  hostXml.Add(root).Add("/../host.xml");
  if (marker.overflowed() || hostXml.overflowed()) return true;
  if (!Stat(marker.c_str(), st) && Stat(hostXml.c_str(), st) && st.regular) return true;
  return MayBeInSourceTree(root);
}

void AppendCallLog(const char* root, const char* tool, const Text& line) {
  Text path;
  path.Add(root).Add("/var/log/hxsim/").Add(tool).Add(".calls");
  if (path.overflowed() || line.overflowed()) return;
  // Any result but "no such file" ends here, so the usual call costs no mkdir.
  if (AppendLine(path.c_str(), line) != -ENOENT) return;
  // The folders are made only when missing (once per root).
  Text dir;
  dir.Add(root);
  const char* const parts[] = {"/var", "/log", "/hxsim"};
  // dir grows with each step, ROOT/var, then ROOT/var/log, then ROOT/var/log/hxsim, so parents
  // come first. Results are ignored because a folder may already exist.
  for (const char* part : parts) Syscall(__NR_mkdir, reinterpret_cast<long>(dir.Add(part).c_str()), 0755);
  AppendLine(path.c_str(), line);
}

// outBuffer is not flushed here and is lost when the new program replaces this one, so hand over
// before calling Out.
void Exec(const char* program, char** argv) {
  Syscall(__NR_execve, reinterpret_cast<long>(program), reinterpret_cast<long>(argv),
          reinterpret_cast<long>(environment));
}

}  // namespace bare

// What the compiler may call for copies and clears; volatile keeps it from calling them here.
extern "C" void* memcpy(void* to, const void* from, size_t n) {
  volatile char* d = static_cast<char*>(to);
  const char* s = static_cast<const char*>(from);
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
  return to;
}
extern "C" void* memmove(void* to, const void* from, size_t n) {
  volatile char* d = static_cast<char*>(to);
  const char* s = static_cast<const char*>(from);
  // The direction protects overlapping ranges: moving "abc" up by one byte from the front would
  // overwrite 'b' before it is copied.
  if (d < s)
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  else
    for (size_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
  return to;
}
extern "C" void* memset(void* to, int c, size_t n) {
  volatile char* d = static_cast<char*>(to);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<char>(c);
  return to;
}
extern "C" int memcmp(const void* a, const void* b, size_t n) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

// The stack holds argc, the arguments, a null, then the environment: with argc 2, it starts at
// stack + 4. _start passes the stack pointer as it was before aligning it.
extern "C" [[noreturn]] void BareStart(long* stack) {
  const int argc = static_cast<int>(stack[0]);
  char** argv = reinterpret_cast<char**>(stack + 1);
  bare::environment = argv + argc + 1;
  const int status = BareMain(argc, argv);
  bare::FlushOut();
  for (;;) bare::Syscall(__NR_exit_group, status);
}

// The kernel's entry: the stack holds argc, argv, envp; align it for the call.
__asm__(".text\n.global _start\n.type _start,@function\n_start:\n"
        "  xor %ebp, %ebp\n  mov %rsp, %rdi\n  and $-16, %rsp\n  call BareStart\n  hlt\n");
