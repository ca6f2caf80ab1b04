// Facade constructors and the dispatcher, both driven by the catalogue table.
#include "provider/serviceapi/framework/request_catalogue.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "provider/serviceapi/requests/adapter_info_requests.h"
#include "provider/serviceapi/requests/boot_block_requests.h"
#include "provider/serviceapi/requests/dcb_requests.h"
#include "provider/serviceapi/requests/fcoe_requests.h"
#include "provider/serviceapi/framework/fixed_answer.h"
#include "provider/serviceapi/requests/initiator_requests.h"
#include "provider/serviceapi/requests/inventory_requests.h"
#include "provider/serviceapi/requests/iscsi_device_requests.h"
#include "provider/serviceapi/requests/mgmt_requests.h"
#include "provider/serviceapi/requests/passthru_requests.h"
#include "provider/serviceapi/requests/record_rows.h"
#include "provider/serviceapi/framework/request_facades.h"
#include "provider/serviceapi/requests/storage_requests.h"
#include "provider/serviceapi/requests/system_requests.h"

namespace {

using Create = XMLHxapiBaseClass* (*)();

struct Row {
    RequestCatalogueEntry entry;
    Create create;
};

}  // namespace

// The kind letter picks one of these two by token pasting: row 1 has B and builds
// XMLHxapiGetVersionImp, row 8 has F and builds XMLFixedAnswerImpT<8>. A new kind letter needs a
// macro here.
#define QVU_IMP_B(number, Name) XML##Name##Imp
#define QVU_IMP_F(number, Name) XMLFixedAnswerImpT<number>

// The implementation is attached once the base exists, so it never sees a half-built facade.
#define X(number, Name, admin, async, kind)                                   \
    XML##Name::XML##Name() : XMLHxapiBaseClass(nullptr) { mpImp = new QVU_IMP_##kind(number, Name)(this); }
QVU_REQUEST_CATALOGUE
#undef X

namespace {

// Each lambda captures nothing, so it converts to the plain Create pointer and the table can stay
// constexpr, as the checks below need.
#define X(number, Name, admin, async, kind) \
    {{number, #Name, admin, async}, []() -> XMLHxapiBaseClass* { return new XML##Name; }},
constexpr Row kRows[] = {QVU_REQUEST_CATALOGUE};
#undef X

// Adding or dropping a catalogue row stops the build until this count is changed with it.
static_assert(std::size(kRows) == 148, "the catalogue assigns 148 numbers");
static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                             [](const Row& a, const Row& b) { return a.entry.number < b.entry.number; }),
              "the catalogue is ordered by number");

const Row* FindRow(std::uint32_t number) {
    // lower_bound gives the first row not below the number, which need not be a match: 38 lands on
    // row 39 and 201 on the end, and both answer null. The search needs the ascending order
    // asserted above.
    auto it = std::lower_bound(std::begin(kRows), std::end(kRows), number,
                               [](const Row& row, std::uint32_t n) { return row.entry.number < n; });
    return it != std::end(kRows) && it->entry.number == number ? it : nullptr;
}

}  // namespace

const RequestCatalogueEntry* FindRequest(std::uint32_t number) {
    const Row* row = FindRow(number);
    return row ? &row->entry : nullptr;
}

namespace {
// Atomic, so a factory can be set while other threads create requests.
std::atomic<RequestFactory> gOverride{nullptr};
}

void SetRequestFactoryOverride(RequestFactory factory) { gOverride = factory; }

XMLHxapiBaseClass* XMLHxapiBaseClassImp::CreateObject(std::uint32_t number) {
    // One load serves both the test and the call, so a concurrent reset to null cannot come
    // between them.
    if (RequestFactory factory = gOverride.load()) {
        if (XMLHxapiBaseClass* request = factory(number)) return request;
    }
    const Row* row = FindRow(number);
    return row ? row->create() : nullptr;
}
