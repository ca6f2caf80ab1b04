// Readers beside a static-target writer, against the real server on a private default host: while
// one client adds and removes a new static target over CIM, other clients read the instances of
// the target, IP and TCP endpoint views that existed before the writer began, by GetInstance and
// by listing their names. Every read must find every one of them: a read answers the instances
// that exist before or after a write, never a mix in which an untouched target or portal is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"

namespace static_target_readers {
namespace {

const std::vector<std::string> kClasses = {"QARN_iSCSITargetProtocolEndpoint", "CIM_IPProtocolEndpoint",
                                           "CIM_TCPProtocolEndpoint"};
// Add and removal pairs of the writer. Each pair makes the model be rebuilt twice, and each
// rebuild has the views read again beside the writer's next change.
constexpr int kWriterPairs = 60;
constexpr int kGetters = 5;
constexpr int kListers = 4;

// The class and every key of a path, in the server's order.
std::string KeyText(const cim::ObjectPath& path) {
  std::string text = path.className;
  for (const cim::KeyBinding& key : path.keys) {
    text += " " + key.name + "=";
    for (const cim::Scalar& s : key.value.elements) text += s.str.empty() ? std::to_string(s.u) : s.str;
  }
  return text;
}

// What the readers found wrong, by kind, and how many reads they made.
struct Tally {
  std::mutex lock;
  std::map<std::string, int> misses;
  std::atomic<int> reads{0};
  void Miss(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock);
    ++misses[what];
  }
  std::string Text() {
    std::lock_guard<std::mutex> hold(lock);
    std::ostringstream out;
    for (const auto& [what, count] : misses) out << "  " << count << " x " << what << "\n";
    return out.str();
  }
};

class StaticTargetReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  }

  std::unique_ptr<cimclient::Client> Connect() {
    auto client = std::make_unique<cimclient::Client>();
    client->ConnectLocal(host_->run.cimSocket);
    return client;
  }

  // A reader's connection, made again after one that a failure dropped; false (the failure
  // counted) when none could be made.
  bool Reconnect(std::unique_ptr<cimclient::Client>& client, Tally& tally) {
    if (client && client->IsConnected()) return true;
    try {
      client = Connect();
      return true;
    } catch (const cim::Error& e) {
      tally.Miss(std::string("connection: ") + e.what());
      return false;
    }
  }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
};

TEST_F(StaticTargetReaders, EveryExistingInstanceIsFoundBesideTheWriter) {
  // The instances that exist before the writer starts; the writer touches none of them.
  std::map<std::string, std::vector<cim::ObjectPath>> existing;
  {
    auto client = Connect();
    for (const std::string& cls : kClasses) {
      existing[cls] = client->EnumerateInstanceNames(qvue2e::kCimNamespace, cls);
      ASSERT_FALSE(existing[cls].empty()) << cls;
    }
  }
  ASSERT_GE(existing["QARN_iSCSITargetProtocolEndpoint"].size(), 3u);

  std::atomic<bool> writing{true};
  Tally tally;
  std::vector<std::string> writerFailures;
  std::thread writer([&] {
    try {
      auto client = Connect();
      const cim::ObjectPath service = qvue2e::CimService(*client, "QARN_iSCSIConfigurationService");
      for (int i = 0; i < kWriterPairs && writerFailures.empty(); ++i) {
        const std::string name = "iqn.2026-12.com.example:pwtest.s" + std::to_string(i);
        std::vector<cim::ParamValue> out;
        const cim::Value added =
            client->InvokeMethod(qvue2e::kCimNamespace, service, "AddStaticTarget",
                                 {{"TargetName", cim::Value::FromString(name)},
                                  {"TargetAlias", cim::Value::FromString("")},
                                  {"Address", cim::Value::FromString("192.168.50.78")},
                                  {"Socket", cim::Value::FromUnsigned(cim::Type::Uint32, 3260)}},
                                 out);
        const cim::Value removed = client->InvokeMethod(qvue2e::kCimNamespace, service, "RemoveStaticTarget",
                                                        {{"TargetName", cim::Value::FromString(name)}}, out);
        for (const auto& [what, answer] : {std::pair<const char*, const cim::Value*>{"AddStaticTarget", &added},
                                           {"RemoveStaticTarget", &removed}})
          if (answer->isNull || answer->elements.empty() || answer->elements[0].u != 0)
            writerFailures.push_back(std::string(what) + " of " + name + " answered " + qvue2e::CimText(*answer));
      }
    } catch (const cim::Error& e) {
      writerFailures.push_back(std::string("the writer met CIM error ") + std::to_string(e.code()) + ": " + e.what());
    }
    writing = false;
  });

  std::vector<std::thread> readers;
  for (int r = 0; r < kGetters; ++r)
    readers.emplace_back([&, r] {
      std::unique_ptr<cimclient::Client> client;
      for (size_t n = r; writing; ++n) {
        if (!Reconnect(client, tally)) continue;
        const std::string& cls = kClasses[n % kClasses.size()];
        const std::vector<cim::ObjectPath>& paths = existing[cls];
        const cim::ObjectPath& path = paths[(n / kClasses.size()) % paths.size()];
        try {
          client->GetInstance(qvue2e::kCimNamespace, path);
        } catch (const cim::Error& e) {
          tally.Miss("GetInstance " + KeyText(path) + ": CIM error " + std::to_string(e.code()));
        }
        ++tally.reads;
      }
    });
  for (int r = 0; r < kListers; ++r)
    readers.emplace_back([&, r] {
      std::unique_ptr<cimclient::Client> client;
      for (size_t n = r; writing; ++n) {
        if (!Reconnect(client, tally)) continue;
        const std::string& cls = kClasses[n % kClasses.size()];
        std::set<std::string> listed;
        try {
          for (const cim::ObjectPath& p : client->EnumerateInstanceNames(qvue2e::kCimNamespace, cls))
            listed.insert(KeyText(p));
        } catch (const cim::Error& e) {
          tally.Miss("EnumerateInstanceNames " + cls + ": CIM error " + std::to_string(e.code()));
        }
        for (const cim::ObjectPath& p : existing[cls])
          if (!listed.count(KeyText(p))) tally.Miss("listing without " + KeyText(p));
        ++tally.reads;
      }
    });
  writer.join();
  for (std::thread& t : readers) t.join();

  std::cout << tally.reads.load() << " reads beside " << kWriterPairs << " additions and removals\n";
  EXPECT_TRUE(writerFailures.empty()) << ::testing::PrintToString(writerFailures);
  EXPECT_GT(tally.reads.load(), 0);
  EXPECT_EQ(tally.Text(), "") << "in " << tally.reads.load() << " reads beside " << kWriterPairs
                              << " additions and removals";
}

}  // namespace
}  // namespace static_target_readers
