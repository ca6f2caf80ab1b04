// The host's initiator name in open-iscsi's "/etc/iscsi/initiatorname.iscsi": read by the value
// of its "InitiatorName" key, replaced atomically.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/iscsi/iscsi_adapter.h"
#include "src/common/sysroot/host_file.h"
#include "core/iscsi/iscsi_input_checks.h"
#include "core/iscsi/open_iscsi_commands.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_action_ids.h"
#include "core/api/qvu_exception.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "src/common/sysroot/replace_file.h"
#include "src/common/text/iscsi_name_case.h"
#include "core/api/qvu_layer_codes.h"

namespace {

const char kInitiatorFile[] = "/etc/iscsi/initiatorname.iscsi";

// The last "InitiatorName=" value of the file; comment lines and other keys (the alias) are not
// the name. False when the file cannot be opened.
bool ReadInitiatorName(std::string& name, bool& found) {
  std::string content;
  if (!qvu::ReadHostFile(qvu::SysPath(kInitiatorFile), content)) return false;
  found = false;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    const std::string text = openiscsi::Trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    const size_t equals = text.find('=');
    if (equals == std::string::npos || openiscsi::Trimmed(text.substr(0, equals)) != "InitiatorName") continue;
    name = openiscsi::Trimmed(text.substr(equals + 1));
    found = true;
  }
  return true;
}

// A temporary file of its own per write, renamed over the old file: writers running at the same
// time never share one, and a reader sees the old name or the new one.
int WriteInitiatorFile(const std::string& content) {
  return qvu::ReplaceFile(qvu::SysPath(kInitiatorFile), content, 0644);
}

}  // namespace

std::wstring iSCSIAdapter::GetInitiatorName() {
  std::string name;
  bool found = false;
  ReadInitiatorName(name, found);
  return found ? QVU_ConvertToWstring(name) : std::wstring();
}

int iSCSIAdapter::iSCSIGetInitiatorLogin(void*, void* output) {
  auto* login = static_cast<_iScsiInitiatorLogin_*>(output);
  std::string name;
  bool found = false;
  if (!ReadInitiatorName(name, found)) throw QVUException(QVU_ERR_INITIATOR_UNREADABLE);
  if (!found) return QVU_ERR_INITIATOR_UNREADABLE;
  if (login) login->InitiatoriScsiName = name;
  return 0;
}

int iSCSIAdapter::iSCSISetInitiatorLoginOptions(void* input, void*) {
  const auto* login = static_cast<const _iScsiInitiatorLogin_*>(input);
  // Written in the normal form of an iSCSI name, as every road writes it: the same name typed in
  // capitals is taken and stored folded.
  const std::string name = qvu::FoldedIscsiName(login ? login->InitiatoriScsiName : std::string());
  if (!iscsicheck::IsTargetName(name)) throw QVUException(QVU_ERR_INITIATOR_NAME_INVALID, QVU_ConvertToWstring(name));
  const int error = WriteInitiatorFile("InitiatorName=" + name + "\n");
  if (error != 0) {
    // The folder as this run names it: a simulated run's lies under its root.
    const std::string file = qvu::SysPath(kInitiatorFile);
    throw QVUException(GetErrorMessage(error), QVU_ERR_INITIATOR_NOT_SAVED, QVU_ConvertToWstring(name))
        .WithActionOf(QVU_ACTION_INITIATOR_FOLDER, QVU_ConvertToWstring(file.substr(0, file.rfind('/'))));
  }
  return 0;
}
