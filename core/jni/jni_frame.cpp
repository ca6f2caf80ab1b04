/*
 * Moves texts and field values between Java objects and core records. Core texts become UTF-16
 * before they reach the JVM, while Java strings come back as modified UTF-8 bytes. The field
 * helpers look the id up on each call and stop at a failed lookup, since few JNI calls are allowed
 * while an exception is pending.
 */
#include "core/jni/jni_frame.h"

#include "core/jni/jni_text.h"

namespace qvujni {
namespace {

jstring NewUtf16(JNIEnv* env, const std::u16string& text) {
  static_assert(sizeof(jchar) == sizeof(char16_t));
  return env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
}

}  // namespace

// A failed GetStringUTFChars also reads as empty; only the pending exception tells it from a null
// string.
std::string ReadText(JNIEnv* env, jstring text) {
  if (!text) return {};
  const char* bytes = env->GetStringUTFChars(text, nullptr);
  if (!bytes) return {};
  std::string copy(bytes, static_cast<std::size_t>(env->GetStringUTFLength(text)));
  env->ReleaseStringUTFChars(text, bytes);
  return copy;
}

jstring NewText(JNIEnv* env, const std::string& text) { return NewUtf16(env, Utf8ToUtf16(text)); }

jstring NewWideText(JNIEnv* env, const std::wstring& text) { return NewUtf16(env, Utf32ToUtf16(text)); }

// The ids keep the order of names, so callers pair them by index; with ok false the list ends
// before the name that failed.
std::vector<jfieldID> FieldIds(JNIEnv* env, jclass cls, const std::vector<const char*>& names,
                               const char* signature, bool& ok) {
  std::vector<jfieldID> ids;
  ids.reserve(names.size());
  ok = false;
  for (const char* name : names) {
    jfieldID id = env->GetFieldID(cls, name, signature);
    if (!id) return ids;
    ids.push_back(id);
  }
  ok = true;
  return ids;
}

bool StoreObject(JNIEnv* env, jclass cls, jobject obj, const char* name, const char* signature,
                 jobject value) {
  // Takes the reference before the checks, so each return path deletes it; the caller must not use
  // value afterwards.
  Local held(env, value);
  if (!value) return false;
  jfieldID id = env->GetFieldID(cls, name, signature);
  if (!id) return false;
  env->SetObjectField(obj, id, value);
  return true;
}

bool StoreInt(JNIEnv* env, jclass cls, jobject obj, const char* name, int32_t value) {
  jfieldID id = env->GetFieldID(cls, name, "I");
  if (!id) return false;
  env->SetIntField(obj, id, value);
  return true;
}

jobject LoadObject(JNIEnv* env, jclass cls, jobject obj, const char* name, const char* signature,
                   bool& ok) {
  jfieldID id = env->GetFieldID(cls, name, signature);
  ok = id != nullptr;
  // Null with ok true is no failure: callers test ok, not the reference.
  if (!ok || !obj) return nullptr;
  return env->GetObjectField(obj, id);
}

bool LoadInt(JNIEnv* env, jclass cls, jobject obj, const char* name, int32_t& value) {
  jfieldID id = env->GetFieldID(cls, name, "I");
  if (!id) return false;
  // A null obj still succeeds and leaves value as the caller set it.
  if (obj) value = env->GetIntField(obj, id);
  return true;
}

bool LoadBool(JNIEnv* env, jclass cls, jobject obj, const char* name, bool& value) {
  jfieldID id = env->GetFieldID(cls, name, "Z");
  if (!id) return false;
  if (obj) value = env->GetBooleanField(obj, id) != JNI_FALSE;
  return true;
}

}  // namespace qvujni
