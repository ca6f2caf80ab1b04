#pragma once
// Advanced driver parameters: reading the device's list with descriptions through the management
// library, checking a request against it, and writing it.
#include <cstdint>
#include <vector>

#include "provider/model/adapter/HxModelRecords.h"
#include "provider/core/support/QarnStringT.h"

struct PARAM_ENUM_INFO {
    uint32_t Value = 0;
    QarnStringT<char> Name;
};

// Description of one parameter while a list is read.
struct _PARAM_INFO {
    QarnStringT<char> Name;
    QarnStringT<char> CurrentValue;
    QarnStringT<char> ParamDesc;
    QarnStringT<char> Type;
    QarnStringT<char> Default;
    QarnStringT<char> Optional;
    QarnStringT<char> Min;
    QarnStringT<char> Max;
    QarnStringT<char> Step;
    uint8_t Base = 10;
    uint32_t LimitText = 0;
    QarnStringT<char> UpperCase;
    uint32_t EnumCount = 0;
    std::vector<PARAM_ENUM_INFO> EnumEntries;
    QarnStringT<char> control;
};

// Both parsers read zero-terminated strings inside [text, text + length) only.
bool parseParamInfo(const unsigned char* text, size_t length, _PARAM_INFO& info);
bool parseEnumParamInfo(const unsigned char* text, size_t length, _PARAM_INFO& info);

// Turns one parsed description into a parameter record; false when its type is unusable.
bool BuildParamRecord(const _PARAM_INFO& info, ADVANCED_PARAM_INFO& record);

unsigned GetAdvancedParams(unsigned handle, std::vector<ADVANCED_PARAM_INFO>& list);
// Every requested value against the device's own list (`reference`); false, with the reason in
// `why` when given ("setting JumboPacket: 4600 is not 1500 plus a multiple of its step 100."),
// for the first value the device would refuse.
bool CheckParams(const std::vector<ADVANCED_PARAM_INFO>& reference,
                 std::vector<ADVANCED_PARAM_INFO>& request, bool onlyKnown, QarnStringT<char>* why = nullptr);
// The request for the device's setting `ref` that a parameter's text asks (the ServiceAPI's
// name and value texts): a number in decimal (a signed type's may be negative, a base-16 one's
// may be written 0x...) that fits 32 bits, an enumeration's value in decimal, any text for a
// text setting. False when the text is no value of the setting's kind; its range, step, values
// and length are CheckParams's, as for every other writer.
bool ParamFromText(const ADVANCED_PARAM_INFO& ref, const char* text, ADVANCED_PARAM_INFO& req);
// The text written for a record: numbers "%u" ("%d" for signed types, "0x%x" in base 16),
// enumerations "%u", texts unchanged.
QarnStringT<char> FormatParamValue(const ADVANCED_PARAM_INFO& record);

// The write sequence shared by the L2 device and the PCI function: 0, 1, 22, 23, 24 or 55.
// `rebootApplies`: the device takes new values only at a reboot, so it is not restarted.
unsigned SetAdvancedParams(unsigned handle, std::vector<ADVANCED_PARAM_INFO>& request, bool noRestart,
                           bool onlyKnown, bool rebootApplies);
