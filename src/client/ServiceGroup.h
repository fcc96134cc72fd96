// The service-group document of the device and its four endpoints, GetSG, PostSG, PutSG and
// DeleteSG on "/devcfg/v3/slb/service-group". Each endpoint performs one exchange and reports
// its outcome; names go into paths percent-encoded. Records are plain values; the endpoints
// keep no state and may run on several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/Endpoint.h"
#include "client/SamplingEnable.h"
#include "client/wire.h"

namespace client {

// One entry of "priorities".
struct Priorities {
  int64_t Priority = 0;
  std::string PriorityAction;
};

// One member of "member-list".
struct MemberList {
  int64_t MemberPriority = 0;
  std::string UUID;
  std::string FqdnName;
  std::string ResolveAs;
  std::vector<SamplingEnable> Counters1;
  std::string MemberTemplate;
  std::string Name;
  std::string Host;
  std::string UserTag;
  std::string MemberState;
  std::string ServerIpv6Addr;
  int64_t Port = 0;
  int64_t MemberStatsDataDisable = 0;
};

// One service group.
struct ServiceGroupInstance {
  int64_t ConnRate = 0;
  int64_t ResetOnServerSelectionFail = 0;
  int64_t HealthCheckDisable = 0;
  std::string Protocol;
  int64_t TrafficReplicationMirrorIPRepl = 0;
  int64_t ResetPriorityAffinity = 0;
  std::vector<Priorities> Priority;
  int64_t MinActiveMember = 0;
  std::vector<MemberList> Host;
  std::string StatsDataAction;
  int64_t TrafficReplicationMirrorDaRepl = 0;
  std::string TemplatePolicyShared;
  int64_t RptExtServer = 0;
  std::string TemplatePort;
  int64_t ConnRateGracePeriod = 0;
  int64_t L4SessionUsageDuration = 0;
  std::string UUID;
  int64_t BackupServerEventLog = 0;
  std::string LcMethod;
  int64_t PseudoRoundRobin = 0;
  int64_t SharedPartitionPolicyTemplate = 0;
  int64_t L4SessionUsageRevertRate = 0;
  int64_t SharedPartitionSvcgrpHealthCheck = 0;
  std::string TemplateServer;
  std::string SvcgrpHealthCheckShared;
  int64_t TrafficReplicationMirror = 0;
  int64_t L4SessionRevertDuration = 0;
  int64_t TrafficReplicationMirrorSaDaRepl = 0;
  std::string LbMethod;
  int64_t StatelessAutoSwitch = 0;
  std::string MinActiveMemberAction;
  int64_t L4SessionUsage = 0;
  int64_t ExtendedStats = 0;
  int64_t ConnRateRevertDuration = 0;
  int64_t StrictSelect = 0;
  std::string Name;
  int64_t TrafficReplicationMirrorSaRepl = 0;
  int64_t ReportDelay = 0;
  int64_t ConnRateLog = 0;
  int64_t L4SessionUsageLog = 0;
  int64_t ConnRateDuration = 0;
  std::string StatelessLbMethod;
  std::string TemplatePolicy;
  std::string StatelessLbMethod2;
  std::string UserTag;
  int64_t SampleRspTime = 0;
  std::vector<SamplingEnable> Counters1;
  int64_t TopFastest = 0;
  int64_t ConnRevertRate = 0;
  int64_t L4SessionUsageGracePeriod = 0;
  int64_t PriorityAffinity = 0;
  int64_t TopSlowest = 0;
  std::string HealthCheck;
};

// The document: the instance under "service-group".
struct ServiceGroup {
  ServiceGroupInstance Name;
};

}  // namespace client

template <>
inline constexpr auto client::wire::fields<client::Priorities> = client::wire::table(
    client::wire::field("Priority", "priority", &client::Priorities::Priority),
    client::wire::field("PriorityAction", "priority-action", &client::Priorities::PriorityAction));

template <>
inline constexpr auto client::wire::fields<client::MemberList> = [] {
  using client::MemberList;
  using client::wire::field;
  return client::wire::table(
      field("MemberPriority", "member-priority", &MemberList::MemberPriority),
      field("UUID", "uuid", &MemberList::UUID),
      field("FqdnName", "fqdn-name", &MemberList::FqdnName),
      field("ResolveAs", "resolve-as", &MemberList::ResolveAs),
      field("Counters1", "sampling-enable", &MemberList::Counters1),
      field("MemberTemplate", "member-template", &MemberList::MemberTemplate),
      field("Name", "name", &MemberList::Name), field("Host", "host", &MemberList::Host),
      field("UserTag", "user-tag", &MemberList::UserTag),
      field("MemberState", "member-state", &MemberList::MemberState),
      field("ServerIpv6Addr", "server-ipv6-addr", &MemberList::ServerIpv6Addr),
      field("Port", "port", &MemberList::Port),
      field("MemberStatsDataDisable", "member-stats-data-disable",
            &MemberList::MemberStatsDataDisable));
}();

template <>
inline constexpr auto client::wire::fields<client::ServiceGroupInstance> = [] {
  using I = client::ServiceGroupInstance;
  using client::wire::field;
  return client::wire::table(
      field("ConnRate", "conn-rate", &I::ConnRate),
      field("ResetOnServerSelectionFail", "reset-on-server-selection-fail",
            &I::ResetOnServerSelectionFail),
      field("HealthCheckDisable", "health-check-disable", &I::HealthCheckDisable),
      field("Protocol", "protocol", &I::Protocol),
      field("TrafficReplicationMirrorIPRepl", "traffic-replication-mirror-ip-repl",
            &I::TrafficReplicationMirrorIPRepl),
      field("ResetPriorityAffinity", "reset-priority-affinity", &I::ResetPriorityAffinity),
      field("Priority", "priorities", &I::Priority),
      field("MinActiveMember", "min-active-member", &I::MinActiveMember),
      field("Host", "member-list", &I::Host),
      field("StatsDataAction", "stats-data-action", &I::StatsDataAction),
      field("TrafficReplicationMirrorDaRepl", "traffic-replication-mirror-da-repl",
            &I::TrafficReplicationMirrorDaRepl),
      field("TemplatePolicyShared", "template-policy-shared", &I::TemplatePolicyShared),
      field("RptExtServer", "rpt-ext-server", &I::RptExtServer),
      field("TemplatePort", "template-port", &I::TemplatePort),
      field("ConnRateGracePeriod", "conn-rate-grace-period", &I::ConnRateGracePeriod),
      field("L4SessionUsageDuration", "l4-session-usage-duration", &I::L4SessionUsageDuration),
      field("UUID", "uuid", &I::UUID),
      field("BackupServerEventLog", "backup-server-event-log", &I::BackupServerEventLog),
      field("LcMethod", "lc-method", &I::LcMethod),
      field("PseudoRoundRobin", "pseudo-round-robin", &I::PseudoRoundRobin),
      field("SharedPartitionPolicyTemplate", "shared-partition-policy-template",
            &I::SharedPartitionPolicyTemplate),
      field("L4SessionUsageRevertRate", "l4-session-usage-revert-rate",
            &I::L4SessionUsageRevertRate),
      field("SharedPartitionSvcgrpHealthCheck", "shared-partition-svcgrp-health-check",
            &I::SharedPartitionSvcgrpHealthCheck),
      field("TemplateServer", "template-server", &I::TemplateServer),
      field("SvcgrpHealthCheckShared", "svcgrp-health-check-shared", &I::SvcgrpHealthCheckShared),
      field("TrafficReplicationMirror", "traffic-replication-mirror", &I::TrafficReplicationMirror),
      field("L4SessionRevertDuration", "l4-session-revert-duration", &I::L4SessionRevertDuration),
      field("TrafficReplicationMirrorSaDaRepl", "traffic-replication-mirror-sa-da-repl",
            &I::TrafficReplicationMirrorSaDaRepl),
      field("LbMethod", "lb-method", &I::LbMethod),
      field("StatelessAutoSwitch", "stateless-auto-switch", &I::StatelessAutoSwitch),
      field("MinActiveMemberAction", "min-active-member-action", &I::MinActiveMemberAction),
      field("L4SessionUsage", "l4-session-usage", &I::L4SessionUsage),
      field("ExtendedStats", "extended-stats", &I::ExtendedStats),
      field("ConnRateRevertDuration", "conn-rate-revert-duration", &I::ConnRateRevertDuration),
      field("StrictSelect", "strict-select", &I::StrictSelect), field("Name", "name", &I::Name),
      field("TrafficReplicationMirrorSaRepl", "traffic-replication-mirror-sa-repl",
            &I::TrafficReplicationMirrorSaRepl),
      field("ReportDelay", "report-delay", &I::ReportDelay),
      field("ConnRateLog", "conn-rate-log", &I::ConnRateLog),
      field("L4SessionUsageLog", "l4-session-usage-log", &I::L4SessionUsageLog),
      field("ConnRateDuration", "conn-rate-duration", &I::ConnRateDuration),
      field("StatelessLbMethod", "stateless-lb-method", &I::StatelessLbMethod),
      field("TemplatePolicy", "template-policy", &I::TemplatePolicy),
      field("StatelessLbMethod2", "stateless-lb-method2", &I::StatelessLbMethod2),
      field("UserTag", "user-tag", &I::UserTag),
      field("SampleRspTime", "sample-rsp-time", &I::SampleRspTime),
      field("Counters1", "sampling-enable", &I::Counters1),
      field("TopFastest", "top-fastest", &I::TopFastest),
      field("ConnRevertRate", "conn-revert-rate", &I::ConnRevertRate),
      field("L4SessionUsageGracePeriod", "l4-session-usage-grace-period",
            &I::L4SessionUsageGracePeriod),
      field("PriorityAffinity", "priority-affinity", &I::PriorityAffinity),
      field("TopSlowest", "top-slowest", &I::TopSlowest),
      field("HealthCheck", "health-check", &I::HealthCheck));
}();

template <>
inline constexpr auto client::wire::fields<client::ServiceGroup> =
    client::wire::table(client::wire::field("Name", "service-group", &client::ServiceGroup::Name,
                                            client::wire::kAlways));

namespace client {

// GET "/devcfg/v3/slb/service-group/" + name: the decoded document (present when the body
// decoded), the error of a failed exchange, and the outcome.
Fetched<ServiceGroup> GetSG(const std::string& authorization, const std::string& name,
                            const std::string& host);

// POST the document to "/devcfg/v3/slb/service-group".
Outcome PostSG(const std::string& authorization, const ServiceGroup& sg, const std::string& host);

// PUT the document to "/devcfg/v3/slb/service-group/" + name.
Outcome PutSG(const std::string& authorization, const std::string& name, const ServiceGroup& sg,
              const std::string& host);

// DELETE "/devcfg/v3/slb/service-group/" + name. A failed exchange is the outcome
// ExchangeFailed, whose message is the exchange's error.
Outcome DeleteSG(const std::string& authorization, const std::string& name,
                 const std::string& host);

}  // namespace client
