#pragma once
// Initializes and releases the core library for one run of qvucli.
namespace qvucli {

class DriverLibrary {
 public:
  // True when the core library was loaded at static initialization.
  bool LoadLib() const;
  // Opens the program log, then initializes the core with the console flag and the language.
  bool QVU_Initialize(bool debugMode);
  bool QVU_Uninitialize();
};

}  // namespace qvucli
