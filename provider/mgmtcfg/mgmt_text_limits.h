#pragma once
// The domain of the management controller's text settings, which every writer of them keeps to
// (the model's setters, the CIM setting classes, the ServiceAPI store and ASF table requests): each
// is kept in a fixed field of its record that ends in a terminating zero, so it takes at most the
// field's bytes less one. A longer text is refused before anything is written, naming the setting
// and its bound; it is never cut to fit. A refusal tells the length, never the text (some are
// secrets). Every text is one line (a password too): a control character is refused.
#include <cstddef>
#include <string>

#include "hxapi.h"
#include "provider/mgmtcfg/hxcfg_records.h"
#include "src/common/text/one_line_text.h"

namespace mgmtlimits {

struct MgmtText {
    std::size_t capacity;  // characters: the field's bytes less its terminating zero
    bool asciiOnly;        // the firmware keeps US-ASCII only
};

// The HTTP and HTTPS listeners' realms (the management record).
inline constexpr MgmtText kHttpRealm{sizeof(hxcfg_mgmt_rec_t::http_realm) - 1, false};
inline constexpr MgmtText kHttpsRealm{sizeof(hxcfg_mgmt_rec_t::https_realm) - 1, false};
// Where platform event traps go and their community (the PET record; an ASF controller keeps the
// community in its table's field of the same width).
inline constexpr MgmtText kPetDestination{sizeof(hxcfg_pet_rec_t::mgmt_con_addr) - 1, false};
inline constexpr MgmtText kPetCommunity{sizeof(hxcfg_pet_rec_t::community_name) - 1, false};
static_assert(sizeof(hxcfg_pet_rec_t::community_name) == sizeof(HX_ASF_MISC::communityName),
              "the ASF table's community is as wide as the PET record's");
// 802.1X authentication of the controller's link.
inline constexpr MgmtText k8021xIdentity{sizeof(hxcfg_8021x_rec_t::identity) - 1, true};
inline constexpr MgmtText k8021xUserName{sizeof(hxcfg_8021x_rec_t::user_name) - 1, true};
inline constexpr MgmtText k8021xPassword{sizeof(hxcfg_8021x_rec_t::password) - 1, true};
// The directory service's password.
inline constexpr MgmtText kAdPassword{sizeof(hxcfg_ad_rec_t::password) - 1, false};
// An account's name, password and organisation.
inline constexpr MgmtText kAccountUserId{sizeof(hxcfg_account_rec_t::user_id) - 1, false};
inline constexpr MgmtText kAccountPassword{sizeof(hxcfg_account_rec_t::password) - 1, false};
inline constexpr MgmtText kAccountOrganization{sizeof(hxcfg_account_rec_t::organization) - 1, false};
// A role's names.
inline constexpr MgmtText kRoleCommonName{sizeof(hxcfg_role_rec_t::common_name) - 1, false};
inline constexpr MgmtText kRoleElementName{sizeof(hxcfg_role_rec_t::element_name) - 1, false};
// An opaque data block's format and name.
inline constexpr MgmtText kOmdDataFormat{sizeof(hxcfg_omdata_rec_t::data_format) - 1, false};
inline constexpr MgmtText kOmdElementName{sizeof(hxcfg_omdata_rec_t::element_name) - 1, false};

// The certificates and keys the controller keeps as records of their own (the HTTPS listener's
// trusted authority, certificate and private key, the HTTPS client's and 802.1X's trusted
// authority): at most this many bytes each.
struct MgmtBytes {
    std::size_t capacity;  // bytes
};
inline constexpr MgmtBytes kCertificate{3072};

// Why `length` bytes are refused (after "<setting>: "); empty when they fit. Never shows them.
inline std::string BytesRefusal(const MgmtBytes& b, std::size_t length) {
    if (length <= b.capacity) return "";
    return "the controller holds at most " + std::to_string(b.capacity) + " bytes, the value has " +
           std::to_string(length);
}

// Whether the field holds `text` of `length` bytes.
inline bool TextFits(const MgmtText& t, const char* text, std::size_t length) {
    if (length > t.capacity) return false;
    if (!qvu::IsOneLine(text, length)) return false;
    if (t.asciiOnly)
        for (std::size_t i = 0; i < length; ++i)
            if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// Why `text` is refused (after "<setting>: "); empty when it fits. Never shows the text.
inline std::string TextRefusal(const MgmtText& t, const char* text, std::size_t length) {
    if (length > t.capacity)
        return "the controller holds at most " + std::to_string(t.capacity) + " characters, the value has " +
               std::to_string(length);
    if (!qvu::IsOneLine(text, length)) return qvu::kOneLineFault;
    if (!TextFits(t, text, length)) return "the controller holds US-ASCII characters only";
    return "";
}

// `text` into the field of `size` bytes, zero-padded; false, with the field untouched, when it
// does not fit.
inline bool PutText(const MgmtText& t, char* field, std::size_t size, const char* text, std::size_t length) {
    if (!TextFits(t, text, length) || length >= size) return false;
    for (std::size_t i = 0; i < size; ++i) field[i] = i < length ? text[i] : '\0';
    return true;
}

}  // namespace mgmtlimits
