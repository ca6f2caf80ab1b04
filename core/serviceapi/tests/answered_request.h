#pragma once
// A request object that received a given document as the provider's answer to a request.
#include <gtest/gtest.h>

#include <string>

#include "core/serviceapi/ksx_cim_parser.h"

namespace coretest {

inline KSXCIMParser AnsweredRequest(APINumber number, const std::wstring& response) {
  KSXCIMParser::SetTransportForTesting([response](const std::wstring&, const std::wstring&, const std::wstring&,
                                                  std::wstring& retVal, std::wstring& apiRet, std::wstring& out) {
    retVal = L"0", apiRet = L"0", out = response;
    return 0;
  });
  KSXCIMParser request;
  request.SetNumber(number);
  EXPECT_EQ(request.ExecKSXServiceAPI(), 0);
  KSXCIMParser::SetTransportForTesting(nullptr);
  return request;
}

}  // namespace coretest
