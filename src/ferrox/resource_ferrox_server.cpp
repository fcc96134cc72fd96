#include "ferrox/resource_ferrox_server.h"

#include <string>

#include "ferrox/ferrox.h"
#include "ferrox/operations.h"
#include "ferrox/provider.h"
#include "util/customlogger.h"

namespace ferrox {
namespace {

const char* const kObject = "server";

std::string objectNamed(const std::string& name) { return std::string(kObject) + " " + name; }

sdk::SchemaMap samplingEnableSchema() { return {{"counters1", sdk::String()}}; }

sdk::SchemaMap alternatePortSchema() {
  return {
      {"alternate", sdk::Int()},
      {"alternate_name", sdk::String()},
      {"alternate_server_port", sdk::Int()},
  };
}

sdk::SchemaMap alternateServerSchema() {
  return {
      {"alternate", sdk::Int()},
      {"alternate_name", sdk::String()},
  };
}

sdk::SchemaMap portListSchema() {
  return {
      {"port_number", sdk::Int()},
      {"range", sdk::Int()},
      {"protocol", sdk::String()},
      {"action", sdk::String()},
      {"weight", sdk::Int()},
      {"conn_limit", sdk::Int()},
      {"conn_resume", sdk::Int()},
      {"no_ssl", sdk::Int()},
      {"support_http2", sdk::Int()},
      {"template_port", sdk::String()},
      {"template_server_ssl", sdk::String()},
      {"health_check", sdk::String()},
      {"health_check_disable", sdk::Int()},
      {"health_check_follow_port", sdk::Int()},
      {"follow_port_protocol", sdk::String()},
      {"rport_health_check_shared", sdk::String()},
      {"shared_rport_health_check", sdk::Int()},
      {"stats_data_action", sdk::String()},
      {"extended_stats", sdk::Int()},
      {"no_logging", sdk::Int()},
      {"user_tag", sdk::String()},
      {"uuid", sdk::String()},
      {"alternate_port", sdk::List(alternatePortSchema())},
      {"sampling_enable", sdk::List(samplingEnableSchema())},
  };
}

sdk::SchemaMap serverSchema() {
  return {
      {"name", sdk::String()},
      {"host", sdk::String()},
      {"fqdn_name", sdk::String()},
      {"resolve_as", sdk::String()},
      {"server_ipv6_addr", sdk::String()},
      {"ipv6", sdk::String()},
      {"external_ip", sdk::String()},
      {"action", sdk::String()},
      {"template_server", sdk::String()},
      {"health_check", sdk::String()},
      {"health_check_shared", sdk::String()},
      {"stats_data_action", sdk::String()},
      {"user_tag", sdk::String()},
      {"uuid", sdk::String()},
      {"health_check_disable", sdk::Int()},
      {"shared_partition_health_check", sdk::Int()},
      {"weight", sdk::Int()},
      {"slow_start", sdk::Int()},
      {"spoofing_cache", sdk::Int()},
      {"conn_limit", sdk::Int()},
      {"conn_resume", sdk::Int()},
      {"extended_stats", sdk::Int()},
      {"no_logging", sdk::Int()},
      {"port_list", sdk::List(portListSchema())},
      {"alternate_server", sdk::List(alternateServerSchema())},
      {"sampling_enable", sdk::List(samplingEnableSchema())},
  };
}

// One "port_list" entry under `prefix` ("port_list.0").
client::PortLists dataToPort(const sdk::ResourceData& d, const std::string& prefix) {
  auto str = [&](const char* attr) { return d.GetString(prefix + "." + attr); };
  auto num = [&](const char* attr) { return d.GetInt(prefix + "." + attr); };
  client::PortLists p;
  p.PortNumber = num("port_number");
  p.Range = num("range");
  p.Protocol = str("protocol");
  p.Action = str("action");
  p.Weight = num("weight");
  p.ConnLimit = num("conn_limit");
  p.ConnResume = num("conn_resume");
  p.NoSsl = num("no_ssl");
  p.SupportHTTP2 = num("support_http2");
  p.TemplatePort = str("template_port");
  p.TemplateServerSsl = str("template_server_ssl");
  p.HealthCheck = str("health_check");
  p.HealthCheckDisable = num("health_check_disable");
  p.HealthCheckFollowPort = num("health_check_follow_port");
  p.FollowPortProtocol = str("follow_port_protocol");
  p.RportHealthCheckShared = str("rport_health_check_shared");
  p.SharedRportHealthCheck = num("shared_rport_health_check");
  p.StatsDataAction = str("stats_data_action");
  p.ExtendedStats = num("extended_stats");
  p.NoLogging = num("no_logging");
  p.UserTag = str("user_tag");
  p.UUID = str("uuid");

  int64_t counters = d.GetInt(prefix + ".sampling_enable.#");
  p.Counters1.resize(static_cast<size_t>(counters));
  for (int64_t j = 0; j < counters; ++j) {
    mapEntity(d.Get(prefix + ".sampling_enable." + std::to_string(j)),
              p.Counters1[static_cast<size_t>(j)]);
  }
  int64_t alternates = d.GetInt(prefix + ".alternate_port.#");
  p.AlternateName.resize(static_cast<size_t>(alternates));
  for (int64_t j = 0; j < alternates; ++j) {
    mapEntity(d.Get(prefix + ".alternate_port." + std::to_string(j)),
              p.AlternateName[static_cast<size_t>(j)]);
  }
  return p;
}

}  // namespace

client::Server dataToServer(const sdk::ResourceData& d) {
  client::Server doc;
  client::ServerInstance& s = doc.Name;
  s.Name = d.GetString("name");
  s.Host = d.GetString("host");
  s.FqdnName = d.GetString("fqdn_name");
  s.ResolveAs = d.GetString("resolve_as");
  s.ServerIpv6Addr = d.GetString("server_ipv6_addr");
  s.Ipv6 = d.GetString("ipv6");
  s.ExternalIP = d.GetString("external_ip");
  s.Action = d.GetString("action");
  s.TemplateServer = d.GetString("template_server");
  s.HealthCheck = d.GetString("health_check");
  s.HealthCheckShared = d.GetString("health_check_shared");
  s.StatsDataAction = d.GetString("stats_data_action");
  s.UserTag = d.GetString("user_tag");
  s.UUID = d.GetString("uuid");
  s.HealthCheckDisable = d.GetInt("health_check_disable");
  s.SharedPartitionHealthCheck = d.GetInt("shared_partition_health_check");
  s.Weight = d.GetInt("weight");
  s.SlowStart = d.GetInt("slow_start");
  s.SpoofingCache = d.GetInt("spoofing_cache");
  s.ConnLimit = d.GetInt("conn_limit");
  s.ConnResume = d.GetInt("conn_resume");
  s.ExtendedStats = d.GetInt("extended_stats");
  s.NoLogging = d.GetInt("no_logging");

  int64_t ports = d.GetInt("port_list.#");
  for (int64_t i = 0; i < ports; ++i) {
    s.PortNumber.push_back(dataToPort(d, "port_list." + std::to_string(i)));
  }
  int64_t counters = d.GetInt("sampling_enable.#");
  for (int64_t i = 0; i < counters; ++i) {
    s.Counters1.push_back({d.GetString("sampling_enable." + std::to_string(i) + ".counters1")});
  }
  int64_t alternates = d.GetInt("alternate_server.#");
  for (int64_t i = 0; i < alternates; ++i) {
    std::string prefix = "alternate_server." + std::to_string(i);
    client::AlternateServer a;
    a.Alternate = d.GetInt(prefix + ".alternate");
    a.AlternateName = d.GetString(prefix + ".alternate_name");
    s.AlternateName.push_back(a);
  }
  return doc;
}

sdk::Diagnostics resourceServerCreate(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  auto& log = util::GetLoggerInstance();
  std::string name = d.GetString("name");
  log.Println("[INFO] Creating Server (Inside resourceServerCreate    " + name);
  client::Server doc = dataToServer(d);
  log.Println("[INFO] received V from method data to sg --" + doc.Name.Name);
  if (name.empty()) return missingAttribute("name", kObject);
  d.SetId(name);
  client::Outcome sent = client::PostServer(device.Token, doc, device.Host);
  return finishWrite(Write::Create, d, sent, objectNamed(name),
                     [&] { return resourceServerRead(d, meta); });
}

sdk::Diagnostics resourceServerUpdate(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  auto& log = util::GetLoggerInstance();
  std::string name = d.GetString("name");
  log.Println("[INFO] Modifying server   (Inside resourceServerUpdate    " + name);
  client::Server doc = dataToServer(d);
  log.Println("[INFO] received V from method data to sg --" + doc.Name.Name);
  if (name.empty()) return missingAttribute("name", kObject);
  d.SetId(name);
  client::Outcome sent = client::PutServer(device.Token, name, doc, device.Host);
  return finishWrite(Write::Update, d, sent, objectNamed(name),
                     [&] { return resourceServerRead(d, meta); });
}

sdk::Diagnostics resourceServerRead(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] Reading Server (Inside resourceServerRead)");
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  std::string id = d.Id();
  log.Println("[INFO] Fetching service Read" + id);
  client::Fetched<client::Server> got = client::GetServer(device.Token, id, device.Host);
  // No server document, or the device does not know the name.
  if (!got.record || got.outcome.notFound()) log.Println("[INFO] No server found " + id);
  return finishRead(d, got.outcome, objectNamed(id));
}

sdk::Diagnostics resourceServerDelete(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  std::string id = d.Id();
  util::GetLoggerInstance().Println("[INFO] Deleting server (Inside resourceServerDelete) " + id);
  client::Outcome deleted = client::DeleteServer(device.Token, id, device.Host);
  if (!isGone(deleted)) {
    util::StderrLog().Printf("[ERROR] Unable to Delete server  (%s) (%v)", id,
                             failureText(deleted));
  }
  return finishDelete(d, deleted, objectNamed(id));
}

sdk::Resource resourceServer() {
  return {
      .schema = serverSchema(),
      .create = resourceServerCreate,
      .read = resourceServerRead,
      .update = resourceServerUpdate,
      .destroy = resourceServerDelete,
      .identity = sdk::IdentityFrom("name"),
      .replaceOnChange = {"name"},
      .validate = requireAttributes({"name"}, kObject),
  };
}

}  // namespace ferrox
