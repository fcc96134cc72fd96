#include "ferrox/resource_ferrox_virtual_server.h"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "client/VirtualServer.h"
#include "ferrox/ferrox.h"
#include "ferrox/operations.h"
#include "ferrox/provider.h"
#include "util/customlogger.h"

namespace ferrox {
namespace {

const char* const kObject = "virtual server";

// ---- schema ----------------------------------------------------------------------------------

sdk::SchemaMap aclIdListSchema() {
  return {
      {"acl_id_src_nat_pool", sdk::String()},
      {"acl_id_src_nat_pool_shared", sdk::String()},
      {"acl_id", sdk::Int()},
      {"acl_id_seq_num", sdk::Int()},
      {"acl_id_seq_num_shared", sdk::Int()},
      {"shared_partition_pool_id", sdk::Int()},
  };
}

sdk::SchemaMap aclNameListSchema() {
  return {
      {"acl_name", sdk::String()},
      {"acl_name_src_nat_pool", sdk::String()},
      {"acl_name_src_nat_pool_shared", sdk::String()},
      {"acl_name_seq_num", sdk::Int()},
      {"acl_name_seq_num_shared", sdk::Int()},
      {"shared_partition_pool_name", sdk::Int()},
  };
}

sdk::SchemaMap qruleScriptsSchema() {
  return {
      {"qrule", sdk::String()},
      {"qrule_shared", sdk::String()},
  };
}

sdk::SchemaMap samplingEnableSchema() {
  return {
      {"counters1", sdk::String()},
  };
}

sdk::SchemaMap authCfgSchema() {
  return {
      {"aaa_policy", sdk::String()},
  };
}

sdk::SchemaMap portListSchema() {
  return {
      {"action", sdk::String()},
      {"alt_protocol1", sdk::String()},
      {"alt_protocol2", sdk::String()},
      {"def_selection_if_pref_failed", sdk::String()},
      {"ip_map_list", sdk::String()},
      {"ipv6_acl", sdk::String()},
      {"name", sdk::String()},
      {"optimization_level", sdk::String()},
      {"persist_type", sdk::String()},
      {"pool", sdk::String()},
      {"pool_shared", sdk::String()},
      {"protocol", sdk::String()},
      {"service_group", sdk::String()},
      {"stats_data_action", sdk::String()},
      {"template_cache", sdk::String()},
      {"template_cache_shared", sdk::String()},
      {"template_client_ssh", sdk::String()},
      {"template_client_ssl", sdk::String()},
      {"template_client_ssl_shared", sdk::String()},
      {"template_connection_reuse", sdk::String()},
      {"template_connection_reuse_shared", sdk::String()},
      {"template_dblb", sdk::String()},
      {"template_diameter", sdk::String()},
      {"template_diameter_shared", sdk::String()},
      {"template_dns", sdk::String()},
      {"template_dns_shared", sdk::String()},
      {"template_dynamic_service", sdk::String()},
      {"template_dynamic_service_shared", sdk::String()},
      {"template_external_service", sdk::String()},
      {"template_external_service_shared", sdk::String()},
      {"template_file_inspection", sdk::String()},
      {"template_fix", sdk::String()},
      {"template_ftp", sdk::String()},
      {"template_http", sdk::String()},
      {"template_http_policy", sdk::String()},
      {"template_http_policy_shared", sdk::String()},
      {"template_http_shared", sdk::String()},
      {"template_imap_pop3", sdk::String()},
      {"template_persist_cookie", sdk::String()},
      {"template_persist_cookie_shared", sdk::String()},
      {"template_persist_destination_ip", sdk::String()},
      {"template_persist_destination_ip_shared", sdk::String()},
      {"template_persist_source_ip", sdk::String()},
      {"template_persist_source_ip_shared", sdk::String()},
      {"template_persist_ssl_sid", sdk::String()},
      {"template_persist_ssl_sid_shared", sdk::String()},
      {"template_policy", sdk::String()},
      {"template_policy_shared", sdk::String()},
      {"template_reqmod_icap", sdk::String()},
      {"template_respmod_icap", sdk::String()},
      {"template_scaleout", sdk::String()},
      {"template_server_ssh", sdk::String()},
      {"template_server_ssl", sdk::String()},
      {"template_server_ssl_shared", sdk::String()},
      {"template_sip", sdk::String()},
      {"template_smpp", sdk::String()},
      {"template_smtp", sdk::String()},
      {"template_vusk", sdk::String()},
      {"template_tcp", sdk::String()},
      {"template_tcp_proxy", sdk::String()},
      {"template_tcp_proxy_client", sdk::String()},
      {"template_tcp_proxy_server", sdk::String()},
      {"template_tcp_proxy_shared", sdk::String()},
      {"template_tcp_shared", sdk::String()},
      {"template_udp", sdk::String()},
      {"template_udp_shared", sdk::String()},
      {"template_virtual_port", sdk::String()},
      {"template_virtual_port_shared", sdk::String()},
      {"user_tag", sdk::String()},
      {"uuid", sdk::String()},
      {"waf_template", sdk::String()},
      {"alternate_port", sdk::Int()},
      {"alternate_port_number", sdk::Int()},
      {"auto", sdk::Int()},
      {"clientip_sticky_nat", sdk::Int()},
      {"conn_limit", sdk::Int()},
      {"enable_playerid_check", sdk::Int()},
      {"eth_fwd", sdk::Int()},
      {"eth_rev", sdk::Int()},
      {"expand", sdk::Int()},
      {"extended_stats", sdk::Int()},
      {"force_routing_mode", sdk::Int()},
      {"gslb_enable", sdk::Int()},
      {"ha_conn_mirror", sdk::Int()},
      {"ipinip", sdk::Int()},
      {"l7_hardware_assist", sdk::Int()},
      {"message_switching", sdk::Int()},
      {"no_auto_up_on_qrule", sdk::Int()},
      {"no_dest_nat", sdk::Int()},
      {"no_logging", sdk::Int()},
      {"on_syn", sdk::Int()},
      {"port_number", sdk::Int()},
      {"port_translation", sdk::Int()},
      {"precedence", sdk::Int()},
      {"range", sdk::Int()},
      {"rate", sdk::Int()},
      {"redirect_to_https", sdk::Int()},
      {"req_fail", sdk::Int()},
      {"reset", sdk::Int()},
      {"reset_on_server_selection_fail", sdk::Int()},
      {"rtp_sip_call_id_match", sdk::Int()},
      {"scaleout_bucket_count", sdk::Int()},
      {"scaleout_device_group", sdk::Int()},
      {"secs", sdk::Int()},
      {"serv_sel_fail", sdk::Int()},
      {"shared_partition_cache_template", sdk::Int()},
      {"shared_partition_client_ssl_template", sdk::Int()},
      {"shared_partition_connection_reuse_template", sdk::Int()},
      {"shared_partition_diameter_template", sdk::Int()},
      {"shared_partition_dns_template", sdk::Int()},
      {"shared_partition_dynamic_service_template", sdk::Int()},
      {"shared_partition_external_service_template", sdk::Int()},
      {"shared_partition_http_policy_template", sdk::Int()},
      {"shared_partition_http_template", sdk::Int()},
      {"shared_partition_persist_cookie_template", sdk::Int()},
      {"shared_partition_persist_destination_ip_template", sdk::Int()},
      {"shared_partition_persist_source_ip_template", sdk::Int()},
      {"shared_partition_persist_ssl_sid_template", sdk::Int()},
      {"shared_partition_policy_template", sdk::Int()},
      {"shared_partition_pool", sdk::Int()},
      {"shared_partition_server_ssl_template", sdk::Int()},
      {"shared_partition_tcp", sdk::Int()},
      {"shared_partition_tcp_proxy_template", sdk::Int()},
      {"shared_partition_udp", sdk::Int()},
      {"shared_partition_virtual_port_template", sdk::Int()},
      {"skip_rev_hash", sdk::Int()},
      {"snat_on_vip", sdk::Int()},
      {"support_http2", sdk::Int()},
      {"syn_cookie", sdk::Int()},
      {"trunk_fwd", sdk::Int()},
      {"trunk_rev", sdk::Int()},
      {"use_alternate_port", sdk::Int()},
      {"use_cgnv6", sdk::Int()},
      {"use_default_if_no_server", sdk::Int()},
      {"use_rcv_hop_for_resp", sdk::Int()},
      {"view", sdk::Int()},
      {"when_down", sdk::Int()},
      {"when_down_protocol2", sdk::Int()},
      {"acl_id_list", sdk::List(aclIdListSchema())},
      {"acl_name_list", sdk::List(aclNameListSchema())},
      {"qrule_scripts", sdk::List(qruleScriptsSchema())},
      {"sampling_enable", sdk::List(samplingEnableSchema())},
      {"auth_cfg", sdk::List(authCfgSchema()).MaxItems(1)},
  };
}

sdk::SchemaMap migrateVipSchema() {
  return {
      {"target_floating_ipv4", sdk::String()},
      {"target_floating_template_policy", sdk::String()},
      {"uuid", sdk::String()},
      {"cancel_migration", sdk::Int()},
      {"finish_migration", sdk::Int()},
      {"target_data_cpu", sdk::Int()},
  };
}

sdk::SchemaMap virtualServerSchema() {
  return {
      {"acl_name", sdk::String()},
      {"acl_name_shared", sdk::String()},
      {"description", sdk::String()},
      {"enable_disable_action", sdk::String()},
      {"ip_address", sdk::String()},
      {"ipv6_acl", sdk::String()},
      {"ipv6_acl_shared", sdk::String()},
      {"name", sdk::String()},
      {"netmask", sdk::String()},
      {"redistribute_route_map", sdk::String()},
      {"stats_data_action", sdk::String()},
      {"template_logging", sdk::String()},
      {"template_policy", sdk::String()},
      {"template_policy_acl", sdk::String()},
      {"template_policy_acl_shared", sdk::String()},
      {"template_policy_address", sdk::String()},
      {"template_policy_shared", sdk::String()},
      {"template_scaleout", sdk::String()},
      {"template_virtual_server", sdk::String()},
      {"user_tag", sdk::String()},
      {"uuid", sdk::String()},
      {"acl_id", sdk::Int()},
      {"acl_id_shared", sdk::Int()},
      {"arp_disable", sdk::Int()},
      {"disable_vip_adv", sdk::Int()},
      {"ethernet", sdk::Int()},
      {"extended_stats", sdk::Int()},
      {"ha_dynamic", sdk::Int()},
      {"redistribution_flagged", sdk::Int()},
      {"shared_partition_policy_template", sdk::Int()},
      {"use_if_ip", sdk::Int()},
      {"vrid", sdk::Int()},
      {"port_list", sdk::List(portListSchema())},
      {"migrate_vip", sdk::List(migrateVipSchema()).MaxItems(1)},
  };
}

// Attributes that the device's document has no key for: accepted, warned about, never sent.
const char* const kTopLevelWithoutKey[] = {"template_policy_acl", "template_policy_acl_shared",
                                           "template_policy_address"};
const char* const kPortWithoutKey[] = {"ipv6_acl"};
const char* const kMigrateVipWithoutKey[] = {"target_floating_template_policy"};

// ---- reading the resource data ---------------------------------------------------------------

// The attribute name of a document key: the same words joined by "_".
std::string attributeOf(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

// Reads every plain attribute of `schema` (one element at `prefix`) that has a key in R's
// document into the field of that key. Blocks are left to the caller.
template <client::wire::Record R>
void readAttributes(const sdk::ResourceData& d, const std::string& prefix,
                    const sdk::SchemaMap& schema, R& record) {
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          using M = std::remove_cvref_t<decltype(record.*(fd.member))>;
          std::string attr = attributeOf(fd.key);
          auto it = schema.find(attr);
          if (it == schema.end()) return;
          if constexpr (std::is_same_v<M, int64_t>) {
            if (it->second.kind == sdk::Schema::Kind::Int) {
              record.*(fd.member) = d.GetInt(prefix + attr);
            }
          } else if constexpr (std::is_same_v<M, std::string>) {
            if (it->second.kind == sdk::Schema::Kind::String) {
              record.*(fd.member) = d.GetString(prefix + attr);
            }
          }
        };
        (one(f), ...);
      },
      client::wire::fields<R>);
}

const sdk::SchemaMap& elementOf(const sdk::SchemaMap& schema, const std::string& block) {
  return *schema.at(block).elem;
}

// The entries of the block `block` of the element at `prefix`, each read by readAttributes.
template <client::wire::Record R>
std::vector<R> readEntries(const sdk::ResourceData& d, const std::string& prefix,
                           const sdk::SchemaMap& schema, const std::string& block) {
  const sdk::SchemaMap& element = elementOf(schema, block);
  int64_t count = d.GetInt(prefix + block + ".#");
  std::vector<R> out;
  out.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (int64_t j = 0; j < count; ++j) {
    R entry{};
    readAttributes(d, prefix + block + "." + std::to_string(j) + ".", element, entry);
    out.push_back(std::move(entry));
  }
  return out;
}

// The block of at most one entry as an optional record: present only when configured.
template <client::wire::Record R>
std::optional<R> readSingle(const sdk::ResourceData& d, const std::string& prefix,
                            const sdk::SchemaMap& schema, const std::string& block) {
  std::vector<R> entries = readEntries<R>(d, prefix, schema, block);
  if (entries.empty()) return std::nullopt;
  return std::move(entries.front());
}

client::PortList readPort(const sdk::ResourceData& d, const std::string& prefix,
                          const sdk::SchemaMap& schema) {
  client::PortList port;
  readAttributes(d, prefix, schema, port);
  int64_t acls = d.GetInt(prefix + "acl_name_list.#");
  port.ACLName.assign(acls > 0 ? static_cast<size_t>(acls) : 0, client::ACLNameList{});
  for (size_t j = 0; j < port.ACLName.size(); ++j) {
    mapEntity(d.Get(prefix + "acl_name_list." + std::to_string(j)), port.ACLName[j]);
  }
  port.samplingEnable = readEntries<client::SamplingEnable>(d, prefix, schema, "sampling_enable");
  port.aclidList = readEntries<client::ACLIDList>(d, prefix, schema, "acl_id_list");
  port.qruleScripts = readEntries<client::QruleScripts>(d, prefix, schema, "qrule_scripts");
  port.authCfg = readSingle<client::AuthCfg>(d, prefix, schema, "auth_cfg");
  return port;
}

// ---- validation ------------------------------------------------------------------------------

// The configured entries of a block (none while the block is null or unknown).
const sdk::Value::Elements& entriesOf(const sdk::Value& block) {
  static const sdk::Value::Elements kNone;
  if (block.isNull() || !block.isKnown()) return kNone;
  return block.elements();
}

// A warning for each of `names` that the element at `prefix` sets.
template <size_t N>
void warnWithoutKey(sdk::Diagnostics& diags, const sdk::Value& element, const std::string& prefix,
                    const char* const (&names)[N]) {
  if (element.isNull() || !element.isKnown()) return;
  for (const char* name : names) {
    if (element.attr(name).isNull()) continue;
    std::string path = prefix + name;
    diags.warning("The device has no setting " + path,
                  "A virtual server on the device has no setting for \"" + path +
                      "\": the value stays in the configuration and is not sent.",
                  sdk::pathOf(path));
  }
}

sdk::Diagnostics validateVirtualServer(const sdk::Value& config) {
  static const sdk::ValidateFunc requireName = requireAttributes({"name"}, kObject);
  if (config.isNull() || !config.isKnown()) return {};
  sdk::Diagnostics diags = requireName(config);
  warnWithoutKey(diags, config, "", kTopLevelWithoutKey);
  const auto& ports = entriesOf(config.attr("port_list"));
  for (size_t i = 0; i < ports.size(); ++i) {
    warnWithoutKey(diags, ports[i], "port_list." + std::to_string(i) + ".", kPortWithoutKey);
  }
  const auto& migrations = entriesOf(config.attr("migrate_vip"));
  for (size_t i = 0; i < migrations.size(); ++i) {
    warnWithoutKey(diags, migrations[i], "migrate_vip." + std::to_string(i) + ".",
                   kMigrateVipWithoutKey);
  }
  return diags;
}

// ---- operations ------------------------------------------------------------------------------

// Create and Update: build the document, set the identity, send it, then read it back.
sdk::Diagnostics writeVirtualServer(sdk::ResourceData& d, const sdk::Meta& meta, Write write) {
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  auto& log = util::GetLoggerInstance();
  std::string name = d.GetString("name");
  if (write == Write::Create) {
    log.Println("[INFO] Creating virtual server   (Inside resourceVirtualServerCreate    " + name);
  } else {
    log.Println("[INFO] Modifying virtual server   (Inside resourceVirtualServerUpdate    " + name);
  }
  client::VirtalServerInstanceMain vs = dataToVs(d);
  log.Println("[INFO] received V from method data to vs --" + vs.Name.Name + ",--" + vs.Name.UUID);
  if (name.empty()) return missingAttribute("name", kObject);  // unknown when it was planned
  d.SetId(name);
  client::Outcome sent = write == Write::Create ? client::PostVS(c.Token, vs, c.Host)
                                                : client::PutVS(c.Token, name, vs, c.Host);
  return finishWrite(write, d, sent, std::string(kObject) + " " + name,
                     [&] { return resourceVirtualServerRead(d, meta); });
}

}  // namespace

client::VirtalServerInstanceMain dataToVs(const sdk::ResourceData& d) {
  client::VirtalServerInstanceMain vs;
  client::VirtualServerMain& v = vs.Name;
  const sdk::SchemaMap& schema = d.SchemaOf();
  readAttributes(d, "", schema, v);
  const sdk::SchemaMap& portSchema = elementOf(schema, "port_list");
  int64_t count = d.GetInt("port_list.#");
  v.Protocol.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (int64_t i = 0; i < count; ++i) {
    v.Protocol.push_back(readPort(d, "port_list." + std::to_string(i) + ".", portSchema));
  }
  v.migrateVip = readSingle<client::MigrateVip>(d, "", schema, "migrate_vip");
  return vs;
}

sdk::Diagnostics resourceVirtualServerCreate(sdk::ResourceData& d, const sdk::Meta& meta) {
  return writeVirtualServer(d, meta, Write::Create);
}

sdk::Diagnostics resourceVirtualServerUpdate(sdk::ResourceData& d, const sdk::Meta& meta) {
  return writeVirtualServer(d, meta, Write::Update);
}

sdk::Diagnostics resourceVirtualServerRead(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] Reading virtual server (Inside resourceVirtualServerRead)");
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  std::string name = d.Id();
  log.Println("[INFO] Fetching virtual server Read" + name);
  auto fetched = client::GetVS(c.Token, name, c.Host);
  if (!fetched.record || fetched.outcome.notFound()) {
    log.Println("[INFO] No virtual server found " + name);
  }
  return finishRead(d, fetched.outcome, std::string(kObject) + " " + name);
}

sdk::Diagnostics resourceVirtualServerDelete(sdk::ResourceData& d, const sdk::Meta& meta) {
  std::string name = d.Id();
  util::GetLoggerInstance().Println(
      "[INFO] Deleting virtual server (Inside resourceVirtualServerDelete) " + name);
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  client::Outcome deleted = client::DeleteVS(c.Token, name, c.Host);
  if (!isGone(deleted)) {
    util::StderrLog().Printf("[ERROR] Unable to Delete Virtual Server  (%s) (%v)", name,
                             failureText(deleted));
  }
  return finishDelete(d, deleted, std::string(kObject) + " " + name);
}

sdk::Resource resourceVirtualServer() {
  return {
      .schema = virtualServerSchema(),
      .create = resourceVirtualServerCreate,
      .read = resourceVirtualServerRead,
      .update = resourceVirtualServerUpdate,
      .destroy = resourceVirtualServerDelete,
      .identity = sdk::IdentityFrom("name"),
      .replaceOnChange = {"name"},
      .validate = validateVirtualServer,
  };
}

}  // namespace ferrox
