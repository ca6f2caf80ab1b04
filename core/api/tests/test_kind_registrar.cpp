// Registers the minimal test adapter kind when linked into a test build of libqvucore.
#include "cna_adapter_factory.h"
#include "test_adapter.h"

namespace {
const CNAAdapterKindRegistrar kTestKind(L"zwois", CreateTestISCSIAdapter);
}
