// The virtual-server document exchanged with the device (a virtual address with its virtual
// ports) and its four endpoints under "/devcfg/v3/slb/virtual-server".
//
// Every field is left out when empty, except "aaa-policy" (written whenever its "auth-cfg" is)
// and the wrapper's "virtual-server" (always written). "migrate-vip" and a port's "auth-cfg"
// stand for optional blocks: they are written only when present. The lower-case fields
// (migrateVip, samplingEnable, aclidList, qruleScripts, authCfg) keep their historical names;
// requests carry them, but a reply never fills them, so a decoded reply renders them empty.
//
// Endpoints: one exchange each, never retried; the diagnostic lines of the shared request
// pattern, and the outcome of the exchange for the caller. Stateless and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/Endpoint.h"
#include "client/SamplingEnable.h"
#include "client/wire.h"

namespace client {

// The marks of the blocks that only the provider fills (migrate-vip, a port's sampling-enable,
// acl-id-list, qrule-scripts and auth-cfg): written when set, never filled from a reply.
inline constexpr unsigned kBlockMarks = wire::kOmitEmpty | wire::kNotRead;

// One entry of a port's "acl-name-list".
struct ACLNameList {
  std::string ACLNameSrcNatPoolShared;
  int64_t SharedPartitionPoolName = 0;
  int64_t ACLNameSeqNumShared = 0;
  std::string ACLName;
  std::string ACLNameSrcNatPool;
  int64_t ACLNameSeqNum = 0;
};
}  // namespace client
template <>
inline constexpr auto client::wire::fields<client::ACLNameList> = client::wire::table(
    client::wire::field("ACLNameSrcNatPoolShared", "acl-name-src-nat-pool-shared",
                        &client::ACLNameList::ACLNameSrcNatPoolShared),
    client::wire::field("SharedPartitionPoolName", "shared-partition-pool-name",
                        &client::ACLNameList::SharedPartitionPoolName),
    client::wire::field("ACLNameSeqNumShared", "acl-name-seq-num-shared",
                        &client::ACLNameList::ACLNameSeqNumShared),
    client::wire::field("ACLName", "acl-name", &client::ACLNameList::ACLName),
    client::wire::field("ACLNameSrcNatPool", "acl-name-src-nat-pool",
                        &client::ACLNameList::ACLNameSrcNatPool),
    client::wire::field("ACLNameSeqNum", "acl-name-seq-num", &client::ACLNameList::ACLNameSeqNum));
namespace client {

// One entry of a port's "acl-id-list".
struct ACLIDList {
  int64_t ACLIDSeqNum = 0;
  std::string ACLIDSrcNatPool;
  int64_t ACLIDSeqNumShared = 0;
  int64_t ACLID = 0;
  int64_t SharedPartitionPoolID = 0;
  std::string ACLIDSrcNatPoolShared;
};
}  // namespace client
template <>
inline constexpr auto client::wire::fields<client::ACLIDList> = client::wire::table(
    client::wire::field("ACLIDSeqNum", "acl-id-seq-num", &client::ACLIDList::ACLIDSeqNum),
    client::wire::field("ACLIDSrcNatPool", "acl-id-src-nat-pool",
                        &client::ACLIDList::ACLIDSrcNatPool),
    client::wire::field("ACLIDSeqNumShared", "acl-id-seq-num-shared",
                        &client::ACLIDList::ACLIDSeqNumShared),
    client::wire::field("ACLID", "acl-id", &client::ACLIDList::ACLID),
    client::wire::field("SharedPartitionPoolID", "shared-partition-pool-id",
                        &client::ACLIDList::SharedPartitionPoolID),
    client::wire::field("ACLIDSrcNatPoolShared", "acl-id-src-nat-pool-shared",
                        &client::ACLIDList::ACLIDSrcNatPoolShared));
namespace client {

// One entry of a port's "qrule-scripts".
struct QruleScripts {
  std::string Qrule;
  std::string QruleShared;
};
}  // namespace client
template <>
inline constexpr auto client::wire::fields<client::QruleScripts> = client::wire::table(
    client::wire::field("Qrule", "qrule", &client::QruleScripts::Qrule),
    client::wire::field("QruleShared", "qrule-shared", &client::QruleScripts::QruleShared));
namespace client {

// A port's "auth-cfg".
struct AuthCfg {
  std::string AaaPolicy;
};
}  // namespace client
template <>
inline constexpr auto client::wire::fields<client::AuthCfg> =
    client::wire::table(client::wire::field("AaaPolicy", "aaa-policy", &client::AuthCfg::AaaPolicy,
                                            client::wire::kAlways));
namespace client {

// One virtual port (element of "port-list").
struct PortList {
  int64_t HaConnMirror = 0;
  std::string Protocol;
  int64_t Precedence = 0;
  int64_t PortTranslation = 0;
  std::string IPMapList;
  std::string TemplateReqmodIcap;
  std::vector<ACLNameList> ACLName;
  std::string StatsDataAction;
  int64_t UseDefaultIfNoServer = 0;
  std::string TemplateConnectionReuse;
  std::string UUID;
  std::string TemplateTCPShared;
  std::string TemplateTCP;
  std::string TemplatePersistCookie;
  int64_t SharedPartitionDynamicServiceTemplate = 0;
  int64_t SharedPartitionConnectionReuseTemplate = 0;
  int64_t WhenDown = 0;
  std::string TemplateClientSslShared;
  int64_t SharedPartitionPersistDestinationIPTemplate = 0;
  int64_t SharedPartitionExternalServiceTemplate = 0;
  std::string PersistType;
  int64_t SharedPartitionHTTPPolicyTemplate = 0;
  int64_t UseRcvHopForResp = 0;
  int64_t ScaleoutBucketCount = 0;
  std::string OptimizationLevel;
  int64_t ReqFail = 0;
  int64_t NoDestNat = 0;
  std::string Name;
  std::string TemplateSmpp;
  std::string UserTag;
  std::string TemplateDiameter;
  std::vector<SamplingEnable> samplingEnable;
  std::string TemplateVusk;
  int64_t SharedPartitionPersistCookieTemplate = 0;
  int64_t SharedPartitionPolicyTemplate = 0;
  std::string TemplatePolicy;
  int64_t NoLogging = 0;
  int64_t ResetOnServerSelectionFail = 0;
  std::string WafTemplate;
  int64_t Ipinip = 0;
  int64_t NoAutoUpOnQrule = 0;
  int64_t Rate = 0;
  int64_t GslbEnable = 0;
  std::string TemplateDNSShared;
  std::string TemplatePersistSslSid;
  std::string TemplateDNS;
  int64_t SharedPartitionDNSTemplate = 0;
  std::string TemplateSip;
  std::string TemplateDblb;
  int64_t SharedPartitionServerSslTemplate = 0;
  std::string TemplateClientSsl;
  int64_t SupportHTTP2 = 0;
  std::string TemplateClientSSH;
  int64_t SharedPartitionTCPProxyTemplate = 0;
  int64_t EnablePlayeridCheck = 0;
  std::string ServiceGroup;
  int64_t SharedPartitionPersistSslSidTemplate = 0;
  std::string DefSelectionIfPrefFailed;
  int64_t SharedPartitionUDP = 0;
  int64_t SynCookie = 0;
  int64_t AlternatePort = 0;
  int64_t AlternatePortNumber = 0;
  std::string TemplatePersistSourceIPShared;
  std::string TemplateCache;
  std::string TemplatePersistCookieShared;
  int64_t RtpSipCallIDMatch = 0;
  std::string TemplateFileInspection;
  std::string TemplateFtp;
  int64_t ServSelFail = 0;
  std::string TemplateUDP;
  std::string TemplateVirtualPortShared;
  std::string Action;
  std::string TemplateHTTP;
  int64_t View = 0;
  std::string TemplatePersistSourceIP;
  std::string TemplateDynamicService;
  int64_t SharedPartitionVirtualPortTemplate = 0;
  int64_t UseCgnv6 = 0;
  std::string TemplatePersistDestinationIP;
  std::string TemplateVirtualPort;
  int64_t ConnLimit = 0;
  int64_t TrunkFwd = 0;
  std::string TemplateUDPShared;
  std::string TemplateHTTPPolicyShared;
  std::string Pool;
  int64_t SnatOnVip = 0;
  std::string TemplateConnectionReuseShared;
  int64_t SharedPartitionTCP = 0;
  std::vector<ACLIDList> aclidList;
  int64_t SharedPartitionHTTPTemplate = 0;
  std::string TemplateExternalService;
  int64_t OnSyn = 0;
  std::string TemplatePersistSslSidShared;
  int64_t ForceRoutingMode = 0;
  std::string TemplateHTTPPolicy;
  std::string TemplatePolicyShared;
  std::string TemplateScaleout;
  int64_t WhenDownProtocol2 = 0;
  std::string TemplateFix;
  std::string TemplateSMTP;
  int64_t RedirectToHTTPS = 0;
  std::string AltProtocol2;
  std::string AltProtocol1;
  int64_t MessageSwitching = 0;
  std::string TemplateImapPop3;
  int64_t ScaleoutDeviceGroup = 0;
  int64_t SharedPartitionPersistSourceIPTemplate = 0;
  int64_t L7HardwareAssist = 0;
  std::string TemplateTCPProxyShared;
  int64_t SharedPartitionCacheTemplate = 0;
  int64_t UseAlternatePort = 0;
  std::string TemplateTCPProxyServer;
  int64_t TrunkRev = 0;
  int64_t EthFwd = 0;
  std::string PoolShared;
  std::string TemplateRespmodIcap;
  int64_t Range = 0;
  int64_t Reset = 0;
  std::string TemplateExternalServiceShared;
  int64_t Auto = 0;
  std::string TemplateDynamicServiceShared;
  std::string TemplateServerSSH;
  std::vector<QruleScripts> qruleScripts;
  std::string TemplateHTTPShared;
  std::string TemplateServerSsl;
  int64_t SharedPartitionDiameterTemplate = 0;
  std::string TemplateServerSslShared;
  std::string TemplatePersistDestinationIPShared;
  std::string TemplateCacheShared;
  int64_t PortNumber = 0;
  std::string TemplateTCPProxyClient;
  int64_t SharedPartitionPool = 0;
  std::string TemplateTCPProxy;
  int64_t ExtendedStats = 0;
  int64_t SharedPartitionClientSslTemplate = 0;
  int64_t Expand = 0;
  int64_t SkipRevHash = 0;
  std::string TemplateDiameterShared;
  int64_t ClientipStickyNat = 0;
  int64_t Secs = 0;
  std::optional<AuthCfg> authCfg;
  int64_t EthRev = 0;
};
}  // namespace client
template <>
inline constexpr auto client::wire::fields<client::PortList> = client::wire::table(
    client::wire::field("HaConnMirror", "ha-conn-mirror", &client::PortList::HaConnMirror),
    client::wire::field("Protocol", "protocol", &client::PortList::Protocol),
    client::wire::field("Precedence", "precedence", &client::PortList::Precedence),
    client::wire::field("PortTranslation", "port-translation", &client::PortList::PortTranslation),
    client::wire::field("IPMapList", "ip-map-list", &client::PortList::IPMapList),
    client::wire::field("TemplateReqmodIcap", "template-reqmod-icap",
                        &client::PortList::TemplateReqmodIcap),
    client::wire::field("ACLName", "acl-name-list", &client::PortList::ACLName),
    client::wire::field("StatsDataAction", "stats-data-action", &client::PortList::StatsDataAction),
    client::wire::field("UseDefaultIfNoServer", "use-default-if-no-server",
                        &client::PortList::UseDefaultIfNoServer),
    client::wire::field("TemplateConnectionReuse", "template-connection-reuse",
                        &client::PortList::TemplateConnectionReuse),
    client::wire::field("UUID", "uuid", &client::PortList::UUID),
    client::wire::field("TemplateTCPShared", "template-tcp-shared",
                        &client::PortList::TemplateTCPShared),
    client::wire::field("TemplateTCP", "template-tcp", &client::PortList::TemplateTCP),
    client::wire::field("TemplatePersistCookie", "template-persist-cookie",
                        &client::PortList::TemplatePersistCookie),
    client::wire::field("SharedPartitionDynamicServiceTemplate",
                        "shared-partition-dynamic-service-template",
                        &client::PortList::SharedPartitionDynamicServiceTemplate),
    client::wire::field("SharedPartitionConnectionReuseTemplate",
                        "shared-partition-connection-reuse-template",
                        &client::PortList::SharedPartitionConnectionReuseTemplate),
    client::wire::field("WhenDown", "when-down", &client::PortList::WhenDown),
    client::wire::field("TemplateClientSslShared", "template-client-ssl-shared",
                        &client::PortList::TemplateClientSslShared),
    client::wire::field("SharedPartitionPersistDestinationIPTemplate",
                        "shared-partition-persist-destination-ip-template",
                        &client::PortList::SharedPartitionPersistDestinationIPTemplate),
    client::wire::field("SharedPartitionExternalServiceTemplate",
                        "shared-partition-external-service-template",
                        &client::PortList::SharedPartitionExternalServiceTemplate),
    client::wire::field("PersistType", "persist-type", &client::PortList::PersistType),
    client::wire::field("SharedPartitionHTTPPolicyTemplate",
                        "shared-partition-http-policy-template",
                        &client::PortList::SharedPartitionHTTPPolicyTemplate),
    client::wire::field("UseRcvHopForResp", "use-rcv-hop-for-resp",
                        &client::PortList::UseRcvHopForResp),
    client::wire::field("ScaleoutBucketCount", "scaleout-bucket-count",
                        &client::PortList::ScaleoutBucketCount),
    client::wire::field("OptimizationLevel", "optimization-level",
                        &client::PortList::OptimizationLevel),
    client::wire::field("ReqFail", "req-fail", &client::PortList::ReqFail),
    client::wire::field("NoDestNat", "no-dest-nat", &client::PortList::NoDestNat),
    client::wire::field("Name", "name", &client::PortList::Name),
    client::wire::field("TemplateSmpp", "template-smpp", &client::PortList::TemplateSmpp),
    client::wire::field("UserTag", "user-tag", &client::PortList::UserTag),
    client::wire::field("TemplateDiameter", "template-diameter",
                        &client::PortList::TemplateDiameter),
    client::wire::field("samplingEnable", "sampling-enable", &client::PortList::samplingEnable,
                        client::kBlockMarks),
    client::wire::field("TemplateVusk", "template-vusk", &client::PortList::TemplateVusk),
    client::wire::field("SharedPartitionPersistCookieTemplate",
                        "shared-partition-persist-cookie-template",
                        &client::PortList::SharedPartitionPersistCookieTemplate),
    client::wire::field("SharedPartitionPolicyTemplate", "shared-partition-policy-template",
                        &client::PortList::SharedPartitionPolicyTemplate),
    client::wire::field("TemplatePolicy", "template-policy", &client::PortList::TemplatePolicy),
    client::wire::field("NoLogging", "no-logging", &client::PortList::NoLogging),
    client::wire::field("ResetOnServerSelectionFail", "reset-on-server-selection-fail",
                        &client::PortList::ResetOnServerSelectionFail),
    client::wire::field("WafTemplate", "waf-template", &client::PortList::WafTemplate),
    client::wire::field("Ipinip", "ipinip", &client::PortList::Ipinip),
    client::wire::field("NoAutoUpOnQrule", "no-auto-up-on-qrule",
                        &client::PortList::NoAutoUpOnQrule),
    client::wire::field("Rate", "rate", &client::PortList::Rate),
    client::wire::field("GslbEnable", "gslb-enable", &client::PortList::GslbEnable),
    client::wire::field("TemplateDNSShared", "template-dns-shared",
                        &client::PortList::TemplateDNSShared),
    client::wire::field("TemplatePersistSslSid", "template-persist-ssl-sid",
                        &client::PortList::TemplatePersistSslSid),
    client::wire::field("TemplateDNS", "template-dns", &client::PortList::TemplateDNS),
    client::wire::field("SharedPartitionDNSTemplate", "shared-partition-dns-template",
                        &client::PortList::SharedPartitionDNSTemplate),
    client::wire::field("TemplateSip", "template-sip", &client::PortList::TemplateSip),
    client::wire::field("TemplateDblb", "template-dblb", &client::PortList::TemplateDblb),
    client::wire::field("SharedPartitionServerSslTemplate", "shared-partition-server-ssl-template",
                        &client::PortList::SharedPartitionServerSslTemplate),
    client::wire::field("TemplateClientSsl", "template-client-ssl",
                        &client::PortList::TemplateClientSsl),
    client::wire::field("SupportHTTP2", "support-http2", &client::PortList::SupportHTTP2),
    client::wire::field("TemplateClientSSH", "template-client-ssh",
                        &client::PortList::TemplateClientSSH),
    client::wire::field("SharedPartitionTCPProxyTemplate", "shared-partition-tcp-proxy-template",
                        &client::PortList::SharedPartitionTCPProxyTemplate),
    client::wire::field("EnablePlayeridCheck", "enable-playerid-check",
                        &client::PortList::EnablePlayeridCheck),
    client::wire::field("ServiceGroup", "service-group", &client::PortList::ServiceGroup),
    client::wire::field("SharedPartitionPersistSslSidTemplate",
                        "shared-partition-persist-ssl-sid-template",
                        &client::PortList::SharedPartitionPersistSslSidTemplate),
    client::wire::field("DefSelectionIfPrefFailed", "def-selection-if-pref-failed",
                        &client::PortList::DefSelectionIfPrefFailed),
    client::wire::field("SharedPartitionUDP", "shared-partition-udp",
                        &client::PortList::SharedPartitionUDP),
    client::wire::field("SynCookie", "syn-cookie", &client::PortList::SynCookie),
    client::wire::field("AlternatePort", "alternate-port", &client::PortList::AlternatePort),
    client::wire::field("AlternatePortNumber", "alternate-port-number",
                        &client::PortList::AlternatePortNumber),
    client::wire::field("TemplatePersistSourceIPShared", "template-persist-source-ip-shared",
                        &client::PortList::TemplatePersistSourceIPShared),
    client::wire::field("TemplateCache", "template-cache", &client::PortList::TemplateCache),
    client::wire::field("TemplatePersistCookieShared", "template-persist-cookie-shared",
                        &client::PortList::TemplatePersistCookieShared),
    client::wire::field("RtpSipCallIDMatch", "rtp-sip-call-id-match",
                        &client::PortList::RtpSipCallIDMatch),
    client::wire::field("TemplateFileInspection", "template-file-inspection",
                        &client::PortList::TemplateFileInspection),
    client::wire::field("TemplateFtp", "template-ftp", &client::PortList::TemplateFtp),
    client::wire::field("ServSelFail", "serv-sel-fail", &client::PortList::ServSelFail),
    client::wire::field("TemplateUDP", "template-udp", &client::PortList::TemplateUDP),
    client::wire::field("TemplateVirtualPortShared", "template-virtual-port-shared",
                        &client::PortList::TemplateVirtualPortShared),
    client::wire::field("Action", "action", &client::PortList::Action),
    client::wire::field("TemplateHTTP", "template-http", &client::PortList::TemplateHTTP),
    client::wire::field("View", "view", &client::PortList::View),
    client::wire::field("TemplatePersistSourceIP", "template-persist-source-ip",
                        &client::PortList::TemplatePersistSourceIP),
    client::wire::field("TemplateDynamicService", "template-dynamic-service",
                        &client::PortList::TemplateDynamicService),
    client::wire::field("SharedPartitionVirtualPortTemplate",
                        "shared-partition-virtual-port-template",
                        &client::PortList::SharedPartitionVirtualPortTemplate),
    client::wire::field("UseCgnv6", "use-cgnv6", &client::PortList::UseCgnv6),
    client::wire::field("TemplatePersistDestinationIP", "template-persist-destination-ip",
                        &client::PortList::TemplatePersistDestinationIP),
    client::wire::field("TemplateVirtualPort", "template-virtual-port",
                        &client::PortList::TemplateVirtualPort),
    client::wire::field("ConnLimit", "conn-limit", &client::PortList::ConnLimit),
    client::wire::field("TrunkFwd", "trunk-fwd", &client::PortList::TrunkFwd),
    client::wire::field("TemplateUDPShared", "template-udp-shared",
                        &client::PortList::TemplateUDPShared),
    client::wire::field("TemplateHTTPPolicyShared", "template-http-policy-shared",
                        &client::PortList::TemplateHTTPPolicyShared),
    client::wire::field("Pool", "pool", &client::PortList::Pool),
    client::wire::field("SnatOnVip", "snat-on-vip", &client::PortList::SnatOnVip),
    client::wire::field("TemplateConnectionReuseShared", "template-connection-reuse-shared",
                        &client::PortList::TemplateConnectionReuseShared),
    client::wire::field("SharedPartitionTCP", "shared-partition-tcp",
                        &client::PortList::SharedPartitionTCP),
    client::wire::field("aclidList", "acl-id-list", &client::PortList::aclidList,
                        client::kBlockMarks),
    client::wire::field("SharedPartitionHTTPTemplate", "shared-partition-http-template",
                        &client::PortList::SharedPartitionHTTPTemplate),
    client::wire::field("TemplateExternalService", "template-external-service",
                        &client::PortList::TemplateExternalService),
    client::wire::field("OnSyn", "on-syn", &client::PortList::OnSyn),
    client::wire::field("TemplatePersistSslSidShared", "template-persist-ssl-sid-shared",
                        &client::PortList::TemplatePersistSslSidShared),
    client::wire::field("ForceRoutingMode", "force-routing-mode",
                        &client::PortList::ForceRoutingMode),
    client::wire::field("TemplateHTTPPolicy", "template-http-policy",
                        &client::PortList::TemplateHTTPPolicy),
    client::wire::field("TemplatePolicyShared", "template-policy-shared",
                        &client::PortList::TemplatePolicyShared),
    client::wire::field("TemplateScaleout", "template-scaleout",
                        &client::PortList::TemplateScaleout),
    client::wire::field("WhenDownProtocol2", "when-down-protocol2",
                        &client::PortList::WhenDownProtocol2),
    client::wire::field("TemplateFix", "template-fix", &client::PortList::TemplateFix),
    client::wire::field("TemplateSMTP", "template-smtp", &client::PortList::TemplateSMTP),
    client::wire::field("RedirectToHTTPS", "redirect-to-https", &client::PortList::RedirectToHTTPS),
    client::wire::field("AltProtocol2", "alt-protocol2", &client::PortList::AltProtocol2),
    client::wire::field("AltProtocol1", "alt-protocol1", &client::PortList::AltProtocol1),
    client::wire::field("MessageSwitching", "message-switching",
                        &client::PortList::MessageSwitching),
    client::wire::field("TemplateImapPop3", "template-imap-pop3",
                        &client::PortList::TemplateImapPop3),
    client::wire::field("ScaleoutDeviceGroup", "scaleout-device-group",
                        &client::PortList::ScaleoutDeviceGroup),
    client::wire::field("SharedPartitionPersistSourceIPTemplate",
                        "shared-partition-persist-source-ip-template",
                        &client::PortList::SharedPartitionPersistSourceIPTemplate),
    client::wire::field("L7HardwareAssist", "l7-hardware-assist",
                        &client::PortList::L7HardwareAssist),
    client::wire::field("TemplateTCPProxyShared", "template-tcp-proxy-shared",
                        &client::PortList::TemplateTCPProxyShared),
    client::wire::field("SharedPartitionCacheTemplate", "shared-partition-cache-template",
                        &client::PortList::SharedPartitionCacheTemplate),
    client::wire::field("UseAlternatePort", "use-alternate-port",
                        &client::PortList::UseAlternatePort),
    client::wire::field("TemplateTCPProxyServer", "template-tcp-proxy-server",
                        &client::PortList::TemplateTCPProxyServer),
    client::wire::field("TrunkRev", "trunk-rev", &client::PortList::TrunkRev),
    client::wire::field("EthFwd", "eth-fwd", &client::PortList::EthFwd),
    client::wire::field("PoolShared", "pool-shared", &client::PortList::PoolShared),
    client::wire::field("TemplateRespmodIcap", "template-respmod-icap",
                        &client::PortList::TemplateRespmodIcap),
    client::wire::field("Range", "range", &client::PortList::Range),
    client::wire::field("Reset", "reset", &client::PortList::Reset),
    client::wire::field("TemplateExternalServiceShared", "template-external-service-shared",
                        &client::PortList::TemplateExternalServiceShared),
    client::wire::field("Auto", "auto", &client::PortList::Auto),
    client::wire::field("TemplateDynamicServiceShared", "template-dynamic-service-shared",
                        &client::PortList::TemplateDynamicServiceShared),
    client::wire::field("TemplateServerSSH", "template-server-ssh",
                        &client::PortList::TemplateServerSSH),
    client::wire::field("qruleScripts", "qrule-scripts", &client::PortList::qruleScripts,
                        client::kBlockMarks),
    client::wire::field("TemplateHTTPShared", "template-http-shared",
                        &client::PortList::TemplateHTTPShared),
    client::wire::field("TemplateServerSsl", "template-server-ssl",
                        &client::PortList::TemplateServerSsl),
    client::wire::field("SharedPartitionDiameterTemplate", "shared-partition-diameter-template",
                        &client::PortList::SharedPartitionDiameterTemplate),
    client::wire::field("TemplateServerSslShared", "template-server-ssl-shared",
                        &client::PortList::TemplateServerSslShared),
    client::wire::field("TemplatePersistDestinationIPShared",
                        "template-persist-destination-ip-shared",
                        &client::PortList::TemplatePersistDestinationIPShared),
    client::wire::field("TemplateCacheShared", "template-cache-shared",
                        &client::PortList::TemplateCacheShared),
    client::wire::field("PortNumber", "port-number", &client::PortList::PortNumber),
    client::wire::field("TemplateTCPProxyClient", "template-tcp-proxy-client",
                        &client::PortList::TemplateTCPProxyClient),
    client::wire::field("SharedPartitionPool", "shared-partition-pool",
                        &client::PortList::SharedPartitionPool),
    client::wire::field("TemplateTCPProxy", "template-tcp-proxy",
                        &client::PortList::TemplateTCPProxy),
    client::wire::field("ExtendedStats", "extended-stats", &client::PortList::ExtendedStats),
    client::wire::field("SharedPartitionClientSslTemplate", "shared-partition-client-ssl-template",
                        &client::PortList::SharedPartitionClientSslTemplate),
    client::wire::field("Expand", "expand", &client::PortList::Expand),
    client::wire::field("SkipRevHash", "skip-rev-hash", &client::PortList::SkipRevHash),
    client::wire::field("TemplateDiameterShared", "template-diameter-shared",
                        &client::PortList::TemplateDiameterShared),
    client::wire::field("ClientipStickyNat", "clientip-sticky-nat",
                        &client::PortList::ClientipStickyNat),
    client::wire::field("Secs", "secs", &client::PortList::Secs),
    client::wire::field("authCfg", "auth-cfg", &client::PortList::authCfg, client::kBlockMarks),
    client::wire::field("EthRev", "eth-rev", &client::PortList::EthRev));
namespace client {

// The virtual server's "migrate-vip".
struct MigrateVip {
  int64_t TargetDataCPU = 0;
  std::string UUID;
  int64_t FinishMigration = 0;
  std::string TargetFloatingIpv6;
  std::string TargetFloatingIpv4;
  int64_t CancelMigration = 0;
};
}  // namespace client
template <>
inline constexpr auto client::wire::fields<client::MigrateVip> = client::wire::table(
    client::wire::field("TargetDataCPU", "target-data-cpu", &client::MigrateVip::TargetDataCPU),
    client::wire::field("UUID", "uuid", &client::MigrateVip::UUID),
    client::wire::field("FinishMigration", "finish-migration",
                        &client::MigrateVip::FinishMigration),
    client::wire::field("TargetFloatingIpv6", "target-floating-ipv6",
                        &client::MigrateVip::TargetFloatingIpv6),
    client::wire::field("TargetFloatingIpv4", "target-floating-ipv4",
                        &client::MigrateVip::TargetFloatingIpv4),
    client::wire::field("CancelMigration", "cancel-migration",
                        &client::MigrateVip::CancelMigration));
namespace client {

// One virtual server.
struct VirtualServerMain {
  std::vector<PortList> Protocol;
  std::string StatsDataAction;
  std::string Ipv6ACLShared;
  std::string ACLName;
  std::string EnableDisableAction;
  int64_t HaDynamic = 0;
  std::string RedistributeRouteMap;
  std::string ACLNameShared;
  std::string IPAddress;
  std::optional<MigrateVip> migrateVip;
  int64_t UseIfIP = 0;
  std::string UUID;
  int64_t Vrid = 0;
  int64_t DisableVipAdv = 0;
  std::string TemplateVirtualServer;
  int64_t ArpDisable = 0;
  std::string Description;
  int64_t RedistributionFlagged = 0;
  std::string Netmask;
  int64_t ACLID = 0;
  std::string Ipv6ACL;
  std::string TemplateLogging;
  int64_t ExtendedStats = 0;
  std::string Name;
  std::string TemplateScaleout;
  std::string TemplatePolicy;
  std::string UserTag;
  std::string TemplatePolicyShared;
  std::string Ipv6Address;
  int64_t Ethernet = 0;
  int64_t SharedPartitionPolicyTemplate = 0;
  int64_t ACLIDShared = 0;
};
}  // namespace client
template <>
inline constexpr auto client::wire::fields<client::VirtualServerMain> = client::wire::table(
    client::wire::field("Protocol", "port-list", &client::VirtualServerMain::Protocol),
    client::wire::field("StatsDataAction", "stats-data-action",
                        &client::VirtualServerMain::StatsDataAction),
    client::wire::field("Ipv6ACLShared", "ipv6-acl-shared",
                        &client::VirtualServerMain::Ipv6ACLShared),
    client::wire::field("ACLName", "acl-name", &client::VirtualServerMain::ACLName),
    client::wire::field("EnableDisableAction", "enable-disable-action",
                        &client::VirtualServerMain::EnableDisableAction),
    client::wire::field("HaDynamic", "ha-dynamic", &client::VirtualServerMain::HaDynamic),
    client::wire::field("RedistributeRouteMap", "redistribute-route-map",
                        &client::VirtualServerMain::RedistributeRouteMap),
    client::wire::field("ACLNameShared", "acl-name-shared",
                        &client::VirtualServerMain::ACLNameShared),
    client::wire::field("IPAddress", "ip-address", &client::VirtualServerMain::IPAddress),
    client::wire::field("migrateVip", "migrate-vip", &client::VirtualServerMain::migrateVip,
                        client::kBlockMarks),
    client::wire::field("UseIfIP", "use-if-ip", &client::VirtualServerMain::UseIfIP),
    client::wire::field("UUID", "uuid", &client::VirtualServerMain::UUID),
    client::wire::field("Vrid", "vrid", &client::VirtualServerMain::Vrid),
    client::wire::field("DisableVipAdv", "disable-vip-adv",
                        &client::VirtualServerMain::DisableVipAdv),
    client::wire::field("TemplateVirtualServer", "template-virtual-server",
                        &client::VirtualServerMain::TemplateVirtualServer),
    client::wire::field("ArpDisable", "arp-disable", &client::VirtualServerMain::ArpDisable),
    client::wire::field("Description", "description", &client::VirtualServerMain::Description),
    client::wire::field("RedistributionFlagged", "redistribution-flagged",
                        &client::VirtualServerMain::RedistributionFlagged),
    client::wire::field("Netmask", "netmask", &client::VirtualServerMain::Netmask),
    client::wire::field("ACLID", "acl-id", &client::VirtualServerMain::ACLID),
    client::wire::field("Ipv6ACL", "ipv6-acl", &client::VirtualServerMain::Ipv6ACL),
    client::wire::field("TemplateLogging", "template-logging",
                        &client::VirtualServerMain::TemplateLogging),
    client::wire::field("ExtendedStats", "extended-stats",
                        &client::VirtualServerMain::ExtendedStats),
    client::wire::field("Name", "name", &client::VirtualServerMain::Name),
    client::wire::field("TemplateScaleout", "template-scaleout",
                        &client::VirtualServerMain::TemplateScaleout),
    client::wire::field("TemplatePolicy", "template-policy",
                        &client::VirtualServerMain::TemplatePolicy),
    client::wire::field("UserTag", "user-tag", &client::VirtualServerMain::UserTag),
    client::wire::field("TemplatePolicyShared", "template-policy-shared",
                        &client::VirtualServerMain::TemplatePolicyShared),
    client::wire::field("Ipv6Address", "ipv6-address", &client::VirtualServerMain::Ipv6Address),
    client::wire::field("Ethernet", "ethernet", &client::VirtualServerMain::Ethernet),
    client::wire::field("SharedPartitionPolicyTemplate", "shared-partition-policy-template",
                        &client::VirtualServerMain::SharedPartitionPolicyTemplate),
    client::wire::field("ACLIDShared", "acl-id-shared", &client::VirtualServerMain::ACLIDShared));
namespace client {

// The whole document of every request and reply (the name is spelled so).
struct VirtalServerInstanceMain {
  VirtualServerMain Name;
};
}  // namespace client
template <>
inline constexpr auto client::wire::fields<client::VirtalServerInstanceMain> = client::wire::table(
    client::wire::field("Name", "virtual-server", &client::VirtalServerInstanceMain::Name,
                        client::wire::kAlways));
namespace client {

// GET "/devcfg/v3/slb/virtual-server/" + name: the decoded document (none when the exchange
// failed or the body did not decode), the exchange error, and the outcome.
Fetched<VirtalServerInstanceMain> GetVS(const std::string& authorization, const std::string& name,
                                        const std::string& host);

// POST "/devcfg/v3/slb/virtual-server" with the document.
Outcome PostVS(const std::string& authorization, const VirtalServerInstanceMain& record,
               const std::string& host);

// PUT "/devcfg/v3/slb/virtual-server/" + name with the document.
Outcome PutVS(const std::string& authorization, const std::string& name,
              const VirtalServerInstanceMain& record, const std::string& host);

// DELETE "/devcfg/v3/slb/virtual-server/" + name. A failed exchange is the outcome
// ExchangeFailed, whose message is the exchange's error.
Outcome DeleteVS(const std::string& authorization, const std::string& name,
                 const std::string& host);

}  // namespace client
