#pragma once
// hxmodel storage / hxmodel iscsi ...: the storage objects of the host, one line per object, and
// the change paths of the iSCSI model.

int RunStorageListing();
int RunIscsiCommand(int argc, char** argv);
