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
  // The members start at their empty value, "" or 0, and an empty value is left out of a request.
  // An entry with only ACLName set to "a1" is therefore written with the single key "acl-name".
  std::string ACLNameSrcNatPoolShared;
  // An integer in spite of its name: the pool's name as text goes in one of the two string
  // members, ACLNameSrcNatPool or ACLNameSrcNatPoolShared.
  int64_t SharedPartitionPoolName = 0;
  // Separate from ACLNameSeqNum below, with its own key. Both are plain integers, so exchanging
  // them by mistake still compiles and only shows in the document sent.
  int64_t ACLNameSeqNumShared = 0;
  // The list in PortList that holds these entries is also called ACLName. For the first entry of a
  // port the full path is port.ACLName[0].ACLName, which is the key "acl-name" inside
  // "acl-name-list".
  std::string ACLName;
  std::string ACLNameSrcNatPool;
  int64_t ACLNameSeqNum = 0;
};

// Each row ties a member to its document key: the member's own name, the key, then the pointer to
// the member. A member without a row has no key, so a new member needs both its declaration and a
// row. The specialization must stay ahead of the first use that would instantiate the table for
// this type, and it is inline so that several sources can include the header.
template <>
inline constexpr auto wire::fields<ACLNameList> = wire::table(
    wire::field("ACLNameSrcNatPoolShared", "acl-name-src-nat-pool-shared",
                &ACLNameList::ACLNameSrcNatPoolShared),
    wire::field("SharedPartitionPoolName", "shared-partition-pool-name",
                &ACLNameList::SharedPartitionPoolName),
    wire::field("ACLNameSeqNumShared", "acl-name-seq-num-shared",
                &ACLNameList::ACLNameSeqNumShared),
    wire::field("ACLName", "acl-name", &ACLNameList::ACLName),
    wire::field("ACLNameSrcNatPool", "acl-name-src-nat-pool", &ACLNameList::ACLNameSrcNatPool),
    wire::field("ACLNameSeqNum", "acl-name-seq-num", &ACLNameList::ACLNameSeqNum));

// One entry of a port's "acl-id-list".
struct ACLIDList {
  // The integers of this entry matter for requests only: the list that holds it is marked as not
  // read, so no entry is ever built from a reply.
  int64_t ACLIDSeqNum = 0;
  std::string ACLIDSrcNatPool;
  // As in ACLNameList, the shared and the plain sequence number are two independent keys. A 0 in
  // either is the same as not setting it: the key is left out.
  int64_t ACLIDSeqNumShared = 0;
  // Leaving this at 0 writes an entry without "acl-id", since 0 counts as empty. The virtual
  // server has a member of the same name and key, which is a single number and not part of this
  // list.
  int64_t ACLID = 0;
  // Ends in ID where the matching member of ACLNameList ends in Name; both are integers, and their
  // keys differ in the same way ("shared-partition-pool-id" and "shared-partition-pool-name").
  int64_t SharedPartitionPoolID = 0;
  std::string ACLIDSrcNatPoolShared;
};

// These rows carry no marks of their own. What keeps a reply from filling them is the mark on the
// row that holds the list, "acl-id-list" in the port's table, so dropping it there would change
// how this whole type behaves.
template <>
inline constexpr auto wire::fields<ACLIDList> = wire::table(
    wire::field("ACLIDSeqNum", "acl-id-seq-num", &ACLIDList::ACLIDSeqNum),
    wire::field("ACLIDSrcNatPool", "acl-id-src-nat-pool", &ACLIDList::ACLIDSrcNatPool),
    wire::field("ACLIDSeqNumShared", "acl-id-seq-num-shared", &ACLIDList::ACLIDSeqNumShared),
    wire::field("ACLID", "acl-id", &ACLIDList::ACLID),
    wire::field("SharedPartitionPoolID", "shared-partition-pool-id",
                &ACLIDList::SharedPartitionPoolID),
    wire::field("ACLIDSrcNatPoolShared", "acl-id-src-nat-pool-shared",
                &ACLIDList::ACLIDSrcNatPoolShared));

// One entry of a port's "qrule-scripts".
struct QruleScripts {
  // The two strings are independent keys. Setting Qrule to "q1" and leaving QruleShared empty
  // writes an entry with "qrule" alone; nothing here requires exactly one of them.
  std::string Qrule;
  std::string QruleShared;
};

// Written as part of a port's "qrule-scripts". As with the acl-id entries, the not-read mark sits
// on the list's row in the port's table and not on these rows.
template <>
inline constexpr auto wire::fields<QruleScripts> =
    wire::table(wire::field("Qrule", "qrule", &QruleScripts::Qrule),
                wire::field("QruleShared", "qrule-shared", &QruleScripts::QruleShared));

// A port's "auth-cfg".
struct AuthCfg {
  // An empty string here is still sent. Code that wants no "auth-cfg" at all must leave the port's
  // optional unset, not set it to an AuthCfg with an empty policy.
  std::string AaaPolicy;
};

// kAlways replaces the usual leaving out of empty values: with AaaPolicy "" the block is written
// with "aaa-policy" as an empty string, where an ordinary row would have dropped the key.
template <>
inline constexpr auto wire::fields<AuthCfg> =
    wire::table(wire::field("AaaPolicy", "aaa-policy", &AuthCfg::AaaPolicy, wire::kAlways));

// One virtual port (element of "port-list").
struct PortList {
  // This and the other integers of the port are plain numbers even where the key reads like a
  // switch. Since 0 is the empty value, a request can carry a 1 but not an explicit 0: setting a
  // field back to 0 removes its key from the next document, and what that means is up to the
  // device.
  int64_t HaConnMirror = 0;
  // The port's own protocol, key "protocol". The virtual server's member of the same name is the
  // list of ports, so record.Name.Protocol[0].Protocol is the protocol of the first port.
  std::string Protocol;
  int64_t Precedence = 0;
  int64_t PortTranslation = 0;
  std::string IPMapList;
  std::string TemplateReqmodIcap;
  // The key is "acl-name-list", not "acl-name". Unlike aclidList below, this list has no special
  // marks: a reply fills it and a request writes it, so its entries survive a GET followed by a
  // PUT.
  std::vector<ACLNameList> ACLName;
  std::string StatsDataAction;
  int64_t UseDefaultIfNoServer = 0;
  std::string TemplateConnectionReuse;
  // Filled from a reply and sent back when not empty, so a record that was fetched and then sent
  // carries the value it came with. The log line of the send endpoints shows the virtual server's
  // UUID, not this one.
  std::string UUID;
  // Many templates come as three separate keys, here "template-tcp", "template-tcp-shared" and
  // "shared-partition-tcp". Their members are scattered through the struct and nothing here ties
  // them together or checks the combination, so code that changes one has to look after the others
  // itself.
  std::string TemplateTCPShared;
  std::string TemplateTCP;
  std::string TemplatePersistCookie;
  int64_t SharedPartitionDynamicServiceTemplate = 0;
  // Belongs by name with TemplateConnectionReuse and TemplateConnectionReuseShared, which are
  // strings; this member is the integer of the three.
  int64_t SharedPartitionConnectionReuseTemplate = 0;
  // WhenDownProtocol2, further down, is a separate key and is not derived from this one.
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
  // The port's name, key "name". It is distinct from the virtual server's name, which is the one
  // that is logged.
  std::string Name;
  std::string TemplateSmpp;
  std::string UserTag;
  std::string TemplateDiameter;
  // Requests carry this list, but decoding leaves it empty whatever the device answered. An empty
  // list after GetVS therefore says nothing about the device's setting, and the caller must fill
  // it again before sending the record back.
  std::vector<SamplingEnable> samplingEnable;
  std::string TemplateVusk;
  int64_t SharedPartitionPersistCookieTemplate = 0;
  // The virtual server has members with these policy names too (TemplatePolicy,
  // TemplatePolicyShared and this one). The keys are the same but sit at another level of the
  // document, and neither level is copied to the other.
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
  // Carried as text just as given; whether a group of that name exists is not looked up here.
  std::string ServiceGroup;
  int64_t SharedPartitionPersistSslSidTemplate = 0;
  std::string DefSelectionIfPrefFailed;
  // Like SharedPartitionTCP below, this breaks the naming of its neighbours: neither the member
  // nor the key "shared-partition-udp" has the Template ending.
  int64_t SharedPartitionUDP = 0;
  int64_t SynCookie = 0;
  // AlternatePort, AlternatePortNumber and UseAlternatePort are three independent integers.
  // Setting AlternatePortNumber to 8080 writes only "alternate-port-number"; the other two keys
  // stay out until they are set as well.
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
  // Left empty, no "action" key is sent. The virtual server's counterpart has another name and
  // key, EnableDisableAction and "enable-disable-action".
  std::string Action;
  std::string TemplateHTTP;
  int64_t View = 0;
  std::string TemplatePersistSourceIP;
  std::string TemplateDynamicService;
  int64_t SharedPartitionVirtualPortTemplate = 0;
  int64_t UseCgnv6 = 0;
  std::string TemplatePersistDestinationIP;
  std::string TemplateVirtualPort;
  // A limit of 0 cannot be put in a request, because 0 is left out. In a decoded record a 0
  // likewise does not tell whether the device sent 0 or no "conn-limit" at all.
  int64_t ConnLimit = 0;
  int64_t TrunkFwd = 0;
  std::string TemplateUDPShared;
  std::string TemplateHTTPPolicyShared;
  // Pool and PoolShared are strings and SharedPartitionPool is an integer, each with its own key
  // and none implied by another.
  std::string Pool;
  int64_t SnatOnVip = 0;
  std::string TemplateConnectionReuseShared;
  int64_t SharedPartitionTCP = 0;
  // Written to requests but never read. A device port with one entry in "acl-name-list" and one in
  // "acl-id-list" decodes to ACLName of size 1 and aclidList of size 0; sending that record with
  // PutVS writes the first list and omits the second.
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
  // AltProtocol2 is declared before AltProtocol1. Both are strings, so initializing them by
  // position in numeric order would compile and swap the two values; assign them by name.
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
  // The key is simply "range", an integer of its own beside "port-number". The two are not
  // combined or checked against each other here.
  int64_t Range = 0;
  int64_t Reset = 0;
  std::string TemplateExternalServiceShared;
  int64_t Auto = 0;
  std::string TemplateDynamicServiceShared;
  std::string TemplateServerSSH;
  // Same rule as aclidList: it starts empty after every GET, so scripts meant to stay in the
  // document have to be supplied by the caller for each send.
  std::vector<QruleScripts> qruleScripts;
  std::string TemplateHTTPShared;
  std::string TemplateServerSsl;
  int64_t SharedPartitionDiameterTemplate = 0;
  std::string TemplateServerSslShared;
  std::string TemplatePersistDestinationIPShared;
  std::string TemplateCacheShared;
  // Sent as "port-number". A port whose number was never set is written without the key, and no
  // check here stops it.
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
  // Optional because the block's presence carries meaning of its own: unset writes no "auth-cfg",
  // while a set value writes the block even with an empty policy. It is never set from a reply, so
  // test it before use and do not take an unset value as proof that the device has no policy.
  std::optional<AuthCfg> authCfg;
  int64_t EthRev = 0;
};

// The rows follow the order of the members, which makes it easy to check that none is missing.
// Four of them carry kBlockMarks: sampling-enable, acl-id-list, qrule-scripts and auth-cfg. The
// others are written when not empty and read from replies, so a port with only Protocol "http" and
// PortNumber 80 goes out as the two keys "protocol" and "port-number". Two rows whose members have
// the same type can be crossed without a compile error, so compare key and pointer when editing.
template <>
inline constexpr auto wire::fields<PortList> = wire::table(
    wire::field("HaConnMirror", "ha-conn-mirror", &PortList::HaConnMirror),
    wire::field("Protocol", "protocol", &PortList::Protocol),
    wire::field("Precedence", "precedence", &PortList::Precedence),
    wire::field("PortTranslation", "port-translation", &PortList::PortTranslation),
    wire::field("IPMapList", "ip-map-list", &PortList::IPMapList),
    wire::field("TemplateReqmodIcap", "template-reqmod-icap", &PortList::TemplateReqmodIcap),
    wire::field("ACLName", "acl-name-list", &PortList::ACLName),
    wire::field("StatsDataAction", "stats-data-action", &PortList::StatsDataAction),
    wire::field("UseDefaultIfNoServer", "use-default-if-no-server",
                &PortList::UseDefaultIfNoServer),
    wire::field("TemplateConnectionReuse", "template-connection-reuse",
                &PortList::TemplateConnectionReuse),
    wire::field("UUID", "uuid", &PortList::UUID),
    wire::field("TemplateTCPShared", "template-tcp-shared", &PortList::TemplateTCPShared),
    wire::field("TemplateTCP", "template-tcp", &PortList::TemplateTCP),
    wire::field("TemplatePersistCookie", "template-persist-cookie",
                &PortList::TemplatePersistCookie),
    wire::field("SharedPartitionDynamicServiceTemplate",
                "shared-partition-dynamic-service-template",
                &PortList::SharedPartitionDynamicServiceTemplate),
    wire::field("SharedPartitionConnectionReuseTemplate",
                "shared-partition-connection-reuse-template",
                &PortList::SharedPartitionConnectionReuseTemplate),
    wire::field("WhenDown", "when-down", &PortList::WhenDown),
    wire::field("TemplateClientSslShared", "template-client-ssl-shared",
                &PortList::TemplateClientSslShared),
    wire::field("SharedPartitionPersistDestinationIPTemplate",
                "shared-partition-persist-destination-ip-template",
                &PortList::SharedPartitionPersistDestinationIPTemplate),
    wire::field("SharedPartitionExternalServiceTemplate",
                "shared-partition-external-service-template",
                &PortList::SharedPartitionExternalServiceTemplate),
    wire::field("PersistType", "persist-type", &PortList::PersistType),
    wire::field("SharedPartitionHTTPPolicyTemplate", "shared-partition-http-policy-template",
                &PortList::SharedPartitionHTTPPolicyTemplate),
    wire::field("UseRcvHopForResp", "use-rcv-hop-for-resp", &PortList::UseRcvHopForResp),
    wire::field("ScaleoutBucketCount", "scaleout-bucket-count", &PortList::ScaleoutBucketCount),
    wire::field("OptimizationLevel", "optimization-level", &PortList::OptimizationLevel),
    wire::field("ReqFail", "req-fail", &PortList::ReqFail),
    wire::field("NoDestNat", "no-dest-nat", &PortList::NoDestNat),
    wire::field("Name", "name", &PortList::Name),
    wire::field("TemplateSmpp", "template-smpp", &PortList::TemplateSmpp),
    wire::field("UserTag", "user-tag", &PortList::UserTag),
    wire::field("TemplateDiameter", "template-diameter", &PortList::TemplateDiameter),
    wire::field("samplingEnable", "sampling-enable", &PortList::samplingEnable, kBlockMarks),
    wire::field("TemplateVusk", "template-vusk", &PortList::TemplateVusk),
    wire::field("SharedPartitionPersistCookieTemplate", "shared-partition-persist-cookie-template",
                &PortList::SharedPartitionPersistCookieTemplate),
    wire::field("SharedPartitionPolicyTemplate", "shared-partition-policy-template",
                &PortList::SharedPartitionPolicyTemplate),
    wire::field("TemplatePolicy", "template-policy", &PortList::TemplatePolicy),
    wire::field("NoLogging", "no-logging", &PortList::NoLogging),
    wire::field("ResetOnServerSelectionFail", "reset-on-server-selection-fail",
                &PortList::ResetOnServerSelectionFail),
    wire::field("WafTemplate", "waf-template", &PortList::WafTemplate),
    wire::field("Ipinip", "ipinip", &PortList::Ipinip),
    wire::field("NoAutoUpOnQrule", "no-auto-up-on-qrule", &PortList::NoAutoUpOnQrule),
    wire::field("Rate", "rate", &PortList::Rate),
    wire::field("GslbEnable", "gslb-enable", &PortList::GslbEnable),
    wire::field("TemplateDNSShared", "template-dns-shared", &PortList::TemplateDNSShared),
    wire::field("TemplatePersistSslSid", "template-persist-ssl-sid",
                &PortList::TemplatePersistSslSid),
    wire::field("TemplateDNS", "template-dns", &PortList::TemplateDNS),
    wire::field("SharedPartitionDNSTemplate", "shared-partition-dns-template",
                &PortList::SharedPartitionDNSTemplate),
    wire::field("TemplateSip", "template-sip", &PortList::TemplateSip),
    wire::field("TemplateDblb", "template-dblb", &PortList::TemplateDblb),
    wire::field("SharedPartitionServerSslTemplate", "shared-partition-server-ssl-template",
                &PortList::SharedPartitionServerSslTemplate),
    wire::field("TemplateClientSsl", "template-client-ssl", &PortList::TemplateClientSsl),
    wire::field("SupportHTTP2", "support-http2", &PortList::SupportHTTP2),
    wire::field("TemplateClientSSH", "template-client-ssh", &PortList::TemplateClientSSH),
    wire::field("SharedPartitionTCPProxyTemplate", "shared-partition-tcp-proxy-template",
                &PortList::SharedPartitionTCPProxyTemplate),
    wire::field("EnablePlayeridCheck", "enable-playerid-check", &PortList::EnablePlayeridCheck),
    wire::field("ServiceGroup", "service-group", &PortList::ServiceGroup),
    wire::field("SharedPartitionPersistSslSidTemplate", "shared-partition-persist-ssl-sid-template",
                &PortList::SharedPartitionPersistSslSidTemplate),
    wire::field("DefSelectionIfPrefFailed", "def-selection-if-pref-failed",
                &PortList::DefSelectionIfPrefFailed),
    wire::field("SharedPartitionUDP", "shared-partition-udp", &PortList::SharedPartitionUDP),
    wire::field("SynCookie", "syn-cookie", &PortList::SynCookie),
    wire::field("AlternatePort", "alternate-port", &PortList::AlternatePort),
    wire::field("AlternatePortNumber", "alternate-port-number", &PortList::AlternatePortNumber),
    wire::field("TemplatePersistSourceIPShared", "template-persist-source-ip-shared",
                &PortList::TemplatePersistSourceIPShared),
    wire::field("TemplateCache", "template-cache", &PortList::TemplateCache),
    wire::field("TemplatePersistCookieShared", "template-persist-cookie-shared",
                &PortList::TemplatePersistCookieShared),
    wire::field("RtpSipCallIDMatch", "rtp-sip-call-id-match", &PortList::RtpSipCallIDMatch),
    wire::field("TemplateFileInspection", "template-file-inspection",
                &PortList::TemplateFileInspection),
    wire::field("TemplateFtp", "template-ftp", &PortList::TemplateFtp),
    wire::field("ServSelFail", "serv-sel-fail", &PortList::ServSelFail),
    wire::field("TemplateUDP", "template-udp", &PortList::TemplateUDP),
    wire::field("TemplateVirtualPortShared", "template-virtual-port-shared",
                &PortList::TemplateVirtualPortShared),
    wire::field("Action", "action", &PortList::Action),
    wire::field("TemplateHTTP", "template-http", &PortList::TemplateHTTP),
    wire::field("View", "view", &PortList::View),
    wire::field("TemplatePersistSourceIP", "template-persist-source-ip",
                &PortList::TemplatePersistSourceIP),
    wire::field("TemplateDynamicService", "template-dynamic-service",
                &PortList::TemplateDynamicService),
    wire::field("SharedPartitionVirtualPortTemplate", "shared-partition-virtual-port-template",
                &PortList::SharedPartitionVirtualPortTemplate),
    wire::field("UseCgnv6", "use-cgnv6", &PortList::UseCgnv6),
    wire::field("TemplatePersistDestinationIP", "template-persist-destination-ip",
                &PortList::TemplatePersistDestinationIP),
    wire::field("TemplateVirtualPort", "template-virtual-port", &PortList::TemplateVirtualPort),
    wire::field("ConnLimit", "conn-limit", &PortList::ConnLimit),
    wire::field("TrunkFwd", "trunk-fwd", &PortList::TrunkFwd),
    wire::field("TemplateUDPShared", "template-udp-shared", &PortList::TemplateUDPShared),
    wire::field("TemplateHTTPPolicyShared", "template-http-policy-shared",
                &PortList::TemplateHTTPPolicyShared),
    wire::field("Pool", "pool", &PortList::Pool),
    wire::field("SnatOnVip", "snat-on-vip", &PortList::SnatOnVip),
    wire::field("TemplateConnectionReuseShared", "template-connection-reuse-shared",
                &PortList::TemplateConnectionReuseShared),
    wire::field("SharedPartitionTCP", "shared-partition-tcp", &PortList::SharedPartitionTCP),
    wire::field("aclidList", "acl-id-list", &PortList::aclidList, kBlockMarks),
    wire::field("SharedPartitionHTTPTemplate", "shared-partition-http-template",
                &PortList::SharedPartitionHTTPTemplate),
    wire::field("TemplateExternalService", "template-external-service",
                &PortList::TemplateExternalService),
    wire::field("OnSyn", "on-syn", &PortList::OnSyn),
    wire::field("TemplatePersistSslSidShared", "template-persist-ssl-sid-shared",
                &PortList::TemplatePersistSslSidShared),
    wire::field("ForceRoutingMode", "force-routing-mode", &PortList::ForceRoutingMode),
    wire::field("TemplateHTTPPolicy", "template-http-policy", &PortList::TemplateHTTPPolicy),
    wire::field("TemplatePolicyShared", "template-policy-shared", &PortList::TemplatePolicyShared),
    wire::field("TemplateScaleout", "template-scaleout", &PortList::TemplateScaleout),
    wire::field("WhenDownProtocol2", "when-down-protocol2", &PortList::WhenDownProtocol2),
    wire::field("TemplateFix", "template-fix", &PortList::TemplateFix),
    wire::field("TemplateSMTP", "template-smtp", &PortList::TemplateSMTP),
    wire::field("RedirectToHTTPS", "redirect-to-https", &PortList::RedirectToHTTPS),
    wire::field("AltProtocol2", "alt-protocol2", &PortList::AltProtocol2),
    wire::field("AltProtocol1", "alt-protocol1", &PortList::AltProtocol1),
    wire::field("MessageSwitching", "message-switching", &PortList::MessageSwitching),
    wire::field("TemplateImapPop3", "template-imap-pop3", &PortList::TemplateImapPop3),
    wire::field("ScaleoutDeviceGroup", "scaleout-device-group", &PortList::ScaleoutDeviceGroup),
    wire::field("SharedPartitionPersistSourceIPTemplate",
                "shared-partition-persist-source-ip-template",
                &PortList::SharedPartitionPersistSourceIPTemplate),
    wire::field("L7HardwareAssist", "l7-hardware-assist", &PortList::L7HardwareAssist),
    wire::field("TemplateTCPProxyShared", "template-tcp-proxy-shared",
                &PortList::TemplateTCPProxyShared),
    wire::field("SharedPartitionCacheTemplate", "shared-partition-cache-template",
                &PortList::SharedPartitionCacheTemplate),
    wire::field("UseAlternatePort", "use-alternate-port", &PortList::UseAlternatePort),
    wire::field("TemplateTCPProxyServer", "template-tcp-proxy-server",
                &PortList::TemplateTCPProxyServer),
    wire::field("TrunkRev", "trunk-rev", &PortList::TrunkRev),
    wire::field("EthFwd", "eth-fwd", &PortList::EthFwd),
    wire::field("PoolShared", "pool-shared", &PortList::PoolShared),
    wire::field("TemplateRespmodIcap", "template-respmod-icap", &PortList::TemplateRespmodIcap),
    wire::field("Range", "range", &PortList::Range),
    wire::field("Reset", "reset", &PortList::Reset),
    wire::field("TemplateExternalServiceShared", "template-external-service-shared",
                &PortList::TemplateExternalServiceShared),
    wire::field("Auto", "auto", &PortList::Auto),
    wire::field("TemplateDynamicServiceShared", "template-dynamic-service-shared",
                &PortList::TemplateDynamicServiceShared),
    wire::field("TemplateServerSSH", "template-server-ssh", &PortList::TemplateServerSSH),
    wire::field("qruleScripts", "qrule-scripts", &PortList::qruleScripts, kBlockMarks),
    wire::field("TemplateHTTPShared", "template-http-shared", &PortList::TemplateHTTPShared),
    wire::field("TemplateServerSsl", "template-server-ssl", &PortList::TemplateServerSsl),
    wire::field("SharedPartitionDiameterTemplate", "shared-partition-diameter-template",
                &PortList::SharedPartitionDiameterTemplate),
    wire::field("TemplateServerSslShared", "template-server-ssl-shared",
                &PortList::TemplateServerSslShared),
    wire::field("TemplatePersistDestinationIPShared", "template-persist-destination-ip-shared",
                &PortList::TemplatePersistDestinationIPShared),
    wire::field("TemplateCacheShared", "template-cache-shared", &PortList::TemplateCacheShared),
    wire::field("PortNumber", "port-number", &PortList::PortNumber),
    wire::field("TemplateTCPProxyClient", "template-tcp-proxy-client",
                &PortList::TemplateTCPProxyClient),
    wire::field("SharedPartitionPool", "shared-partition-pool", &PortList::SharedPartitionPool),
    wire::field("TemplateTCPProxy", "template-tcp-proxy", &PortList::TemplateTCPProxy),
    wire::field("ExtendedStats", "extended-stats", &PortList::ExtendedStats),
    wire::field("SharedPartitionClientSslTemplate", "shared-partition-client-ssl-template",
                &PortList::SharedPartitionClientSslTemplate),
    wire::field("Expand", "expand", &PortList::Expand),
    wire::field("SkipRevHash", "skip-rev-hash", &PortList::SkipRevHash),
    wire::field("TemplateDiameterShared", "template-diameter-shared",
                &PortList::TemplateDiameterShared),
    wire::field("ClientipStickyNat", "clientip-sticky-nat", &PortList::ClientipStickyNat),
    wire::field("Secs", "secs", &PortList::Secs),
    wire::field("authCfg", "auth-cfg", &PortList::authCfg, kBlockMarks),
    wire::field("EthRev", "eth-rev", &PortList::EthRev));

// The virtual server's "migrate-vip".
struct MigrateVip {
  // A target of 0 cannot be expressed in a request: it counts as empty, and "target-data-cpu" is
  // left out.
  int64_t TargetDataCPU = 0;
  // The block's own "uuid", unrelated here to the UUID of the virtual server that holds it or to
  // those of its ports.
  std::string UUID;
  // FinishMigration and CancelMigration are independent integers; setting both writes both keys,
  // as nothing here makes them exclude each other.
  int64_t FinishMigration = 0;
  // The IPv6 address is declared before the IPv4 one and both are strings, so positional
  // initialization in the other order would go unnoticed by the compiler.
  std::string TargetFloatingIpv6;
  std::string TargetFloatingIpv4;
  int64_t CancelMigration = 0;
};

// Rows without marks: inside a block that is present, each field still appears only when it is not
// empty. With only TargetDataCPU set to 4, the block holds "target-data-cpu" and nothing else.
template <>
inline constexpr auto wire::fields<MigrateVip> = wire::table(
    wire::field("TargetDataCPU", "target-data-cpu", &MigrateVip::TargetDataCPU),
    wire::field("UUID", "uuid", &MigrateVip::UUID),
    wire::field("FinishMigration", "finish-migration", &MigrateVip::FinishMigration),
    wire::field("TargetFloatingIpv6", "target-floating-ipv6", &MigrateVip::TargetFloatingIpv6),
    wire::field("TargetFloatingIpv4", "target-floating-ipv4", &MigrateVip::TargetFloatingIpv4),
    wire::field("CancelMigration", "cancel-migration", &MigrateVip::CancelMigration));

// One virtual server.
struct VirtualServerMain {
  // The list of ports, key "port-list", in spite of the member's name. Each element is written and
  // read through PortList's own table, including its not-read marks, so a decoded record has the
  // ports but not their marked blocks.
  std::vector<PortList> Protocol;
  std::string StatsDataAction;
  std::string Ipv6ACLShared;
  // A single string with the key "acl-name". The port's member of the same name is a list with the
  // key "acl-name-list", so code cannot be moved from one level to the other unchanged.
  std::string ACLName;
  std::string EnableDisableAction;
  int64_t HaDynamic = 0;
  std::string RedistributeRouteMap;
  std::string ACLNameShared;
  // Addresses and the netmask are kept as text and not parsed or checked here. IPAddress and
  // Ipv6Address have separate keys, and both are written if both are set.
  std::string IPAddress;
  // Unset writes no "migrate-vip". Since a reply never sets it, a migration block sent once is not
  // repeated when the record is fetched again and sent back; the caller sets it anew for each
  // request that needs it.
  std::optional<MigrateVip> migrateVip;
  int64_t UseIfIP = 0;
  // This is the value shown after the last "--" in the send endpoints' log line; it is empty there
  // when the caller did not set it.
  std::string UUID;
  int64_t Vrid = 0;
  int64_t DisableVipAdv = 0;
  std::string TemplateVirtualServer;
  int64_t ArpDisable = 0;
  std::string Description;
  int64_t RedistributionFlagged = 0;
  std::string Netmask;
  // An integer with the key "acl-id". ACLIDShared, declared last, is its separate shared
  // counterpart, and a 0 in either is left out.
  int64_t ACLID = 0;
  std::string Ipv6ACL;
  std::string TemplateLogging;
  int64_t ExtendedStats = 0;
  // Logged by both send endpoints and written as "name" in the body. The URL of a PUT comes from
  // the endpoint's own name argument and not from this member.
  std::string Name;
  std::string TemplateScaleout;
  std::string TemplatePolicy;
  std::string UserTag;
  // Unlike the policy names in a port, this one is written at the level of the virtual server; a
  // port without a policy of its own is not given this value here.
  std::string TemplatePolicyShared;
  std::string Ipv6Address;
  int64_t Ethernet = 0;
  int64_t SharedPartitionPolicyTemplate = 0;
  int64_t ACLIDShared = 0;
};

// The port list's row leads to the table of PortList, so the whole nested document is described by
// these tables together. Only "migrate-vip" carries kBlockMarks at this level; every other row is
// left out when empty and filled from a reply. Types used as members need their own tables
// declared above this point, which is why the smaller structs come first in the header.
template <>
inline constexpr auto wire::fields<VirtualServerMain> = wire::table(
    wire::field("Protocol", "port-list", &VirtualServerMain::Protocol),
    wire::field("StatsDataAction", "stats-data-action", &VirtualServerMain::StatsDataAction),
    wire::field("Ipv6ACLShared", "ipv6-acl-shared", &VirtualServerMain::Ipv6ACLShared),
    wire::field("ACLName", "acl-name", &VirtualServerMain::ACLName),
    wire::field("EnableDisableAction", "enable-disable-action",
                &VirtualServerMain::EnableDisableAction),
    wire::field("HaDynamic", "ha-dynamic", &VirtualServerMain::HaDynamic),
    wire::field("RedistributeRouteMap", "redistribute-route-map",
                &VirtualServerMain::RedistributeRouteMap),
    wire::field("ACLNameShared", "acl-name-shared", &VirtualServerMain::ACLNameShared),
    wire::field("IPAddress", "ip-address", &VirtualServerMain::IPAddress),
    wire::field("migrateVip", "migrate-vip", &VirtualServerMain::migrateVip, kBlockMarks),
    wire::field("UseIfIP", "use-if-ip", &VirtualServerMain::UseIfIP),
    wire::field("UUID", "uuid", &VirtualServerMain::UUID),
    wire::field("Vrid", "vrid", &VirtualServerMain::Vrid),
    wire::field("DisableVipAdv", "disable-vip-adv", &VirtualServerMain::DisableVipAdv),
    wire::field("TemplateVirtualServer", "template-virtual-server",
                &VirtualServerMain::TemplateVirtualServer),
    wire::field("ArpDisable", "arp-disable", &VirtualServerMain::ArpDisable),
    wire::field("Description", "description", &VirtualServerMain::Description),
    wire::field("RedistributionFlagged", "redistribution-flagged",
                &VirtualServerMain::RedistributionFlagged),
    wire::field("Netmask", "netmask", &VirtualServerMain::Netmask),
    wire::field("ACLID", "acl-id", &VirtualServerMain::ACLID),
    wire::field("Ipv6ACL", "ipv6-acl", &VirtualServerMain::Ipv6ACL),
    wire::field("TemplateLogging", "template-logging", &VirtualServerMain::TemplateLogging),
    wire::field("ExtendedStats", "extended-stats", &VirtualServerMain::ExtendedStats),
    wire::field("Name", "name", &VirtualServerMain::Name),
    wire::field("TemplateScaleout", "template-scaleout", &VirtualServerMain::TemplateScaleout),
    wire::field("TemplatePolicy", "template-policy", &VirtualServerMain::TemplatePolicy),
    wire::field("UserTag", "user-tag", &VirtualServerMain::UserTag),
    wire::field("TemplatePolicyShared", "template-policy-shared",
                &VirtualServerMain::TemplatePolicyShared),
    wire::field("Ipv6Address", "ipv6-address", &VirtualServerMain::Ipv6Address),
    wire::field("Ethernet", "ethernet", &VirtualServerMain::Ethernet),
    wire::field("SharedPartitionPolicyTemplate", "shared-partition-policy-template",
                &VirtualServerMain::SharedPartitionPolicyTemplate),
    wire::field("ACLIDShared", "acl-id-shared", &VirtualServerMain::ACLIDShared));

// The whole document of every request and reply (the name is spelled so).
struct VirtalServerInstanceMain {
  // Called Name, but it holds the entire virtual server, which is why its name is reached as
  // record.Name.Name and its first port as record.Name.Protocol[0].
  VirtualServerMain Name;
};

// kAlways keeps the outer key in place even when every field inside is empty: a default record is
// still sent with "virtual-server" and not as a document with no keys. This table must precede the
// extern template below, whose codec is built on it.
template <>
inline constexpr auto wire::fields<VirtalServerInstanceMain> = wire::table(
    wire::field("Name", "virtual-server", &VirtalServerInstanceMain::Name, wire::kAlways));

// The document's walks are compiled once, in VirtualServer.cpp.
extern template struct wire::Codec<VirtalServerInstanceMain>;

// GET "/devcfg/v3/slb/virtual-server/" + name: the decoded document (none when the exchange
// failed or the body did not decode), the exchange error, and the outcome.
Fetched<VirtalServerInstanceMain> GetVS(const std::string& authorization, const std::string& name,
                                        const Device& device);

// POST "/devcfg/v3/slb/virtual-server" with the document.
Outcome PostVS(const std::string& authorization, const VirtalServerInstanceMain& record,
               const Device& device);

// PUT "/devcfg/v3/slb/virtual-server/" + name with the document.
Outcome PutVS(const std::string& authorization, const std::string& name,
              const VirtalServerInstanceMain& record, const Device& device);

// DELETE "/devcfg/v3/slb/virtual-server/" + name. A failed exchange is the outcome
// ExchangeFailed, whose message is the exchange's error.
Outcome DeleteVS(const std::string& authorization, const std::string& name, const Device& device);

}  // namespace client
