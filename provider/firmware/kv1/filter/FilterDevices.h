#pragma once
// The engine's validator of firmware files: built over a file or a buffer of one kind, it checks
// the format, reads the version text, and answers whether the file fits a NIC, which NICs it
// fits, whether a dump belongs to a NIC, and whether the file is a downgrade of what runs.
#include <cstdint>
#include <vector>

#include "hxapi.h"

enum eFwFileType : int {
    kBootCode = 0, kXrb = 1, kAsf = 2, kMgmt = 3, kRzp = 4, kIscsi = 5, kDump = 6, kQarn = 7,
    kVpd = 8, kUser = 9, kJvq = 10, kIpmi = 11, kNcsi = 12, kDash = 13, kSmash = 14, kUnknown = 15,
};
enum eBootCodeType : int { kHwSelfBoot = 0, kSwSelfBoot = 1, kSelfBootII = 2, kOther = 3, kInvalid = 4 };
enum eXRBType : int { kXrbPciE = 0, kXrbPci = 1, kXrbClp = 3, kXrbIpxe = 5, kXrbUnknown = 6 };

// Version texts are at most this long with their NUL.
constexpr unsigned kFwVersionText = 64;

class FilterDevices {
public:
    FilterDevices(const char* fileName, eFwFileType kind);
    FilterDevices(const char* buffer, unsigned size, eFwFileType kind);
    ~FilterDevices();
    FilterDevices(const FilterDevices&) = delete;
    FilterDevices& operator=(const FilterDevices&) = delete;

    bool isValid() const { return mIsValid; }
    int errorCode() const { return mErrorCode; }
    static bool isDeviceSupported(_HX_ADAPTER_INFO_EX& adapter);
    // Writes at most `capacity` bytes (NUL included).
    bool getFwFileVerStr(char* version, unsigned capacity = kFwVersionText);
    bool isFwValidForCurrentDevice(eFwFileType kind);
    bool getDevices(std::vector<unsigned>& devices);

    // Format checks.
    bool isValidBootCodeFile(const uint8_t* b, unsigned n, eFwFileType kind, eBootCodeType& form);
    bool isValidDumpFile(const uint8_t* b, unsigned n, eBootCodeType& form);
    bool isValidXRBFile(const uint8_t* b, unsigned n, eXRBType& form, unsigned& version);
    bool isValidISCSIFile(const uint8_t* b, unsigned n);
    bool isValidJVQFile(const uint8_t* b, unsigned n);
    bool isValidASFFile(const uint8_t* b, unsigned n);
    bool isValidIPMIFile(const uint8_t* b, unsigned n);
    bool isValidMGMTFile(const uint8_t* b, unsigned n);
    bool isValidNCSIFile(const uint8_t* b, unsigned n);
    bool isValidDASHFile(const uint8_t* b, unsigned n);
    bool isValidSMASHFile(const uint8_t* b, unsigned n);
    bool isValidRZPFile(const uint8_t* b, unsigned n);
    bool GetISCSIVersion(const uint8_t* b, unsigned n, unsigned& major, unsigned& minor, unsigned& build);
    bool GetJVQVersion(const uint8_t* b, unsigned n, unsigned& major, unsigned& minor, unsigned& build);

    // Device tests.
    bool isBootCodeValidForDevice(const uint8_t* b, unsigned n, eFwFileType kind, eBootCodeType form, unsigned i,
                                  bool downgradeStep);
    bool isPXEValidForDevice(const uint8_t* b, unsigned n, eXRBType form, unsigned i);
    bool isASFValidForDevice(const uint8_t* b, unsigned n, unsigned i);
    bool isRZPValidForDevice(const uint8_t* b, unsigned n, unsigned i);
    bool isISCSIValidForDevice(const uint8_t* b, unsigned n, unsigned i);
    bool isJVQValidForDevice(const uint8_t* b, unsigned n, unsigned i);
    bool isMGMTValidForDevice(const uint8_t* b, unsigned n, unsigned i);
    bool isValidForQarnDevice(eFwFileType kind, unsigned i);
    bool isValidForVPDDevice(eFwFileType kind, unsigned i);
    bool isValidForUSERDevice(eFwFileType kind, unsigned i);
    bool isDumpValidForDevice(unsigned i);
    bool isDumpValidForDevice(eFwFileType kind, unsigned i);

    // Dump matching.
    bool isImageThere(const uint8_t* b, unsigned n, eBootCodeType form, unsigned& state, unsigned type);
    bool doImagesMatch(const uint8_t* b, unsigned n, eBootCodeType form, unsigned flags);
    bool GetAsfTypeVersion(const uint8_t* b, unsigned n, char* text);

    // Downgrade tests: true when the question was answered.
    bool isBootCodeDowngrade(bool& downgrade);
    bool isPXEVersionDowngrade(bool& downgrade);
    bool isISCSIDowngrade(bool& downgrade);
    bool isJVQDowngrade(bool& downgrade);
    bool isRZPVersionDowngrade(bool& downgrade);
    bool isASFVersionDowngrade(bool& downgrade);
    // The one table behind them: a version reader for the file and one for the NIC, and the
    // comparison, per kind; false with the error code set when a side cannot be read.
    struct Version {
        unsigned v[3] = {};
        eBootCodeType form = kInvalid;  // boot code: the form the file was read in
    };
    bool isDowngrade(eFwFileType kind, bool& downgrade);
    bool GetCurrentISCSIVersion(unsigned& a, unsigned& b, unsigned& c);
    bool GetCurrentJVQVersion(unsigned& a, unsigned& b, unsigned& c);
    static bool isSelfBootDowngrade(const uint8_t* nic, const uint8_t* file);
    static bool isOtherBootCodeDowngrade(unsigned nic, unsigned file);

    // List functions.
    bool getBCSupportedDevList(std::vector<unsigned>& d);
    bool getXRBSupportedDevList(std::vector<unsigned>& d);
    bool getASFSupportedDevList(std::vector<unsigned>& d);
    bool getMGMTSupportedDevList(std::vector<unsigned>& d);
    bool getRZPSupportedDevList(std::vector<unsigned>& d);
    bool getISCSISupportedDevList(std::vector<unsigned>& d);
    bool getDumpSupportedDevList(std::vector<unsigned>& d);
    bool getQarnSupportedDevList(std::vector<unsigned>& d);
    bool getVPDSupportedDevList(std::vector<unsigned>& d);
    bool getUSERSupportedDevList(std::vector<unsigned>& d);
    bool getJVQSupportedDevList(std::vector<unsigned>& d);

    eBootCodeType bootCodeType() const { return mBootCodeType; }
    eXRBType xrbType() const { return mXrbType; }

private:
    bool Validate();
    bool Fail(int code) {
        mErrorCode = code;
        return false;
    }
    // Device-test frame: the index (indexCode past the count), NIC i selected for the test's
    // duration, the interface check (interfaceCode; 0 = none).
    template <class Test>
    bool OnNic(unsigned i, int indexCode, int interfaceCode, Test test);
    template <class Test>
    bool List(std::vector<unsigned>& d, Test test);

    struct DowngradeRule {
        eFwFileType kind;
        bool (FilterDevices::*fileVersion)(Version& file);
        bool (FilterDevices::*nicVersion)(Version& nic, const Version& file);
        bool (*notNewer)(const Version& nic, const Version& file);  // true: a downgrade
        bool nicFirst;
        const char* report;  // printed with both versions when set
    };
    static const DowngradeRule kDowngradeRules[];
    bool BootCodeFileVersion(Version& file);
    bool BootCodeNicVersion(Version& nic, const Version& file);
    bool PxeFileVersion(Version& file);
    bool PxeNicVersion(Version& nic, const Version& file);
    bool IscsiFileVersion(Version& file);
    bool IscsiNicVersion(Version& nic, const Version& file);
    bool JvqFileVersion(Version& file);
    bool JvqNicVersion(Version& nic, const Version& file);
    void MgmtFileVersion(Version& file);
    bool RzpFileVersion(Version& file);
    bool RzpNicVersion(Version& nic, const Version& file);
    bool AsfFileVersion(Version& file);
    bool AsfNicVersion(Version& nic, const Version& file);

    char mFileName[512];
    bool mIsValid;
    uint8_t* mBuffer;
    unsigned mSize;
    eBootCodeType mBootCodeType;
    eXRBType mXrbType;
    eFwFileType mFwFileType;
    unsigned mXrbVersion;
    int mErrorCode;
    bool mFromBuffer;
};

// Walks a chain of PCI expansion ROM images inside `size` bytes; false when an image lacks its
// signature or data structure, has length 0, or the chain runs past the end without its last
// image. With both outputs the x86 and EFI code revision levels are stored.
bool valid_xrb_hdr(const uint8_t* buffer, unsigned size, unsigned* x86, unsigned* efi);
