// Imports into the record store: SMBIOS and ASF tables, host facts (operating system, name
// servers, DHCPv6 DUID), whole records from files, PEM blocks and other record buffers.
#include <arpa/inet.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "hxapi.h"
#include "src/common/sysroot/host_file.h"
#include "provider/mgmtcfg/hxcfg.h"
#include "provider/mgmtcfg/hxcfg_walk.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "src/common/text/base64.h"

using namespace hxcfg;

namespace {

constexpr uint32_t kBiosBase = 0xF0000;
constexpr uint32_t kBiosLength = 0x10000;
constexpr uint32_t kEntryPointLength = 31;
constexpr uint32_t kSmbiosRoom = 5000;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// Every file read here is the host's: a FIFO or device in its place is refused at once.
FILE* OpenSys(const char* path) { return qvu::OpenHostStream(qvu::SysPath(path)); }

struct Distribution {
  const char* file;
  const char* format;
  int fields;
  int gap;
  uint16_t osType;
};
constexpr Distribution kDistributions[] = {
    {"/etc/redhat-release", "Red Hat Enterprise Linux %*s release %u.%u (%*[^) ] Update %u)\n", 2, 0, 79},
    {"/etc/redhat-release", "Red Hat Enterprise Linux %*s release %u (%*s Update %u)\n", 1, 0, 79},
    {"/etc/SuSE-release", "SUSE Linux Enterprise Server %*u (%*[^)])\nVERSION = %u.%u\nPATCHLEVEL = %u\n", 2, 0, 84},
    {"/etc/SuSE-release", "SUSE Linux Enterprise Server %*u (%*[^)])\nVERSION = %u\nPATCHLEVEL = %u\n", 1, 2, 84},
    {"/etc/SuSE-release", "%*[^\n]\nVERSION = %u.%u\nPATCHLEVEL = %u\n", 2, 0, 82},
    {"/etc/SuSE-release", "%*[^\n]\nVERSION = %u\nPATCHLEVEL = %u\n", 1, 0, 82},
};

// Name servers of one family from resolv.conf into two destination fields.
int NameServers(int family, void* primary, void* secondary, size_t size) {
  std::memset(primary, 0, size);
  std::memset(secondary, 0, size);
  FILE* f = OpenSys("/etc/resolv.conf");
  if (!f) return errno == ENOENT ? 0 : HXCFG_FAILURE;
  char line[512];
  int found = 0;
  while (found < 2 && std::fgets(line, sizeof line, f)) {
    size_t n = std::strlen(line);
    while (n && std::isspace(static_cast<unsigned char>(line[n - 1]))) line[--n] = '\0';
    if (std::strncmp(line, "nameserver", 10) != 0 || !std::isspace(static_cast<unsigned char>(line[10])))
      continue;
    const char* p = line + 10;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    uint8_t addr[16];
    if (inet_pton(family, p, addr) != 1) continue;
    std::memcpy(found == 0 ? primary : secondary, addr, size);
    ++found;
  }
  std::fclose(f);
  return 0;
}

bool StartsWithAny(const char* line, const char* const* markers, size_t count, size_t* which) {
  for (size_t i = 0; i < count; ++i)
    if (std::strncmp(line, markers[i], std::strlen(markers[i])) == 0) {
      *which = i;
      return true;
    }
  return false;
}

}  // namespace

extern "C" {

int hxcfgWriteSMBIOS(hxcfg_api_t* api, const uint8_t* entry_point, const uint8_t* table) {
  const uint32_t length = Le16(entry_point + 22);
  const int reserve = length < kSmbiosRoom ? static_cast<int>(kSmbiosRoom - length) : 0;
  if (int rc = hxcfgPutSMBIOSStructsRecord(api, -1, table, length, reserve)) return rc;
  hxcfg_smbios_meta_rec_t meta;
  std::memset(&meta, 0, sizeof meta);
  meta.smbios_major = entry_point[6];
  meta.smbios_minor = entry_point[7];
  meta.structure_count = Le16(entry_point + 28);
  meta.table_crc = hxcfgCalcChksum(table, length);
  meta.max_structure_size = Le16(entry_point + 8);
  return hxcfgPutSMBIOSMetaRecord(api, &meta, sizeof meta, -1, 0);
}

int hxcfgImportSystemSMBIOSviaHXAPI(hxcfg_api_t* api) {
  if (uint32_t rc = HxapiInitializeEx(0)) return static_cast<int>(rc);
  struct Uninit {
    ~Uninit() { HxapiUninitialize(); }
  } uninit;
  std::printf("Reading BIOS memory at %p\n", reinterpret_cast<void*>(uintptr_t{kBiosBase}));
  std::vector<uint8_t> mem(kBiosLength);
  if (uint32_t rc = HxapiGetBIOS(kBiosBase, 0, mem.data(), kBiosLength)) return static_cast<int>(rc);
  std::printf("Locating SMBIOS Entry Point Structure (EPS)\n");
  const uint8_t* eps = nullptr;
  for (uint32_t off = 0; off + kEntryPointLength <= kBiosLength; off += 16)
    if (std::memcmp(mem.data() + off, "_SM_", 4) == 0) {
      eps = mem.data() + off;
      break;
    }
  if (!eps) {
    std::fprintf(stderr, "!Error locating SMBIOS EPS between %p and %p\n",
                 reinterpret_cast<void*>(uintptr_t{kBiosBase}), reinterpret_cast<void*>(uintptr_t{0xFFFFF}));
    return HXCFG_NOT_FOUND;
  }
  const uint32_t address = Le32(eps + 24);
  const uint32_t length = Le16(eps + 22);
  std::printf("Reading SMBIOS Structures (v%u.%u) from %p\n", eps[6], eps[7],
              reinterpret_cast<void*>(uintptr_t{address}));
  std::vector<uint8_t> table(length);
  if (uint32_t rc = HxapiGetBIOS(address, 0, table.data(), length)) return static_cast<int>(rc);
  uint8_t entry[kEntryPointLength];
  std::memcpy(entry, eps, sizeof entry);
  return hxcfgWriteSMBIOS(api, entry, table.data());
}

int hxcfgImportSystemSMBIOS(hxcfg_api_t* api) { return hxcfgImportSystemSMBIOSviaHXAPI(api); }

int hxcfgImportSMBIOS(hxcfg_api_t* api, FILE* file) {
  if (!file) return hxcfgImportSystemSMBIOS(api);
  uint8_t entry[kEntryPointLength];
  if (std::fread(entry, 1, sizeof entry, file) != sizeof entry) return HXCFG_INVALID_LENGTH;
  const uint32_t length = Le16(entry + 22);
  std::vector<uint8_t> table(length);
  if (std::fread(table.data(), 1, length, file) != length) return HXCFG_INVALID_LENGTH;
  return hxcfgWriteSMBIOS(api, entry, table.data());
}

int hxcfgGetSystemASF_SDT(void* info, void* alrt, void* rctl, void* rmcp, void* addr) {
  if (uint32_t rc = HxapiInitializeEx(0)) return static_cast<int>(rc);
  HX_ASF_TABLE t;
  std::memset(&t, 0, sizeof t);
  t.version = HX_ASF_TABLE_VERSION;
  const uint32_t rc = HxapiGetSystemASFTables(&t);
  HxapiUninitialize();
  if (rc) return static_cast<int>(rc);
  uint8_t* raw = reinterpret_cast<uint8_t*>(&t);
  std::swap(raw[6], raw[7]);
  struct Part {
    void* dst;
    size_t offset, size;
  } parts[] = {{info, 4, 12}, {alrt, 16, 100}, {rctl, 116, 36}, {rmcp, 152, 20}, {addr, 172, 16}};
  for (const Part& p : parts)
    if (p.dst) std::memcpy(p.dst, raw + p.offset, p.size);
  return 0;
}

int hxcfgImportSystemASF_SDT(hxcfg_api_t* api) {
  uint8_t info[12], alrt[100], rctl[36], rmcp[20], addr[16];
  if (int rc = hxcfgGetSystemASF_SDT(info, alrt, rctl, rmcp, addr)) return rc;
  return hxcfgPutASFRecords(api, -1, info, alrt, rctl, rmcp, addr, 0);
}

int hxcfgGetOsInfo(void* record, uint32_t length) {
  hxcfg_os_info_rec_t r;
  std::memset(&r, 0, sizeof r);
  r.os_type = 1;
  bool taken = false;
  for (const Distribution& d : kDistributions) {
    FILE* f = OpenSys(d.file);
    if (!f) continue;
    unsigned v[3] = {0, 0, 0};
    const int n = std::fscanf(f, d.format, &v[0], &v[1], &v[2]);
    std::fclose(f);
    if (n < d.fields) continue;
    if (d.gap) {
      for (int i = 2; i > d.gap - 1; --i) v[i] = v[i - 1];
      v[d.gap - 1] = 0;
    }
    r.os_type = d.osType;
    std::snprintf(r.os_version, sizeof r.os_version, "%u.%u.%u", v[0], v[1], v[2]);
    taken = true;
    break;
  }
  struct utsname u;
  if (!taken && uname(&u) == 0) {
    if (strcasecmp(u.sysname, "Linux") == 0) r.os_type = 36;
    unsigned v[3] = {0, 0, 0};
    std::sscanf(u.release, "%u.%u.%u", &v[0], &v[1], &v[2]);
    std::snprintf(r.os_version, sizeof r.os_version, "%u.%u.%u", v[0], v[1], v[2]);
  }
  struct timeval tv;
  struct timezone tz;
  if (gettimeofday(&tv, &tz) == 0) {
    r.flags |= 1;
    r.tz_minutes_west = static_cast<uint32_t>(tz.tz_minuteswest);
  }
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  r.memory_size = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
  std::memcpy(record, &r, std::min<uint32_t>(length, sizeof r));
  return 0;
}

int hxcfgImportOsInfo(hxcfg_api_t* api) {
  hxcfg_os_info_rec_t r;
  hxcfgGetOsInfo(&r, sizeof r);
  return hxcfgPutOsInfoRecord(api, &r, sizeof r, -1, 0);
}

int hxcfgGetIPv4NameServers(hxcfg_ipv4_rec_t* record) {
  return NameServers(AF_INET, record->pri_ns, record->sec_ns, 4);
}

int hxcfgGetIPv6NameServers(hxcfg_ipv6_rec_t* record) {
  return NameServers(AF_INET6, record->pri_ns, record->sec_ns, 16);
}

int hxcfgGetIPv6DUID(hxcfg_ipv6_rec_t* record, uint32_t size) {
  if (!record || size < 200) return HXCFG_FAILURE;
  FILE* f = OpenSys("/var/lib/dhcpv6/dhcp6c_duid");
  if (!f) return HXCFG_FAILURE;
  uint16_t length = 0;
  int rc = HXCFG_FAILURE;
  record->duid_len = 0;
  if (std::fread(&length, 1, 2, f) == 2 && length <= sizeof record->duid &&
      std::fread(record->duid, 1, length, f) == length) {
    record->duid_len = static_cast<uint8_t>(length);
    rc = 0;
  }
  std::fclose(f);
  return rc;
}

int hxcfgImportRecord(hxcfg_api_t* api, uint8_t type, int selector, int flags, int reserve,
                      FILE* file, uint32_t size, int base64) {
  if (size == 0) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return HXCFG_FAILURE;
    if (st.st_size < 0 || st.st_size > 0x7FFFFFFF) return HXCFG_INVALID_LENGTH;
    size = static_cast<uint32_t>(st.st_size);
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size);
  } catch (...) {
    return HXCFG_INSUFFICIENT_RESOURCES;
  }
  if (std::fread(bytes.data(), 1, size, file) != size) return HXCFG_INVALID_LENGTH;
  uint32_t length = size;
  if (base64) {
    std::vector<uint8_t> decoded;
    try {
      decoded.resize(size);
    } catch (...) {
      return HXCFG_INSUFFICIENT_RESOURCES;
    }
    const int n = b64_decode(decoded.data(), size, reinterpret_cast<const char*>(bytes.data()), size, 0);
    if (n <= 0) return HXCFG_INVALID_LENGTH;
    bytes.swap(decoded);
    length = static_cast<uint32_t>(n);
  }
  const int rc = hxcfgPutRawRecord(api, type, selector, flags, bytes.data(), length, reserve);
  std::fill(bytes.begin(), bytes.end(), 0);
  return rc;
}

int hxcfgImportRecordFromPEM(hxcfg_api_t* api, uint8_t type, int selector, int flags, int reserve,
                             FILE* file) {
  static const char* const kBegin[] = {"-----BEGIN CERTIFICATE-----", "-----BEGIN RSA PRIVATE KEY-----"};
  static const char* const kEnd[] = {"-----END CERTIFICATE-----", "-----END RSA PRIVATE KEY-----"};
  char line[512];
  size_t which = 0;
  bool atLineStart = true;
  for (;;) {
    if (!std::fgets(line, sizeof line, file)) return HXCFG_INVALID_FORMAT;
    const bool begins = atLineStart && StartsWithAny(line, kBegin, 2, &which);
    atLineStart = std::strchr(line, '\n') != nullptr;
    if (begins && atLineStart) break;
  }
  const long start = std::ftell(file);
  long end = -1;
  atLineStart = true;
  for (;;) {
    const long here = std::ftell(file);
    if (!std::fgets(line, sizeof line, file)) break;
    if (atLineStart && std::strncmp(line, kEnd[which], std::strlen(kEnd[which])) == 0) {
      end = here;
      break;
    }
    atLineStart = std::strchr(line, '\n') != nullptr;
  }
  if (start < 0 || end <= start) return HXCFG_INVALID_FORMAT;
  if (std::fseek(file, start, SEEK_SET) != 0) return HXCFG_FAILURE;
  return hxcfgImportRecord(api, type, selector, flags, reserve, file,
                           static_cast<uint32_t>(end - start), 1);
}

int hxcfgImportRecords(hxcfg_api_t* dst, hxcfg_api_t* src, uint8_t type, int index, int mode) {
  uint8_t counter[256] = {};
  bool seen[256] = {};
  int copied = 0;
  int matching = 0;
  Walk w(src);
  std::vector<uint8_t> data;
  while (w.Next()) {
    const hxcfg_rec_header_t h = w.hdr;
    if (h.type == HXCFG_TYPE_NULL) continue;
    if (type == HXCFG_TYPE_END) {
      if (h.type == HXCFG_TYPE_VERSION && mode != 1) continue;
    } else {
      if (h.type != type) continue;
      if (index != -1 && matching++ != index) continue;
    }
    if (!seen[h.type]) {
      seen[h.type] = true;
      if (mode == 2)
        counter[h.type] = static_cast<uint8_t>(hxcfgEnumRecords(dst, type, nullptr));
      else if (mode == 4)
        while (hxcfgDeleteRecord(dst, h.type, -1) == 0) {
        }
    }
    // The source stays as it was: an enciphered record is deciphered in a copy.
    data.assign(src->buf + w.off + kHdr, src->buf + w.off + kHdr + h.data_length);
    int flags = h.flags;
    if (flags & HXCFG_REC_FLAG_TO_ENCRYPT) {
      flags = (flags & ~HXCFG_REC_FLAG_TO_ENCRYPT) | HXCFG_REC_FLAG_ENCRYPTED;
    } else if (flags & HXCFG_REC_FLAG_ENCRYPTED) {
      hxcfgCrypt(src, data.data(), h.data_length, h.type, -1, h.ordinal);
    }
    const int rc = hxcfgPutRawRecord(dst, h.type, counter[h.type], flags, data.data(), h.data_length,
                                     static_cast<int>(h.alloc_length - h.data_length));
    std::fill(data.begin(), data.end(), 0);
    if (rc < 0) return rc;
    ++counter[h.type];
    ++copied;
  }
  return copied;
}

int b64_encode(char* text, uint32_t text_size, const void* data, uint32_t data_length) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  if (data_length == 0 && in) data_length = static_cast<uint32_t>(std::strlen(static_cast<const char*>(data)));
  const uint64_t need = (uint64_t{data_length} + 2) / 3 * 4;
  if (need > text_size) return -1;
  std::string encoded;
  if (in) qvu::Base64Append(in, data_length, encoded);
  const uint32_t o = static_cast<uint32_t>(encoded.size());
  std::memcpy(text, encoded.data(), o);
  if (o < text_size) text[o] = '\0';
  return static_cast<int>(o);
}

int b64_decode(void* data, uint32_t out_size, const char* text, uint32_t text_length, int terminate) {
  uint8_t* out = static_cast<uint8_t*>(data);
  if (!text) return -1;
  if (text_length == 0) text_length = static_cast<uint32_t>(std::strlen(text));
  uint32_t bits = 0, nbits = 0, o = 0;
  int last = -1;
  uint32_t i = 0;
  for (; i < text_length && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (c == '=') {
      if (last >= 0 && (last & 3)) return -1;
      break;
    }
    const int v = qvu::Base64Value(static_cast<unsigned char>(c));
    if (v < 0) continue;
    if (o >= out_size) return -1;  // more data than room
    last = v;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    nbits += 6;
    if (nbits >= 8) {
      nbits -= 8;
      out[o++] = static_cast<uint8_t>(bits >> nbits);
      bits &= (1u << nbits) - 1;
    }
  }
  if (terminate) {
    if (o >= out_size) {
      if (out_size) out[out_size - 1] = 0;
      return -1;
    }
    out[o] = 0;
  }
  return static_cast<int>(o);
}

int b64_len(const char* text) {
  const size_t n = std::strlen(text);
  int length = static_cast<int>(n / 4 * 3);
  if (n > 2) {
    if (text[n - 1] == '=') --length;
    if (text[n - 2] == '=') --length;
  }
  return length;
}

}  // extern "C"
