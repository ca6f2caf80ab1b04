// Login to a target (11), logout of some of its sessions (12) and removal of a static target (13)
// on a port. CHAP, digest and ImmediateData updates and the removal carry the port's iface and
// the target's portal, so the same target's records on other ports keep their settings.
#include <algorithm>
#include <filesystem>
#include <set>

#include "core/iscsi/iscsi_adapter.h"
#include "core/iscsi/iscsi_input_checks.h"
#include "core/iscsi/open_iscsi_commands.h"
#include "core/iscsi/open_iscsi_failures.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/api/qvu_layer_codes.h"
#include "src/common/iscsiadm/login_keys.h"
#include "src/common/tcpip/tcpip_limits.h"
#include "src/common/iscsiadm/node_records.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace {

using openiscsi::After;
using openiscsi::AuthText;
using openiscsi::Iscsiadm;
using namespace iscsicheck;

// Why the login is refused, naming the setting and its bound; empty when it is taken.
std::string LoginFault(const _IscsiTargetLogin_& in) {
  using tcpiplimits::Refusal;
  if (HasControlCharacters(in.TargetName) || !IsTargetName(in.TargetName))
    return Refusal("Target name", in.TargetName, "give an iqn., eui. or naa. name of at most 223 characters");
  if (std::string fault = PortalFault(in.PortalIPAddress, in.PortalPortNumber); !fault.empty()) return fault;
  if (!in.ImmediateData.empty() && (HasControlCharacters(in.ImmediateData) || !IsYesNo(in.ImmediateData)))
    return Refusal("ImmediateData", in.ImmediateData, "give Yes or No");
  return LoginOptionsFault(in.Login);
}

// The session ids as the caller listed them, comma-separated.
std::string Joined(const std::list<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : ",") + id;
  return text;
}

// The id of a session of `target` through `portal` ("address:port") on `iface`, empty without
// one: a further session opens over that session's record, the one this login's settings go to.
std::string SessionThrough(const std::string& target, const std::string& portal, const std::string& iface) {
  bool inTarget = false, throughPortal = false, onIface = false;
  for (const std::string& line : qvu::SplitLines(Iscsiadm({"-m", "session", "-P", "3"}, true).output)) {
    if (line.find("Target:") != std::string::npos) {
      inTarget = openiscsi::SessionTarget(line) == target;
      throughPortal = onIface = false;
    } else if (line.find("Persistent Portal:") != std::string::npos) {
      const std::string shown = openiscsi::Trimmed(After(line, ':'));
      throughPortal = shown.substr(0, shown.rfind(',')) == portal;
    } else if (line.find("Iface Name:") != std::string::npos) {
      onIface = openiscsi::Trimmed(After(line, ':')) == iface;
    } else if (inTarget && throughPortal && onIface && line.find("SID:") != std::string::npos) {
      const std::string id = openiscsi::Trimmed(After(line, ':'));
      if (openiscsi::IsDecimal(id)) return id;
    }
  }
  return "";
}

// The portal words of a static target's new record: with the portal group tag of the target's
// folder of records at that portal where it has one (found by discovery, or made through another
// port's iface), so that the record joins the folder. Made without the tag it would be the
// portal's record file beside the folder, which open-iscsi's next walk of the portal without an
// iface (the start modes a removal of persistent logins sets) or a deletion in the folder takes
// away, and which a static login of another port there would replace.
std::string NewRecordPortal(const std::string& target, const std::string& address, const std::string& port) {
  // Red Hat's open-iscsi keeps its records below /var/lib/iscsi, the others below /etc/iscsi.
  std::error_code ec;
  const bool redHat = std::filesystem::exists(qvu::SysPath("/etc/redhat-release"), ec);
  const long tag = qvu::noderecords::FolderTag(qvu::SysPath(redHat ? "/var/lib/iscsi/nodes" : "/etc/iscsi/nodes"),
                                               target, address, static_cast<uint16_t>(std::stoul(port)));
  const std::string portal = Portal(address, port);
  return tag == qvu::noderecords::kNoTag ? portal : portal + "," + std::to_string(tag);
}

// Writes back the login keys as the record held them before this login; false when iscsiadm
// refused the write-back.
bool RestoreLoginKeys(const std::vector<std::string>& record, const qvu::loginkeys::Keys& held) {
  const std::vector<std::string> keys = qvu::loginkeys::WriteBackWords(held);
  if (keys.empty()) return true;
  std::vector<std::string> back = record;
  back.push_back("--op=update");
  back.insert(back.end(), keys.begin(), keys.end());
  if (Iscsiadm(back).ok()) return true;
  QVU_Log(L"The record's earlier login settings could not be written back.");
  return false;
}

// The authentication the login tries: its own CHAP, or else whatever the record holds, which
// open-iscsi logs in with when the login writes no CHAP keys.
std::wstring TriedAuth(const _iScsiLogin_& login, const qvu::loginkeys::Keys& held) {
  if (login.AuthMethod == "One-way CHAP" || login.AuthMethod == "Mutual CHAP") return AuthText(login);
  const std::string kept = qvu::loginkeys::HeldAuthMethod(held);
  return kept == "None" ? AuthText(login) : W(kept + " from the target's record");
}

// One login's steps, from reading the port's record of the target to the session: what the record
// held before (what a login that opens no session gives back), and the errors that name the login
// (its target, the authentication it tried, its portal, the initiator and the port).
struct LoginSteps {
  LoginSteps(iSCSIAdapter& adapter, _IscsiTargetLogin_& login, const std::string& portAddress,
             const std::string& portLink)
      : port(adapter), in(login), address(portAddress), link(portLink) {}

  iSCSIAdapter& port;
  _IscsiTargetLogin_& in;
  const std::string& address;  // the port's address and link state, as the errors show them
  const std::string& link;
  std::string iface, portal;
  std::vector<std::string> record;  // the iscsiadm words that name the record: target, iface, portal
  bool further = false;             // a session of the target through that portal is open already
  qvu::ProcessResult held;          // the record shown, secrets included, before this login wrote
  qvu::loginkeys::Keys before;
  std::wstring auth;                // the authentication the login tries
  bool made = false;                // the record was made for this login
  std::string over;                 // the open session a further one opens over

  QVUException Error(unsigned long code, const std::wstring& why = {}) {
    return QVUException(why, code, W(in.TargetName), auth, W(in.PortalIPAddress), W(in.PortalPortNumber),
                        port.GetInitiatorName(), W(address), W(link));
  }

  // The record as it is before this login writes anything, and whether the login is a further
  // session (a target already logged in through that portal takes one only with Multipath).
  void ReadRecord() {
    iface = openiscsi::IfaceName(PortMAC);
    portal = Portal(in.PortalIPAddress, in.PortalPortNumber);
    further = TargetConnectionState(in.TargetName, PortMAC, in.PortalIPAddress) == 1;
    record = {"-m", "node", "-T", in.TargetName, "-I", iface, "-p", portal};
    std::vector<std::string> show = record;
    show.push_back("-S");
    held = Iscsiadm(show);
    before = held.ok() ? qvu::loginkeys::HeldLoginKeys(held.output) : qvu::loginkeys::Keys{};
    auth = TriedAuth(in.Login, before);
  }

  // A static target's record is made for this login only when iscsiadm found none: "--op new"
  // over one that is there would set every key of it back to open-iscsi's defaults, and the
  // clean-up of a failed login would delete a record that was there before it.
  void MakeRecordIfNone() {
    made = in.Manual && !further && held.exitStatus == openiscsi::kNoObjectsFound;
    if (!made) return;
    const std::vector<std::string> create{"-m", "node", "-T", in.TargetName, "-I", iface, "-p",
                                          NewRecordPortal(in.TargetName, in.PortalIPAddress, in.PortalPortNumber),
                                          "--op", "new"};
    const qvu::ProcessResult result = Iscsiadm(create);
    if (!result.ok())
      throw QVUException(openiscsi::IscsiadmFailure(result.exitStatus), QVU_ERR_TARGET_RECORD_NOT_MADE, W(in.TargetName),
                         W(in.PortalIPAddress), W(in.PortalPortNumber), port.GetInitiatorName(), W(address), W(link));
  }

  // A login that fails, a setting its record did not take included, takes back the record it
  // made, found by target, portal and iface: the target's records at other portals or on other
  // ifaces (a working one, one with a session) are not this login's. A record that was there gets
  // back what it held, and the answer says which; it stays the failed login either way.
  QVUException Failed(std::wstring why) {
    if (!why.empty() && why.back() != L'.') why += L'.';
    if (made) {
      std::vector<std::string> remove = record;
      remove.insert(remove.end(), {"-o", "delete"});
      const qvu::ProcessResult removed = Iscsiadm(remove);
      why += removed.ok() ? L" The record made for this login was removed."
                          : L" The record made for this login could not be removed: " +
                                openiscsi::IscsiadmFailure(removed.exitStatus) + L".";
    } else if (held.ok()) {
      why += RestoreLoginKeys(record, before)
                 ? L" The target's record keeps the settings it held before this login."
                 : L" The target's record could not be given back all the settings it held before this login.";
    }
    return Error(QVU_ERR_LOGIN_FAILED, why);
  }

  // The login's CHAP, digests and ImmediateData into the record; settings the record did not take
  // make no login as asked.
  void WriteSettings() {
    const _iScsiLogin_& l = in.Login;
    std::vector<std::string> update = record;
    update.push_back("--op=update");
    if (l.AuthMethod == "One-way CHAP" || l.AuthMethod == "Mutual CHAP") {
      std::vector<std::string> chap = update;
      chap.insert(chap.end(), {"-n", "node.session.auth.authmethod", "-v", "CHAP", "-n", "node.session.auth.username",
                               "-v", l.TargetCHAPName, "-n", "node.session.auth.password", "-v", l.TargetSecret});
      if (l.AuthMethod == "Mutual CHAP")
        chap.insert(chap.end(), {"-n", "node.session.auth.username_in", "-v", l.InitiatorCHAPName, "-n",
                                 "node.session.auth.password_in", "-v", l.InitiatorSecret});
      const qvu::ProcessResult set = Iscsiadm(chap);
      if (!set.ok()) throw Failed(openiscsi::IscsiadmFailure(set.exitStatus));
    }
    if (in.Login.HeaderDigest.empty()) in.Login.HeaderDigest = "None";
    if (in.Login.DataDigest.empty()) in.Login.DataDigest = "None";
    std::vector<std::string> settings = update;
    if (!in.ImmediateData.empty())
      settings.insert(settings.end(), {"-n", "node.session.iscsi.ImmediateData", "-v", in.ImmediateData});
    // A login of this road starts again at boot: open-iscsi logs in at start the records whose
    // node start mode (or connection start mode) is automatic, and a record whose other key still
    // says manual would be taken by a manual login-all as well, so both say automatic. Digests not
    // asked for are written off ("None"): one an earlier login wrote would stay on otherwise.
    settings.insert(settings.end(), {"-n", "node.conn[0].iscsi.HeaderDigest", "-v", OpenIscsiDigest(l.HeaderDigest),
                                     "-n", "node.conn[0].iscsi.DataDigest", "-v", OpenIscsiDigest(l.DataDigest), "-n",
                                     "node.startup", "-v", "automatic", "-n", "node.conn[0].startup", "-v", "automatic"});
    const qvu::ProcessResult set = Iscsiadm(settings);
    if (!set.ok()) throw Failed(openiscsi::IscsiadmFailure(set.exitStatus));
  }

  // The record now holds what was asked, and open-iscsi reads it at each login: the first session
  // logs the record in, a further one is a new session over an open one's record (sessions
  // already open keep what they negotiated).
  int OpenSession() {
    if (further) {
      const size_t sessions = GetTargetSessionList(in.TargetName, PortMAC);
      const qvu::ProcessResult opened = Iscsiadm({"--mode", "session", "-r", over, "--op", "new"});
      if (opened.ok() && GetTargetSessionList(in.TargetName, PortMAC) > sessions) return 0;
      throw Failed(opened.ok() ? L"iscsiadm reported the new session, but the port shows no further session to the target"
                               : openiscsi::IscsiadmFailure(opened.exitStatus));
    }
    std::vector<std::string> login = record;
    login.push_back("-l");
    const qvu::ProcessResult loggedIn = Iscsiadm(login);
    if (loggedIn.ok() && TargetConnectionState(in.TargetName, PortMAC, "") == 1) return 0;
    throw Failed(loggedIn.ok() ? L"iscsiadm reported the login, but the port shows no session to the target"
                               : openiscsi::IscsiadmFailure(loggedIn.exitStatus));
  }
};

}  // namespace

int iSCSIAdapter::iSCSITargetLogin(_IscsiTargetLogin_* in, void*) {
  PortMAC = openiscsi::LowerCase(m_macAddress);
  if (!in) throw QVUException(QVU_ERR_LOGIN_WORDS_INVALID, L"", L"", L"", L"no login given");
  if (const std::string fault = LoginFault(*in); !fault.empty())
    throw QVUException(QVU_ERR_LOGIN_WORDS_INVALID, W(in->TargetName), W(in->PortalIPAddress),
                       W(in->PortalPortNumber), W(fault));
  LoginSteps login(*this, *in, m_ipAddress, m_linkStatus);
  login.ReadRecord();
  if (login.further && in->Login.Multipath != "Yes") throw login.Error(QVU_ERR_SESSION_EXISTS);
  login.MakeRecordIfNone();
  // A further session opens over an open session's record through this portal and iface: without
  // one, the asked settings would go to a record no new session reads, and nothing is changed.
  if (login.further) {
    login.over = SessionThrough(in->TargetName, login.portal, login.iface);
    if (login.over.empty() || !login.held.ok())
      throw login.Error(QVU_ERR_LOGIN_FAILED,
                        login.over.empty() ? L"No session of the target through that portal is on the port's iface, so a further session would not take this login's settings."
                                           : openiscsi::IscsiadmFailure(login.held.exitStatus));
  }
  login.WriteSettings();
  return login.OpenSession();
}

int iSCSIAdapter::iSCSITargetLogout(IscsiTargetLogoutDTO* in, void*) {
  PortMAC = openiscsi::LowerCase(m_macAddress);
  if (!in || in->TargetName.empty() || in->SessionIDs.empty() || !IsTargetName(in->TargetName))
    throw QVUException(QVU_ERR_LOGOUT_WORDS_INVALID, W(in ? in->TargetName : ""), std::wstring(in && !in->SessionIDs.empty() ? L"No" : L"Yes"));
  // Positions as numbers, each once, the highest first so the lower ones stay valid.
  std::set<unsigned long, std::greater<>> positions;
  for (const std::string& entry : in->SessionIDs) {
    if (openiscsi::IsDecimal(entry)) positions.insert(std::stoul(entry));
    else QVU_Log(L"Skipped a session position that is not a number: " + W(entry));
  }
  // A target without any session on this port is said to be so, whatever positions were given.
  if (TargetConnectionState(in->TargetName, PortMAC, "") != 1) throw NoSessionOnPort(in->TargetName);
  bool loggedOut = false;
  for (const unsigned long position : positions) {
    const std::string entry = std::to_string(position);
    if (TargetConnectionState(in->TargetName, PortMAC, "") != 1) {
      QVU_Log(L"The target is not connected. Supplied Values: Target Name - " + W(in->TargetName) +
              L" |Session ID - " + W(entry));
      continue;
    }
    const size_t count = GetTargetSessionList(in->TargetName, PortMAC);
    if (position >= count) continue;
    const qvu::ProcessResult out = Iscsiadm({"-m", "session", "-r", sessionmap[in->TargetName][position], "-u"});
    if (!out.ok())
      throw QVUException(openiscsi::IscsiadmFailure(out.exitStatus), QVU_ERR_LOGOUT_FAILED, W(in->TargetName), W(entry),
                         GetInitiatorName(), W(m_ipAddress), W(m_linkStatus));
    loggedOut = true;
  }
  if (!loggedOut) throw QVUException(QVU_ERR_NO_SESSION_THERE, W(in->TargetName), W(Joined(in->SessionIDs)));
  return 0;
}

int iSCSIAdapter::iSCSITargetRemove(char* name, void*) {
  const std::string target = name ? name : "";
  PortMAC = openiscsi::LowerCase(m_macAddress);
  if (!IsTargetName(target)) throw QVUException(QVU_ERR_TARGET_NAME_INVALID, W(target));
  const std::string iface = openiscsi::IfaceName(PortMAC);
  const qvu::ProcessResult record = Iscsiadm({"-m", "node", "-T", target, "-I", iface}, true);
  if (!record.ok()) throw openiscsi::NoRecordOfTarget(target, record);
  std::string address, port;
  bool isStatic = false;
  for (const std::string& line : qvu::SplitLines(record.output)) {
    if (openiscsi::LowerCase(line).find("node.discovery_type = static") != std::string::npos) isStatic = true;
    else if (line.find("node.conn[0].address") != std::string::npos) address = openiscsi::KeyValue(line);
    else if (line.find("node.conn[0].port") != std::string::npos) port = openiscsi::KeyValue(line);
  }
  if (!isStatic)
    throw QVUException(L"It was found by discovery: remove its portal instead.", QVU_ERR_TARGET_NOT_REMOVABLE, W(target),
                       GetInitiatorName(), W(m_ipAddress), W(m_linkStatus));
  if (TargetConnectionState(target, PortMAC, "") == 1)
    throw QVUException(L"It is logged in: log out of its sessions first.", QVU_ERR_TARGET_NOT_REMOVABLE, W(target), GetInitiatorName(),
                       W(m_ipAddress), W(m_linkStatus));
  std::vector<std::string> remove{"-m", "node", "-T", target, "-I", iface};
  if (IsAddress(address) && IsPort(port)) remove.insert(remove.end(), {"-p", Portal(address, port)});
  remove.insert(remove.end(), {"-o", "delete"});
  Iscsiadm(remove);
  return 0;
}
