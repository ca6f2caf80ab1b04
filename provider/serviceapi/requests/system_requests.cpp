/*
 * Answers questions about the host and its drivers, restarts devices and handles small result
 * files. Each request parses its document into members, does its work in ExecuteMethod and writes
 * those members out in ConstructOutputXML, so the three have to run in that order. The address
 * checks compare against the interface list, which can be replaced, or against the host name's
 * resolved addresses. The result file requests share a token check at parse time and one way of
 * opening the file.
 */
#include "provider/serviceapi/requests/system_requests.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "provider/model/adapter/HxHost.h"
#include "provider/model/system/HxUtility.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnIpAddr.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/framework/request_shapes.h"

namespace {

// Answer of 124 when OpenResultFile yields no descriptor; 125 answers RR_ObjectMissing in the same
// situation.
constexpr int kReturnFileMissing = 2009;
// "/tmp/" and the token with its NUL fill at most this many bytes.
constexpr std::size_t kTokenPathBuffer = 520;
// The one failure of the disable step after which ResetDevice still calls enable.
constexpr int kDisableRefusedButRestartable = 201;

// Guards gInterfaceSource, which one thread may replace while another starts a request. It is held
// only to copy or assign the function, not while the function runs.
std::mutex gSourceMutex;
std::function<InterfaceAddresses()> gInterfaceSource;

// Every interface but loopback ones: the names differ between distributions (eth*, enp*, ens*).
InterfaceAddresses SystemInterfaceAddresses() {
    InterfaceAddresses out;
    ifaddrs* list = nullptr;
    // A failed query looks the same to the caller as a host without addresses: an empty list.
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An entry can come without an address, so the null test must stand before the family is
        // read, and the family test before the cast to sockaddr_in below.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // The address stays in network byte order, as the socket structure holds it;
        // XMLIsDupSysIPAddrImp compares it with the document's number without any conversion.
        out.emplace_back(entry->ifa_name ? entry->ifa_name : "", in->sin_addr.s_addr);
    }
    freeifaddrs(list);
    return out;
}

InterfaceAddresses InterfaceAddressesNow() {
    std::function<InterfaceAddresses()> source;
    {
        std::lock_guard<std::mutex> guard(gSourceMutex);
        // Copied under the lock and called after its release, so a slow source does not hold up
        // others, and a source that calls SetInterfaceAddressSource itself does not lock up.
        source = gInterfaceSource;
    }
    return source ? source() : SystemInterfaceAddresses();
}

// The host name's addresses of one family, in the resolver's order; the resolver's code on failure.
int HostNameAddresses(int family, std::vector<sockaddr_storage>& out) {
    // The zero fill together with the size less one keeps a NUL at the end even when gethostname
    // cuts a long name without writing one.
    char name[1025] = {};
    if (int rc = gethostname(name, sizeof name - 1)) return rc;
    // Only the family is set. With no socket type given, the resolver may list the same address
    // several times; the callers look for a match or take the first entry, so repeats do no harm.
    addrinfo hints{};
    hints.ai_family = family;
    addrinfo* found = nullptr;
    if (int rc = getaddrinfo(name, nullptr, &hints, &found)) return rc;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        sockaddr_storage s{};
        // The entries belong to the resolver's list, which is freed below, so each address is
        // copied out, bounded by the size of the storage.
        std::memcpy(&s, a->ai_addr, std::min<std::size_t>(a->ai_addrlen, sizeof s));
        out.push_back(s);
    }
    freeaddrinfo(found);
    return 0;
}

int ReadToken(const char* document, const char* name, std::string& token) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, DocumentRoot(name, "_INPUT").c_str())) return rc;
    QarnStringT<char> text;
    doc.ReadBase64("Token", text);
    // Going through c_str cuts the token at its first NUL, so IsPlainToken judges exactly the text
    // that later becomes part of a path.
    token = text.c_str();
    // Checked while parsing, which lets both ExecuteMethod functions join the token to "/tmp/"
    // without looking at it again.
    return IsPlainToken(token) ? RR_Success : RR_InvalidDocument;
}

// The result file, only when it is a regular file reached without a link; -1 otherwise. Opening
// never blocks, so a FIFO planted under the name cannot stall the request.
int OpenResultFile(const std::string& token) {
    const std::string path = qvu::SysPath("/tmp/" + token);
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // The type is read from the open descriptor and not from the path, so the file judged is the
    // file that gets read, even if the name is given to another one in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    // The descriptor now belongs to the caller, who has to close it.
    return fd;
}

int ParseNoInput() { return RR_Success; }

}  // namespace

// Affects later lookups only; one already running keeps its copy. An empty function brings back
// the system's own interface list.
void SetInterfaceAddressSource(std::function<InterfaceAddresses()> source) {
    std::lock_guard<std::mutex> guard(gSourceMutex);
    gInterfaceSource = std::move(source);
}

bool IsPlainToken(const std::string& token) {
    // A token must name one entry directly in the directory: "a/b", "." and ".." are refused,
    // while "..x" passes. With 5 bytes for "/tmp/" and 1 for the NUL, a token can have at most 514
    // bytes.
    return !token.empty() && token != "." && token != ".." && token.find('/') == std::string::npos &&
           std::strlen("/tmp/") + token.size() + 1 <= kTokenPathBuffer;
}

// ---- record writers -------------------------------------------------------------------------

int AddSystemInfoNode(xmlTextWriter* w, const SystemInfoRecord& r) {
    // The first failing write sets rc, every later step is skipped, and that code is returned; the
    // elements opened so far are then left open. The other record writers work the same way.
    int rc = StartElement(w, "SYSTEM_INFO_T_OUTPUT");
    if (rc == 0) rc = WriteUnsignedElement(w, "OperatingSystem", r.operatingSystem);
    if (rc == 0) rc = WriteUnsignedElement(w, "Architecture", r.architecture);
    // The version element is nested in the system element, so two EndElement calls follow, the
    // inner one first.
    if (rc == 0) rc = StartElement(w, "LINUX_OSVERSIONINFO_OUTPUT");
    if (rc == 0) rc = WriteUnsignedElement(w, "ProductType", r.productType);
    if (rc == 0) rc = WriteUnsignedElement(w, "MajorVersion", r.majorVersion);
    if (rc == 0) rc = WriteUnsignedElement(w, "MinorVersion", r.minorVersion);
    if (rc == 0) rc = EndElement(w);
    if (rc == 0) rc = EndElement(w);
    return rc;
}

int AddDateNode(xmlTextWriter* w, const DriverDateRecord& r) {
    int rc = StartElement(w, "DATE_T_OUTPUT");
    if (rc == 0) rc = WriteUnsignedElement(w, "Year", r.year);
    if (rc == 0) rc = WriteUnsignedElement(w, "Month", r.month);
    if (rc == 0) rc = WriteUnsignedElement(w, "Day", r.day);
    if (rc == 0) rc = EndElement(w);
    return rc;
}

int AddDriverVersionNode(xmlTextWriter* w, const DriverVersionRecord& r) {
    int rc = StartElement(w, "FILE_VERSION_T_OUTPUT");
    if (rc == 0) rc = WriteUnsignedElement(w, "Major", r.major);
    if (rc == 0) rc = WriteUnsignedElement(w, "Minor", r.minor);
    if (rc == 0) rc = WriteUnsignedElement(w, "Build", r.build);
    if (rc == 0) rc = WriteUnsignedElement(w, "Revision", r.revision);
    if (rc == 0) rc = WriteTextElement(w, "VersionStr", r.versionStr);
    if (rc == 0) rc = EndElement(w);
    return rc;
}

// ---- 96, 97: host name, system GUID, operating system ---------------------------------------

int XMLGetComputerNameExImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "GetComputerNameEx_INPUT")) return rc;
    if (int rc = doc.ReadUnsigned("FullName", mFullName)) return rc;
    return doc.ReadUnsigned("GetSystemGUID", mWantGuid);
}

int XMLGetComputerNameExImp::ExecuteMethod() {
    char name[260] = {};
    (void)gethostname(name, sizeof name - 1);
    // The result of gethostname is ignored; the zero-filled buffer still gives a terminated text,
    // so a failure does not fail the request.
    mName = name;
    if (mWantGuid > 0) {
        VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
        QarnStringT<char> guid;
        // The GUID is an extra: without a host object or a readable GUID, mGuid keeps its value
        // and the request still succeeds with the name.
        if (!host.IsNull() && host->getSystemGUID(guid) == 0) mGuid = guid.c_str();
    }
    return RR_Success;
}

int XMLGetComputerNameExImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetComputerNameEx", response, [&](xmlTextWriter* w) {
        int rc = WriteTextElement(w, "ComputerName", mName.c_str());
        if (rc == 0) rc = WriteTextElement(w, "SystemGUID", mGuid.c_str());
        return rc;
    });
}

int XMLGetSystemInfoImp::ParseInputXML(const char*) { return ParseNoInput(); }

int XMLGetSystemInfoImp::ExecuteMethod() {
    OS_INFO os;
    HxUtility::getOSInfo(os);
    mInfo.operatingSystem = 1;
    // The range is tested before the value is narrowed to 16 bits, so -1 or 65537 becomes 0 and
    // cannot turn into some other valid number.
    mInfo.architecture = os.Architecture >= 0 && os.Architecture <= 3 ? static_cast<std::uint16_t>(os.Architecture) : 0;
    std::string distro = os.DistroName.c_str();
    // The lambda takes an unsigned char because toupper is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(distro.begin(), distro.end(), distro.begin(), [](unsigned char c) { return std::toupper(c); });
    // The first match wins, on upper-case text: "openSUSE Leap" gives 1, "Red Hat Enterprise
    // Linux" gives 2, and a name with none of the three gives 0.
    mInfo.productType = distro.find("SUSE") != std::string::npos      ? 1
                        : distro.find("RED HAT") != std::string::npos ? 2
                        : distro.find("VMWARE") != std::string::npos  ? 3
                                                                      : 0;
    int major = 0, minor = 0;
    // Parts that cannot be read keep their zero: "15.4" gives 15 and 4, "9" gives 9 and 0, and
    // text that does not start with a number gives 0 and 0.
    std::sscanf(os.Version.c_str(), "%d.%d", &major, &minor);
    mInfo.majorVersion = static_cast<std::uint32_t>(major);
    mInfo.minorVersion = static_cast<std::uint32_t>(minor);
    return RR_Success;
}

int XMLGetSystemInfoImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetSystemInfo", response, [&](xmlTextWriter* w) { return AddSystemInfoNode(w, mInfo); });
}

// ---- 183, 184: the function's driver --------------------------------------------------------

namespace {
int ReadAdapterRecord(std::uint32_t handle, HX_ADAPTER_INFO_EX& record) {
    std::memset(&record, 0, sizeof record);
    // Has to follow the memset, which would wipe it, and precede the library call, which gets the
    // record with its version filled in.
    record.version = 11;
    return static_cast<int>(HxapiGetPhyNic(handle, &record));
}
}  // namespace

int XMLGetDeviceDriverDateImp::ParseInputXML(const char* document) {
    return ParseInputXML(document, "GetDeviceDriverDate_INPUT", "PnpId", mPhyPnpId, true);
}

int XMLGetDeviceDriverDateImp::ExecuteMethod() {
    HX_ADAPTER_INFO_EX record;
    if (int rc = ReadAdapterRecord(Handle(), record)) return rc;
    // One byte longer than the field and zero-filled, so a name that uses every byte of
    // driver_name still ends in a NUL.
    char driver[sizeof record.driver_name + 1] = {};
    std::memcpy(driver, record.driver_name, sizeof record.driver_name);
    return HxUtility::GetDriverDate(driver, mDate.year, mDate.month, mDate.day) ? RR_Success : RR_ObjectMissing;
}

int XMLGetDeviceDriverDateImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetDeviceDriverDate", response, [&](xmlTextWriter* w) { return AddDateNode(w, mDate); });
}

int XMLGetDeviceDriverVersionImp::ParseInputXML(const char* document) {
    return ParseInputXML(document, "GetDeviceDriverVersion_INPUT", "PnpId", mPhyPnpId, true);
}

int XMLGetDeviceDriverVersionImp::ExecuteMethod() {
    // Resets the record before anything can fail, so that values of an earlier run are not written
    // out after a failed read.
    mVersion = DriverVersionRecord{};
    HX_ADAPTER_INFO_EX record;
    if (int rc = ReadAdapterRecord(Handle(), record)) return rc;
    mVersion.major = record.major_version_number;
    mVersion.minor = record.minor_version_number;
    mVersion.build = record.drv_build_ver_num;
    // Copies one byte less than versionStr holds; the last byte keeps the zero from the reset
    // above and ends the text.
    std::memcpy(mVersion.versionStr, record.info.driver_version, sizeof mVersion.versionStr - 1);
    return RR_Success;
}

int XMLGetDeviceDriverVersionImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetDeviceDriverVersion", response,
                         [&](xmlTextWriter* w) { return AddDriverVersionNode(w, mVersion); });
}

// ---- 135, 136: addresses already in use on the host -----------------------------------------

int XMLHasDuplicateIPv6AddressImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "HasDuplicateIPv6Address_INPUT")) return rc;
    char name[32];
    for (int i = 0; i < 16; ++i) {
        // The address comes as sixteen elements, Ipv6Address_0 to Ipv6Address_15, each one byte
        // and stored at the index in its name.
        std::snprintf(name, sizeof name, "Ipv6Address_%d", i);
        std::uint32_t byte = 0;
        if (int rc = doc.ReadUnsigned(name, byte)) return rc;
        mAddress[i] = static_cast<unsigned char>(byte);
    }
    return RR_Success;
}

int XMLHasDuplicateIPv6AddressImp::ExecuteMethod() {
    std::vector<sockaddr_storage> addresses;
    // A resolver failure becomes the answer of this request, while the IPv4 check below swallows
    // it.
    if (int rc = HostNameAddresses(AF_INET6, addresses)) return rc;
    for (const sockaddr_storage& s : addresses) {
        char text[1025] = {};
        // NI_NUMERICHOST asks for the address in digits, with no name lookup. The text is then
        // parsed back into sixteen bytes, the form mAddress has.
        if (getnameinfo(reinterpret_cast<const sockaddr*>(&s), sizeof(sockaddr_in6), text, sizeof text, nullptr, 0,
                        NI_NUMERICHOST) != 0) {
            // An address that cannot be turned into text is passed over, and the remaining ones
            // are still compared.
            continue;
        }
        unsigned char bytes[16];
        if (IPv6StrToNum(text, bytes) && std::memcmp(bytes, mAddress, 16) == 0) {
            mDuplicate = true;
            break;
        }
    }
    return RR_Success;
}

int XMLHasDuplicateIPv6AddressImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HasDuplicateIPv6Address", response,
                         [&](xmlTextWriter* w) { return WriteUnsignedElement(w, "IsDuplicate", mDuplicate ? 1 : 0); });
}

int XMLIsDupSysIPAddrImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "IsDupSysIPAddr_INPUT")) return rc;
    return doc.ReadUnsigned("Ipv4Address", mAddress);
}

int XMLIsDupSysIPAddrImp::ExecuteMethod() {
    for (const auto& [name, address] : InterfaceAddressesNow()) {
        if (address != 0 && address != 0xFFFFFFFFu && address == mAddress) {
            mDuplicate = true;
            return RR_Success;
        }
    }
    std::vector<sockaddr_storage> addresses;
    // Reached only when no interface matched. Just the first address in the resolver's order is
    // compared, and a failed or empty lookup leaves mDuplicate as it was and the request
    // successful.
    if (HostNameAddresses(AF_INET, addresses) == 0 && !addresses.empty()) {
        const auto* first = reinterpret_cast<const sockaddr_in*>(&addresses.front());
        mDuplicate = first->sin_addr.s_addr == mAddress;
    }
    return RR_Success;
}

int XMLIsDupSysIPAddrImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("IsDupSysIPAddr", response,
                         [&](xmlTextWriter* w) { return WriteUnsignedElement(w, "IsDuplicate", mDuplicate ? 1 : 0); });
}

// ---- 154: the caller's rights ---------------------------------------------------------------

int XMLIsAdminImp::ParseInputXML(const char*) { return ParseNoInput(); }

int XMLIsAdminImp::ExecuteMethod() {
    // Nothing is looked up here: the answer is the flag the request object already carries.
    mResult = mbAdmin;
    return RR_Success;
}

int XMLIsAdminImp::ConstructOutputXML(QarnStringT<char>& response) {
    QarnDebug::Print("XMLIsAdminImp::ConstructOutputXML IsAdmin: %d\n\r", mResult ? 1 : 0);
    return WriteResponse("IsAdmin", response,
                         [&](xmlTextWriter* w) { return WriteUnsignedElement(w, "IsAdmin", mResult ? 1 : 0); });
}

// ---- 123, 155: disable and enable, or restart, under the port lock --------------------------

int XMLResetDeviceImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    return ParsePnpDocument(doc, document, "ResetDevice", mPhyPnpId);
}

int XMLResetDeviceImp::ExecuteMethod() {
    return RunLockedSetter(mPhyPnpId, [](std::uint32_t handle) {
        // Both steps run inside one locked call, so another holder of the port lock cannot act on
        // the device between the disable and the enable.
        const int disabled = static_cast<int>(HxapiEnableDevice(handle, 0));
        if (disabled == kDisableRefusedButRestartable) {
            (void)HxapiEnableDevice(handle, 1);
            // The result of the enable is dropped and 201 goes back, so the caller learns that the
            // disable was refused even if the enable worked.
            return disabled;
        }
        // Any other failure of the disable ends the request without an enable call; after a good
        // disable, the result of the enable is the answer.
        if (disabled != 0) return disabled;
        return static_cast<int>(HxapiEnableDevice(handle, 1));
    });
}

int XMLResetDeviceImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("ResetDevice", response, nullptr);
}

int XMLDevicePropChangeImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    return ParsePnpDocument(doc, document, "DevicePropChange", mPhyPnpId);
}

int XMLDevicePropChangeImp::ExecuteMethod() {
    // A single library call with 2 stands in for the separate disable and enable calls of
    // ResetDevice, so there is no half-done state to handle here.
    return RunLockedSetter(mPhyPnpId, [](std::uint32_t handle) { return static_cast<int>(HxapiEnableDevice(handle, 2)); });
}

int XMLDevicePropChangeImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("DevicePropChange", response, nullptr);
}

// ---- 124, 125: result files in /tmp ---------------------------------------------------------

int XMLGetReturnCodeImp::ParseInputXML(const char* document) { return ReadToken(document, "GetReturnCode", mToken); }

int XMLGetReturnCodeImp::ExecuteMethod() {
    const int fd = OpenResultFile(mToken);
    if (fd < 0) return kReturnFileMissing;
    unsigned char bytes[4] = {};
    std::size_t got = 0;
    // A read may deliver fewer bytes than asked for, so it repeats until four have arrived. End of
    // file or an error stops it, and the missing bytes stay zero.
    while (got < sizeof bytes) {
        const ssize_t n = read(fd, bytes + got, sizeof bytes - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    // The lowest byte comes first, whatever the machine's own order: bytes 1, 2, 0, 0 give 1 + 2 *
    // 256 = 513, a file holding the single byte 5 gives 5, and an empty one 0. The cast on the
    // last byte keeps its shift out of the sign bit of an int.
    mValue = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return RR_Success;
}

int XMLGetReturnCodeImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetReturnCode", response, [&](xmlTextWriter* w) { return WriteUnsignedElement(w, "ReturnValue", mValue); });
}

int XMLRemoveSentinelImp::ParseInputXML(const char* document) { return ReadToken(document, "RemoveSentinel", mToken); }

int XMLRemoveSentinelImp::ExecuteMethod() {
    // Opened only to find out whether the name is a regular file reached without a link; nothing
    // is read from it.
    const int fd = OpenResultFile(mToken);
    if (fd < 0) return RR_ObjectMissing;
    close(fd);
    (void)unlink(qvu::SysPath("/tmp/" + mToken).c_str());
    // The result of unlink is not looked at, so success means that the file was there to be
    // opened.
    return RR_Success;
}

int XMLRemoveSentinelImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("RemoveSentinel", response, nullptr);
}
