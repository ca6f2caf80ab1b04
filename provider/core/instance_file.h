#pragma once
// How the persistence root's files reach the disk without costing the file system an inode taken
// and one freed at every change. A self test rewrites its job's file at each state and its
// records' files when they are dated; each rewrite made a new file and freed the one it replaced.
// On a file system without a journal the kernel steps over every inode freed in the last minutes
// whenever it makes a file (it does not reuse them soon), so each file a run then made cost
// hundreds of microseconds of the server's CPU inside one system call, and no call was served on
// that CPU meanwhile.
//
// - An instance file made where none is (a new instance) is written at its name and flushed:
//   nothing is replaced, so a write cut short leaves a file that fails its check and that no key
//   file lists (its entry is appended only once the file is on disk). A failed write removes it.
// - An instance file that exists is replaced as before, by a copy written aside, flushed and
//   renamed over it; but the copy reuses a spare inode when one is kept, and the replaced file
//   becomes a spare once no name of the file tree leads to it and its folder is flushed, so that
//   no crash can leave the old name leading to what the inode holds next. Spares lie in the
//   product's own folder beside the persistence root (`/QARN/.spare`), a few at most, and are
//   named only there.
// - A read takes the file its path names when the read ends: a reader that opened a file being
//   replaced reads it again rather than what a spare came to hold since.
#include <sys/stat.h>

#include <cstddef>
#include <shared_mutex>
#include <string>

namespace instance_file {

// Writes bytes as the instance file at the absolute path (folders made as needed); false, logged,
// when it could not be written: what was there is left as it was and nothing of the write stays.
bool Write(const std::string& path, const std::string& bytes);

// Writes bytes to a new file beside the absolute path, flushes it and renames it over the path
// (a collection's key file, whose stamp is its inode and change time); false, logged, when it
// could not be written, the old file then left as it was.
bool ReplaceAtomically(const std::string& path, const std::string& bytes);

// The whole instance file at the absolute path, read through one descriptor that the path still
// names once read; false when there is none or it cannot be read.
bool Read(const std::string& path, std::string& bytes);

// The whole file at the absolute path and who it is, through one descriptor (a key file's read).
bool ReadWhole(const std::string& path, std::string& bytes, struct stat& st);

// Creates every folder above the file name of an absolute path, outermost first (owner only).
void MakeFoldersAbove(const std::string& path);

// A folder of the persistence root goes with its last file (RemoveRelativeFilePath, which the
// remover of dropped files calls on its own thread), and a writer makes it again when it finds it
// missing. Between the writer's folder and its file the folder is empty: a removal then took it
// again, as often as the race was lost, and the write failed after its tries. A writer holds this
// lock's shared side from before it makes the folders until its entry is in them; the removal of
// empty folders holds it alone, so it never takes a folder a writer is about to fill.
std::shared_mutex& FolderLock();

// At most this many spare inodes are kept.
constexpr std::size_t kSpares = 8;
// The spare inodes kept now under the system root (tests).
std::size_t Spares();

// For tests: called at each step of a replacement with the path replaced (the moment a crash
// leaves what that step made), and at the moments the folder lock is for: a writer's folders made
// (for a new file, a copy or a rename's target) before its entry is in them, with the path of
// that entry, and a removal of empty folders that waits for such a writer, with the removed
// file's path. Null removes it.
enum class Step { kCopyWritten, kOldKept, kRenamed, kFoldersMade, kRemovalWaits };
using StepHook = void (*)(Step step, const char* path);
void SetStepHook(StepHook hook);
void Reached(Step step, const std::string& path);

}  // namespace instance_file
