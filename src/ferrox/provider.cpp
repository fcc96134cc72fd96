/*
 * Builds the provider definition in three steps: the settings schema, the tables of resources and
 * data sources keyed by type name, and a final pass that wraps the callbacks in those tables so
 * that they run in the client value's session. The client value comes from providerConfigure,
 * which copies the settings into a Config, lets it produce the meta and then adds the refresh
 * choice; the wrapped operations get it back through clientOf(meta). The wrapping has to follow
 * the registrations, because it only reaches entries already in the tables. toWireJson stands
 * apart and serves mapEntity, which fills wire records from nested blocks.
 */
#include "ferrox/provider.h"

#include "client/Http.h"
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
  // An absent operation stays absent; wrapped, it would look present and fail only when called.
  if (!operation) return operation;
  return [operation](sdk::ResourceData& d, const sdk::Meta& meta) {
    // The scope is a named local so that it lasts until the operation has returned, or thrown; an
    // unnamed temporary would end before the next line ran.
    client::SessionScope scope(clientOf(meta).Session);
    return operation(d, meta);
  };
}

}  // namespace

sdk::Provider Provider() {
  sdk::Provider p;
  p.schema = {
      {"address", sdk::String()
                      .Optional()
                      .Description("Domain name/IP of the FERROX")
                      .EnvDefault("FERROX_HOST")},
      {"username", sdk::String()
                       .Optional()
                       .Description("Username with API access to the FERROX")
                       .EnvDefault("FERROX_USER")},
      {"password", sdk::String()
                       .Optional()
                       .Description("The user's password")
                       .EnvDefault("FERROX_PASSWORD")
                       .Sensitive()},
      // Trust and connection settings; the address, username and password are optional in the
      // schema so that Terraform never prompts for them: configuration names the environment
      // variables of those that are missing.
      {"ca_certificate",
       sdk::String()
           .Optional()
           .Description("PEM text of the CA certificate(s) trusted for this device, in addition "
                        "to the system's roots")
           .EnvDefault("FERROX_CA_CERTIFICATE")},
      {"tls_server_name",
       sdk::String()
           .Optional()
           .Description("The name the device's certificate must hold, when it does not hold the "
                        "address")
           .EnvDefault("FERROX_TLS_SERVER_NAME")},
      {"insecure",
       sdk::Bool()
           .Optional()
           .Description("Do not verify the device's certificate (a warning on every run)")
           .EnvDefault("FERROX_INSECURE")},
      {"request_timeout",
       sdk::Int()
           .Optional()
           .Description("Seconds an exchange may wait to connect and for each part of the reply")
           .EnvDefault("FERROX_REQUEST_TIMEOUT")},
      {"max_retries",
       sdk::Int()
           .Optional()
           .Description("Further attempts of a request that failed in a way another attempt may "
                        "mend (default 0)")
           .EnvDefault("FERROX_MAX_RETRIES")},
      {"refresh_from_device",
       sdk::Bool().Description(
           "Whether a refresh reads each object's settings from the device and shows changes made "
           "there (true when not set); false only checks that each object still exists")},
  };
  // The keys are the type names that configurations and recorded states use, so renaming one cuts
  // existing objects off from their resource.
  p.resources["ferrox_virtual_server"] = resourceVirtualServer();
  p.resources["ferrox_service_group"] = resourceServiceGroup();
  p.resources["ferrox_server"] = resourceServer();
  p.resources["ferrox_ethernet"] = resourceEthernet();
  p.resources["ferrox_rib_route"] = resourceRibRoute();
  p.dataSources["ferrox_virtual_server"] = dataSourceVirtualServer();
  p.dataSources["ferrox_service_group"] = dataSourceServiceGroup();
  p.dataSources["ferrox_server"] = dataSourceServer();
  p.dataSources["ferrox_rib_route"] = dataSourceRibRoute();
  // Bound by reference, since wrapping a copy would leave the table unchanged. Hooks such as
  // validate and identity are not wrapped: they take a configuration value and no meta that could
  // supply a session.
  for (auto& [type, resource] : p.resources) {
    resource.create = inSession(resource.create);
    resource.read = inSession(resource.read);
    resource.update = inSession(resource.update);
    resource.destroy = inSession(resource.destroy);
    if (resource.importState) resource.importState = inSession(resource.importState);
  }
  for (auto& [type, dataSource] : p.dataSources) dataSource.read = inSession(dataSource.read);
  p.configure = providerConfigure;
  p.stop = client::StopExchanges;  // requests not yet sent are not sent
  // Requests already sent are answered within the exchanges' deadline.
  p.stopGrace = [] { return std::chrono::seconds(client::LongestExchangeSeconds()); };
  return p;
}

// Recurses through lists and objects and renames keys on the way: an object with
// alternate_server_port = 80 becomes {"alternate-server-port": 80}. An unknown value gives null
// just as a null one does, so the caller cannot tell them apart.
nlohmann::json toWireJson(const sdk::Value& v) {
  if (v.isNull() || !v.isKnown()) return nullptr;
  switch (v.type().kind()) {
    case sdk::Type::Kind::String:
      return v.asString();
    case sdk::Type::Kind::Number:
      // Whole numbers stay integers, so 80 is written as 80 and not 80.0; fractions and numbers
      // beyond 64 bits fall through to double and may be rounded.
      if (v.asNumber().isInt64()) return v.asNumber().int64();
      return v.asNumber().toDouble();
    case sdk::Type::Kind::Bool:
      return v.asBool();
    case sdk::Type::Kind::List:
    case sdk::Type::Kind::Set: {
      nlohmann::json out = nlohmann::json::array();
      // A null element still takes its place as a JSON null, so positions are kept.
      for (const auto& e : v.elements()) out.push_back(toWireJson(e));
      return out;
    }
    case sdk::Type::Kind::Map:
    case sdk::Type::Kind::Object: {
      nlohmann::json out = nlohmann::json::object();
      // Null attributes are written as keys with a null value, not left out. The keys of a map are
      // rewritten in the same way as attribute names.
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
  config.CACertificate = d.GetString("ca_certificate");
  config.TLSServerName = d.GetString("tls_server_name");
  sdk::Value insecure = d.Get("insecure");
  // Only an explicit true turns verification off; null and unknown both count as false, and they
  // are tested first so that asBool sees a real value.
  config.Insecure = insecure.isKnown() && !insecure.isNull() && insecure.asBool();
  config.RequestTimeout = d.GetInt("request_timeout");
  config.MaxRetries = d.GetInt("max_retries");
  sdk::ConfigureResult result = config.Client();
  const sdk::Value& refresh = d.Values().attr("refresh_from_device");
  // The pointer form of any_cast yields null instead of throwing when meta holds no Ferrox, so a
  // result without a client value is passed on as it is.
  if (Ferrox* client = std::any_cast<Ferrox>(&result.meta)) {
    // The pointer leads into result.meta, so this changes the value that is returned. The default
    // is the reverse of insecure: anything but an explicit false means true.
    client->RefreshFromDevice = refresh.isNull() || !refresh.isKnown() || refresh.asBool();
  }
  return result;
}

}  // namespace ferrox
