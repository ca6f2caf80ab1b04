// The light request reader against libxml2: shared by the tests and the fuzz target.
#pragma once

#include <string>
#include <string_view>

#include "provider/serviceapi/framework/plain_request.h"

// Empty when libxml2 reads `text` (with the request options) into the same root and the same
// children, in order, each with the light text as its only content; otherwise what differs.
std::string DiffFromLibxml(std::string_view text, const PlainRequest& plain);
