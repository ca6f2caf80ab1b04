// Function tables of the value objects: string, array, enumeration, date-time.
#include "platform/cmpi/broker/datetime_text.h"
#include "platform/cmpi/broker/objects.h"

namespace cmpibroker {
namespace {

// ---- String ----
const char* StringGetCharPtr(const CMPIString* st, CMPIStatus* rc) {
  // The pointer leads into the string object itself, so it is valid only while that object lives.
  StringObj* s = Checked<StringObj>(st, rc);
  return s ? s->text.c_str() : nullptr;
}

// ---- Array ----
CMPICount ArrayGetSize(const CMPIArray* ar, CMPIStatus* rc) {
  ArrayObj* a = Checked<ArrayObj>(ar, rc);
  return a ? static_cast<CMPICount>(a->elements.size()) : 0;
}

CMPIType ArrayGetSimpleType(const CMPIArray* ar, CMPIStatus* rc) {
  ArrayObj* a = Checked<ArrayObj>(ar, rc);
  return a ? a->elementType : CMPI_null;
}

CMPIData ArrayGetElementAt(const CMPIArray* ar, CMPICount index, CMPIStatus* rc) {
  ArrayObj* a = Checked<ArrayObj>(ar, rc);
  // Failures return a value marked bad, not null, so the caller can tell a failed read from an
  // element that is null.
  CMPIData bad = OwnedData::Null(CMPI_null);
  bad.state = CMPI_badValue;
  if (a == nullptr) return bad;
  if (index >= a->elements.size()) {
    SetRc(rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
    return bad;
  }
  // Any pointer inside the data still belongs to the array, so replacing this element later ends
  // its life.
  return a->elements[index].data();
}

CMPIStatus ArraySetElementAt(const CMPIArray* ar, CMPICount index, const CMPIValue* value,
                             CMPIType type) {
  ArrayObj* a = Checked<ArrayObj>(ar, nullptr);
  if (a == nullptr) return Status(CMPI_RC_ERR_INVALID_HANDLE);
  if (index >= a->elements.size()) return Status(CMPI_RC_ERR_NO_SUCH_PROPERTY);
  // The new value is built here first, so every failure below leaves the old element as it was.
  OwnedData data;
  // A string array takes chars and a chars array takes strings: both are text.
  if (value != nullptr && a->elementType == CMPI_string && type == CMPI_chars) {
    CMPIData d{CMPI_string, CMPI_goodValue, {}};
    // For CMPI_chars the value pointer is itself the text, not a union holding a pointer to it.
    // The string is made outside any arena because Adopt takes ownership of it.
    d.value.string = &MakeString(reinterpret_cast<const char*>(value), nullptr)->cmpi;
    data = OwnedData::Adopt(d);
  } else if (value != nullptr && a->elementType == CMPI_chars && type == CMPI_string) {
    // A null string sets the element to a null of type chars instead of being read as text.
    if (value->string == nullptr || value->string->hdl == nullptr) {
      data = OwnedData(CMPI_chars);
    } else {
      const char* text = Self<StringObj>(value->string)->text.c_str();
      CMPIStatus st = OwnedData::FromValue(reinterpret_cast<const CMPIValue*>(text), CMPI_chars,
                                           data);
      if (st.rc != CMPI_RC_OK) return st;
    }
  } else {
    // Numbers are not converted: a uint16 is refused by a uint32 array even though it would fit. A
    // null value also comes here, so it too needs the exact element type.
    if (type != a->elementType) return Status(CMPI_RC_ERR_TYPE_MISMATCH);
    CMPIStatus st = OwnedData::FromValue(value, type, data);
    if (st.rc != CMPI_RC_OK) return st;
  }
  a->elements[index] = std::move(data);
  return Status(CMPI_RC_OK);
}

// ---- Enumeration ----
CMPIData EnumGetNext(const CMPIEnumeration* en, CMPIStatus* rc) {
  EnumerationObj* e = Checked<EnumerationObj>(en, rc);
  if (e == nullptr) return OwnedData::Null(CMPI_null);
  // The cursor stays put at the end: with two items, the third call and later ones all give
  // NOT_FOUND.
  if (e->next >= e->items.size()) {
    SetRc(rc, CMPI_RC_ERR_NOT_FOUND);
    return OwnedData::Null(CMPI_null);
  }
  return e->items[e->next++].data();
}

CMPIBoolean EnumHasNext(const CMPIEnumeration* en, CMPIStatus* rc) {
  EnumerationObj* e = Checked<EnumerationObj>(en, rc);
  return e != nullptr && e->next < e->items.size();
}

CMPIArray* EnumToArray(const CMPIEnumeration* en, CMPIStatus* rc) {
  EnumerationObj* e = Checked<EnumerationObj>(en, rc);
  if (e == nullptr) return nullptr;
  // An empty enumeration has no item to take a type from, so instance stands in; otherwise the
  // first item decides for the whole array.
  const CMPIType type = e->items.empty() ? CMPI_instance : e->items.front().data().type;
  ArrayObj* a = MakeArray(0, type, BrokerArena());
  // Copies all items, including those already read, and leaves the cursor alone.
  a->elements = e->items;
  return &a->cmpi;
}

// ---- Date-time ----
CMPIUint64 DateTimeGetBinary(const CMPIDateTime* dt, CMPIStatus* rc) {
  DateTimeObj* d = Checked<DateTimeObj>(dt, rc);
  // Zero can also be a real value, such as an empty interval, so only rc shows a bad handle.
  return d ? d->micros : 0;
}

CMPIString* DateTimeGetString(const CMPIDateTime* dt, CMPIStatus* rc) {
  DateTimeObj* d = Checked<DateTimeObj>(dt, rc);
  if (d == nullptr) return nullptr;
  // Text kept with the object is returned unchanged; formatting from the microseconds happens only
  // when there is none.
  const std::string text =
      d->text.empty() ? FormatDateTime(DateTimeValue{d->micros, d->interval}) : d->text;
  return &MakeString(text, BrokerArena())->cmpi;
}

CMPIBoolean DateTimeIsInterval(const CMPIDateTime* dt, CMPIStatus* rc) {
  DateTimeObj* d = Checked<DateTimeObj>(dt, rc);
  return d != nullptr && d->interval;
}

}  // namespace

const CMPIStringFT kStringFT = {
    CMPICurrentVersion, ReleaseObject<StringObj, CMPIString>,
    CloneObject<StringObj, CMPIString>, StringGetCharPtr,
};

const CMPIArrayFT kArrayFT = {
    CMPICurrentVersion, ReleaseObject<ArrayObj, CMPIArray>, CloneObject<ArrayObj, CMPIArray>,
    ArrayGetSize,       ArrayGetSimpleType,                 ArrayGetElementAt,
    ArraySetElementAt,
};

const CMPIEnumerationFT kEnumerationFT = {
    CMPICurrentVersion, ReleaseObject<EnumerationObj, CMPIEnumeration>,
    CloneObject<EnumerationObj, CMPIEnumeration>, EnumGetNext, EnumHasNext, EnumToArray,
};

const CMPIDateTimeFT kDateTimeFT = {
    CMPICurrentVersion, ReleaseObject<DateTimeObj, CMPIDateTime>,
    CloneObject<DateTimeObj, CMPIDateTime>, DateTimeGetBinary, DateTimeGetString,
    DateTimeIsInterval,
};

}  // namespace cmpibroker
