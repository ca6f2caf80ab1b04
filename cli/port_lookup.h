#pragma once
// The port id word of a command, looked up once for every command before its handler reads,
// asks or sends anything: a dialogue or a question about an id that names no port would ask
// for answers that can only be thrown away.
namespace qvucli {

struct CommandContext;

// True (after saying why) when the command names a port by its id word and the id names no port
// of the host, or a port of the other kind (an FCoE port's WWN to an -iscsi command, an iSCSI
// port's MAC to an -fcoe command). A lookup the core cannot answer refuses nothing: the command
// then meets the core's own answer.
bool PortIdRefused(const CommandContext& context);

}  // namespace qvucli
