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
  // A single number here, whereas ServiceGroupInstance uses the same member name, Priority, for
  // the whole list of these entries.
  int64_t Priority = 0;
  // Free text: the record does not check it against a set of permitted actions.
  std::string PriorityAction;
};

// Each entry ties a member name and a JSON key to a pointer to member. The specialization has to
// be declared before anything uses the table for this type, so keep it right after the struct.
template <>
inline constexpr auto wire::fields<Priorities> =
    wire::table(wire::field("Priority", "priority", &Priorities::Priority),
                wire::field("PriorityAction", "priority-action", &Priorities::PriorityAction));

// One member of "member-list".
struct MemberList {
  // Its key is "member-priority", not the "priority" of a Priorities entry. Nothing in these
  // records links the two or checks that they agree.
  int64_t MemberPriority = 0;
  std::string UUID;
  std::string FqdnName;
  std::string ResolveAs;
  // Each element is a record with one string, not a bare string, so the JSON form is a list of
  // objects such as [{"counters1":"all"}].
  std::vector<SamplingEnable> Counters1;
  std::string MemberTemplate;
  // Name and Host are both plain strings of one member here; in ServiceGroupInstance, Host is the
  // list of members instead.
  std::string Name;
  std::string Host;
  std::string UserTag;
  std::string MemberState;
  std::string ServerIpv6Addr;
  // Held as a 64-bit integer with no range check, so a value such as 70000 is stored as given
  // although it is no valid TCP or UDP port.
  int64_t Port = 0;
  // An integer, unlike the textual MemberState above, so the two cannot be handled alike.
  int64_t MemberStatsDataDisable = 0;
};

// A new member needs an entry here as well as its declaration above, because the table is what
// names the JSON key. Two members of one type with swapped pointers, such as Name and Host, would
// still compile and exchange their values on the wire.
template <>
inline constexpr auto wire::fields<MemberList> = wire::table(
    wire::field("MemberPriority", "member-priority", &MemberList::MemberPriority),
    wire::field("UUID", "uuid", &MemberList::UUID),
    wire::field("FqdnName", "fqdn-name", &MemberList::FqdnName),
    wire::field("ResolveAs", "resolve-as", &MemberList::ResolveAs),
    wire::field("Counters1", "sampling-enable", &MemberList::Counters1),
    wire::field("MemberTemplate", "member-template", &MemberList::MemberTemplate),
    wire::field("Name", "name", &MemberList::Name), wire::field("Host", "host", &MemberList::Host),
    wire::field("UserTag", "user-tag", &MemberList::UserTag),
    wire::field("MemberState", "member-state", &MemberList::MemberState),
    wire::field("ServerIpv6Addr", "server-ipv6-addr", &MemberList::ServerIpv6Addr),
    wire::field("Port", "port", &MemberList::Port),
    wire::field("MemberStatsDataDisable", "member-stats-data-disable",
                &MemberList::MemberStatsDataDisable));

// One service group.
struct ServiceGroupInstance {
  // Integers in this struct start at 0, and strings and lists start empty. A plain int64_t cannot
  // tell a key that was not given from one given as 0. The ConnRate settings are spread over the
  // struct: grace period, revert duration, log and duration follow further down.
  int64_t ConnRate = 0;
  // Switch-like settings are int64_t rather than bool, so a value such as 2 is kept as it is and
  // not reduced to 1.
  int64_t ResetOnServerSelectionFail = 0;
  int64_t HealthCheckDisable = 0;
  std::string Protocol;
  // One of five TrafficReplicationMirror integers scattered through this struct. They are
  // independent members; the record does not stop several from being set together.
  int64_t TrafficReplicationMirrorIPRepl = 0;
  int64_t ResetPriorityAffinity = 0;
  // The list under the plural key "priorities"; each element carries its own number and action.
  std::vector<Priorities> Priority;
  // The count is numeric, while its companion MinActiveMemberAction is text; setting one leaves
  // the other untouched.
  int64_t MinActiveMember = 0;
  // Despite the singular name, this is the whole "member-list". The host of the first member is
  // therefore Host[0].Host, valid only when the list is not empty.
  std::vector<MemberList> Host;
  std::string StatsDataAction;
  int64_t TrafficReplicationMirrorDaRepl = 0;
  // Text, as is TemplatePolicy, but under a key of its own; SharedPartitionPolicyTemplate is an
  // integer. Filling one of the three does not fill another.
  std::string TemplatePolicyShared;
  int64_t RptExtServer = 0;
  // A string despite the word port; the numeric port belongs to each member, in MemberList::Port.
  std::string TemplatePort;
  int64_t ConnRateGracePeriod = 0;
  int64_t L4SessionUsageDuration = 0;
  std::string UUID;
  int64_t BackupServerEventLog = 0;
  // Differs from LbMethod by one letter, in both the member name and the key: "lc-method" against
  // "lb-method". Both are strings, so the compiler will not catch a mix-up.
  std::string LcMethod;
  int64_t PseudoRoundRobin = 0;
  int64_t SharedPartitionPolicyTemplate = 0;
  int64_t L4SessionUsageRevertRate = 0;
  // An integer, whereas SvcgrpHealthCheckShared and HealthCheck are strings. Each has its own key,
  // and the record enforces no choice between them.
  int64_t SharedPartitionSvcgrpHealthCheck = 0;
  std::string TemplateServer;
  std::string SvcgrpHealthCheckShared;
  int64_t TrafficReplicationMirror = 0;
  // The name and key lack the "Usage" of its L4SessionUsage neighbours, so a search for that
  // prefix misses this one.
  int64_t L4SessionRevertDuration = 0;
  int64_t TrafficReplicationMirrorSaDaRepl = 0;
  std::string LbMethod;
  int64_t StatelessAutoSwitch = 0;
  std::string MinActiveMemberAction;
  int64_t L4SessionUsage = 0;
  int64_t ExtendedStats = 0;
  int64_t ConnRateRevertDuration = 0;
  int64_t StrictSelect = 0;
  // The group's own name, reached from the document as sg.Name.Name. PutSG logs it but builds the
  // URL from a separate argument, so callers must keep the two in step if they are meant to agree.
  std::string Name;
  int64_t TrafficReplicationMirrorSaRepl = 0;
  int64_t ReportDelay = 0;
  int64_t ConnRateLog = 0;
  int64_t L4SessionUsageLog = 0;
  int64_t ConnRateDuration = 0;
  std::string StatelessLbMethod;
  std::string TemplatePolicy;
  // A separate setting with its own key, "stateless-lb-method2", not a second element of
  // StatelessLbMethod.
  std::string StatelessLbMethod2;
  std::string UserTag;
  int64_t SampleRspTime = 0;
  // Counters selected for the group itself; each member in Host has its own list of the same type.
  std::vector<SamplingEnable> Counters1;
  int64_t TopFastest = 0;
  // The word order differs from its ConnRate neighbours: the key is "conn-revert-rate", not
  // "conn-rate-revert-rate".
  int64_t ConnRevertRate = 0;
  int64_t L4SessionUsageGracePeriod = 0;
  int64_t PriorityAffinity = 0;
  int64_t TopSlowest = 0;
  std::string HealthCheck;
};

// Entries follow the order of the struct, but the binding is by member pointer, so moving a
// declaration cannot shift a key onto another member. When renaming a member, change the pointer
// and the first string here; the second string is the device's key and must stay.
template <>
inline constexpr auto wire::fields<ServiceGroupInstance> = wire::table(
    wire::field("ConnRate", "conn-rate", &ServiceGroupInstance::ConnRate),
    wire::field("ResetOnServerSelectionFail", "reset-on-server-selection-fail",
                &ServiceGroupInstance::ResetOnServerSelectionFail),
    wire::field("HealthCheckDisable", "health-check-disable",
                &ServiceGroupInstance::HealthCheckDisable),
    wire::field("Protocol", "protocol", &ServiceGroupInstance::Protocol),
    wire::field("TrafficReplicationMirrorIPRepl", "traffic-replication-mirror-ip-repl",
                &ServiceGroupInstance::TrafficReplicationMirrorIPRepl),
    wire::field("ResetPriorityAffinity", "reset-priority-affinity",
                &ServiceGroupInstance::ResetPriorityAffinity),
    wire::field("Priority", "priorities", &ServiceGroupInstance::Priority),
    wire::field("MinActiveMember", "min-active-member", &ServiceGroupInstance::MinActiveMember),
    wire::field("Host", "member-list", &ServiceGroupInstance::Host),
    wire::field("StatsDataAction", "stats-data-action", &ServiceGroupInstance::StatsDataAction),
    wire::field("TrafficReplicationMirrorDaRepl", "traffic-replication-mirror-da-repl",
                &ServiceGroupInstance::TrafficReplicationMirrorDaRepl),
    wire::field("TemplatePolicyShared", "template-policy-shared",
                &ServiceGroupInstance::TemplatePolicyShared),
    wire::field("RptExtServer", "rpt-ext-server", &ServiceGroupInstance::RptExtServer),
    wire::field("TemplatePort", "template-port", &ServiceGroupInstance::TemplatePort),
    wire::field("ConnRateGracePeriod", "conn-rate-grace-period",
                &ServiceGroupInstance::ConnRateGracePeriod),
    wire::field("L4SessionUsageDuration", "l4-session-usage-duration",
                &ServiceGroupInstance::L4SessionUsageDuration),
    wire::field("UUID", "uuid", &ServiceGroupInstance::UUID),
    wire::field("BackupServerEventLog", "backup-server-event-log",
                &ServiceGroupInstance::BackupServerEventLog),
    wire::field("LcMethod", "lc-method", &ServiceGroupInstance::LcMethod),
    wire::field("PseudoRoundRobin", "pseudo-round-robin", &ServiceGroupInstance::PseudoRoundRobin),
    wire::field("SharedPartitionPolicyTemplate", "shared-partition-policy-template",
                &ServiceGroupInstance::SharedPartitionPolicyTemplate),
    wire::field("L4SessionUsageRevertRate", "l4-session-usage-revert-rate",
                &ServiceGroupInstance::L4SessionUsageRevertRate),
    wire::field("SharedPartitionSvcgrpHealthCheck", "shared-partition-svcgrp-health-check",
                &ServiceGroupInstance::SharedPartitionSvcgrpHealthCheck),
    wire::field("TemplateServer", "template-server", &ServiceGroupInstance::TemplateServer),
    wire::field("SvcgrpHealthCheckShared", "svcgrp-health-check-shared",
                &ServiceGroupInstance::SvcgrpHealthCheckShared),
    wire::field("TrafficReplicationMirror", "traffic-replication-mirror",
                &ServiceGroupInstance::TrafficReplicationMirror),
    wire::field("L4SessionRevertDuration", "l4-session-revert-duration",
                &ServiceGroupInstance::L4SessionRevertDuration),
    wire::field("TrafficReplicationMirrorSaDaRepl", "traffic-replication-mirror-sa-da-repl",
                &ServiceGroupInstance::TrafficReplicationMirrorSaDaRepl),
    wire::field("LbMethod", "lb-method", &ServiceGroupInstance::LbMethod),
    wire::field("StatelessAutoSwitch", "stateless-auto-switch",
                &ServiceGroupInstance::StatelessAutoSwitch),
    wire::field("MinActiveMemberAction", "min-active-member-action",
                &ServiceGroupInstance::MinActiveMemberAction),
    wire::field("L4SessionUsage", "l4-session-usage", &ServiceGroupInstance::L4SessionUsage),
    wire::field("ExtendedStats", "extended-stats", &ServiceGroupInstance::ExtendedStats),
    wire::field("ConnRateRevertDuration", "conn-rate-revert-duration",
                &ServiceGroupInstance::ConnRateRevertDuration),
    wire::field("StrictSelect", "strict-select", &ServiceGroupInstance::StrictSelect),
    wire::field("Name", "name", &ServiceGroupInstance::Name),
    wire::field("TrafficReplicationMirrorSaRepl", "traffic-replication-mirror-sa-repl",
                &ServiceGroupInstance::TrafficReplicationMirrorSaRepl),
    wire::field("ReportDelay", "report-delay", &ServiceGroupInstance::ReportDelay),
    wire::field("ConnRateLog", "conn-rate-log", &ServiceGroupInstance::ConnRateLog),
    wire::field("L4SessionUsageLog", "l4-session-usage-log",
                &ServiceGroupInstance::L4SessionUsageLog),
    wire::field("ConnRateDuration", "conn-rate-duration", &ServiceGroupInstance::ConnRateDuration),
    wire::field("StatelessLbMethod", "stateless-lb-method",
                &ServiceGroupInstance::StatelessLbMethod),
    wire::field("TemplatePolicy", "template-policy", &ServiceGroupInstance::TemplatePolicy),
    wire::field("StatelessLbMethod2", "stateless-lb-method2",
                &ServiceGroupInstance::StatelessLbMethod2),
    wire::field("UserTag", "user-tag", &ServiceGroupInstance::UserTag),
    wire::field("SampleRspTime", "sample-rsp-time", &ServiceGroupInstance::SampleRspTime),
    wire::field("Counters1", "sampling-enable", &ServiceGroupInstance::Counters1),
    wire::field("TopFastest", "top-fastest", &ServiceGroupInstance::TopFastest),
    wire::field("ConnRevertRate", "conn-revert-rate", &ServiceGroupInstance::ConnRevertRate),
    wire::field("L4SessionUsageGracePeriod", "l4-session-usage-grace-period",
                &ServiceGroupInstance::L4SessionUsageGracePeriod),
    wire::field("PriorityAffinity", "priority-affinity", &ServiceGroupInstance::PriorityAffinity),
    wire::field("TopSlowest", "top-slowest", &ServiceGroupInstance::TopSlowest),
    wire::field("HealthCheck", "health-check", &ServiceGroupInstance::HealthCheck));

// The document: the instance under "service-group".
struct ServiceGroup {
  // Holds the full group rather than a string. A group called sg1 has the JSON shape
  // {"service-group":{"name":"sg1"}}, with its other keys beside "name".
  ServiceGroupInstance Name;
};

// This entry passes wire::kAlways, which the corresponding entry of Server does not, so the two
// wrapper tables are not interchangeable patterns.
template <>
inline constexpr auto wire::fields<ServiceGroup> =
    wire::table(wire::field("Name", "service-group", &ServiceGroup::Name, wire::kAlways));

// The document's walks are compiled once, in ServiceGroup.cpp.
extern template struct wire::Codec<ServiceGroup>;

// GET "/devcfg/v3/slb/service-group/" + name: the decoded document (present when the body
// decoded), the error of a failed exchange, and the outcome.
Fetched<ServiceGroup> GetSG(const std::string& authorization, const std::string& name,
                            const Device& device);

// POST the document to "/devcfg/v3/slb/service-group" (dropped once its JSON is made).
Outcome PostSG(const std::string& authorization, ServiceGroup sg, const Device& device);

// PUT the document to "/devcfg/v3/slb/service-group/" + name (dropped once its JSON is made).
Outcome PutSG(const std::string& authorization, const std::string& name, ServiceGroup sg,
              const Device& device);

// DELETE "/devcfg/v3/slb/service-group/" + name. A failed exchange is the outcome
// ExchangeFailed, whose message is the exchange's error.
Outcome DeleteSG(const std::string& authorization, const std::string& name, const Device& device);

}  // namespace client
