// The process entry: hands the provider factory to the plugin server.
#include "ferrox/provider.h"
#include "tfplugin/Serve.h"

int main() { return tfplugin::Serve(tfplugin::ServeOpts{.ProviderFunc = ferrox::Provider}); }
