#pragma once
// Readers of the text that sg_inq and sg_readcap print; the tools run without a shell and their
// captured output is filtered here.
#include <cstdint>
#include <string>

namespace hxmodel {

// Size in mebibytes from sg_readcap's "Device size: N bytes, M MiB, G GB" line.
bool ParseReadCapacity(const std::string& output, uint64_t& mebibytes);

// Peripheral device type from sg_inq's "PQual=0  Device_type=0 ..." (or newer "PDT=0") line; only the codes the
// provider handles (0-9, 12-17) are accepted.
bool ParseDeviceType(const std::string& output, unsigned& type);

// Text after the last colon of the first sg_inq line holding `label` (for example
// "Vendor identification"), trimmed of spaces.
bool ParseInquiryField(const std::string& output, const char* label, std::string& value);

// Helpers shared with the other text readers.
std::string TrimSpaces(const std::string& text);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
bool ContainsNoCase(const std::string& text, const std::string& part);

}  // namespace hxmodel
