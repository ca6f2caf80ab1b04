#pragma once
// Method arguments declared EmbeddedInstance, in the forms in which they reach the provider: the
// instance's CIM-XML text in a string (a client that sends it as a plain string), or the instance
// itself (a CIM server that decoded the text a client marked as embedded, EmbeddedObject
// "instance"). Every method reads such an argument here and gets the text either way.
//
// An argument that is given but cannot be read is refused with a description: the reader notes
// why, the method answers its own refusal, and the method entry point (entry_family) turns the
// call into CIM_ERR_INVALID_PARAMETER with that description, so that a client learns which
// argument and why instead of a bare number.
#include <cmpidt.h>
#include <cmpift.h>

#include <vector>

#include "provider/core/support/QarnStringT.h"

class VyxCIMEmbeddedInstance;

enum class EmbeddedArgument {
    Absent,      // not given, or given as null
    Read,        // the text (or texts) of the instance(s)
    Unreadable,  // given, but neither text nor instance: refused, the reason noted for the call
};

// A scalar argument; `className` names the declared class in the noted reason.
EmbeddedArgument ReadEmbeddedArgument(const CMPIArgs* in, const char* name, const char* className,
                                      QarnStringT<char>& text);
// An array argument: every element must be readable.
EmbeddedArgument ReadEmbeddedArgument(const CMPIArgs* in, const char* name, const char* className,
                                      std::vector<QarnStringT<char>>& texts);

// The instance as the CIM-XML text the provider reads (nested instances included); false, with
// the reason, for a value an instance text cannot carry (a reference).
bool EmbeddedInstanceText(const CMPIInstance* inst, VyxCIMEmbeddedInstance& out, QarnStringT<char>& why);

// Notes why the call in progress refuses an argument (the first note of a call counts);
// TakeArgumentRefusal answers it once and clears it.
void RefuseArgument(const QarnStringT<char>& description);
bool TakeArgumentRefusal(QarnStringT<char>& description);
