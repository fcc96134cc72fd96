// Debug mode: the provider started by hand (`terraform-provider-ferrox -debug`, for instance
// under a debugger) instead of by Terraform. It serves protocol 5 without the magic-cookie
// check and without TLS on a unix socket in a private directory (TCP on 127.0.0.1 when no
// socket can be made), prints the TF_REATTACH_PROVIDERS value that makes Terraform use this
// process instead of starting its own, and serves every Terraform command run with that value
// until it is interrupted (Ctrl-C or SIGTERM). Its standard output and standard error stay the
// terminal's, so the provider's own lines show there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tfplugin/Serve.h"

namespace tfplugin {

// What the command line asks for: no arguments (Terraform starting the plugin), `-debug`
// (or `--debug`), `-h`/`--help`, or anything else (a usage error).
enum class Mode { Plugin, Debug, Help, Usage };
Mode ModeOf(const std::vector<std::string>& args);

// The usage text, naming the program.
std::string UsageText(std::string_view program);

// The JSON value of TF_REATTACH_PROVIDERS for one provider served at `network`/`address`.
std::string ReattachValue(std::string_view providerAddress, std::string_view network,
                          std::string_view address, long pid);

// The text printed when debug mode serves: how to attach Terraform, with the value quoted for a
// POSIX shell.
std::string ReattachInstructions(const std::string& reattachValue);

// Serves in debug mode until SIGINT or SIGTERM; returns the process exit status.
int ServeDebug(const ServeOpts& opts, const std::string& providerAddress);

}  // namespace tfplugin
