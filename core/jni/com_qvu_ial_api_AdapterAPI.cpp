// The JNI entry points of com.qvu.ial.api.AdapterAPI: each turns its Java arguments into core
// records, calls the core API on the caller's thread and answers new Java records. The generated
// header declares them, so a signature that disagrees with the Java class fails the build.
//
// A JNI lookup that fails (a class, constructor or field the front end lacks) ends the export at
// once with its failure answer (null, false, 0x8000) and the JVM's pending error, which the
// caller then gets; an input record not read whole never reaches the core.
#include "com_qvu_ial_api_AdapterAPI.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <list>
#include <string>

#include "core/jni/bridge_log.h"
#include "core/jni/jni_class_tables.h"
#include "core/jni/jni_frame.h"
#include "core/jni/jni_text.h"
#include "core/include/qvu_operations.h"
#include "core/include/qvuapi.h"

using namespace qvujni;

namespace {

// The jint exports answer this in the same value that carries the core's own codes, so Java sees
// 32768 where the bridge gave up and the core's write did not run, or where an answer could not be
// filled in.
constexpr jint kBridgeFailure = 0x8000;  // a Java record could not be read whole
// The text that Placeholder puts into each String field of its object.
constexpr const char* kNotAvailable = "Not Available";

// The one door to the core for numbered operations. Both records travel as void*, so the compiler
// cannot check them: the operation number alone decides which types `in` and `out` must point to,
// and a mismatched pair compiles. Callers pass addresses of their own locals, which live until the
// call returns.
int32_t Core(unsigned long operation, const std::string& portId, void* in, void* out) {
  return QVUAPI_DoOperation(operation, portId, in, out);
}

// Operations with a NUL-terminated text as input.
int32_t CoreWithText(unsigned long operation, const std::string& portId, const std::string& text,
                     void* out) {
  // The cast only fits the text to the void* parameter. The string belongs to the caller and is
  // const here, so the operation must do no more than read it.
  return Core(operation, portId, const_cast<char*>(text.c_str()), out);
}

// A record answered by the core, or null when it failed.
template <class R>
jobject GetRecord(JNIEnv* env, unsigned long operation, jstring portId, const RecordClass<R>& table,
                  void* in = nullptr) {
  // The record is a fresh one, filled by the core and then copied into a Java object. Null comes
  // back both when the core answers a nonzero code and when the Java object cannot be built; the
  // code itself is dropped, so a caller that needs it has to ask getLastErrorMessage.
  R record;
  if (Core(operation, ReadText(env, portId), in, &record) != 0) return nullptr;
  return MakeRecord(env, table, record);
}

// A list answered by the core: an array (empty for an empty list unless `emptyIsNull`), or null.
template <class R>
jobjectArray GetList(JNIEnv* env, unsigned long operation, const std::string& portId,
                     const RecordClass<R>& table, void* in, bool emptyIsNull) {
  // The code is tested before the list, so a failed call gives null even if the core had already
  // added some records. After a success, `emptyIsNull` alone decides what Java sees for zero
  // records.
  std::list<R> records;
  if (Core(operation, portId, in, &records) != 0) return nullptr;
  if (emptyIsNull && records.empty()) return nullptr;
  return MakeArray(env, table, records);
}

// For the iSCSI exports, Java can tell the two cases apart: an array of length 0 means the core
// succeeded and found nothing, null means that the call or the conversion failed.
template <class R>
jobjectArray GetIscsiList(JNIEnv* env, unsigned long operation, jstring portId,
                          const RecordClass<R>& table, void* in = nullptr) {
  return GetList(env, operation, ReadText(env, portId), table, in, false);
}

// For the FCoE exports, null stands both for a failed call and for a successful one with no
// records, so Java must not take null as an error by itself.
template <class R>
jobjectArray GetFCoEList(JNIEnv* env, unsigned long operation, jstring portId,
                         const RecordClass<R>& table, void* in = nullptr) {
  return GetList(env, operation, ReadText(env, portId), table, in, true);
}

// A Java input record read whole into a core record, then the write.
template <class R>
jint SetRecord(JNIEnv* env, unsigned long operation, jstring portId, jobject input,
               const RecordClass<R>& table) {
  // The record is read before the core is called, so a field that cannot be read gives 0x8000 and
  // nothing is written. After that the answer is the core's code, unchanged.
  R record;
  if (!ReadRecord(env, input, table, record)) return kBridgeFailure;
  return Core(operation, ReadText(env, portId), &record, nullptr);
}

// An input record with a login block: the outer texts, then the block's texts of the same object.
template <class R>
bool ReadWithLogin(JNIEnv* env, jobject input, const RecordClass<R>& table,
                   const RecordClass<_iScsiLogin_>& block, R& record) {
  // The && matters: a failed first read can leave a Java exception pending, and JNI forbids most
  // calls until it is dealt with, so the login block is then not touched. Both tables are read
  // from the same Java object; only the C++ side keeps the block apart, in record.Login.
  return ReadRecord(env, input, table, record) && ReadRecord(env, input, block, record.Login);
}

// The ping exports: the request read, the core called, and the result answered whatever the
// core said, with what it left in the result record.
template <class In, class Out>
jobject Ping(JNIEnv* env, unsigned long operation, jstring portId, jobject request,
             const RecordClass<In>& requestClass, const RecordClass<Out>& resultClass) {
  // A request that cannot be read ends in null with no ping sent. Once it has been read, Java gets
  // a result object unless building that object fails.
  In in;
  if (!ReadRecord(env, request, requestClass, in)) return nullptr;
  Out out;
  // The code is dropped on purpose of the contract above: a ping that failed is told by the fields
  // of `out`. What the core does not write keeps the value that a new result record starts with.
  Core(operation, ReadText(env, portId), &in, &out);
  return MakeRecord(env, resultClass, out);
}

// Only code 0 becomes true. Every other code becomes the same false, so the reason for a failed
// reset does not reach the caller through this answer.
jboolean Reset(JNIEnv* env, unsigned long operation, jstring portId) {
  return Core(operation, ReadText(env, portId), nullptr, nullptr) == 0 ? JNI_TRUE : JNI_FALSE;
}

// A new object of a class with its constructor without arguments; `cls` keeps the class.
jobject NewJavaObject(JNIEnv* env, const char* className, Local& cls) {
  // `cls` is handed back because callers need the same class again to look up the object's fields.
  // The new object is returned as a plain local reference that the caller must take over, as the
  // callers here do by putting it into a Local.
  cls.reset(env->FindClass(className));
  if (!cls) return nullptr;
  jmethodID ctor = env->GetMethodID(static_cast<jclass>(cls.get()), "<init>", "()V");
  return ctor ? env->NewObject(static_cast<jclass>(cls.get()), ctor) : nullptr;
}

// Builds an object without asking the core: each String field that the table names gets the same
// fixed text. One field that cannot be found or set up ends it with null, so Java does not get a
// half-filled object.
jobject Placeholder(JNIEnv* env, const PlaceholderClass& table) {
  Local cls(env, nullptr);
  Local obj(env, NewJavaObject(env, table.name, cls));
  if (!obj) return nullptr;
  bool ok = false;
  const auto ids = FieldIds(env, static_cast<jclass>(cls.get()), table.fields, kStringSig, ok);
  if (!ok) return nullptr;
  // Each text sits in a Local of the loop body, so its reference ends with the turn. The object's
  // field keeps the string alive from then on, and the number of open local references does not
  // grow with the number of fields.
  for (jfieldID id : ids) {
    Local text(env, NewText(env, kNotAvailable));
    if (!text) return nullptr;
    env->SetObjectField(obj.get(), id, text.get());
  }
  // release() gives the reference up to the caller. Returning get() instead would hand out a
  // reference that `obj` drops at the end of this function.
  return obj.release();
}

// The cast prints the code as unsigned, as the core's codes are otherwise handled: a result of -1
// would be logged as 4294967295, and 0x8000 as 32768.
void LogBootSet(int32_t result) {
  LogLine(result == 0 ? std::wstring(L"Boot Configuration updated!.")
                      : L"Boot Configuration Update Failed!." +
                            std::to_wstring(static_cast<uint32_t>(result)));
}

// A Java array of strings from a list of texts; null on failure.
jobjectArray NewTextArray(JNIEnv* env, const std::list<std::string>& texts) {
  // The class is needed only to create the array, which JNI types by its element class.
  Local stringClass(env, env->FindClass("java/lang/String"));
  if (!stringClass) return nullptr;
  // A Java array has a fixed length, so it is created at the list's full size with null elements
  // and filled afterwards. The result is a plain reference and not a Local, which is why the
  // failure path below deletes it by hand.
  jobjectArray array =
      env->NewObjectArray(static_cast<jsize>(texts.size()), static_cast<jclass>(stringClass.get()), nullptr);
  if (!array) return nullptr;
  jsize index = 0;
  for (const std::string& text : texts) {
    Local element(env, NewText(env, text));
    // Without this check a text that could not be made would leave a null in the array, and the
    // loop would go on making JNI calls with the error pending.
    if (!element) {
      env->DeleteLocalRef(array);
      return nullptr;
    }
    // The array holds its own reference to the string, so `element` may drop its one at the end of
    // the turn. `index` moves with the list: the first text goes to 0, the second to 1.
    env->SetObjectArrayElement(array, index++, element.get());
  }
  return array;
}

}  // namespace

// The generated header gives every export C linkage.

// ---- general --------------------------------------------------------------------------------

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_init(JNIEnv* env, jobject, jstring language) {
  // No language is refused as a language that is no text is: the core stays closed.
  std::wstring wide;
  // The || order keeps a null reference from being read. JNI's modified UTF-8 writes a character
  // above U+FFFF as two three-byte surrogates, which a standard UTF-8 decoder rejects, hence a
  // conversion of its own. If it fails, QVUAPI_Initialize is not reached.
  if (!language || !ModifiedUtf8ToWide(ReadText(env, language), wide)) return kBridgeFailure;
  return QVUAPI_Initialize(0, wide);
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_close(JNIEnv*, jobject) {
  return QVUAPI_Uninitialize();
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_minimumDriverFirmwareCheck(JNIEnv*, jobject) {
  return QVUAPI_MinimumDriverFirmwareCheck();
}

JNIEXPORT void JNICALL Java_com_qvu_ial_api_AdapterAPI_log(JNIEnv*, jobject) {}

JNIEXPORT jstring JNICALL Java_com_qvu_ial_api_AdapterAPI_getHostName(JNIEnv* env, jobject) {
  std::string host;
  QVUAPI_GetHostName(host);
  return NewText(env, host);
}

// Hands the core's last error to Java. The fields are stored one by one and not through a record
// table, because the four texts are wide strings and the code is an int.
JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getLastErrorMessage(JNIEnv* env, jobject) {
  __ErrorMessageDTO__ error;
  QVUAPI_GetLastErrorMessage(error);
  Local cls(env, nullptr);
  Local obj(env, NewJavaObject(env, QVU_JAVA_RECORD("ErrorMessageDTO"), cls));
  if (!obj) return nullptr;
  const auto jcls = static_cast<jclass>(cls.get());
  // Java has no unsigned int, so a code of 0x80000000 or more arrives as a negative number; a
  // caller that compares codes must compare all 32 bits.
  if (!StoreInt(env, jcls, obj.get(), "errorCode", static_cast<int32_t>(error.errorCode))) return nullptr;
  // Pairs each Java field name with the address of its text in `error`, so the strings are not
  // copied. `error` has to outlive the loop below, which it does as a local of this export.
  const std::pair<const char*, const std::wstring*> texts[] = {
      {"message", &error.message}, {"action", &error.action},
      {"additional", &error.additional}, {"detail", &error.detail}};
  // The first field that cannot be stored ends the export with null; the part-filled object is
  // then dropped by `obj`.
  for (const auto& [name, text] : texts)
    if (!StoreObject(env, jcls, obj.get(), name, kStringSig, NewWideText(env, *text))) return nullptr;
  return obj.release();
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getCNAAdapters(JNIEnv* env, jobject) {
  std::list<_QVUAdaptersDTO_> adapters;
  // A list without FCoE ports is handed out; the FCoE calls say why they have none.
  if (const int32_t rc = QVUAPI_GetDiscoveredAdapters(adapters); rc != 0 && rc != QVUAPI_NO_FCOE_PORTS) return nullptr;
  // One writer serves the whole list, so the Java class it holds is shared by all elements and by
  // the extra stores in the lambda.
  RecordWriter<_QVUAdaptersDTO_> writer(env, kAdapterClass);
  // The lambda adds to each new object what is not a plain text in the table: two ints and the
  // array of port names. It answers false at the first store that fails, and && keeps the later
  // ones from running with an error pending.
  return MakeArray(env, writer, adapters, [&](jobject obj, const _QVUAdaptersDTO_& adapter) {
    return StoreInt(env, writer.cls(), obj, "NumberOfPorts", adapter.NumberOfPorts) &&
           StoreInt(env, writer.cls(), obj, "SlotNumber", adapter.SlotNumber) &&
           StoreObject(env, writer.cls(), obj, "PortNames", "[Ljava/lang/String;",
                       NewTextArray(env, adapter.PortNames));
  });
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getCNAPorts(JNIEnv*, jobject) {
  return nullptr;
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getPortWWNs(JNIEnv* env, jobject,
                                                                         jstring adapterName,
                                                                         jstring portName) {
  // The core is given both names, not a port id, so this export calls its own API function and not
  // a numbered operation.
  std::list<_PortWWNDTO_> ports;
  if (QVUAPI_GetPortWWNs(ReadText(env, adapterName), ReadText(env, portName), ports) != 0) return nullptr;
  RecordWriter<_PortWWNDTO_> writer(env, kPortWWNClass);
  // The port type is an int, so it is stored here beside the texts that the table covers.
  return MakeArray(env, writer, ports, [&](jobject obj, const _PortWWNDTO_& port) {
    return StoreInt(env, writer.cls(), obj, "Type", port.Type);
  });
}

JNIEXPORT jstring JNICALL Java_com_qvu_ial_api_AdapterAPI_getNicPartitionMode(JNIEnv* env, jobject,
                                                                            jstring portId) {
  // Java always gets one of three words unless the string cannot be made. A failed query and a
  // mode the core does not know both read "Unknown"; SINGLE_FUNCTION reads "SF"; every other value
  // reads "MF", so a mode added to the enum later would be shown as "MF" until it is given a case
  // here.
  const char* answer = "Unknown";
  CNA_FLEX_MODE mode = CNA_FLEX_MODE_UNKNOWN;
  if (QVUAPI_GetPartitionState(ReadText(env, portId), mode) == 0)
    answer = mode == CNA_FLEX_MODE_UNKNOWN ? "Unknown" : mode == CNA_FLEX_MODE_SINGLE_FUNCTION ? "SF" : "MF";
  return NewText(env, answer);
}

// ---- iSCSI ----------------------------------------------------------------------------------

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getiSCSIPortInformation(JNIEnv* env, jobject,
                                                                                jstring portId) {
  return GetRecord(env, kOpIscsiPortInfo, portId, kIscsiPortInformationClass);
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_setTCPIPConfiguration(JNIEnv* env, jobject,
                                                                           jstring portId, jobject config) {
  // No record goes to the core as none, which refuses it with its reason; an empty record would
  // be taken as "every value as the port reports it" and answer 0 without a change.
  if (!config) return Core(kOpSetTcpIp, ReadText(env, portId), nullptr, nullptr);
  return SetRecord(env, kOpSetTcpIp, portId, config, kIscsiTcpIPConfigClass);
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_addTargetPortal(JNIEnv* env, jobject, jstring portId,
                                                                     jobject portal) {
  // The portal's own texts and its login block come from one Java object through two tables. If
  // either read fails, no portal is added.
  _IscsiTargetPortalLogin_ record;
  if (!ReadWithLogin(env, portal, kIscsiTargetPortalLoginClass, kIscsiTargetPortalLoginBlock, record))
    return kBridgeFailure;
  return Core(kOpAddPortal, ReadText(env, portId), &record, nullptr);
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_removeTargetPortal(JNIEnv* env, jobject,
                                                                        jstring portId, jstring ipAddress,
                                                                        jstring portNumber) {
  // The members are set by position, address first and port number second. Both are strings, so
  // swapping them, or reordering the struct, would still compile.
  _IscsiTargetPortalDTO_ record{ReadText(env, ipAddress), ReadText(env, portNumber)};
  return Core(kOpRemovePortal, ReadText(env, portId), &record, nullptr);
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getISCSITargetPortals(JNIEnv* env, jobject,
                                                                                   jstring portId) {
  return GetIscsiList(env, kOpPortals, portId, kIscsiTargetPortalClass);
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getISCSITarget(JNIEnv* env, jobject,
                                                                            jstring portId, jint type) {
  // 2 asks for the refreshed list and 1 for the active targets. Any other number, 0 and negative
  // ones included, falls through to all targets and is not refused.
  const unsigned long operation = type == 2 ? kOpRefreshedTargets : type == 1 ? kOpIscsiActiveTargets : kOpAllTargets;
  return GetIscsiList(env, operation, portId, kIscsiTargetClass);
}

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getISCSITargetInformation(JNIEnv* env, jobject,
                                                                                  jstring portId,
                                                                                  jstring targetName) {
  // Not const, because the input parameter is a void* and data() gives a writable, NUL-terminated
  // buffer only for a non-const string. The string must stay alive until GetRecord returns.
  std::string name = ReadText(env, targetName);
  return GetRecord(env, kOpIscsiTargetInformation, portId, kIscsiTargetClass, name.data());
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_iSCSITargetLogin(JNIEnv* env, jobject, jstring portId,
                                                                      jobject login) {
  _IscsiTargetLogin_ record;
  if (!ReadWithLogin(env, login, kIscsiTargetLoginClass, kIscsiTargetLoginBlock, record)) return kBridgeFailure;
  // `Manual` is a Java boolean, which the two text tables do not cover, so it is read separately.
  // The class is looked up again here because ReadWithLogin does not hand it back.
  Local cls(env, env->FindClass(kIscsiTargetLoginClass.name));
  if (!cls || !LoadBool(env, static_cast<jclass>(cls.get()), login, "Manual", record.Manual))
    return kBridgeFailure;
  return Core(kOpLogin, ReadText(env, portId), &record, nullptr);
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_iSCSITargetLogout(JNIEnv* env, jobject, jstring portId,
                                                                       jobject logout) {
  // The logout is read in two steps: the texts through the table, then the session ids, which are
  // a Java string array and need a loop.
  IscsiTargetLogoutDTO record;
  if (!ReadRecord(env, logout, kIscsiTargetLogoutClass, record)) return kBridgeFailure;
  Local cls(env, env->FindClass(kIscsiTargetLogoutClass.name));
  if (!cls) return kBridgeFailure;
  bool ok = false;
  // `ok` tells a failed lookup from a field that is simply null. The first ends the export with
  // 0x8000; the second leaves record.SessionIDs empty and still goes to the core.
  Local ids(env, LoadObject(env, static_cast<jclass>(cls.get()), logout, "SessionIDs", "[Ljava/lang/String;", ok));
  if (!ok) return kBridgeFailure;
  if (ids) {
    const auto array = static_cast<jobjectArray>(ids.get());
    const jsize count = env->GetArrayLength(array);
    for (jsize i = 0; i < count; ++i) {
      // A Local for each turn frees the element's reference before the next is fetched, so a long
      // array does not pile up local references.
      Local id(env, env->GetObjectArrayElement(array, i));
      // Null elements are skipped and not sent as empty ids: {"1", null, "2"} gives the core two
      // ids, in their original order.
      if (id) record.SessionIDs.push_back(ReadText(env, static_cast<jstring>(id.get())));
    }
  }
  return Core(kOpLogout, ReadText(env, portId), &record, nullptr);
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_iSCSITargetRemove(JNIEnv* env, jobject, jstring portId,
                                                                       jstring targetName) {
  // Both texts are temporaries, which C++ keeps until the end of the whole return expression, so
  // the pointer that CoreWithText takes stays valid through the core call.
  return CoreWithText(kOpRemoveTarget, ReadText(env, portId), ReadText(env, targetName), nullptr);
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getiSCSITargetLuns(JNIEnv* env, jobject,
                                                                                jstring portId,
                                                                                jstring targetName) {
  // A null target name is read as an empty text and passed on; the bridge does not refuse it, so
  // the core decides what it means.
  std::string name = ReadText(env, targetName);
  return GetIscsiList(env, kOpIscsiLuns, portId, kIscsiTargetLunClass, name.data());
}

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getISCSIStatitistics(JNIEnv* env, jobject,
                                                                             jstring portId) {
  return GetRecord(env, kOpIscsiStatistics, portId, kIscsiStatisticsClass);
}

JNIEXPORT jboolean JNICALL Java_com_qvu_ial_api_AdapterAPI_resetiSCSIStatistics(JNIEnv* env, jobject,
                                                                              jstring portId) {
  return Reset(env, kOpResetIscsiStatistics, portId);
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_getISCSISessionInformation(JNIEnv* env, jobject,
                                                                                jstring portId, jobject query,
                                                                                jobject answer) {
  // One record serves as both query and answer. It is read through the query's table and written
  // back through the answer's, which may name a different Java class.
  IscsiTargetSessionInfoDTO record;
  if (!ReadRecord(env, query, kIscsiSessionQueryClass, record)) return kBridgeFailure;
  // The answer's class is checked before the core runs, so a mismatch costs no session query.
  RecordWriter<IscsiTargetSessionInfoDTO> writer(env, kIscsiSessionInfoClass);
  if (!writer.ok()) return kBridgeFailure;
  // Input and output are the same object, so fields that the core does not write still hold what
  // the query gave. The operation must therefore read what it needs from the query before it
  // overwrites it.
  const int32_t result = Core(kOpSessionInformation, ReadText(env, portId), &record, &record);
  // The caller's `answer` object is filled in place, and only after a success; on failure it is
  // left as it was. A null `answer` is allowed: the query still runs and its code is returned.
  // 0x8000 here means that the core succeeded but the result did not get into the Java object.
  if (result == 0 && answer && !writer.Fill(answer, record)) return kBridgeFailure;
  return result;
}

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_DiagnosticsPingTest(JNIEnv* env, jobject,
                                                                            jstring portId, jobject request) {
  return Ping(env, kOpIscsiPing, portId, request, kIscsiDiagPingTestClass, kIscsiDiagPingResultClass);
}

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getDefaultDriverParameters(JNIEnv* env, jobject,
                                                                                   jstring portId) {
  return GetRecord(env, kOpDefaultParameters, portId, kIscsiDefaultDriverParametersClass);
}

namespace {
// The CHAP secrets of the boot configuration: never handed to Java, kept when Java sends none.
constexpr std::array<std::string _IscsiBootConfiguration_::*, 3> kBootSecrets = {
    &_IscsiBootConfiguration_::InitiatorSecret, &_IscsiBootConfiguration_::TargetSecret_Primary,
    &_IscsiBootConfiguration_::TargetSecret_Secondary};
}  // namespace

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getiSCSIBootConfiguration(JNIEnv* env, jobject,
                                                                                  jstring portId) {
  _IscsiBootConfiguration_ record;
  if (Core(kOpGetIscsiBoot, ReadText(env, portId), nullptr, &record) != 0) return nullptr;
  // Cleared in this local copy before the Java object is made, so the three fields arrive empty.
  // setiSCSIBootConfiguration reads an empty secret as "keep the current one", so Java can get a
  // configuration, change a field and send it back without wiping the secrets.
  for (auto secret : kBootSecrets) (record.*secret).clear();
  return MakeRecord(env, kIscsiBootConfigClass, record);
}

// Starts from the port's current configuration, so what Java does not carry (the DHCP vendor id,
// null fields, secrets it was never shown) keeps its value.
JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_setiSCSIBootConfiguration(JNIEnv* env, jobject,
                                                                               jstring portId, jobject config) {
  // Read once and used for every core call below, so the read of the current block and the write
  // go to the same port.
  const std::string port = ReadText(env, portId);
  if (!config) {
    // No record is refused by the core with its reason, as the other setters' missing records
    // are; laid over the current configuration it would write the block back unasked.
    const int32_t refused = Core(kOpSetIscsiBoot, port, nullptr, nullptr);
    LogBootSet(refused);
    return refused;
  }
  _IscsiBootConfiguration_ record;
  // The current block is the starting point. If it cannot be read there is nothing to lay Java's
  // values over, so nothing is written and this code is the answer.
  int32_t result = Core(kOpGetIscsiBoot, port, nullptr, &record);
  if (result == 0) {
    // The copy has to be taken before ReadRecord, which writes over `record` and with it the
    // secrets that the loop below puts back.
    const _IscsiBootConfiguration_ current = record;
    if (!ReadRecord(env, config, kIscsiBootConfigClass, record)) return kBridgeFailure;
    // An empty secret counts as not given, whether Java sent null or "". It follows that a secret
    // cannot be removed by sending an empty text; a non-empty one replaces the stored value.
    for (auto secret : kBootSecrets)
      if ((record.*secret).empty()) record.*secret = current.*secret;
    result = Core(kOpSetIscsiBoot, port, &record, nullptr);
  }
  // Reached for a failed read of the current block as well as for a failed write, so the logged
  // code may come from either operation.
  LogBootSet(result);
  return result;
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_iSCSIAddiSNSServer(JNIEnv* env, jobject, jstring portId,
                                                                        jstring server) {
  return CoreWithText(kOpAddIsnsServer, ReadText(env, portId), ReadText(env, server), nullptr);
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_iSCSIRemoveiSNSServer(JNIEnv* env, jobject,
                                                                           jstring portId, jstring server) {
  return CoreWithText(kOpRemoveIsnsServer, ReadText(env, portId), ReadText(env, server), nullptr);
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getiSCSIiSNSServerList(JNIEnv* env, jobject,
                                                                                    jstring portId) {
  return GetIscsiList(env, kOpIsnsServers, portId, kIscsiIsnsClass);
}

JNIEXPORT jstring JNICALL Java_com_qvu_ial_api_AdapterAPI_getInitiator(JNIEnv* env, jobject) {
  _iScsiInitiatorLogin_ record;
  // The code is not looked at: when the core fails, Java gets whatever name the new record holds
  // and no sign of the failure in the answer.
  Core(kOpGetInitiator, "", nullptr, &record);
  return NewText(env, record.InitiatoriScsiName);
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_setInitiatorLogin(JNIEnv* env, jobject, jobject login) {
  // The initiator takes no port from Java. Otherwise it follows the other logins: texts, then
  // login block, and no write unless both were read.
  _iScsiInitiatorLogin_ record;
  if (!ReadWithLogin(env, login, kIscsiInitiatorLoginClass, kIscsiInitiatorLoginBlock, record))
    return kBridgeFailure;
  return Core(kOpSetInitiator, "", &record, nullptr);
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getInitiators(JNIEnv*, jobject) {
  return nullptr;
}

// ---- FCoE -----------------------------------------------------------------------------------

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getFCoEPortInformation(JNIEnv* env, jobject,
                                                                               jstring portWWN) {
  return GetRecord(env, kOpFcoePortInfo, portWWN, kFCoEPortInformationClass);
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getAllFCoETargetList(JNIEnv* env, jobject,
                                                                                  jstring portWWN) {
  return GetFCoEList(env, kOpFabricTargets, portWWN, kFcoeTargetInfoClass);
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getCurrentFCoETargetMappings(JNIEnv* env, jobject,
                                                                                          jstring portWWN) {
  return GetFCoEList(env, kOpFcoeActiveTargets, portWWN, kFcoeMappedTargetInfoClass);
}

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getFCoETargetInformation(JNIEnv* env, jobject,
                                                                                 jstring portWWN,
                                                                                 jstring targetWWPN) {
  // A writable string for the same reason as in getISCSITargetInformation: its data() is the
  // operation's input and must outlive the call.
  std::string target = ReadText(env, targetWWPN);
  return GetRecord(env, kOpFcoeTargetInformation, portWWN, kFcoeMappedTargetInfoClass, target.data());
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getFCoETargetLuns(JNIEnv* env, jobject,
                                                                               jstring portWWN,
                                                                               jstring targetWWPN) {
  std::string target = ReadText(env, targetWWPN);  // empty (also for null): every target's LUNs
  return GetFCoEList(env, kOpFcoeLuns, portWWN, kFCoETargetLunClass, target.data());
}

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getFCoEPortStatistics(JNIEnv* env, jobject,
                                                                              jstring portWWN) {
  // This operation takes a bool by address as its input, where the iSCSI statistics take none. The
  // type must stay bool, since the void* hides any change from the compiler.
  bool sinceReset = true;
  return GetRecord(env, kOpFcoeStatistics, portWWN, kFCoEPortStatisticsClass, &sinceReset);
}

JNIEXPORT jobjectArray JNICALL Java_com_qvu_ial_api_AdapterAPI_getPersistentTargetBinding(JNIEnv* env, jobject,
                                                                                        jstring portWWN) {
  return GetFCoEList(env, kOpBindings, portWWN, kFcoePersistentTInfoClass);
}

namespace {

// A Java object of `table`'s class with its texts and its PFC and ETS records under `pfcName`,
// `etsName`.
template <class R>
jobject MakeWithDCB(JNIEnv* env, const RecordClass<R>& table, const R& record, const _PFC& pfc,
                    const _ETS& ets, const char* pfcName, const char* etsName) {
  // The field names are parameters because the same two nested records sit under "PFC" and "ETS"
  // in one Java class and under "PFCCfg" and "ETSCfg" in another. The C++ records are passed
  // beside `record` for the same reason: their members are named differently in each type.
  RecordWriter<R> writer(env, table);
  Local obj(env, writer.Make(record));
  if (!obj) return nullptr;
  // Each nested object is built first and then stored into `obj`. The || stops at the first
  // failure, so no ETS record is built after a failed PFC one.
  if (!StoreObject(env, writer.cls(), obj.get(), pfcName, QVU_JAVA_RECORD_SIG("FcoePFCInfo"),
                   MakeRecord(env, kPFCClass, pfc)) ||
      !StoreObject(env, writer.cls(), obj.get(), etsName, QVU_JAVA_RECORD_SIG("FcoeETSInfo"),
                   MakeRecord(env, kETSClass, ets)))
    return nullptr;
  return obj.release();
}

}  // namespace

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getDCBInformation(JNIEnv* env, jobject,
                                                                          jstring portWWN) {
  // Builds a tree three levels deep: the outer object, its Local and Remote sides, and a PFC and
  // an ETS record in each side. The inner objects are complete before they are hung into the outer
  // one, and a failure at any level makes the whole answer null.
  _DCBInfo info;
  if (Core(kOpDcbInfo, ReadText(env, portWWN), nullptr, &info) != 0) return nullptr;
  RecordWriter<_DCBInfo> writer(env, kDCBInfoClass);
  Local obj(env, writer.Make(info));
  if (!obj) return nullptr;
  if (!StoreObject(env, writer.cls(), obj.get(), "Local", QVU_JAVA_RECORD_SIG("FcoeLocalDCBInfo"),
                   MakeWithDCB(env, kLocalDCBClass, info.Local, info.Local.PFC, info.Local.ETS, "PFC", "ETS")) ||
      !StoreObject(env, writer.cls(), obj.get(), "Remote", QVU_JAVA_RECORD_SIG("FcoeRemoteDCBInfo"),
                   MakeWithDCB(env, kRemoteDCBClass, info.Remote, info.Remote.PFC, info.Remote.ETS, "PFC", "ETS")))
    return nullptr;
  return obj.release();
}

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getDCBConfiguration(JNIEnv* env, jobject,
                                                                            jstring portWWN) {
  _DCBCfg config;
  if (Core(kOpGetDcb, ReadText(env, portWWN), nullptr, &config) != 0) return nullptr;
  // `config` is passed as the record for the outer texts, and its two members separately for the
  // nested objects.
  return MakeWithDCB(env, kDCBCfgClass, config, config.PFCCfg, config.ETSCfg, "PFCCfg", "ETSCfg");
}

JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_setDCBParameters(JNIEnv* env, jobject, jstring portWWN,
                                                                      jobject config) {
  // Unlike the boot configuration setters, this one does not fetch the port's current values
  // first. Whatever Java leaves null therefore reaches the core as a new _DCBCfg holds it, and not
  // as the port has it now.
  _DCBCfg record;
  if (!ReadRecord(env, config, kDCBCfgClass, record)) return kBridgeFailure;
  Local cls(env, env->FindClass(kDCBCfgClass.name));
  if (!cls) return kBridgeFailure;
  const auto jcls = static_cast<jclass>(cls.get());
  // Each lookup has its own flag, so that a null PFCCfg or ETSCfg can be told from a field that
  // could not be read.
  bool pfcOk = false, etsOk = false;
  Local pfc(env, LoadObject(env, jcls, config, "PFCCfg", QVU_JAVA_RECORD_SIG("FcoePFCInfo"), pfcOk));
  if (!pfcOk) return kBridgeFailure;
  Local ets(env, LoadObject(env, jcls, config, "ETSCfg", QVU_JAVA_RECORD_SIG("FcoeETSInfo"), etsOk));
  // The nested records are read last, into the members of the same `record`. A failure in either
  // leaves `record` half filled, and returning here keeps it from the core.
  if (!etsOk || !ReadNested(env, pfc.get(), kPFCClass, record.PFCCfg) ||
      !ReadNested(env, ets.get(), kETSClass, record.ETSCfg))
    return kBridgeFailure;
  return Core(kOpSetDcb, ReadText(env, portWWN), &record, nullptr);
}

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_DiagnosticsFCPingTest(JNIEnv* env, jobject,
                                                                              jstring portWWN, jobject request) {
  return Ping(env, kOpFcPing, portWWN, request, kFCPingRequestClass, kFCPingResultClass);
}

JNIEXPORT jboolean JNICALL Java_com_qvu_ial_api_AdapterAPI_resetFCoEStatistics(JNIEnv* env, jobject,
                                                                             jstring portWWN) {
  return Reset(env, kOpResetFcoeStatistics, portWWN);
}

namespace {

// Compared with record.Vendor letter for letter, so "ksx" would not match.
constexpr const char* kKSX = "KSX";
constexpr const char* kZUR = "ZUR";
// Java field names of the three numbers, the same in both vendors' classes. Entry i belongs to
// entry i of kBootNumberMembers, so a change of order or length must be made in both arrays: index
// 1 is LUNBusyRetryCount in each.
constexpr const char* kBootNumbers[] = {"LinkUpDelytime", "LUNBusyRetryCount", "FabricDiscoveryRetry"};
constexpr int32_t _FCoEBootConfigDTO::*kBootNumberMembers[] = {
    &_FCoEBootConfigDTO::LinkUpDelytime, &_FCoEBootConfigDTO::LUNBusyRetryCount,
    &_FCoEBootConfigDTO::FabricDiscoveryRetry};

// The vendor's nested record: its field in GenBootConfigDetails and its class.
struct VendorNumbers {
  const char* vendor;
  const char* field;
  // JNI finds a field by name and signature together, so this must be the signature of the class
  // named in `cls`, or the lookup of `field` fails.
  const char* signature;
  const char* cls;
};
// A further vendor needs a row here, provided that its Java class has the three int fields named
// in kBootNumbers.
constexpr VendorNumbers kVendorNumbers[] = {
    {kKSX, "KSXConfig", QVU_JAVA_RECORD_SIG("GenKSXBootConfig"), QVU_JAVA_RECORD("GenKSXBootConfig")},
    {kZUR, "ZURConfig", QVU_JAVA_RECORD_SIG("GenZURBootConfig"), QVU_JAVA_RECORD("GenZURBootConfig")},
};

// The pointer leads into the constant table, so it stays valid and is not to be freed. Null means
// a vendor without a nested record, which both callers treat as a normal case and not as an error.
const VendorNumbers* NumbersOf(const std::string& vendor) {
  for (const auto& v : kVendorNumbers)
    if (vendor == v.vendor) return &v;
  return nullptr;
}

// Both vendors' numbers live in the same three members of the core record; the vendor only decides
// which Java class they are put into.
jobject MakeBootNumbers(JNIEnv* env, const VendorNumbers& v, const _FCoEBootConfigDTO& record) {
  Local cls(env, nullptr);
  Local obj(env, NewJavaObject(env, v.cls, cls));
  if (!obj) return nullptr;
  const auto jcls = static_cast<jclass>(cls.get());
  for (std::size_t i = 0; i < std::size(kBootNumbers); ++i)
    if (!StoreInt(env, jcls, obj.get(), kBootNumbers[i], record.*kBootNumberMembers[i])) return nullptr;
  return obj.release();
}

// Only the matching vendor's field is set: for "KSX" that is KSXConfig, and ZURConfig stays as the
// Java constructor left it. For an unknown vendor the object is still returned, with neither field
// set by this code.
jobject MakeGenBootConfig(JNIEnv* env, const _FCoEBootConfigDTO& record) {
  Local cls(env, nullptr);
  Local obj(env, NewJavaObject(env, QVU_JAVA_RECORD("GenBootConfigDetails"), cls));
  if (!obj) return nullptr;
  const auto jcls = static_cast<jclass>(cls.get());
  if (const VendorNumbers* v = NumbersOf(record.Vendor))
    if (!StoreObject(env, jcls, obj.get(), v->field, v->signature, MakeBootNumbers(env, *v, record)))
      return nullptr;
  return obj.release();
}

// Reads the numbers of the vendor's nested record, when Java gives one.
bool ReadBootNumbers(JNIEnv* env, jobject genBootConfig, _FCoEBootConfigDTO& record) {
  // Relies on record.Vendor, so the record's texts must have been read before this is called;
  // otherwise the numbers would be looked for under the wrong vendor's field.
  const VendorNumbers* v = NumbersOf(record.Vendor);
  // True means "nothing went wrong", not "numbers were read". With no object or an unknown vendor,
  // the three numbers in `record` keep the values the caller put there.
  if (!genBootConfig || !v) return true;
  Local cls(env, env->GetObjectClass(genBootConfig));
  if (!cls) return false;
  bool ok = false;
  // A failed lookup is an error, but a null nested record is not: it again leaves the caller's
  // numbers in place.
  Local numbers(env, LoadObject(env, static_cast<jclass>(cls.get()), genBootConfig, v->field, v->signature, ok));
  if (!ok) return false;
  if (!numbers) return true;
  Local numbersCls(env, env->GetObjectClass(numbers.get()));
  if (!numbersCls) return false;
  // The three ints are taken together. A Java int cannot be null, so once the nested record
  // exists, a number that Java left at 0 replaces the current value with 0.
  for (std::size_t i = 0; i < std::size(kBootNumbers); ++i)
    if (!LoadInt(env, static_cast<jclass>(numbersCls.get()), numbers.get(), kBootNumbers[i],
                 record.*kBootNumberMembers[i]))
      return false;
  return true;
}

// The rows from the Java array: the first eight elements; a null element leaves its row empty.
bool ReadTargetRows(JNIEnv* env, jobjectArray rows, _FCoEBootConfigDTO& record) {
  if (!rows) return true;
  // Bounds the loop by the shorter side, as TargetDetails has a fixed size: 3 Java rows fill rows
  // 0 to 2 and leave the others as they were, while of 10 rows the last two are ignored without an
  // error.
  const jsize count = std::min<jsize>(env->GetArrayLength(rows), _FCoEBootConfigDTO::kTargetCount);
  for (jsize i = 0; i < count; ++i) {
    Local row(env, env->GetObjectArrayElement(rows, i));
    // Rows keep their position: a null at index 1 leaves row 1 empty, and the element at index 2
    // still goes to row 2.
    if (!ReadNested(env, row.get(), kTargetPortDetailsClass, record.TargetDetails[i])) return false;
  }
  return true;
}

}  // namespace

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getFCoEBootConfiguration(JNIEnv* env, jobject,
                                                                                 jstring portWWN) {
  // The answer is put together from three parts: the table's texts, the vendor's numbers inside
  // GenBootConfig, and the array of target rows. Any part that fails makes the whole answer null.
  _FCoEBootConfigDTO record;
  if (Core(kOpGetFcoeBoot, ReadText(env, portWWN), nullptr, &record) != 0) return nullptr;
  RecordWriter<_FCoEBootConfigDTO> writer(env, kFCoEBootConfigClass);
  Local obj(env, writer.Make(record));
  if (!obj) return nullptr;
  if (!StoreObject(env, writer.cls(), obj.get(), "GenBootConfig", QVU_JAVA_RECORD_SIG("GenBootConfigDetails"),
                   MakeGenBootConfig(env, record)))
    return nullptr;
  // The rows have no fields beyond their table, so the callback below has nothing to add and just
  // answers true. The array is made from the whole of TargetDetails, unused rows included, so that
  // a row's index means the same in Java and in the core.
  RecordWriter<TargetPortDetails> rowWriter(env, kTargetPortDetailsClass);
  const auto& rows = record.TargetDetails;
  if (!StoreObject(env, writer.cls(), obj.get(), "TargetDetails", QVU_JAVA_RECORD_ARRAY_SIG("TargetPortDetails"),
                   MakeArray(env, rowWriter, rows, [](jobject, const TargetPortDetails&) { return true; })))
    return nullptr;
  return obj.release();
}

// The texts and rows come from Java; the three numbers, when Java gives none for the vendor,
// keep the adapter's current values.
JNIEXPORT jint JNICALL Java_com_qvu_ial_api_AdapterAPI_setFCoEBootConfiguration(JNIEnv* env, jobject,
                                                                              jstring portWWN, jobject config) {
  const std::string port = ReadText(env, portWWN);
  // Read for its three numbers only. A failed read ends the update before Java's record is looked
  // at, and its code is what gets logged and returned.
  _FCoEBootConfigDTO current;
  int32_t result = Core(kOpGetFcoeBoot, port, nullptr, &current);
  if (result == 0) {
    // A new record and not a copy of `current`: texts and rows that Java leaves null are not
    // filled from the adapter, in contrast to setiSCSIBootConfiguration.
    _FCoEBootConfigDTO record;
    // Must come before ReadBootNumbers, which replaces these values only when Java gives a nested
    // record for the vendor.
    for (std::size_t i = 0; i < std::size(kBootNumberMembers); ++i)
      record.*kBootNumberMembers[i] = current.*kBootNumberMembers[i];
    // Set before ReadRecord, so that a vendor given by Java replaces it and a null one leaves it.
    // ReadBootNumbers then looks for the numbers under KSXConfig.
    record.Vendor = kKSX;  // what a null vendor means
    if (!ReadRecord(env, config, kFCoEBootConfigClass, record)) return kBridgeFailure;
    Local cls(env, env->FindClass(kFCoEBootConfigClass.name));
    if (!cls) return kBridgeFailure;
    const auto jcls = static_cast<jclass>(cls.get());
    bool genOk = false, rowsOk = false;
    Local gen(env, LoadObject(env, jcls, config, "GenBootConfig", QVU_JAVA_RECORD_SIG("GenBootConfigDetails"), genOk));
    if (!genOk) return kBridgeFailure;
    Local rows(env, LoadObject(env, jcls, config, "TargetDetails", QVU_JAVA_RECORD_ARRAY_SIG("TargetPortDetails"),
                               rowsOk));
    // ReadBootNumbers runs after ReadRecord has settled the vendor. Rows and numbers are read
    // completely before the write, so a failure in either changes nothing on the adapter.
    if (!rowsOk || !ReadBootNumbers(env, gen.get(), record) ||
        !ReadTargetRows(env, static_cast<jobjectArray>(rows.get()), record))
      return kBridgeFailure;
    result = Core(kOpSetFcoeBoot, port, &record, nullptr);
  }
  // Covers both core calls. The 0x8000 returns above leave earlier and write no log line.
  LogBootSet(result);
  return result;
}

// Takes no port and asks the core nothing: the object's texts are all "Not Available", and null
// means that the Java object could not be built.
JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getMaintenance(JNIEnv* env, jobject) {
  return Placeholder(env, kMaintenanceClass);
}

JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getDriverParameters(JNIEnv* env, jobject) {
  return Placeholder(env, kDriverParametersClass);
}

// Like the two exports above, it answers fixed texts, so the values say nothing about a port.
JNIEXPORT jobject JNICALL Java_com_qvu_ial_api_AdapterAPI_getFIP(JNIEnv* env, jobject) {
  return Placeholder(env, kFIPClass);
}

