// How many threads gRPC starts in the plugin. gRPC sizes its pools by the machine's cores (an
// event-engine worker per core, and more), as a server of many clients would need; a plugin has
// one client, Terraform, whose calls each run on a thread of the synchronous server (that pool
// grows with the calls in flight, whatever the cores). So the plugin reports kGrpcCores cores to
// gRPC: gRPC asks through its public gpr_cpu_num_cores(), which the plugin defines
// (GrpcThreads.cpp), and the definition is linked in as long as Serve calls UseGrpcThreads().
#pragma once

namespace tfplugin {

inline constexpr unsigned kGrpcCores = 2;

// Called before grpc_init; keeps the definition in the binary.
void UseGrpcThreads();

}  // namespace tfplugin
