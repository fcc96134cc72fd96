// The virtual server's document as the device defines it, for tests: the field, key and kind
// of every record in declaration order, a configuration that sets every attribute of a schema,
// and the document that a configuration must produce, built from these key lists alone.
// Pure data and functions; thread-safe.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sdk/Schema.h"

namespace testsupport {
namespace vsdoc {

// "Field key kind" of each record, in declaration order.
inline const std::vector<std::string> kVirtalServerInstanceMain = {
    "Name virtual-server record VirtualServerMain",
};
// The outermost record, where expectedVirtualServer starts. The order of the entries is the order
// of the keys in the expected text, so port-list comes first whenever it is set, and moving an
// entry changes the result. Only the key and the kind are used by expectedOf; the field name in
// front is skipped, so its spelling has no effect on the document.
inline const std::vector<std::string> kVirtualServerMain = {
    "Protocol port-list list of PortList",
    "StatsDataAction stats-data-action string",
    "Ipv6ACLShared ipv6-acl-shared string",
    "ACLName acl-name string",
    "EnableDisableAction enable-disable-action string",
    "HaDynamic ha-dynamic integer",
    "RedistributeRouteMap redistribute-route-map string",
    "ACLNameShared acl-name-shared string",
    "IPAddress ip-address string",
    "migrateVip migrate-vip record MigrateVip",
    "UseIfIP use-if-ip integer",
    "UUID uuid string",
    "Vrid vrid integer",
    "DisableVipAdv disable-vip-adv integer",
    "TemplateVirtualServer template-virtual-server string",
    "ArpDisable arp-disable integer",
    "Description description string",
    "RedistributionFlagged redistribution-flagged integer",
    "Netmask netmask string",
    "ACLID acl-id integer",
    "Ipv6ACL ipv6-acl string",
    "TemplateLogging template-logging string",
    "ExtendedStats extended-stats integer",
    "Name name string",
    "TemplateScaleout template-scaleout string",
    "TemplatePolicy template-policy string",
    "UserTag user-tag string",
    "TemplatePolicyShared template-policy-shared string",
    "Ipv6Address ipv6-address string",
    "Ethernet ethernet integer",
    "SharedPartitionPolicyTemplate shared-partition-policy-template integer",
    "ACLIDShared acl-id-shared integer",
};
// One element of port-list, and the only record here that nests several others: four lists and the
// auth-cfg record. The last word of such an entry must be a name in kListsByRecord. Where an entry
// is split over two literals, the compiler joins them, and the space at the end of the first one
// is needed to part the key from the kind.
inline const std::vector<std::string> kPortList = {
    "HaConnMirror ha-conn-mirror integer",
    "Protocol protocol string",
    "Precedence precedence integer",
    "PortTranslation port-translation integer",
    "IPMapList ip-map-list string",
    "TemplateReqmodIcap template-reqmod-icap string",
    "ACLName acl-name-list list of ACLNameList",
    "StatsDataAction stats-data-action string",
    "UseDefaultIfNoServer use-default-if-no-server integer",
    "TemplateConnectionReuse template-connection-reuse string",
    "UUID uuid string",
    "TemplateTCPShared template-tcp-shared string",
    "TemplateTCP template-tcp string",
    "TemplatePersistCookie template-persist-cookie string",
    "SharedPartitionDynamicServiceTemplate shared-partition-dynamic-service-template integer",
    "SharedPartitionConnectionReuseTemplate shared-partition-connection-reuse-template integer",
    "WhenDown when-down integer",
    "TemplateClientSslShared template-client-ssl-shared string",
    "SharedPartitionPersistDestinationIPTemplate shared-partition-persist-destination-ip-template "
    "integer",
    "SharedPartitionExternalServiceTemplate shared-partition-external-service-template integer",
    "PersistType persist-type string",
    "SharedPartitionHTTPPolicyTemplate shared-partition-http-policy-template integer",
    "UseRcvHopForResp use-rcv-hop-for-resp integer",
    "ScaleoutBucketCount scaleout-bucket-count integer",
    "OptimizationLevel optimization-level string",
    "ReqFail req-fail integer",
    "NoDestNat no-dest-nat integer",
    "Name name string",
    "TemplateSmpp template-smpp string",
    "UserTag user-tag string",
    "TemplateDiameter template-diameter string",
    "samplingEnable sampling-enable list of SamplingEnable",
    "TemplateVusk template-vusk string",
    "SharedPartitionPersistCookieTemplate shared-partition-persist-cookie-template integer",
    "SharedPartitionPolicyTemplate shared-partition-policy-template integer",
    "TemplatePolicy template-policy string",
    "NoLogging no-logging integer",
    "ResetOnServerSelectionFail reset-on-server-selection-fail integer",
    "WafTemplate waf-template string",
    "Ipinip ipinip integer",
    "NoAutoUpOnQrule no-auto-up-on-qrule integer",
    "Rate rate integer",
    "GslbEnable gslb-enable integer",
    "TemplateDNSShared template-dns-shared string",
    "TemplatePersistSslSid template-persist-ssl-sid string",
    "TemplateDNS template-dns string",
    "SharedPartitionDNSTemplate shared-partition-dns-template integer",
    "TemplateSip template-sip string",
    "TemplateDblb template-dblb string",
    "SharedPartitionServerSslTemplate shared-partition-server-ssl-template integer",
    "TemplateClientSsl template-client-ssl string",
    "SupportHTTP2 support-http2 integer",
    "TemplateClientSSH template-client-ssh string",
    "SharedPartitionTCPProxyTemplate shared-partition-tcp-proxy-template integer",
    "EnablePlayeridCheck enable-playerid-check integer",
    "ServiceGroup service-group string",
    "SharedPartitionPersistSslSidTemplate shared-partition-persist-ssl-sid-template integer",
    "DefSelectionIfPrefFailed def-selection-if-pref-failed string",
    "SharedPartitionUDP shared-partition-udp integer",
    "SynCookie syn-cookie integer",
    "AlternatePort alternate-port integer",
    "AlternatePortNumber alternate-port-number integer",
    "TemplatePersistSourceIPShared template-persist-source-ip-shared string",
    "TemplateCache template-cache string",
    "TemplatePersistCookieShared template-persist-cookie-shared string",
    "RtpSipCallIDMatch rtp-sip-call-id-match integer",
    "TemplateFileInspection template-file-inspection string",
    "TemplateFtp template-ftp string",
    "ServSelFail serv-sel-fail integer",
    "TemplateUDP template-udp string",
    "TemplateVirtualPortShared template-virtual-port-shared string",
    "Action action string",
    "TemplateHTTP template-http string",
    "View view integer",
    "TemplatePersistSourceIP template-persist-source-ip string",
    "TemplateDynamicService template-dynamic-service string",
    "SharedPartitionVirtualPortTemplate shared-partition-virtual-port-template integer",
    "UseCgnv6 use-cgnv6 integer",
    "TemplatePersistDestinationIP template-persist-destination-ip string",
    "TemplateVirtualPort template-virtual-port string",
    "ConnLimit conn-limit integer",
    "TrunkFwd trunk-fwd integer",
    "TemplateUDPShared template-udp-shared string",
    "TemplateHTTPPolicyShared template-http-policy-shared string",
    "Pool pool string",
    "SnatOnVip snat-on-vip integer",
    "TemplateConnectionReuseShared template-connection-reuse-shared string",
    "SharedPartitionTCP shared-partition-tcp integer",
    "aclidList acl-id-list list of ACLIDList",
    "SharedPartitionHTTPTemplate shared-partition-http-template integer",
    "TemplateExternalService template-external-service string",
    "OnSyn on-syn integer",
    "TemplatePersistSslSidShared template-persist-ssl-sid-shared string",
    "ForceRoutingMode force-routing-mode integer",
    "TemplateHTTPPolicy template-http-policy string",
    "TemplatePolicyShared template-policy-shared string",
    "TemplateScaleout template-scaleout string",
    "WhenDownProtocol2 when-down-protocol2 integer",
    "TemplateFix template-fix string",
    "TemplateSMTP template-smtp string",
    "RedirectToHTTPS redirect-to-https integer",
    "AltProtocol2 alt-protocol2 string",
    "AltProtocol1 alt-protocol1 string",
    "MessageSwitching message-switching integer",
    "TemplateImapPop3 template-imap-pop3 string",
    "ScaleoutDeviceGroup scaleout-device-group integer",
    "SharedPartitionPersistSourceIPTemplate shared-partition-persist-source-ip-template integer",
    "L7HardwareAssist l7-hardware-assist integer",
    "TemplateTCPProxyShared template-tcp-proxy-shared string",
    "SharedPartitionCacheTemplate shared-partition-cache-template integer",
    "UseAlternatePort use-alternate-port integer",
    "TemplateTCPProxyServer template-tcp-proxy-server string",
    "TrunkRev trunk-rev integer",
    "EthFwd eth-fwd integer",
    "PoolShared pool-shared string",
    "TemplateRespmodIcap template-respmod-icap string",
    "Range range integer",
    "Reset reset integer",
    "TemplateExternalServiceShared template-external-service-shared string",
    "Auto auto integer",
    "TemplateDynamicServiceShared template-dynamic-service-shared string",
    "TemplateServerSSH template-server-ssh string",
    "qruleScripts qrule-scripts list of QruleScripts",
    "TemplateHTTPShared template-http-shared string",
    "TemplateServerSsl template-server-ssl string",
    "SharedPartitionDiameterTemplate shared-partition-diameter-template integer",
    "TemplateServerSslShared template-server-ssl-shared string",
    "TemplatePersistDestinationIPShared template-persist-destination-ip-shared string",
    "TemplateCacheShared template-cache-shared string",
    "PortNumber port-number integer",
    "TemplateTCPProxyClient template-tcp-proxy-client string",
    "SharedPartitionPool shared-partition-pool integer",
    "TemplateTCPProxy template-tcp-proxy string",
    "ExtendedStats extended-stats integer",
    "SharedPartitionClientSslTemplate shared-partition-client-ssl-template integer",
    "Expand expand integer",
    "SkipRevHash skip-rev-hash integer",
    "TemplateDiameterShared template-diameter-shared string",
    "ClientipStickyNat clientip-sticky-nat integer",
    "Secs secs integer",
    "authCfg auth-cfg record AuthCfg",
    "EthRev eth-rev integer",
};
// Elements of acl-name-list. The record holds only strings and integers, so the recursion in
// expectedOf ends here. A configuration element with acl_name "web" and acl_name_seq_num 3 becomes
// {"acl-name":"web","acl-name-seq-num":3}.
inline const std::vector<std::string> kACLNameList = {
    "ACLNameSrcNatPoolShared acl-name-src-nat-pool-shared string",
    "SharedPartitionPoolName shared-partition-pool-name integer",
    "ACLNameSeqNumShared acl-name-seq-num-shared integer",
    "ACLName acl-name string",
    "ACLNameSrcNatPool acl-name-src-nat-pool string",
    "ACLNameSeqNum acl-name-seq-num integer",
};
// Elements of acl-id-list. The sequence number comes before the id, so an element with acl_id 7
// and acl_id_seq_num 2 becomes {"acl-id-seq-num":2,"acl-id":7}, whatever order the configuration
// lists them in.
inline const std::vector<std::string> kACLIDList = {
    "ACLIDSeqNum acl-id-seq-num integer",
    "ACLIDSrcNatPool acl-id-src-nat-pool string",
    "ACLIDSeqNumShared acl-id-seq-num-shared integer",
    "ACLID acl-id integer",
    "SharedPartitionPoolID shared-partition-pool-id integer",
    "ACLIDSrcNatPoolShared acl-id-src-nat-pool-shared string",
};
// Elements of qrule-scripts. An element that sets neither key still becomes an empty object, so
// the number and positions of the elements match the configuration.
inline const std::vector<std::string> kQruleScripts = {
    "Qrule qrule string",
    "QruleShared qrule-shared string",
};
// Its single key is the one that expectedOf exempts from the rule that zero values are left out.
// An auth_cfg block without a policy therefore gives {"aaa-policy":""} and not an empty object.
inline const std::vector<std::string> kAuthCfg = {
    "AaaPolicy aaa-policy string",
};
// A single record, not a list: the configuration holds it as an array, of which expectedOf takes
// the first element and writes a plain object.
inline const std::vector<std::string> kMigrateVip = {
    "TargetDataCPU target-data-cpu integer",
    "UUID uuid string",
    "FinishMigration finish-migration integer",
    "TargetFloatingIpv6 target-floating-ipv6 string",
    "TargetFloatingIpv4 target-floating-ipv4 string",
    "CancelMigration cancel-migration integer",
};

// Elements of sampling-enable. Two blocks with counters1 "a" and "b" give
// [{"counters1":"a"},{"counters1":"b"}], in the order of the configuration.
inline const std::vector<std::string> kSamplingEnable = {
    "Counters1 counters1 string",
};

// Resolves the record name at the end of a kind to its key list. Each record named by a list above
// needs an entry under exactly that name, or the lookup in expectedOf throws. The lists are held
// by pointer, so they are not copied.
inline const std::map<std::string, const std::vector<std::string>*> kListsByRecord = {
    {"VirtualServerMain", &kVirtualServerMain},
    {"PortList", &kPortList},
    {"ACLNameList", &kACLNameList},
    {"ACLIDList", &kACLIDList},
    {"QruleScripts", &kQruleScripts},
    {"AuthCfg", &kAuthCfg},
    {"MigrateVip", &kMigrateVip},
    {"SamplingEnable", &kSamplingEnable},
};

// The expected object of one record from its key list and a configuration element.
inline nlohmann::ordered_json expectedOf(const std::vector<std::string>& described,
                                         const nlohmann::json& config) {
  // Made an object from the start, because a record with nothing set must print as {} and not as
  // null. The ordered type keeps keys as they are inserted, which carries the declaration order
  // into the text.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const std::string& line : described) {
    // Cuts at the first two spaces only, so the kind may contain spaces itself. "ACLName
    // acl-name-list list of ACLNameList" gives the key acl-name-list and the kind "list of
    // ACLNameList".
    size_t a = line.find(' '), b = line.find(' ', a + 1);
    std::string key = line.substr(a + 1, b - a - 1), kind = line.substr(b + 1);
    std::string attr = key;
    // Configuration attributes use underscores where document keys use hyphens: ha-conn-mirror is
    // looked up as ha_conn_mirror, while the output keeps the hyphens.
    for (char& c : attr) {
      if (c == '-') c = '_';
    }
    if (key == "aaa-policy") {  // written even when empty
      // A missing attribute reads as an empty string here, so the key is present in either case.
      // This has to come before the check that skips unset attributes.
      out[key] = config.value(attr, "");
      continue;
    }
    if (!config.contains(attr)) continue;  // unset, or a document key without an attribute
    // config is const, and indexing a const object with an absent key is undefined, so the
    // contains check above must stay in front of this.
    const nlohmann::json& v = config[attr];
    if (kind == "integer" || kind == "string") {
      // The comparison respects the JSON type: the number 0 and the empty string are dropped, but
      // the string "0" is kept. The value is copied with the type it has in the configuration; the
      // kind does not convert it.
      if (v != 0 && v != "") out[key] = v;  // zero values are left out
      continue;
    }
    // Takes the last word of the kind, so "record AuthCfg" and "list of PortList" are resolved
    // alike. A kind that names no known record throws std::out_of_range, which exposes a mistake
    // in the key lists.
    const std::vector<std::string>& inner = *kListsByRecord.at(kind.substr(kind.rfind(' ') + 1));
    if (kind.rfind("record ", 0) == 0) {
      // Blocks arrive as arrays even when only one is allowed, while the document wants the object
      // itself. An empty array leaves the key out.
      if (!v.empty()) out[key] = expectedOf(inner, v.at(0));  // an optional block
    } else if (!v.empty()) {
      // The first push_back turns the new null value into an array. An empty list never gets here,
      // so its key is absent instead of being [].
      for (const auto& e : v) out[key].push_back(expectedOf(inner, e));
    }
  }
  return out;
}

}  // namespace vsdoc

// A configuration that sets every attribute of `schema` at every level to its own value
// (integers counting up, strings "<name>-<n>"); two entries per block, one where a block takes
// at most one.
inline nlohmann::json everyAttribute(const sdk::SchemaMap& schema, int& counter) {
  // Walks the schema depth first and passes the same counter by reference into each nested block,
  // so numbering continues across levels. A misplaced value can then be traced to the attribute it
  // came from.
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, a] : schema) {
    if (a.kind == sdk::Schema::Kind::Int) {
      // Incremented before use: a counter that starts at 0 gives 1 first. The value must not be
      // zero, since expectedOf leaves zeros out and the attribute would go untested.
      out[name] = ++counter;
    } else if (a.kind == sdk::Schema::Kind::String) {
      int n = ++counter;
      // The name in front tells apart strings of different attributes, and the number those of the
      // same attribute in repeated blocks, for example acl_name-12 and acl_name-18.
      std::string value = name + "-" + std::to_string(n);
      // An attribute with a form (an address, a mask) gets a value of that form, still its own.
      const std::string forms[] = {
          "10." + std::to_string(n / 256) + ".0." + std::to_string(n % 256),
          "2001:db8::" + std::to_string(n), std::to_string(n % 33)};
      for (const std::string& candidate : forms) {
        if (!a.check || a.check(sdk::Value::String(value)).empty()) break;
        value = candidate;
      }
      out[name] = value;
    } else {
      // Two entries receive different numbers, so swapped or merged elements change the expected
      // text. A limit of 1 gives an array with one element, the shape from which expectedOf reads
      // a single record.
      int n = a.maxItems == 1 ? 1 : 2;
      // Any kind other than Int and String is treated as a block, so elem must point to its nested
      // schema. The recursion ends at blocks that hold only integers and strings.
      for (int i = 0; i < n; ++i) out[name].push_back(everyAttribute(*a.elem, counter));
    }
  }
  return out;
}

// The document that a virtual-server configuration (JSON, as everyAttribute gives) must
// produce, as the text the device receives.
inline std::string expectedVirtualServer(const nlohmann::json& config) {
  nlohmann::ordered_json doc;
  // Wraps the record under the one top-level key. Attributes of the configuration that have no
  // entry in the key lists are ignored, so they do not show up in the result.
  doc["virtual-server"] = vsdoc::expectedOf(vsdoc::kVirtualServerMain, config);
  // Without an indent argument dump writes compact text with no spaces or line breaks, so a
  // comparison as strings also checks key order. A configuration with only name "vs1" gives
  // {"virtual-server":{"name":"vs1"}}.
  return doc.dump();
}

}  // namespace testsupport
