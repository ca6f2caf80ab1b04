/*
 * Collects the names of defined functions from the dynamic symbol tables of an ELF image, testing
 * offsets against the image size before reading. The file variant maps the file, runs the same
 * scan over the bytes and unmaps them. Names are copied into strings, so they outlive the mapping.
 * A table that points outside the image fails the whole scan instead of giving a partial list.
 */
#include "platform/cmpi/host/elf_symbols.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace cmpihost {
namespace {

// Copies a record out of the image when it lies wholly inside it (the image may be unaligned).
template <typename T>
bool Read(std::string_view image, uint64_t offset, T& out) {
  // Testing the offset first keeps the unsigned subtraction from wrapping. In a 100-byte image,
  // offset 90 leaves 10 bytes, too few for a 64-byte section header.
  if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
  memcpy(&out, image.data() + offset, sizeof(T));
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> ExportedFunctions(std::string_view image) {
  Elf64_Ehdr eh;
  if (!Read(image, 0, eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
      eh.e_shentsize != sizeof(Elf64_Shdr))
    return std::nullopt;
  auto section = [&](uint64_t index, Elf64_Shdr& sh) {
    return index < eh.e_shnum && Read(image, eh.e_shoff + index * sizeof(Elf64_Shdr), sh);
  };
  std::vector<std::string> names;
  for (uint64_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sym, str;
    if (!section(i, sym)) return std::nullopt;
    if (sym.sh_type != SHT_DYNSYM) continue;
    // For a dynamic symbol table, sh_link is the section index of the string table that holds its
    // names.
    if (!section(sym.sh_link, str) || str.sh_offset > image.size() ||
        image.size() - str.sh_offset < str.sh_size)
      return std::nullopt;
    const std::string_view strings = image.substr(str.sh_offset, str.sh_size);
    if (sym.sh_entsize != sizeof(Elf64_Sym) || sym.sh_offset > image.size() ||
        image.size() - sym.sh_offset < sym.sh_size)
      return std::nullopt;
    const uint64_t count = sym.sh_size / sizeof(Elf64_Sym);
    for (uint64_t k = 0; k < count; ++k) {
      Elf64_Sym s;
      if (!Read(image, sym.sh_offset + k * sizeof(Elf64_Sym), s)) return std::nullopt;
      const unsigned bind = ELF64_ST_BIND(s.st_info);
      // Imports, non-functions, local symbols and names starting outside the string table are
      // passed over, but a name with no terminator fails the scan.
      if (s.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(s.st_info) != STT_FUNC ||
          (bind != STB_GLOBAL && bind != STB_WEAK) || s.st_name >= strings.size())
        continue;
      const std::string_view rest = strings.substr(s.st_name);
      const size_t end = rest.find('\0');
      if (end == std::string_view::npos) return std::nullopt;
      names.emplace_back(rest.substr(0, end));
    }
  }
  return names;
}

// The file is mapped rather than read: a provider library is tens of megabytes in an
// instrumented build, and the scan touches only its headers and dynamic symbol tables.
std::optional<std::vector<std::string>> ExportedFunctionsOfFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  if (size == 0) {
    close(fd);
    // mmap rejects a zero length, so an empty file is scanned as an empty image, which yields
    // nullopt.
    return ExportedFunctions({});
  }
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (map == MAP_FAILED) return std::nullopt;
  auto names = ExportedFunctions(std::string_view(static_cast<const char*>(map), size));
  munmap(map, size);
  return names;
}

}  // namespace cmpihost
