// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) as the ServiceAPI documents
// carry PnP ids, names and keys. The lenient decoder never fails: it stops at the first "=" or at the first
// character outside the alphabet, and keeps what it decoded before.
#pragma once

#include <cstdint>
#include <string>

namespace qvu::serviceapi {

std::string base64_encode(const unsigned char* bytes, uint32_t length);

// Appends the decoded bytes to `out`.
void base64_decode(const std::string& encoded, std::string& out);

// The strict form: only whole groups of four characters of the alphabet, the last one padded
// with "=" as the encoder pads it; false (and `out` left as it was) for anything else, the empty
// text being the encoding of no bytes. For a field whose value a misread text would replace.
bool base64_decode_strict(const std::string& encoded, std::string& out);

// A new array (owned by the caller, freed with delete[]) holding the decoded bytes and one zero
// byte after them; `length` counts that zero byte.
void base64_decode(const std::string& encoded, unsigned char*& out, uint32_t& length);

}  // namespace qvu::serviceapi
