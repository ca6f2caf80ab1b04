// Registers the minimal test adapter kind when linked into a test build of libqvucore.
#include "core/api/cna_adapter_factory.h"
#include "core/api/tests/test_adapter.h"

namespace {
const CNAAdapterKindRegistrar kTestKind(L"zwois", CreateTestISCSIAdapter);
}
