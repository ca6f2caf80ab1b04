#pragma once
// The calling convention of every management-library record: zeroed, version word set, then the
// call; a failure is traced with the call's name.
#include <cstdint>
#include <cstring>
#include <string>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnStringT.h"

template <typename R, typename Call>
unsigned CallWithRecord(R& record, uint32_t version, const char* name, Call&& call) {
    std::memset(&record, 0, sizeof record);
    record.version = version;
    const unsigned rc = call(&record);
    if (rc != 0) QarnDebug::Print(4, "%s() call failed return code = %u\r\n", name, rc);
    return rc;
}

// A fixed-width text field of a record: up to its first NUL, never past the field.
inline QarnStringT<char> RecordText(const char* field, size_t size) {
    return QarnStringT<char>(std::string(field, strnlen(field, size)));
}
