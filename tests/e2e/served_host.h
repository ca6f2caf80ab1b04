#pragma once
// A test on a private copy of a simulated host served by a cimserver of its own, with a CIM client
// on the server's socket: the fixture of tests that change the host through one face and read it
// back through another.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/cimclient/cim_client.h"
#include "tests/e2e/e2e_harness.h"

namespace qvue2e {

class ServedHostTest : public ::testing::Test {
 protected:
  explicit ServedHostTest(std::string hostName = "default") : hostName_(std::move(hostName)) {}

  void SetUp() override {
    if (!CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<PrivateHost>(dir_, hostName_);
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    client_.ConnectLocal(host_->run.cimSocket);
  }

  // The server again, its library answering with `script` (a delay that holds a call, say; the
  // host's description written into the folder `name` of the working directory).
  void ServeWithScript(const std::string& name, const std::string& script) {
    client_.Disconnect();
    host_->server.reset();
    const SimHost scripted = WithScript(host_->run.host, dir_.path() / name, script);
    host_->server = std::make_unique<CimServer>(scripted, host_->run.cimSocket);
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    client_.ConnectLocal(host_->run.cimSocket);
  }

  // qvucli with these words, `input` on its standard input.
  RunResult Qvucli(const std::vector<std::string>& args, const std::string& input = "") {
    QvucliRun how = host_->run;
    how.input = input;
    return RunQvucli(dir_, how, args);
  }

  std::string hostName_;
  WorkDir dir_;
  std::unique_ptr<PrivateHost> host_;
  cimclient::Client client_;
};

}  // namespace qvue2e
