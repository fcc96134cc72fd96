#include "tfplugin/GrpcThreads.h"

#include <grpc/support/cpu.h>
#include <sched.h>

namespace tfplugin {

void UseGrpcThreads() {}

}  // namespace tfplugin

// gRPC's own definitions (the library's cpu_linux) are left out of the link by these, in the
// static release binary as in the dynamically linked one (whose libraries call the executable's).
extern "C" unsigned gpr_cpu_num_cores(void) { return tfplugin::kGrpcCores; }

extern "C" unsigned gpr_cpu_current_cpu(void) {
  int cpu = sched_getcpu();
  return cpu < 0 ? 0 : static_cast<unsigned>(cpu) % tfplugin::kGrpcCores;
}
