#pragma once
#include <string>

namespace hxsim {

// Writes the host's file-system view into outDir (replacing a tree this function made before).
// Throws HostXmlError or std::runtime_error.
void GenerateRoot(const std::string& hostXml, const std::string& outDir);

}  // namespace hxsim
