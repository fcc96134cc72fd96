#include "ferrox/resource_ferrox_service_group.h"

#include <algorithm>
#include <initializer_list>

#include "ferrox/ferrox.h"
#include "ferrox/operations.h"
#include "ferrox/provider.h"
#include "util/customlogger.h"

namespace ferrox {
namespace {

const char* const kObject = "service group";

// "service group sg1", for the summaries of diagnostics.
std::string named(const std::string& name) { return std::string(kObject) + " " + name; }

sdk::SchemaMap scalars(std::initializer_list<const char*> integers,
                       std::initializer_list<const char*> strings) {
  sdk::SchemaMap m;
  for (const char* name : integers) m.emplace(name, sdk::Int());
  for (const char* name : strings) m.emplace(name, sdk::String());
  return m;
}

sdk::SchemaMap samplingEnableSchema() { return scalars({}, {"counters1"}); }

sdk::SchemaMap prioritiesSchema() { return scalars({"priority"}, {"priority_action"}); }

sdk::SchemaMap memberListSchema() {
  sdk::SchemaMap m = scalars({"member_priority", "member_stats_data_disable", "port"},
                             {"fqdn_name", "host", "member_state", "member_template", "name",
                              "resolve_as", "server_ipv6_addr", "user_tag", "uuid"});
  m.emplace("sampling_enable", sdk::List(samplingEnableSchema()));
  return m;
}

sdk::SchemaMap serviceGroupSchema() {
  sdk::SchemaMap m =
      scalars({"backup_server_event_log",
               "conn_rate",
               "conn_rate_duration",
               "conn_rate_grace_period",
               "conn_rate_log",
               "conn_rate_revert_duration",
               "conn_revert_rate",
               "extended_stats",
               "health_check_disable",
               "l4_session_revert_duration",
               "l4_session_usage",
               "l4_session_usage_duration",
               "l4_session_usage_grace_period",
               "l4_session_usage_log",
               "l4_session_usage_revert_rate",
               "min_active_member",
               "priority_affinity",
               "pseudo_round_robin",
               "report_delay",
               "reset_on_server_selection_fail",
               "reset_priority_affinity",
               "rpt_ext_server",
               "sample_rsp_time",
               "shared_partition_policy_template",
               "shared_partition_svcgrp_health_check",
               "stateless_auto_switch",
               "strict_select",
               "top_fastest",
               "top_slowest",
               "traffic_replication_mirror",
               "traffic_replication_mirror_da_repl",
               "traffic_replication_mirror_ip_repl",
               "traffic_replication_mirror_sa_da_repl",
               "traffic_replication_mirror_sa_repl"},
              {"health_check", "lb_method", "lc_method", "min_active_member_action", "name",
               "protocol", "stateless_lb_method", "stateless_lb_method2", "stats_data_action",
               "svcgrp_health_check_shared", "template_policy", "template_policy_shared",
               "template_port", "template_server", "user_tag", "uuid"});
  m.emplace("member_list", sdk::List(memberListSchema()));
  m.emplace("priorities", sdk::List(prioritiesSchema()));
  m.emplace("sampling_enable", sdk::List(samplingEnableSchema()));
  return m;
}

std::string element(const std::string& block, int64_t i) { return block + "." + std::to_string(i); }

client::MemberList dataToMember(const sdk::ResourceData& d, const std::string& prefix) {
  client::MemberList m;
  m.FqdnName = d.GetString(prefix + ".fqdn_name");
  m.Host = d.GetString(prefix + ".host");
  m.MemberPriority = d.GetInt(prefix + ".member_priority");
  m.MemberState = d.GetString(prefix + ".member_state");
  m.MemberStatsDataDisable = d.GetInt(prefix + ".member_stats_data_disable");
  m.MemberTemplate = d.GetString(prefix + ".member_template");
  m.Name = d.GetString(prefix + ".name");
  m.Port = d.GetInt(prefix + ".port");
  m.ResolveAs = d.GetString(prefix + ".resolve_as");
  m.ServerIpv6Addr = d.GetString(prefix + ".server_ipv6_addr");
  m.UUID = d.GetString(prefix + ".uuid");
  m.UserTag = d.GetString(prefix + ".user_tag");
  const std::string sampling = prefix + ".sampling_enable";
  m.Counters1.resize(static_cast<size_t>(std::max<int64_t>(0, d.GetInt(sampling + ".#"))));
  for (size_t j = 0; j < m.Counters1.size(); ++j) {
    mapEntity(d.Get(element(sampling, static_cast<int64_t>(j))), m.Counters1[j]);
  }
  return m;
}

}  // namespace

sdk::Resource resourceServiceGroup() {
  return {
      .schema = serviceGroupSchema(),
      .create = resourceServiceGroupCreate,
      .read = resourceServiceGroupRead,
      .update = resourceServiceGroupUpdate,
      .destroy = resourceServiceGroupDelete,
      .identity = sdk::IdentityFrom("name"),
      .replaceOnChange = {"name"},
      .validate = requireAttributes({"name"}, kObject),
  };
}

client::ServiceGroup dataToSg(const sdk::ResourceData& d) {
  client::ServiceGroup sg;
  client::ServiceGroupInstance& g = sg.Name;
  g.BackupServerEventLog = d.GetInt("backup_server_event_log");
  g.ConnRate = d.GetInt("conn_rate");
  g.ConnRateDuration = d.GetInt("conn_rate_duration");
  g.ConnRateGracePeriod = d.GetInt("conn_rate_grace_period");
  g.ConnRateLog = d.GetInt("conn_rate_log");
  g.ConnRateRevertDuration = d.GetInt("conn_rate_revert_duration");
  g.ConnRevertRate = d.GetInt("conn_revert_rate");
  g.ExtendedStats = d.GetInt("extended_stats");
  g.HealthCheckDisable = d.GetInt("health_check_disable");
  g.L4SessionRevertDuration = d.GetInt("l4_session_revert_duration");
  g.L4SessionUsage = d.GetInt("l4_session_usage");
  g.L4SessionUsageDuration = d.GetInt("l4_session_usage_duration");
  g.L4SessionUsageGracePeriod = d.GetInt("l4_session_usage_grace_period");
  g.L4SessionUsageLog = d.GetInt("l4_session_usage_log");
  g.L4SessionUsageRevertRate = d.GetInt("l4_session_usage_revert_rate");
  g.MinActiveMember = d.GetInt("min_active_member");
  g.PriorityAffinity = d.GetInt("priority_affinity");
  g.PseudoRoundRobin = d.GetInt("pseudo_round_robin");
  g.ReportDelay = d.GetInt("report_delay");
  g.ResetOnServerSelectionFail = d.GetInt("reset_on_server_selection_fail");
  g.ResetPriorityAffinity = d.GetInt("reset_priority_affinity");
  g.RptExtServer = d.GetInt("rpt_ext_server");
  g.SampleRspTime = d.GetInt("sample_rsp_time");
  g.SharedPartitionPolicyTemplate = d.GetInt("shared_partition_policy_template");
  g.SharedPartitionSvcgrpHealthCheck = d.GetInt("shared_partition_svcgrp_health_check");
  g.StatelessAutoSwitch = d.GetInt("stateless_auto_switch");
  g.StrictSelect = d.GetInt("strict_select");
  g.TopFastest = d.GetInt("top_fastest");
  g.TopSlowest = d.GetInt("top_slowest");
  g.TrafficReplicationMirror = d.GetInt("traffic_replication_mirror");
  g.TrafficReplicationMirrorDaRepl = d.GetInt("traffic_replication_mirror_da_repl");
  g.TrafficReplicationMirrorIPRepl = d.GetInt("traffic_replication_mirror_ip_repl");
  g.TrafficReplicationMirrorSaDaRepl = d.GetInt("traffic_replication_mirror_sa_da_repl");
  g.TrafficReplicationMirrorSaRepl = d.GetInt("traffic_replication_mirror_sa_repl");
  g.HealthCheck = d.GetString("health_check");
  g.LbMethod = d.GetString("lb_method");
  g.LcMethod = d.GetString("lc_method");
  g.MinActiveMemberAction = d.GetString("min_active_member_action");
  g.Name = d.GetString("name");
  g.Protocol = d.GetString("protocol");
  g.StatelessLbMethod = d.GetString("stateless_lb_method");
  g.StatelessLbMethod2 = d.GetString("stateless_lb_method2");
  g.StatsDataAction = d.GetString("stats_data_action");
  g.SvcgrpHealthCheckShared = d.GetString("svcgrp_health_check_shared");
  g.TemplatePolicy = d.GetString("template_policy");
  g.TemplatePolicyShared = d.GetString("template_policy_shared");
  g.TemplatePort = d.GetString("template_port");
  g.TemplateServer = d.GetString("template_server");
  g.UserTag = d.GetString("user_tag");
  g.UUID = d.GetString("uuid");

  for (int64_t i = 0, n = d.GetInt("priorities.#"); i < n; ++i) {
    const std::string prefix = element("priorities", i);
    g.Priority.push_back({.Priority = d.GetInt(prefix + ".priority"),
                          .PriorityAction = d.GetString(prefix + ".priority_action")});
  }
  for (int64_t i = 0, n = d.GetInt("sampling_enable.#"); i < n; ++i) {
    g.Counters1.push_back({.Counters1 = d.GetString(element("sampling_enable", i) + ".counters1")});
  }
  for (int64_t i = 0, n = d.GetInt("member_list.#"); i < n; ++i) {
    g.Host.push_back(dataToMember(d, element("member_list", i)));
  }
  return sg;
}

sdk::Diagnostics resourceServiceGroupCreate(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  const std::string name = d.GetString("name");
  log.Println("[INFO] Creating service group   (Inside resourceServiceGroupCreate    " + name);
  client::ServiceGroup sg = dataToSg(d);
  log.Println("[INFO] received V from method data to sg --" + sg.Name.Name + ",--" + sg.Name.UUID);
  if (name.empty()) return missingAttribute("name", kObject);
  d.SetId(name);
  client::Outcome sent = client::PostSG(c.Token, sg, c.Host);
  return finishWrite(Write::Create, d, sent, named(name),
                     [&] { return resourceServiceGroupRead(d, meta); });
}

sdk::Diagnostics resourceServiceGroupUpdate(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  const std::string name = d.GetString("name");
  log.Println("[INFO] Modifying service group   (Inside resourceServiceGroupUpdate    " + name);
  client::ServiceGroup sg = dataToSg(d);
  log.Println("[INFO] received V from method data to sg --" + sg.Name.Name);
  if (name.empty()) return missingAttribute("name", kObject);
  d.SetId(name);
  client::Outcome sent = client::PutSG(c.Token, name, sg, c.Host);
  return finishWrite(Write::Update, d, sent, named(name),
                     [&] { return resourceServiceGroupRead(d, meta); });
}

sdk::Diagnostics resourceServiceGroupRead(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] Reading service group (Inside resourceServiceGroupRead)");
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  const std::string id = d.Id();
  log.Println("[INFO] Fetching service group Read" + id);
  client::Fetched<client::ServiceGroup> got = client::GetSG(c.Token, id, c.Host);
  if (!got.record || got.outcome.notFound()) log.Println("[INFO] No service group found " + id);
  return finishRead(d, got.outcome, named(id));
}

sdk::Diagnostics resourceServiceGroupDelete(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  const std::string id = d.Id();
  log.Println("[INFO] Deleting service group (Inside resourceServiceGroupDelete) " + id);
  client::Outcome deleted = client::DeleteSG(c.Token, id, c.Host);
  if (!isGone(deleted)) {
    util::StderrLog().Printf("[ERROR] Unable to Delete service group  (%s) (%v)", id,
                             failureText(deleted));
  }
  return finishDelete(d, deleted, named(id));
}

}  // namespace ferrox
