#include "ferrox/provider.h"

#include "client/Session.h"
#include "client/Stop.h"
#include "ferrox/config.h"
#include "ferrox/resource_ferrox_ethernet.h"
#include "ferrox/resource_ferrox_rib_route.h"
#include "ferrox/resource_ferrox_server.h"
#include "ferrox/resource_ferrox_service_group.h"
#include "ferrox/resource_ferrox_virtual_server.h"

namespace ferrox {

namespace {

// A resource operation whose exchanges run in the client value's session.
sdk::CrudFunc inSession(sdk::CrudFunc operation) {
  if (!operation) return operation;
  return [operation](sdk::ResourceData& d, const sdk::Meta& meta) {
    client::SessionScope scope(clientOf(meta).Session);
    return operation(d, meta);
  };
}

}  // namespace

sdk::Provider Provider() {
  sdk::Provider p;
  p.schema = {
      {"address", sdk::String()
                      .Required()
                      .Description("Domain name/IP of the FERROX")
                      .EnvDefault("FERROX_HOST")},
      {"username", sdk::String()
                       .Required()
                       .Description("Username with API access to the FERROX")
                       .EnvDefault("FERROX_USER")},
      {"password", sdk::String()
                       .Required()
                       .Description("The user's password")
                       .EnvDefault("FERROX_PASSWORD")
                       .Sensitive()},
  };
  p.resources["ferrox_virtual_server"] = resourceVirtualServer();
  p.resources["ferrox_service_group"] = resourceServiceGroup();
  p.resources["ferrox_server"] = resourceServer();
  p.resources["ferrox_ethernet"] = resourceEthernet();
  p.resources["ferrox_rib_route"] = resourceRibRoute();
  for (auto& [type, resource] : p.resources) {
    resource.create = inSession(resource.create);
    resource.read = inSession(resource.read);
    resource.update = inSession(resource.update);
    resource.destroy = inSession(resource.destroy);
  }
  p.configure = providerConfigure;
  p.stop = client::StopExchanges;  // requests not yet sent are not sent
  return p;
}

nlohmann::json toWireJson(const sdk::Value& v) {
  if (v.isNull() || !v.isKnown()) return nullptr;
  switch (v.type().kind()) {
    case sdk::Type::Kind::String:
      return v.asString();
    case sdk::Type::Kind::Number:
      if (v.asNumber().isInt64()) return v.asNumber().int64();
      return v.asNumber().toDouble();
    case sdk::Type::Kind::Bool:
      return v.asBool();
    case sdk::Type::Kind::List:
    case sdk::Type::Kind::Set: {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& e : v.elements()) out.push_back(toWireJson(e));
      return out;
    }
    case sdk::Type::Kind::Map:
    case sdk::Type::Kind::Object: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [k, e] : v.attributes()) {
        std::string key = k;
        for (char& c : key) {
          if (c == '_') c = '-';
        }
        out[key] = toWireJson(e);
      }
      return out;
    }
    default:
      return nullptr;
  }
}

sdk::ConfigureResult providerConfigure(const sdk::ResourceData& d) {
  Config config;
  config.Address = d.GetString("address");
  config.Username = d.GetString("username");
  config.Password = d.GetString("password");
  return config.Client();
}

}  // namespace ferrox
