// Text-level extraction of one element's value from a request document, without an XML parser:
// the element is found wherever its first plain opening tag stands, its text is taken verbatim
// (no unescaping, no trimming); a value holding markup (an element inside it) is none. Each
// answers 0, or 2042 with the value untouched.
#pragma once

#include "provider/core/support/QarnStringT.h"

namespace qvu::serviceapi {

inline constexpr int kInvalidRequestDocument = 2042;

// The value must be 1 to 1,023 bytes; with `base64` it is decoded and kept up to its first zero
// byte.
int ParseInputXML(const char* document, const char* root, const char* element,
                  QarnStringT<char>& value, bool base64);

// True exactly when the text is "1".
int ParseInputXML(const char* document, const char* root, const char* element, bool& value);

// "%u" of the text; 2042 unless one number is read.
int ParseInputXML(const char* document, const char* root, const char* element, unsigned int& value);

// The conversions behind the two overloads above, for callers that fetch the text themselves.
bool YesNoFromText(const QarnStringT<char>& text);
bool UnsignedFromText(const QarnStringT<char>& text, unsigned int& value);

}  // namespace qvu::serviceapi
