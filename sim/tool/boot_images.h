#pragma once
// The default host's boot configuration images, made with the model's own block writer.
#include <string>

namespace hxsim {

// Writes the images into `dir`: kv2-1g.iscsi.boot (1024-byte layout, version 256),
// kv2-10g.iscsi.boot (2048-byte layout, IPv6) and kv2-10g.fcoe.boot.
void WriteDefaultBootImages(const std::string& dir);

}  // namespace hxsim
