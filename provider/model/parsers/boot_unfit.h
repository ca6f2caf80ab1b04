#pragma once
// A setting of a boot record that its block cannot hold, or that lies beyond what the block
// takes: the CIM property it came from and why (a secret by its length alone). It travels from
// the block's check to the error a modify answers, so that the caller learns the setting and its
// limit instead of a bare failure.
#include <string>

namespace hxmodel {

struct BootUnfit {
    const char* property;
    std::string why;
};

}  // namespace hxmodel
