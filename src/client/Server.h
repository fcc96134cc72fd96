// The real-server document of the device ("/devcfg/v3/slb/server") and its four endpoints:
// fetch, create, replace and delete one real server by name. Every endpoint performs exactly
// one exchange, writes the request pattern's diagnostic lines and reports the outcome of the
// exchange to its caller.
// Records are plain values; the endpoint functions keep no state and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/Endpoint.h"
#include "client/Error.h"
#include "client/SamplingEnable.h"
#include "client/wire.h"

namespace client {

// One alternate of a server port (element of a port's "alternate-port").
struct AlternatePort {
  std::string AlternateName;
  int64_t Alternate = 0;
  int64_t AlternateServerPort = 0;
};

template <>
inline constexpr auto wire::fields<AlternatePort> =
    wire::table(wire::field("AlternateName", "alternate-name", &AlternatePort::AlternateName),
                wire::field("Alternate", "alternate", &AlternatePort::Alternate),
                wire::field("AlternateServerPort", "alternate-server-port",
                            &AlternatePort::AlternateServerPort));

// One alternate server (element of the server's "alternate-server").
struct AlternateServer {
  std::string AlternateName;
  int64_t Alternate = 0;
};

template <>
inline constexpr auto wire::fields<AlternateServer> =
    wire::table(wire::field("AlternateName", "alternate-name", &AlternateServer::AlternateName),
                wire::field("Alternate", "alternate", &AlternateServer::Alternate));

// One service port of a real server (element of "port-list").
struct PortLists {
  int64_t HealthCheckDisable = 0;
  std::string Protocol;
  int64_t Weight = 0;
  int64_t SharedRportHealthCheck = 0;
  std::string StatsDataAction;
  int64_t HealthCheckFollowPort = 0;
  std::string TemplatePort;
  int64_t ConnLimit = 0;
  std::string UUID;
  int64_t SupportHTTP2 = 0;
  std::vector<SamplingEnable> Counters1;
  int64_t NoSsl = 0;
  std::string FollowPortProtocol;
  std::string TemplateServerSsl;
  std::vector<AlternatePort> AlternateName;
  int64_t PortNumber = 0;
  int64_t ExtendedStats = 0;
  std::string RportHealthCheckShared;
  int64_t ConnResume = 0;
  std::string UserTag;
  int64_t Range = 0;
  std::string Action;
  std::string HealthCheck;
  int64_t NoLogging = 0;
};

template <>
inline constexpr auto wire::fields<PortLists> = wire::table(
    wire::field("HealthCheckDisable", "health-check-disable", &PortLists::HealthCheckDisable),
    wire::field("Protocol", "protocol", &PortLists::Protocol),
    wire::field("Weight", "weight", &PortLists::Weight),
    wire::field("SharedRportHealthCheck", "shared-rport-health-check",
                &PortLists::SharedRportHealthCheck),
    wire::field("StatsDataAction", "stats-data-action", &PortLists::StatsDataAction),
    wire::field("HealthCheckFollowPort", "health-check-follow-port",
                &PortLists::HealthCheckFollowPort),
    wire::field("TemplatePort", "template-port", &PortLists::TemplatePort),
    wire::field("ConnLimit", "conn-limit", &PortLists::ConnLimit),
    wire::field("UUID", "uuid", &PortLists::UUID),
    wire::field("SupportHTTP2", "support-http2", &PortLists::SupportHTTP2),
    wire::field("Counters1", "sampling-enable", &PortLists::Counters1),
    wire::field("NoSsl", "no-ssl", &PortLists::NoSsl),
    wire::field("FollowPortProtocol", "follow-port-protocol", &PortLists::FollowPortProtocol),
    wire::field("TemplateServerSsl", "template-server-ssl", &PortLists::TemplateServerSsl),
    wire::field("AlternateName", "alternate-port", &PortLists::AlternateName),
    wire::field("PortNumber", "port-number", &PortLists::PortNumber),
    wire::field("ExtendedStats", "extended-stats", &PortLists::ExtendedStats),
    wire::field("RportHealthCheckShared", "rport-health-check-shared",
                &PortLists::RportHealthCheckShared),
    wire::field("ConnResume", "conn-resume", &PortLists::ConnResume),
    wire::field("UserTag", "user-tag", &PortLists::UserTag),
    wire::field("Range", "range", &PortLists::Range),
    wire::field("Action", "action", &PortLists::Action),
    wire::field("HealthCheck", "health-check", &PortLists::HealthCheck),
    wire::field("NoLogging", "no-logging", &PortLists::NoLogging));

// One real server: a back-end host with its ports, alternates and counters.
struct ServerInstance {
  int64_t HealthCheckDisable = 0;
  std::vector<PortLists> PortNumber;
  std::string StatsDataAction;
  int64_t SlowStart = 0;
  int64_t Weight = 0;
  int64_t SpoofingCache = 0;
  std::string ResolveAs;
  int64_t ConnLimit = 0;
  std::string UUID;
  std::string FqdnName;
  std::string ExternalIP;
  std::string HealthCheckShared;
  std::string Ipv6;
  std::string TemplateServer;
  std::string ServerIpv6Addr;
  std::vector<AlternateServer> AlternateName;
  int64_t SharedPartitionHealthCheck = 0;
  std::string Host;
  int64_t ExtendedStats = 0;
  int64_t ConnResume = 0;
  std::string Name;
  std::string UserTag;
  std::vector<SamplingEnable> Counters1;
  std::string Action;
  std::string HealthCheck;
  int64_t NoLogging = 0;
};

template <>
inline constexpr auto wire::fields<ServerInstance> = wire::table(
    wire::field("HealthCheckDisable", "health-check-disable", &ServerInstance::HealthCheckDisable),
    wire::field("PortNumber", "port-list", &ServerInstance::PortNumber),
    wire::field("StatsDataAction", "stats-data-action", &ServerInstance::StatsDataAction),
    wire::field("SlowStart", "slow-start", &ServerInstance::SlowStart),
    wire::field("Weight", "weight", &ServerInstance::Weight),
    wire::field("SpoofingCache", "spoofing-cache", &ServerInstance::SpoofingCache),
    wire::field("ResolveAs", "resolve-as", &ServerInstance::ResolveAs),
    wire::field("ConnLimit", "conn-limit", &ServerInstance::ConnLimit),
    wire::field("UUID", "uuid", &ServerInstance::UUID),
    wire::field("FqdnName", "fqdn-name", &ServerInstance::FqdnName),
    wire::field("ExternalIP", "external-ip", &ServerInstance::ExternalIP),
    wire::field("HealthCheckShared", "health-check-shared", &ServerInstance::HealthCheckShared),
    wire::field("Ipv6", "ipv6", &ServerInstance::Ipv6),
    wire::field("TemplateServer", "template-server", &ServerInstance::TemplateServer),
    wire::field("ServerIpv6Addr", "server-ipv6-addr", &ServerInstance::ServerIpv6Addr),
    wire::field("AlternateName", "alternate-server", &ServerInstance::AlternateName),
    wire::field("SharedPartitionHealthCheck", "shared-partition-health-check",
                &ServerInstance::SharedPartitionHealthCheck),
    wire::field("Host", "host", &ServerInstance::Host),
    wire::field("ExtendedStats", "extended-stats", &ServerInstance::ExtendedStats),
    wire::field("ConnResume", "conn-resume", &ServerInstance::ConnResume),
    wire::field("Name", "name", &ServerInstance::Name),
    wire::field("UserTag", "user-tag", &ServerInstance::UserTag),
    wire::field("Counters1", "sampling-enable", &ServerInstance::Counters1),
    wire::field("Action", "action", &ServerInstance::Action),
    wire::field("HealthCheck", "health-check", &ServerInstance::HealthCheck),
    wire::field("NoLogging", "no-logging", &ServerInstance::NoLogging));

// The whole document of every real-server request and reply.
struct Server {
  ServerInstance Name;
};

template <>
inline constexpr auto wire::fields<Server> = wire::table(wire::field("Name", "server",
                                                                     &Server::Name));

// The document's walks are compiled once, in Server.cpp.
extern template struct wire::Codec<Server>;

// "GET" /devcfg/v3/slb/server/<name>: the decoded document (when the body decoded), the
// exchange error (when there was no reply) and the outcome.
Fetched<Server> GetServer(const std::string& authorization, const std::string& name,
                          const Device& device);

// "POST" /devcfg/v3/slb/server with the record as JSON (dropped once the JSON is made).
Outcome PostServer(const std::string& authorization, Server record, const Device& device);

// "PUT" /devcfg/v3/slb/server/<name> with the record as JSON (dropped once the JSON is made);
// the path's name comes from `name`, not from the record.
Outcome PutServer(const std::string& authorization, const std::string& name, Server record,
                  const Device& device);

// "DELETE" /devcfg/v3/slb/server/<name>; an exchange error is the outcome's message.
Outcome DeleteServer(const std::string& authorization, const std::string& name,
                     const Device& device);

}  // namespace client
