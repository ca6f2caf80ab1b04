// hxcfg: developer tool over management configuration images.
//   hxcfg list IMAGE [--keys K1:K2]      one line per record; with keys also the typed records
//   hxcfg verify IMAGE [--keys K1:K2]    "ok", or the code, its text and the offset (exit 1)
//   hxcfg create IMAGE --size N [--keys K1:K2] [--raw TYPE:FILE] [--pem TYPE:FILE]...
//   hxcfg import IMAGE [--keys K1:K2] [--raw TYPE:FILE] [--pem TYPE:FILE] [--set FILE] [WHAT...]
//                                        WHAT: smbios, asf, os, dns, duid (from the simulated
//                                        host of QVU_SIM_HOST / QVU_SYSROOT); --set FILE: lines
//                                        "RECORD.FIELD=TEXT" ("#" starts a comment line);
//                                        mgmt.dedicated_mac=HEX12 through the engine's build
// Keys are decimal or 0x hex. Secrets are shown only as "set" or "empty".
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "provider/mgmtcfg/hxcfg.h"
#include "provider/mgmtcfg/hxcfg_default_store.h"
#include "provider/mgmtcfg/hxcfg_kv1.h"
#include "provider/mgmtcfg/hxcfg_typed.h"

namespace {

// Command line as main collects it. The key pair counts only while keys is set, so 0:0 remains a
// usable pair, and size stays 0 unless --size was given, which create treats as a usage error.
struct Options {
  std::string image;
  bool keys = false;
  uint32_t key1 = 0, key2 = 0;
  uint32_t size = 0;
  // Kept in command-line order with the option itself ("--raw" or "--pem") as kind; ImportFile
  // picks the importer from it.
  std::vector<std::pair<std::string, std::string>> imports;  // (kind, TYPE:FILE)
  std::vector<std::string> settings;                         // --set files
  std::vector<std::string> what;
};

// Base 0 lets strtoull choose the base by prefix: "0x10" gives 16, "16" gives 16, and a leading
// zero means octal, so "010" gives 8. out is written only on success.
bool ParseNumber(const std::string& text, uint32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // strtoull accepts a minus sign and wraps the result, hence the test of the first character.
  // *end rejects trailing text such as "12k", and the UINT32_MAX test keeps the cast below from
  // cutting 4294967296 down to 0.
  if (errno || *end || v > UINT32_MAX || text[0] == '-') return false;
  out = static_cast<uint32_t>(v);
  return true;
}

constexpr char kUsage[] =
    "usage: hxcfg list|verify IMAGE [--keys K1:K2]\n"
    "       hxcfg create IMAGE --size N [--keys K1:K2] [--raw TYPE:FILE] [--pem TYPE:FILE]...\n"
    "       hxcfg import IMAGE [--keys K1:K2] [--raw TYPE:FILE] [--pem TYPE:FILE] [--set FILE]\n"
    "                    [smbios|asf|os|dns|duid...]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool ReadImage(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// Writes a neighbouring ".tmp" file and renames it over the target only after a successful flush,
// so a failed write leaves the existing image as it was. The inner block closes the stream before
// the rename.
bool WriteImage(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // Checked after the flush because a full disk may only show up once the buffered bytes are
    // really written.
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// A store is there when the image holds a version or watermark record, or verifies as one.
bool HasStore(hxcfg_api_t* api) {
  uint8_t* pos = nullptr;
  hxcfg_rec_header_t h;
  return hxcfgRewind(api, &pos, &h) != nullptr;
}

// Takes zero-terminated text and looks at its first character only; SecretBytes does the same job
// for keys that carry a length. Print secrets through one of these two, so that the value itself
// never reaches the output.
const char* Secret(const char* text) { return text[0] ? "set" : "empty"; }
const char* SecretBytes(uint32_t length) { return length ? "set" : "empty"; }

// Prints the decoded line under a record's header line. index is the number of records of the same
// type already listed; only the account, role and OM data getters take it, the others read their
// record without a selector. When a getter fails, nothing is printed and the listing goes on.
void ListTyped(hxcfg_api_t* api, const hxcfg_rec_header_t& h, uint32_t index) {
  const int sel = static_cast<int>(index);
  switch (h.type) {
    case HXCFG_TYPE_MGMT: {
      hxcfg_mgmt_rec_t r;
      if (hxcfgGetMgmtRecord(api, &r, sizeof r, nullptr) == 0)
        std::printf("  flags=0x%08x rmcp_port=%u rsp_port=%u http_port=%u https_port=%u timeout=%u realm=\"%s\"\n",
                    r.flags, r.rmcp_port, r.rsp_port, r.http_port, r.https_port, r.http_session_timeout,
                    r.http_realm);
      break;
    }
    case HXCFG_TYPE_IPV4: {
      hxcfg_ipv4_rec_t r;
      if (hxcfgGetIPv4Record(api, &r, sizeof r, nullptr) == 0)
        std::printf("  flags=0x%08x addr=%u.%u.%u.%u ns=%u.%u.%u.%u\n", r.flags, r.addr[0], r.addr[1],
                    r.addr[2], r.addr[3], r.pri_ns[0], r.pri_ns[1], r.pri_ns[2], r.pri_ns[3]);
      break;
    }
    case HXCFG_TYPE_PET: {
      hxcfg_pet_rec_t r;
      if (hxcfgGetPETRecord(api, &r, sizeof r, nullptr) == 0)
        std::printf("  flags=0x%08x destination=\"%s\" retry=%u community=\"%s\"\n", r.flags,
                    r.mgmt_con_addr, r.retran_interval, r.community_name);
      break;
    }
    case HXCFG_TYPE_RSP: {
      hxcfg_rsp_rec_t r;
      if (hxcfgGetRSPRecord(api, &r, sizeof r, nullptr) == 0)
        std::printf("  keys integrity=%s operator=%s admin=%s rights op=%u admin=%u timeout=%u\n",
                    SecretBytes(r.integrity_keylen), SecretBytes(r.op_keylen),
                    SecretBytes(r.admin_keylen), r.op_rights, r.admin_rights, r.session_timeout);
      break;
    }
    case HXCFG_TYPE_ACCOUNT: {
      hxcfg_account_rec_t r;
      if (hxcfgGetAccountRecord(api, &r, sizeof r, sel, nullptr) == 0)
        std::printf("  account %u flags=0x%x user=\"%s\" password=%s roles=0x%x\n", r.ordinal, r.flags,
                    r.user_id, Secret(r.password), r.roles);
      break;
    }
    case HXCFG_TYPE_ROLE: {
      hxcfg_role_rec_t r;
      if (hxcfgGetRoleRecord(api, &r, sizeof r, sel, nullptr) == 0)
        std::printf("  role %u flags=0x%x name=\"%s\"\n", r.role_id, r.flags, r.element_name);
      break;
    }
    case HXCFG_TYPE_ACTIVE_DIRECTORY: {
      hxcfg_ad_rec_t r;
      if (hxcfgGetActiveDirectoryRecord(api, &r, sizeof r, nullptr) == 0)
        std::printf("  flags=0x%x password=%s\n", r.flags, Secret(r.password));
      break;
    }
    case HXCFG_TYPE_8021X: {
      hxcfg_8021x_rec_t r;
      if (hxcfgGet8021xRecord(api, &r, sizeof r, nullptr) == 0)
        std::printf("  flags=0x%08x user=\"%s\" password=%s\n", r.flags, r.user_name, Secret(r.password));
      break;
    }
    case HXCFG_TYPE_OMDATA: {
      hxcfg_omdata_rec_t r;
      if (hxcfgGetOMDataRecord(api, &r, sizeof r, sel, nullptr) == 0)
        std::printf("  flags=0x%x owner=%u offset=%u size=%u/%u name=\"%s\"\n", r.flags, r.owner,
                    r.offset, r.data_size, r.max_size, r.element_name);
      break;
    }
    // The stored length in the header is enough to tell whether a key is there, so the key data is
    // not read at all.
    case HXCFG_TYPE_HTTPS_PRIVATE_KEY:
      std::printf("  private key=%s\n", SecretBytes(h.data_length));
      break;
    default:
      break;
  }
}

int List(hxcfg_api_t* api, bool typed) {
  // One counter per type value, increased after the record has been printed. The third account
  // record is therefore passed to ListTyped with index 2, whatever other types lie between the
  // accounts.
  uint32_t perType[256] = {};
  uint8_t* pos = nullptr;
  hxcfg_rec_header_t h;
  // pos is the cursor shared by hxcfgRewind and hxcfgNextRecord, and h is refilled at each step.
  // The printed position is the record's distance from the start of the buffer.
  for (uint8_t* p = hxcfgRewind(api, &pos, &h); p; p = hxcfgNextRecord(api, &pos, &h)) {
    std::printf("@%u type=%u ord=%u flags=0x%02x alloc=%u len=%u crc=%08x\n",
                static_cast<unsigned>(p - api->buf), h.type, h.ordinal, h.flags, h.alloc_length,
                h.data_length, h.crc);
    if (typed) ListTyped(api, h, perType[h.type]);
    ++perType[h.type];
  }
  return 0;
}

// Returns the process exit code, not the library's code: 0 for a good image and 1 for anything
// else. The library's code goes to standard output with its text and the offset that
// hxcfgVerifyBuf left in pos.
int Verify(hxcfg_api_t* api) {
  uint8_t* pos = nullptr;
  const int rc = hxcfgVerifyBuf(api, &pos);
  if (rc == 0) {
    std::printf("ok\n");
    return 0;
  }
  std::printf("%d %s at %u\n", rc, hxcfgResultDesc(rc), static_cast<unsigned>(pos - api->buf));
  return 1;
}

// Runs one WHAT word and returns the library's code, 0 for success. The changes stay in the memory
// behind api until main writes the image.
int Import(hxcfg_api_t* api, const std::string& what) {
  if (what == "smbios") return hxcfgImportSystemSMBIOS(api);
  if (what == "asf") return hxcfgImportSystemASF_SDT(api);
  if (what == "os") return hxcfgImportOsInfo(api);
  if (what == "dns" || what == "duid") {
    hxcfg_ipv4_rec_t v4;
    hxcfg_ipv6_rec_t v6;
    hxcfgGetIPv4Record(api, &v4, sizeof v4, nullptr);
    hxcfgGetIPv6Record(api, &v6, sizeof v6, nullptr);
    int rc = 0;
    // Both name server lookups come before the first put, so a failed lookup leaves both records
    // unwritten. The duid case changes only the IPv6 record, which is why the IPv4 put sits inside
    // the dns branch.
    if (what == "dns") {
      rc = hxcfgGetIPv4NameServers(&v4);
      if (!rc) rc = hxcfgGetIPv6NameServers(&v6);
      if (!rc) rc = hxcfgPutIPv4Record(api, &v4, sizeof v4, -1, 0);
    } else {
      rc = hxcfgGetIPv6DUID(&v6, sizeof v6);
    }
    if (!rc) rc = hxcfgPutIPv6Record(api, &v6, sizeof v6, -1, 0);
    return rc;
  }
  std::fprintf(stderr, "hxcfg: unknown import '%s'\n", what.c_str());
  return -1;
}

// Adds one file as a record of the given type. Only the first colon separates, so "5:a:b" means
// type 5 and the path "a:b". Types outside 1 to 254 are refused before the file is opened.
int ImportFile(hxcfg_api_t* api, const std::string& kind, const std::string& typeAndPath) {
  const size_t colon = typeAndPath.find(':');
  uint32_t type = 0;
  if (colon == std::string::npos || !ParseNumber(typeAndPath.substr(0, colon), type) || type == 0 || type > 254) {
    std::fprintf(stderr, "hxcfg: %s needs TYPE:FILE\n", kind.c_str());
    return -1;
  }
  FILE* f = std::fopen(typeAndPath.substr(colon + 1).c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "hxcfg: cannot open %s\n", typeAndPath.substr(colon + 1).c_str());
    return -1;
  }
  // The record type alone decides about enciphering; the user cannot choose it. Secret types
  // therefore depend on the keys that main has set on the handle beforehand.
  const int flags = HxcfgIsSecretType(static_cast<uint8_t>(type)) ? HXCFG_REC_FLAG_ENCRYPTED : 0;
  const int rc = kind == "--pem" ? hxcfgImportRecordFromPEM(api, static_cast<uint8_t>(type), -1, flags, 0, f)
                                 : hxcfgImportRecord(api, static_cast<uint8_t>(type), -1, flags, 0, f, 0, 0);
  std::fclose(f);
  return rc;
}

// Text fields of the single-instance records that --set writes, by "record.field".
struct TextField {
  const char* name;
  uint8_t type;
  size_t offset, size;
};
// SetText writes at offset into the raw bytes of the record, so type, offset and size in a row
// must all come from the same structure. That structure must also fit SetText's 1024-byte buffer.
// Names are matched exactly, including case.
const TextField kTextFields[] = {
    {"8021x.password", HXCFG_TYPE_8021X, offsetof(hxcfg_8021x_rec_t, password), sizeof(hxcfg_8021x_rec_t::password)},
    {"8021x.user", HXCFG_TYPE_8021X, offsetof(hxcfg_8021x_rec_t, user_name), sizeof(hxcfg_8021x_rec_t::user_name)},
    {"8021x.identity", HXCFG_TYPE_8021X, offsetof(hxcfg_8021x_rec_t, identity), sizeof(hxcfg_8021x_rec_t::identity)},
    {"ad.password", HXCFG_TYPE_ACTIVE_DIRECTORY, offsetof(hxcfg_ad_rec_t, password), sizeof(hxcfg_ad_rec_t::password)},
    {"pet.community", HXCFG_TYPE_PET, offsetof(hxcfg_pet_rec_t, community_name), sizeof(hxcfg_pet_rec_t::community_name)},
};

// Reads the record, lays the text into its field and writes it back with the record's flags
// (secret-bearing records enciphered).
int SetText(hxcfg_api_t* api, const TextField& f, const std::string& text) {
  // The length must stay below the field size, because the zero byte that ends the text needs room
  // too: a field of 16 bytes takes at most 15 characters.
  if (text.size() >= f.size) return HXCFG_INVALID_LENGTH;
  const hxcfg::RecordKind* kind = hxcfg::KindOf(f.type);
  uint8_t record[1024] = {};
  int rc = hxcfg::Read(api, *kind, record, sizeof record, -1, nullptr);
  int flags = 0;
  if (!rc) rc = HxcfgFlagsForPut(api, f.type, -1, &flags);
  if (!rc) {
    // The whole field is cleared first, so a shorter text leaves no tail of the old one behind and
    // is always terminated. An empty text simply empties the field.
    std::memset(record + f.offset, 0, f.size);
    std::memcpy(record + f.offset, text.data(), text.size());
    rc = hxcfgPutRecord(api, f.type, -1, flags, record, sizeof record, 0);
  }
  std::memset(record, 0, sizeof record);
  return rc;
}

// The management controller's dedicated MAC (12 hexadecimal digits) is a field of the firmware
// engine's management record: written through that build, on a handle of its own over the bytes.
constexpr char kDedicatedMac[] = "mgmt.dedicated_mac";
// Returns 0 or a library code. The engine handle works on the same bytes as api but has its own
// fill level and keys, so these are copied in before the first record call, and the fill level is
// copied back at the end.
int SetDedicatedMac(hxcfg_api_t* api, const std::string& text) {
  if (text.size() != 12 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return HXCFG_INVALID_FORMAT;
  hxcfg_kv1::hxcfg_api_t engine;
  hxcfg_kv1::hxcfgInitKv1(&engine, api->buf, api->maxbuflen);
  engine.store.buflen = api->buflen;
  hxcfg_kv1::hxcfgSetCryptKeysKv1(&engine, api->key1, api->key2);
  hxcfg_kv1::hxcfg_mgmt_rec_t m;
  const int rc = hxcfg_kv1::hxcfgGetMgmtRecord(&engine, &m, sizeof m, nullptr);
  // A missing management record is no error here, since the put below can follow without it. Any
  // other negative code ends the function before the bytes are changed.
  if (rc < 0 && rc != HXCFG_NOT_FOUND) return rc;
  hxcfg_kv1::hexcpy(m.dedicated_mac, text.c_str(), sizeof m.dedicated_mac);
  const int put = hxcfg_kv1::hxcfgPutMgmtRecord(&engine, &m, sizeof m, -1, 0);
  // The wider record moves when it cannot grow in place: the room it left is cut out.
  if (put == 0) hxcfg_kv1::hxcfgRemoveEmptyRecords(&engine);
  // api would otherwise keep the old end of the store, although the put and the clean-up may have
  // moved it; later settings and imports go on working through api.
  api->buflen = engine.store.buflen;
  return put;
}

// Applies the lines from top to bottom and stops at the first bad one. Each failure is reported
// here with file and line, so main adds no message of its own. Lines applied before the failure
// changed only the memory image, which main then does not write.
int SetFromFile(hxcfg_api_t* api, const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "hxcfg: cannot open %s\n", path.c_str());
    return -1;
  }
  std::string line;
  // number also counts blank and comment lines, so that it matches what an editor shows.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    // The first "=" splits the line, so the text may contain more of them: "pet.community=a=b"
    // sets "a=b". Nothing is trimmed; a space before the "=" makes the name unknown, and one after
    // it becomes part of the text.
    const size_t eq = line.find('=');
    if (eq != std::string::npos && line.compare(0, eq, kDedicatedMac) == 0 && eq == sizeof kDedicatedMac - 1) {
      if (const int rc = SetDedicatedMac(api, line.substr(eq + 1))) {
        std::fprintf(stderr, "hxcfg: %s:%d: %s: %d %s\n", path.c_str(), number, kDedicatedMac, rc, hxcfgResultDesc(rc));
        return -1;
      }
      continue;
    }
    const TextField* field = nullptr;
    for (const TextField& f : kTextFields)
      if (eq != std::string::npos && line.compare(0, eq, f.name) == 0 && std::strlen(f.name) == eq) field = &f;
    if (!field) {
      std::fprintf(stderr, "hxcfg: %s:%d: not RECORD.FIELD=TEXT of a known field\n", path.c_str(), number);
      return -1;
    }
    if (const int rc = SetText(api, *field, line.substr(eq + 1))) {
      std::fprintf(stderr, "hxcfg: %s:%d: %s: %d %s\n", path.c_str(), number, field->name, rc, hxcfgResultDesc(rc));
      return -1;
    }
  }
  return 0;
}

}  // namespace

// Exit codes are 0 for success, 1 for a failed operation and 2 for wrong usage.
int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  Options o;
  o.image = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that lacks its value fails the i + 1 test, falls through to the "--" branch below
    // and ends in the usage text, instead of being taken as a WHAT word.
    if (a == "--keys" && i + 1 < argc) {
      const std::string v = argv[++i];
      const size_t colon = v.find(':');
      if (colon == std::string::npos || !ParseNumber(v.substr(0, colon), o.key1) ||
          !ParseNumber(v.substr(colon + 1), o.key2)) {
        std::fprintf(stderr, "hxcfg: --keys takes K1:K2\n");
        return 2;
      }
      o.keys = true;
    } else if (a == "--size" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], o.size) || o.size == 0) return Usage();
    } else if ((a == "--raw" || a == "--pem") && i + 1 < argc) {
      o.imports.push_back({a, argv[++i]});
    } else if (a == "--set" && i + 1 < argc) {
      o.settings.push_back(argv[++i]);
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      o.what.push_back(a);
    }
  }
  // api points into this vector's storage, so bytes must not be resized or reassigned once
  // hxcfgInit has been called.
  std::vector<uint8_t> bytes;
  hxcfg_api_t api;
  if (command == "create") {
    if (o.size == 0 || !o.what.empty() || !o.settings.empty()) return Usage();
    bytes.assign(o.size, 0xFF);
    hxcfgInit(&api, bytes.data(), o.size);
    hxcfgFormatBuf(&api);
    // The keys have to be in place before any record is put, because secret types are imported
    // with the encrypted flag.
    if (o.keys) hxcfgSetCryptKeys(&api, o.key1, o.key2);
    int rc = HxcfgCreateDefaultStore(&api);
    // rc keeps the first failure, and the remaining imports are then skipped. The image file is
    // written only if all of them succeeded.
    for (const auto& [kind, typeAndPath] : o.imports)
      if (!rc) rc = ImportFile(&api, kind, typeAndPath);
    if (rc) {
      std::fprintf(stderr, "hxcfg: %d %s\n", rc, hxcfgResultDesc(rc));
      return 1;
    }
    if (!WriteImage(o.image, bytes)) {
      std::fprintf(stderr, "hxcfg: cannot write %s\n", o.image.c_str());
      return 1;
    }
    return 0;
  }
  if (command != "list" && command != "verify" && command != "import") return Usage();
  if (!ReadImage(o.image, bytes)) {
    std::fprintf(stderr, "hxcfg: cannot read %s\n", o.image.c_str());
    return 1;
  }
  hxcfgInit(&api, bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (o.keys) hxcfgSetCryptKeys(&api, o.key1, o.key2);
  if (!HasStore(&api)) {
    std::fprintf(stderr, "hxcfg: %s holds no record store\n", o.image.c_str());
    return 1;
  }
  // Headers can be walked without keys; the typed lines are printed only when --keys was given.
  if (command == "list") return List(&api, o.keys);
  if (command == "verify") return Verify(&api);
  if (o.what.empty() && o.imports.empty() && o.settings.empty()) return Usage();
  if (command != "import" && (!o.imports.empty() || !o.settings.empty())) return Usage();
  // The order is fixed, whatever the order on the command line: record files, then --set files,
  // then the WHAT words. Later steps thus see, and may overwrite, what earlier ones stored. The
  // single write at the end means a failure on the way leaves the file unchanged.
  for (const auto& [kind, typeAndPath] : o.imports)
    if (ImportFile(&api, kind, typeAndPath) != 0) return 1;
  for (const std::string& path : o.settings)
    if (SetFromFile(&api, path) != 0) return 1;
  for (const std::string& what : o.what) {
    const int rc = Import(&api, what);
    if (rc != 0) {
      std::fprintf(stderr, "hxcfg: import %s: %d %s\n", what.c_str(), rc, hxcfgResultDesc(rc));
      return 1;
    }
  }
  return WriteImage(o.image, bytes) ? 0 : 1;
}
