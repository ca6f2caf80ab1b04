#pragma once
// Runs provider libraries in-process behind the neutral CIM operations: loads each library,
// finds the classes it serves by their MI factory symbols, obtains MIs on first use and
// converts every call and answer between the CIM model and the provider interface.
#include <cmpift.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/cimmodel/cim_model.h"

namespace cmpihost {

class ProviderHost : public cim::Operations {
 public:
  // Lists the classes derived from `cls` (directly or deeper) in namespace `ns`.
  using ClassResolver =
      std::function<std::vector<std::string>(const std::string& ns, const std::string& cls)>;

  ProviderHost();
  ~ProviderHost() override;
  ProviderHost(const ProviderHost&) = delete;
  ProviderHost& operator=(const ProviderHost&) = delete;

  // Opens a provider library and registers the classes it serves: those named by its exported
  // factories plus `classNames`. Throws cim::Error when the library or a named class's
  // factories cannot be found.
  void Load(const std::string& libraryPath, const std::vector<std::string>& classNames = {});
  std::vector<std::string> ServedClasses() const;
  void SetClassResolver(ClassResolver subclassesOf);
  // Cleans up every MI obtained (each exactly once) and unloads the libraries. Later calls fail.
  void Shutdown();

  std::vector<cim::ObjectPath> EnumerateInstanceNames(const cim::Context& ctx,
                                                      const std::string& ns,
                                                      const std::string& className) override;
  std::vector<cim::Instance> EnumerateInstances(const cim::Context& ctx, const std::string& ns,
                                                const std::string& className,
                                                const cim::PropertyList& props) override;
  cim::Instance GetInstance(const cim::Context& ctx, const cim::ObjectPath& path,
                            const cim::PropertyList& props) override;
  cim::ObjectPath CreateInstance(const cim::Context& ctx, const std::string& ns,
                                 const cim::Instance& inst) override;
  void ModifyInstance(const cim::Context& ctx, const cim::ObjectPath& path,
                      const cim::Instance& inst, const cim::PropertyList& props) override;
  void DeleteInstance(const cim::Context& ctx, const cim::ObjectPath& path) override;
  std::vector<cim::Instance> ExecQuery(const cim::Context& ctx, const std::string& ns,
                                       const std::string& queryLanguage,
                                       const std::string& query) override;
  std::vector<cim::Instance> Associators(const cim::Context& ctx, const cim::ObjectPath& path,
                                         const std::string& assocClass,
                                         const std::string& resultClass, const std::string& role,
                                         const std::string& resultRole,
                                         const cim::PropertyList& props) override;
  std::vector<cim::ObjectPath> AssociatorNames(const cim::Context& ctx,
                                               const cim::ObjectPath& path,
                                               const std::string& assocClass,
                                               const std::string& resultClass,
                                               const std::string& role,
                                               const std::string& resultRole) override;
  std::vector<cim::Instance> References(const cim::Context& ctx, const cim::ObjectPath& path,
                                        const std::string& resultClass, const std::string& role,
                                        const cim::PropertyList& props) override;
  std::vector<cim::ObjectPath> ReferenceNames(const cim::Context& ctx,
                                              const cim::ObjectPath& path,
                                              const std::string& resultClass,
                                              const std::string& role) override;
  cim::Value InvokeMethod(const cim::Context& ctx, const cim::ObjectPath& path,
                          const std::string& method, const std::vector<cim::ParamValue>& in,
                          std::vector<cim::ParamValue>& out) override;

 private:
  struct Library;
  struct ServedClass;
  enum class Kind { Instance, Method, Association };

  ServedClass* Find(const std::string& className) const;
  ServedClass& Require(const std::string& className) const;
  // The served classes an operation on `cls` covers: itself and, per the resolver, its
  // subclasses. Throws CIM_ERR_INVALID_CLASS when none is served.
  std::vector<ServedClass*> Covered(const std::string& ns, const std::string& cls) const;
  std::vector<ServedClass*> AssociationProviders(const std::string& ns,
                                                 const std::string& assocClass) const;

  CMPIInstanceMI* InstanceMI(ServedClass& c);
  CMPIMethodMI* MethodMI(ServedClass& c);
  CMPIAssociationMI* AssociationMI(ServedClass& c);

  template <typename Fn>
  auto Call(const cim::Context& ctx, const std::string& ns, Fn&& fn);
  template <typename T, typename Enumerate, typename Convert>
  std::vector<T> EnumerateCovered(const cim::Context& ctx, const std::string& ns,
                                  const std::string& className, const char* what,
                                  Enumerate&& enumerate, Convert&& convert);
  template <typename T, typename CallMI>
  std::vector<T> Traverse(const cim::Context& ctx, const cim::ObjectPath& path,
                          const std::string& assocClass, const cim::PropertyList& props,
                          const std::string& what, CallMI&& callMI);

  mutable std::shared_mutex mutex_;  // shared by calls, exclusive for Load and Shutdown
  bool shutDown_ = false;
  std::vector<std::unique_ptr<Library>> libraries_;
  std::map<std::string, std::unique_ptr<ServedClass>> classes_;  // by lower-case name
  ClassResolver resolver_;
};

}  // namespace cmpihost
