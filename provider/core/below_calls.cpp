/*
 * Lowers one Linux thread's nice value by its kernel thread id, not the process's.
 */
#include "provider/core/below_calls.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace below_calls {

void LowerThisThread() { setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kNice); }

}  // namespace below_calls
