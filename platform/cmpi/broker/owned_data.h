#pragma once
// A CMPIData whose strings, arrays, instances, paths and date-times are private deep copies,
// freed with it. Containers (instances, paths, args, arrays, contexts) store values this way,
// so the data a getter returns stays valid as long as the container lives.
#include <cmpift.h>

namespace cmpibroker {

class OwnedData {
 public:
  OwnedData() { data_ = Null(CMPI_null); }
  explicit OwnedData(CMPIType nullOfType) { data_ = Null(nullOfType); }
  OwnedData(const OwnedData& other);
  OwnedData& operator=(const OwnedData& other);
  OwnedData(OwnedData&& other) noexcept;
  OwnedData& operator=(OwnedData&& other) noexcept;
  ~OwnedData();

  // Deep-copies a value handed in through the interface. A null pointer value, or a null
  // object pointer, gives a null value of that type.
  static CMPIStatus FromValue(const CMPIValue* value, CMPIType type, OwnedData& out);
  static OwnedData FromData(const CMPIData& data);  // deep copy
  // Takes ownership of objects already made for it (not in any arena).
  static OwnedData Adopt(const CMPIData& data);

  const CMPIData& data() const { return data_; }
  static CMPIData Null(CMPIType type) {
    CMPIData d{};
    d.type = type;
    d.state = CMPI_nullValue;
    return d;
  }

 private:
  void Clear();
  CMPIData data_;
};

bool IsKnownType(CMPIType type);

}  // namespace cmpibroker
