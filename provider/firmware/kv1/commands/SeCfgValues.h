#pragma once
// Value helpers of the board-configuration editor: range notice, value names, the dual-port
// gate and the Wake-on-LAN speed rule.
#include <cstdint>

// "Range is 0..%d" through the pause; its answer.
int show_Range(unsigned flags, unsigned maximum);
const char* enableStr(unsigned value);
const char* yesStr(unsigned value);
// 1 in *dual on dual-port NICs (0); otherwise 0 and the pause's answer to the notice.
int IsDualPort(int* dual);
// *refuse is 1 when both ports' Wake-on-LAN would run at 100 Mb/s on a NIC design and the user
// did not accept it; the question's nonzero answer, else 0. `words`: both ports' feature words.
int illegalWoLSetting(int* refuse, const uint32_t words[2]);
