#pragma once
// The calling convention of every management-library record: zeroed, version word set, then the
// call; a failure is traced with the call's name.
#include <cstdint>
#include <cstring>

#include "QarnDebug.h"

template <typename R, typename Call>
unsigned CallWithRecord(R& record, uint32_t version, const char* name, Call&& call) {
    std::memset(&record, 0, sizeof record);
    record.version = version;
    const unsigned rc = call(&record);
    if (rc != 0) QarnDebug::Print(4, "%s() call failed return code = %u\r\n", name, rc);
    return rc;
}
