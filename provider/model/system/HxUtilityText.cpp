// Key/value files, line splitting, program capture, text extractors and small conversions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "provider/model/system/HxUtility.h"
#include "provider/model/parsers/command_capture.h"
#include "provider/model/parsers/config_files.h"
#include "src/common/sysroot/qvu_sysroot.h"

// The path is given without the SysPath prefix, which is added here. A null path gives -1; any
// other result is that of ReadKeyValue.
int HxUtility::read_key_value(const char* path, const char* key, char* out, unsigned size,
                              const char* separator) {
    if (!path) return -1;
    return hxmodel::ReadKeyValue(qvu::SysPath(path).c_str(), key, out, size, separator);
}

// pair supplies both the key to look for and the value to store, and is not changed. A null path
// gives 1.
unsigned HxUtility::write_key_value(const char* path, KEY_PAIR_INFO& pair, const char* separator,
                                    bool spaced, bool appendIfMissing) {
    if (!path) return 1;
    return hxmodel::WriteKeyValue(qvu::SysPath(path).c_str(), pair.Key.str(), pair.Value.str(),
                                  separator, spaced, appendIfMissing);
}

bool HxUtility::insert_key_value(const char* path, const char* section, KEY_PAIR_INFO& pair) {
    if (!path) return true;
    return hxmodel::InsertKeyValue(qvu::SysPath(path).c_str(), section, pair.Key.str(),
                                   pair.Value.str());
}

namespace {

// Splits the next line off `cursor` (leading line breaks skipped); the breaks after it are
// copied too when `keepBreaks`, as much as `size` holds. No state is kept between calls.
char* NextLine(char*& cursor, char* out, unsigned size, bool keepBreaks) {
    if (!cursor || !out || size == 0) return nullptr;
    char* p = cursor;
    while (*p == '\r' || *p == '\n') ++p;
    // At the end of the text, or when only line breaks remain, the answer is null, and neither
    // cursor nor out is changed.
    if (!*p) return nullptr;
    // The line ends at the first CR or LF, and the whole run of breaks after it is counted as one.
    // Blank lines are therefore never returned as lines: "a\r\n\r\nb" gives "a" and then "b".
    const size_t text = std::strcspn(p, "\r\n");
    const size_t breaks = std::strspn(p + text, "\r\n");
    // One byte is held back for the terminator. With size 4 the line "abcdef" is delivered as
    // "abc".
    const size_t copied = std::min<size_t>(keepBreaks ? text + breaks : text, size - 1);
    std::memcpy(out, p, copied);
    out[copied] = '\0';
    // Moves by the full length of the line and not by what was copied, so the rest of a cut line
    // is dropped instead of appearing as the next line.
    cursor = p + text + breaks;
    return out;
}

}  // namespace

// Delivers the line without its breaks. Call it with the same cursor until it returns null; the
// text itself is not modified.
char* HxUtility::GetOneLine(char*& cursor, char* out, unsigned size) {
    return NextLine(cursor, out, size, false);
}

// Keeps the line breaks, including those of blank lines that follow, as far as the buffer allows.
char* HxUtility::GetLine(char*& cursor, char* out, unsigned size) { return NextLine(cursor, out, size, true); }

bool HxUtility::ExecShellCmd(const std::vector<std::string>& command, char* buffer, unsigned size,
                             bool readOutput) {
    return hxmodel::RunCapture(command, buffer, size, readOutput);
}

namespace {

// Keeps the text after marker position `at` (marker length `len`), without trailing line breaks
// and surrounding spaces.
void KeepAfter(QarnStringT<char>& text, int at, int len) {
    QarnStringT<char> rest = text.Mid(static_cast<unsigned>(at + len),
                                      static_cast<unsigned>(text.GetLength() - at - len));
    // The breaks are removed before Trim, so that spaces standing in front of them are at the end
    // of the text when Trim runs.
    int n = rest.GetLength();
    while (n > 0 && (rest.c_str()[n - 1] == '\r' || rest.c_str()[n - 1] == '\n')) --n;
    rest.Truncate(n);
    rest.Trim();
    text = rest;
}

void CutComment(QarnStringT<char>& text) {
    // Cuts at the last '#', so an earlier one stays in the text.
    const int hash = text.ReverseFind('#');
    if (hash >= 0) text.Truncate(hash);
}

}  // namespace

// Replaces text by what follows the last marker: "a = b = c" with marker "=" becomes "c". The
// comment is cut off before the search, so a marker inside it is not found. That cut remains in
// text even when the answer is false.
bool HxUtility::ReverseFindStr(QarnStringT<char>& text, const char* marker) {
    if (text.IsEmpty() || !marker || !*marker) return false;
    CutComment(text);
    const int at = text.ReverseFind(marker);
    if (at < 0) return false;
    KeepAfter(text, at, static_cast<int>(std::strlen(marker)));
    return true;
}

// A zero character makes an empty marker, which the string version refuses.
bool HxUtility::ReverseFindStr(QarnStringT<char>& text, char marker) {
    const char m[2] = {marker, 0};
    return ReverseFindStr(text, m);
}

// Searches from the front, so "a = b = c" with '=' becomes "b = c". Use this one where the value
// itself may contain the marker. As in ReverseFindStr, the comment is gone even after false.
bool HxUtility::FindStr(QarnStringT<char>& text, char marker) {
    if (text.IsEmpty()) return false;
    CutComment(text);
    const int at = text.Find(marker);
    if (at < 0) return false;
    KeepAfter(text, at, 1);
    return true;
}

bool HxUtility::GetPortalIPAndPort(const QarnStringT<char>& text, QarnStringT<char>& address,
                                   unsigned short& port) {
    const int comma = text.Find(',');
    if (comma < 0) return false;
    address = text.Left(comma);
    const int next = text.Find(',', comma + 1);
    const QarnStringT<char> portText =
        next < 0 ? text.Mid(static_cast<unsigned>(comma + 1), static_cast<unsigned>(text.GetLength()))
                 : text.Mid(static_cast<unsigned>(comma + 1), static_cast<unsigned>(next - comma - 1));
    port = static_cast<unsigned short>(std::strtoul(portText.c_str(), nullptr, 10));
    return true;
}

unsigned HxUtility::GetUniqueID(unsigned handle, QarnStringT<char>& id) {
    _HX_ADAPTER_INFO_EX record;
    std::memset(&record, 0, sizeof record);
    // Has to come after the memset, which would otherwise wipe the version before the library call
    // sees it.
    record.version = 11;
    const unsigned rc = HxapiGetPhyNic(handle, &record);
    if (rc != 0) {
        QarnDebug::Print(4, "HxUtility::GetUniqueID() HxapiGetPhyNic() failed %u\r\n", rc);
        return 1;
    }
    return GetUniqueID(record, id);
}

// Builds "bus:device:function:service" with the numbers in decimal, for example "3:0:1:" followed
// by the service name. The service name is asked for by the handle inside the record, so the
// record must have been filled before. id is written only on success.
unsigned HxUtility::GetUniqueID(const _HX_ADAPTER_INFO_EX& record, QarnStringT<char>& id) {
    char service[kServiceNameBuffer] = {};
    const unsigned rc = HxapiGetServiceName(record.info.handle, service, sizeof service);
    if (rc != 0) {
        QarnDebug::Print(4, "HxUtility::GetUniqueID() HxapiGetServiceName() failed %u\r\n", rc);
        return 1;
    }
    // Guarantees an end to the text before %s reads it, even if the call filled the whole buffer.
    service[sizeof service - 1] = '\0';
    id.Format("%lu:%lu:%lu:%s", static_cast<unsigned long>(record.bus_no),
              static_cast<unsigned long>(record.device_no),
              static_cast<unsigned long>(record.function_no), service);
    return 0;
}

void HxUtility::GetIPv6LinkLocalAddress(const unsigned char* mac6, QarnStringT<char>& text) {
    if (!mac6) return;
    // Puts ff:fe in the middle of the hardware address and flips bit 2 of its first byte, as the
    // EUI-64 form requires. 00:1B:21:AA:BB:CC becomes fe80::021B:21ff:feAA:BBCC. A null address
    // leaves text unchanged.
    text.Format("fe80::%02X%02X:%02Xff:fe%02X:%02X%02X", mac6[0] ^ 2, mac6[1], mac6[2], mac6[3],
                mac6[4], mac6[5]);
}

// This platform has no source of driver dates.
bool HxUtility::GetDriverDate(const char*, unsigned short&, unsigned short&, unsigned short&) {
    return false;
}
bool HxUtility::GetDriverDate(const char*, QarnStringT<char>&) { return false; }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Zero takes the second branch and gives
// -0.0, which compares equal to 0.
double HxUtility::round(double x) { return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }
