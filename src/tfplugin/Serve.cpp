#include "tfplugin/Serve.h"

#include <cstdio>

namespace tfplugin {

// Placeholder until the gRPC layer lands.
int Serve(const ServeOpts&) {
  std::fputs(
      "This binary is a plugin. These are not meant to be executed directly.\n"
      "Please execute the program that consumes these plugins, which will\n"
      "load any plugins automatically\n",
      stderr);
  return 1;
}

}  // namespace tfplugin
