// Client queries reach the select-expression parser unchanged: parse any text, and evaluate
// what parses against an instance with properties of several types, including nulls.
#include <cmpimacs.h>

#include <cstdint>
#include <string>

#include "platform/cmpi/broker/cmpi_broker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CMPIBroker* mb = cmpibroker::Broker();
  cmpibroker::CallScope scope;
  const std::string query(reinterpret_cast<const char*>(data), size);
  CMPIArray* projection = nullptr;
  CMPIStatus rc{};
  CMPISelectExp* se = CMNewSelectExp(mb, query.c_str(), "WQL", &projection, &rc);
  if (se == nullptr) return 0;
  CMPIInstance* inst = CMNewInstance(mb, CMNewObjectPath(mb, "ns", "C", nullptr), nullptr);
  CMSetProperty(inst, "Name", "e1", CMPI_chars);
  CMPIUint32 count = 5;
  CMSetProperty(inst, "Count", &count, CMPI_uint32);
  CMPISint64 delta = -3;
  CMSetProperty(inst, "Delta", &delta, CMPI_sint64);
  CMPIReal64 ratio = 2.5;
  CMSetProperty(inst, "Ratio", &ratio, CMPI_real64);
  CMPIBoolean on = 1;
  CMSetProperty(inst, "On", &on, CMPI_boolean);
  CMSetProperty(inst, "Note", nullptr, CMPI_string);
  CMPIDateTime* when = CMNewDateTimeFromChars(mb, "20240102000000.000000+000", nullptr);
  CMSetProperty(inst, "When", &when, CMPI_dateTime);
  CMEvaluateSelExp(se, inst, &rc);
  return 0;
}
