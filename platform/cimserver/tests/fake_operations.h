/*
 * Stands in for the real provider side in server tests. Operations note their call through
 * Record() before any check that may throw, so a refused call still shows up in Last(). Answers
 * are built from constants and the arguments, and nothing created, modified or deleted is kept.
 * One mutex guards the recorded call and the two flags with which a test thread holds a "Block"
 * call open: WaitUntilBlocked() first, then Release().
 */
#pragma once
// A cim::Operations that records what reached it and answers from a small fixed set.
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "platform/cimmodel/cim_model.h"

namespace cimserver_test {

class FakeOperations : public cim::Operations {
 public:
  // Only InvokeMethod fills params. The enumerations and ExecQuery leave path empty, and ExecQuery
  // joins language and query in text, as in "WQL:SELECT ...".
  struct Seen {
    std::string op;
    std::string principal;
    cim::ObjectPath path;
    std::vector<cim::ParamValue> params;
    std::string text;  // class name, query or method
  };

  Seen Last() {
    std::lock_guard<std::mutex> l(mu_);
    // A copy made under the lock, so a later call on a server thread cannot change what the test
    // is looking at. Only the latest call is kept.
    return last_;
  }
  // The next InvokeMethod of "Block" waits until Release().
  void Release() {
    std::lock_guard<std::mutex> l(mu_);
    // Nothing sets this back to false: later "Block" calls, or one that comes after an early
    // Release(), pass without waiting.
    released_ = true;
    cv_.notify_all();
  }
  void WaitUntilBlocked() {
    std::unique_lock<std::mutex> l(mu_);
    // The predicate also covers a "Block" that arrived before this wait. The flag stays set, so
    // only the first "Block" can be awaited.
    cv_.wait(l, [&] { return blocked_; });
  }

  std::vector<cim::ObjectPath> EnumerateInstanceNames(const cim::Context& ctx, const std::string& ns,
                                                      const std::string& cls) override {
    Record("EnumerateInstanceNames", ctx, {}, cls);
    CheckClass(cls);
    return {Path(ns, "a"), Path(ns, "b")};
  }
  std::vector<cim::Instance> EnumerateInstances(const cim::Context& ctx, const std::string& ns,
                                                const std::string& cls, const cim::PropertyList&) override {
    Record("EnumerateInstances", ctx, {}, cls);
    CheckClass(cls);
    cim::Instance i;
    i.className = "T_Base";  // no path: the server derives it from the key properties
    // Id and Slot equal the keys of Path(ns, "a"), while Level is no key and gives a negative
    // number to encode.
    i.properties = {{"Id", cim::Value::FromString("a"), "", false},
                    {"Slot", cim::Value::FromUnsigned(cim::Type::Uint8, 3), "", false},
                    {"Level", cim::Value::FromSigned(cim::Type::Sint32, -1), "", false}};
    (void)ns;
    return {i};
  }
  cim::Instance GetInstance(const cim::Context& ctx, const cim::ObjectPath& path, const cim::PropertyList&) override {
    Record("GetInstance", ctx, path, "");
    const cim::KeyBinding* id = path.FindKey("Id");
    // Only Id decides; class, namespace and Slot are not compared. The empty test must come before
    // elements[0].
    if (!id || id->value.elements.empty() || id->value.elements[0].str != "a")
      throw cim::Error(cim::kErrNotFound, "no such instance");
    cim::Instance i;
    i.className = path.className;
    i.properties = {{"Id", cim::Value::FromString("a"), "", false}};
    return i;
  }
  cim::ObjectPath CreateInstance(const cim::Context& ctx, const std::string& ns, const cim::Instance& inst) override {
    cim::ObjectPath p;
    p.className = inst.className;
    Record("CreateInstance", ctx, p, inst.className);
    // The answer is always a T_Base path with Id "new", whatever class or keys the instance had.
    return Path(ns, "new");
  }
  void ModifyInstance(const cim::Context& ctx, const cim::ObjectPath& path, const cim::Instance&,
                      const cim::PropertyList&) override {
    Record("ModifyInstance", ctx, path, "");
  }
  void DeleteInstance(const cim::Context& ctx, const cim::ObjectPath& path) override {
    Record("DeleteInstance", ctx, path, "");
  }
  std::vector<cim::Instance> ExecQuery(const cim::Context& ctx, const std::string&, const std::string& lang,
                                       const std::string& query) override {
    Record("ExecQuery", ctx, {}, lang + ":" + query);
    if (lang != "WQL") throw cim::Error(cim::kErrQueryLanguageNotSupported, "only WQL");
    return {};
  }
  std::vector<cim::Instance> Associators(const cim::Context& ctx, const cim::ObjectPath& path, const std::string& assoc,
                                         const std::string&, const std::string&, const std::string&,
                                         const cim::PropertyList&) override {
    Record("Associators", ctx, path, assoc);
    cim::Instance i;
    i.className = "T_Base";
    i.path = Path(path.nameSpace, "b");
    return {i};
  }
  std::vector<cim::ObjectPath> AssociatorNames(const cim::Context& ctx, const cim::ObjectPath& path,
                                               const std::string& assoc, const std::string&, const std::string&,
                                               const std::string&) override {
    Record("AssociatorNames", ctx, path, assoc);
    return {Path(path.nameSpace, "b")};
  }
  std::vector<cim::Instance> References(const cim::Context& ctx, const cim::ObjectPath& path, const std::string& rc,
                                        const std::string&, const cim::PropertyList&) override {
    Record("References", ctx, path, rc);
    return {};
  }
  std::vector<cim::ObjectPath> ReferenceNames(const cim::Context& ctx, const cim::ObjectPath& path,
                                              const std::string& rc, const std::string&) override {
    Record("ReferenceNames", ctx, path, rc);
    return {};
  }
  cim::Value InvokeMethod(const cim::Context& ctx, const cim::ObjectPath& path, const std::string& method,
                          const std::vector<cim::ParamValue>& in, std::vector<cim::ParamValue>& out) override {
    Record("InvokeMethod", ctx, path, method, in);
    if (method == "Block") {
      // Record() has released mu_ by now, which matters as the mutex is not recursive. The wait
      // gives it up too, so Last() and Release() work while the call hangs.
      std::unique_lock<std::mutex> l(mu_);
      blocked_ = true;
      cv_.notify_all();
      cv_.wait(l, [&] { return released_; });
    }
    if (method == "Crash") throw std::runtime_error("provider bug");
    if (method == "Missing") throw cim::Error(cim::kErrMethodNotAvailable, "no method Missing");
    // Echoes the first input only, under the name "Echo"; without inputs it is a null string.
    out.push_back({"Echo", in.empty() ? cim::Value::Null(cim::Type::String) : in[0].value, true});
    out.push_back({"Job", cim::Value::FromReference(Path(path.nameSpace, "job")), true});
    return cim::Value::FromUnsigned(cim::Type::Uint32, 4096);
  }

 private:
  static cim::ObjectPath Path(const std::string& ns, const char* id) {
    cim::ObjectPath p;
    p.nameSpace = ns;
    p.className = "T_Base";
    p.keys = {{"Id", cim::Value::FromString(id)}, {"Slot", cim::Value::FromUnsigned(cim::Type::Uint8, 3)}};
    return p;
  }
  static void CheckClass(const std::string& cls) {
    // T_Child is accepted too, though the answers are still of class T_Base.
    if (cls != "T_Base" && cls != "T_Child") throw cim::Error(cim::kErrInvalidClass, "no class " + cls);
  }
  void Record(const char* op, const cim::Context& ctx, const cim::ObjectPath& path, const std::string& text,
              const std::vector<cim::ParamValue>& params = {}) {
    std::lock_guard<std::mutex> l(mu_);
    // Aggregate order follows Seen: params come before text, unlike in this function's argument
    // list.
    last_ = {op, ctx.principal, path, params, text};
  }

  std::mutex mu_;
  // Shared by both waits, each with its own predicate, hence notify_all: a single wake-up could go
  // to the wrong waiter.
  std::condition_variable cv_;
  bool blocked_ = false;
  bool released_ = false;
  Seen last_;
};

}  // namespace cimserver_test
