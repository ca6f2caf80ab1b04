#pragma once
// What every export shares: texts in and out, and Java records built from and read into core
// records through one table per Java class. Every JNI lookup is checked: on failure the helper
// answers false or null and leaves the JVM's pending error for the caller to return with.
// Every local reference made here is deleted once stored, so long lists stay within the JVM's
// local capacity.
#include <jni.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#define QVU_JAVA_RECORD(name) "com/qvu/ial/" name
#define QVU_JAVA_RECORD_SIG(name) "Lcom/qvu/ial/" name ";"
#define QVU_JAVA_RECORD_ARRAY_SIG(name) "[Lcom/qvu/ial/" name ";"

namespace qvujni {

inline constexpr const char* kStringSig = "Ljava/lang/String;";

// Text of a Java string as its modified UTF-8 bytes; a null string reads as empty.
std::string ReadText(JNIEnv* env, jstring text);
// A new Java string from a core text (UTF-8, invalid bytes as U+FFFD); null only on failure.
jstring NewText(JNIEnv* env, const std::string& text);
jstring NewWideText(JNIEnv* env, const std::wstring& text);

// Deletes a local reference at scope end.
class Local {
 public:
  Local(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
  ~Local() {
    if (ref_) env_->DeleteLocalRef(ref_);
  }
  Local(const Local&) = delete;
  Local& operator=(const Local&) = delete;
  jobject get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }
  void reset(jobject ref) {
    if (ref_) env_->DeleteLocalRef(ref_);
    ref_ = ref;
  }
  jobject release() {
    jobject ref = ref_;
    ref_ = nullptr;
    return ref;
  }

 private:
  JNIEnv* env_;
  jobject ref_;
};

// One text field of a Java class and the core member it maps to.
template <class R>
struct TextField {
  const char* name;
  std::string R::*member;
};

// A Java record class and its text fields.
template <class R>
struct RecordClass {
  const char* name;  // JNI class name
  std::vector<TextField<R>> fields;
};

// Field ids of one class, looked up once per call.
std::vector<jfieldID> FieldIds(JNIEnv* env, jclass cls, const std::vector<const char*>& names,
                               const char* signature, bool& ok);

// Sets `value` (a new local) into obj.name and deletes the local; false on a failed lookup or a
// null value (the pending error stays).
bool StoreObject(JNIEnv* env, jclass cls, jobject obj, const char* name, const char* signature,
                 jobject value);
bool StoreInt(JNIEnv* env, jclass cls, jobject obj, const char* name, int32_t value);
// Reads obj.name as a new local (null when the field holds null); `ok` false on a failed lookup.
jobject LoadObject(JNIEnv* env, jclass cls, jobject obj, const char* name, const char* signature,
                   bool& ok);
bool LoadInt(JNIEnv* env, jclass cls, jobject obj, const char* name, int32_t& value);
bool LoadBool(JNIEnv* env, jclass cls, jobject obj, const char* name, bool& value);

// Builds Java records of one class from core records.
template <class R>
class RecordWriter {
 public:
  RecordWriter(JNIEnv* env, const RecordClass<R>& table) : env_(env), table_(table) {
    cls_ = env->FindClass(table.name);
    if (!cls_) return;
    ctor_ = env->GetMethodID(cls_, "<init>", "()V");
    if (!ctor_) return;
    std::vector<const char*> names;
    for (const auto& f : table.fields) names.push_back(f.name);
    ids_ = FieldIds(env, cls_, names, kStringSig, ok_);
  }
  ~RecordWriter() {
    if (cls_) env_->DeleteLocalRef(cls_);
  }
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  bool ok() const { return ok_; }
  jclass cls() const { return cls_; }

  // A new object with every text field set; null on failure.
  jobject Make(const R& record) {
    if (!ok_) return nullptr;
    jobject obj = env_->NewObject(cls_, ctor_);
    if (!obj) return nullptr;
    if (!Fill(obj, record)) {
      env_->DeleteLocalRef(obj);
      return nullptr;
    }
    return obj;
  }

  // Sets the text fields of an existing object of the class.
  bool Fill(jobject obj, const R& record) {
    if (!ok_) return false;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      jstring text = NewText(env_, record.*(table_.fields[i].member));
      if (!text) return false;
      env_->SetObjectField(obj, ids_[i], text);
      env_->DeleteLocalRef(text);
    }
    return true;
  }

 private:
  JNIEnv* env_;
  const RecordClass<R>& table_;
  jclass cls_ = nullptr;
  jmethodID ctor_ = nullptr;
  std::vector<jfieldID> ids_;
  bool ok_ = false;
};

// An array of Java records, one per list element in order; `extra` (obj, record) sets what the
// table does not cover. Null on failure.
template <class R, class List, class Extra>
jobjectArray MakeArray(JNIEnv* env, RecordWriter<R>& writer, const List& list, Extra extra) {
  if (!writer.ok()) return nullptr;
  const std::size_t count = std::size(list);
  if (count > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(count), writer.cls(), nullptr);
  if (!array) return nullptr;
  jsize index = 0;
  for (const auto& record : list) {
    Local obj(env, writer.Make(record));
    if (!obj || !extra(obj.get(), record)) {
      env->DeleteLocalRef(array);
      return nullptr;
    }
    env->SetObjectArrayElement(array, index++, obj.get());
  }
  return array;
}

template <class R, class List>
jobjectArray MakeArray(JNIEnv* env, const RecordClass<R>& table, const List& list) {
  RecordWriter<R> writer(env, table);
  return MakeArray(env, writer, list, [](jobject, const R&) { return true; });
}

template <class R>
jobject MakeRecord(JNIEnv* env, const RecordClass<R>& table, const R& record) {
  RecordWriter<R> writer(env, table);
  return writer.Make(record);
}

// Reads the table's text fields of `obj` (of class `cls`) into `record`: a null field keeps the
// record's start value, a null object leaves the whole record as it is. The fields are looked up
// even then, so a class that lacks one fails the same way whatever the caller passed.
template <class R>
bool ReadFields(JNIEnv* env, jclass cls, jobject obj, const RecordClass<R>& table, R& record) {
  std::vector<const char*> names;
  for (const auto& f : table.fields) names.push_back(f.name);
  bool ok = false;
  const std::vector<jfieldID> ids = FieldIds(env, cls, names, kStringSig, ok);
  if (!ok) return false;
  if (!obj) return true;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    Local text(env, env->GetObjectField(obj, ids[i]));
    if (text) record.*(table.fields[i].member) = ReadText(env, static_cast<jstring>(text.get()));
  }
  return true;
}

// ReadFields with the class looked up by the table's name.
template <class R>
bool ReadRecord(JNIEnv* env, jobject obj, const RecordClass<R>& table, R& record) {
  Local cls(env, env->FindClass(table.name));
  return cls && ReadFields(env, static_cast<jclass>(cls.get()), obj, table, record);
}

// ReadFields with the class of the object itself (nested records, array elements).
template <class R>
bool ReadNested(JNIEnv* env, jobject obj, const RecordClass<R>& table, R& record) {
  if (!obj) return true;
  Local cls(env, env->GetObjectClass(obj));
  return cls && ReadFields(env, static_cast<jclass>(cls.get()), obj, table, record);
}

}  // namespace qvujni
