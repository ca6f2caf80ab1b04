#include "platform/hxapi/src/nvram_part.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cstring>

#include "platform/hxapi/src/file_util.h"
#include "hxapi.h"
#include "platform/hxapi/src/sim_state.h"

namespace hxsim {

namespace {

constexpr uint64_t kAddressLimit = 16u << 20;  // a part answers no address from 16 MiB up

}  // namespace

namespace {

// The loaded image of a part and the state file it mirrors (empty until the first write).
struct Part {
  std::string host;
  std::vector<uint8_t> bytes;
  std::string file;
  struct stat seen {};
  bool fromFile = false;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::map<std::string, Part>& Parts() {
  static std::map<std::string, Part> parts;  // used under the library's one lock
  return parts;
}

// The current image: the cached copy while the state file is unchanged (another process of the
// same host may have written it), else loaded again.
uint32_t Load(Ctx& ctx, const Adapter& a, Part*& out) {
  const std::string dir = ctx.sim().StateDir(false);
  const std::string file = dir.empty() ? std::string() : dir + "/images/" + a.id + ".nvram";
  Part& p = Parts()[a.id];
  if (p.host != ctx.host().path) {  // another host: nothing cached
    p = Part{};
    p.host = ctx.host().path;
  }
  struct stat st {};
  const bool exists = !file.empty() && ::stat(file.c_str(), &st) == 0;
  if (exists) {
    if (!(p.fromFile && p.file == file && SameFile(st, p.seen))) {
      if (!ReadFile(file, p.bytes)) return HXAPI_IO_ERROR;
      p.file = file;
      p.seen = st;
      p.fromFile = true;
    }
  } else if (p.fromFile || p.bytes.empty()) {
    if (!a.nvramImage.empty()) {
      if (!ReadFile(a.nvramImage, p.bytes)) return HXAPI_IO_ERROR;
    } else {
      p.bytes.assign(a.nvramSize, 0xFF);
    }
    p.fromFile = false;
  }
  if (p.bytes.empty() || p.bytes.size() % 4) return HXAPI_IO_ERROR;
  out = &p;
  return HXAPI_SUCCESS;
}

bool InRange(uint32_t offset, uint32_t words, const void* buffer) {
  return buffer && offset % 4 == 0 && uint64_t{offset} + uint64_t{words} * 4 <= kAddressLimit;
}

}  // namespace

uint32_t PartRead(Ctx& ctx, const Adapter& a, uint32_t offset, uint32_t* buffer, uint32_t words) {
  if (!InRange(offset, words, buffer)) return HXAPI_INVALID_PARAMETER;
  Part* p = nullptr;
  if (uint32_t rc = Load(ctx, a, p)) return rc;
  const uint64_t size = p->bytes.size();
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  for (uint64_t done = 0, total = uint64_t{words} * 4; done < total;) {
    const uint64_t at = (offset + done) % size;
    const uint64_t n = std::min(total - done, size - at);
    std::memcpy(out + done, p->bytes.data() + at, n);
    done += n;
  }
  return HXAPI_SUCCESS;
}

uint32_t PartWrite(Ctx& ctx, const Adapter& a, uint32_t offset, const uint32_t* buffer, uint32_t words) {
  if (!InRange(offset, words, buffer)) return HXAPI_INVALID_PARAMETER;
  Part* p = nullptr;
  if (uint32_t rc = Load(ctx, a, p)) return rc;
  const uint64_t size = p->bytes.size();
  const auto* in = reinterpret_cast<const uint8_t*>(buffer);
  std::vector<std::pair<uint64_t, uint64_t>> runs;  // (part offset, bytes) as written
  for (uint64_t done = 0, total = uint64_t{words} * 4; done < total;) {
    const uint64_t at = (offset + done) % size;
    const uint64_t n = std::min(total - done, size - at);
    std::memcpy(p->bytes.data() + at, in + done, n);
    runs.push_back({at, n});
    done += n;
  }
  // Only the private copy changes. The first write makes it whole (atomically); later writes
  // change the written words in place, as the part itself would.
  const std::string dir = ctx.sim().StateDir(true);
  if (dir.empty() || !MakeDirs(dir + "/images")) return HXAPI_IO_ERROR;
  const std::string file = dir + "/images/" + a.id + ".nvram";
  if (!p->fromFile || p->file != file) {
    if (!ctx.sim().WriteStoreFile(file, p->bytes)) return HXAPI_IO_ERROR;
  } else {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return HXAPI_IO_ERROR;
    bool ok = true;
    for (const auto& [at, n] : runs)
      ok = ok && ::pwrite(fd, p->bytes.data() + at, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    ok = ::close(fd) == 0 && ok;
    if (!ok) return HXAPI_IO_ERROR;
  }
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return HXAPI_IO_ERROR;
  p->file = file;
  p->seen = st;
  p->fromFile = true;
  return HXAPI_SUCCESS;
}

bool CurrentNvram(Ctx& ctx, const Adapter& a, std::vector<uint8_t>& bytes) {
  if (IsFlashPart(a)) {
    Part* p = nullptr;
    if (Load(ctx, a, p) != HXAPI_SUCCESS) return false;
    bytes = p->bytes;
    return true;
  }
  return ctx.sim().ReadImage(a.id + ".nvram", a.nvramImage, a.nvramSize, 0xFF, bytes) == HXAPI_SUCCESS;
}

}  // namespace hxsim
