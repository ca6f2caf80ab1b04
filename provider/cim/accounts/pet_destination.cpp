/*
 * Reads the controller's PET setting and puts a client's new trap destination into it, after
 * checking that this kind of controller can hold the text. ReadPetForChange opens the device but
 * changes only the caller's copy of the setting. Writing it back is left to the caller, whose
 * Device still holds the lock.
 */
#include "provider/cim/accounts/pet_destination.h"

#include <cctype>
#include <cstring>

#include "provider/cim/accounts/account_access.h"

namespace accounts {

namespace {

// Decimal digits at `p`, at most `limit`; advances past them.
bool Number(const char*& p, unsigned long limit) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    unsigned long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        // Testing after each digit stops at the first excess, so long input cannot overflow; with
        // limit 255, "256" fails at its last digit and "007" passes as 7.
        if (value > limit) return false;
    }
    return true;
}

}  // namespace

bool IsStorableDestination(bool dash, const char* text) {
    if (!text) return false;
    if (dash) return mgmtlimits::TextFits(mgmtlimits::kPetDestination, text, std::strlen(text));
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.') return false;
        if (!Number(p, 255)) return false;
    }
    if (*p == ':') {
        ++p;
        if (!Number(p, 65535)) return false;
    }
    // Text left over is refused, such as a fifth number or a space after the port.
    return *p == '\0';
}

CMPIStatus ReadPetForChange(Device& device, const CMPIInstance* inst, const char* property, CFG_PET_INFO& pet) {
    if (!device.Open()) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
    if (device.Api().getPETSetting(pet) != 0) return {CMPI_RC_ERR_FAILED, nullptr};
    QarnString destination;
    // When no value is obtained for the property, the destination read from the controller stays.
    if (VyxCmpiProviderUtil::GetInstanceProperty(inst, property, destination)) {
        if (device.Api().isDASH()) {
            const CMPIStatus refused = RefusedText(property, mgmtlimits::kPetDestination, destination, pet.DestinationAddress);
            if (refused.rc != CMPI_RC_OK) return refused;
        } else if (!IsStorableDestination(false, destination.c_str())) {
            return RefusedSetting(std::string(property) +
                                  ": give an IPv4 address (four numbers 0 to 255 joined by dots), "
                                  "optionally with \":port\" (0 to 65535)");
        }
        pet.DestinationAddress = destination;
    }
    return {CMPI_RC_OK, nullptr};
}

}  // namespace accounts
