#pragma once
// open-iscsi's sessions change outside the provider too (iscsiadm run by the CLI or by hand): the
// session views notice it by a stamp of the session class folder.
#include <string>

namespace storage {

// Each entry of `folder` as its name, inode and change time, in name order; empty when the
// folder cannot be read. A session ended, a new one, or one re-made under a freed number each
// give another stamp.
std::string SessionListStamp(const std::string& folder);

}  // namespace storage
