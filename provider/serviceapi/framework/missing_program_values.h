#pragma once
// A record the model read without a host program it needed holds unknown values, not values: a
// request that would answer them answers the program missing instead, naming it (the ServiceAPI
// method writes that answer, api_service.cpp).
#include "provider/core/support/QarnStringT.h"
#include "provider/model/storage/storage_tool.h"
#include "src/common/process/missing_program.h"

// 0 when no program was missing; otherwise the request's code for a missing program, the program
// noted for the answer.
inline int ValuesReadWithout(const QarnStringT<char>& missingProgram) {
    if (missingProgram.IsEmpty()) return 0;
    hxmodel::NoteMissingProgram(missingProgram.c_str());
    return static_cast<int>(missingprogram::kRequestResult);
}
