#include "proxy/dns/responder.h"

#include "base/text.h"
#include "proxy/dns/local_names.h"
#include "proxy/dns/transport.h"
#include "proxy/engine/runtime.h"
#include "proxy/router.h"

namespace fenwa::proxy {
namespace {

constexpr uint16_t kTypeSvcb = 64, kTypeHttps = 65;
constexpr uint32_t kFakeTtl = 1;  // A fake address is of no use once the tunnel is gone.

// Gives an answer the query's own ID and spelling of the name, which the client compares.
void echoQuestion(std::string_view query, std::string& answer) {
  constexpr size_t kHeader = 12;
  answer.replace(0, 2, query.substr(0, 2));
  const std::string_view name = query.substr(kHeader, query.find('\0', kHeader) - kHeader);
  if (EqualFold(name, std::string_view(answer).substr(kHeader, name.size())))
    answer.replace(kHeader, name.size(), name);
}

}  // namespace

DnsResponder::DnsResponder(Runtime& runtime) : runtime_(runtime) {
  const Options& document = runtime.Document;
  const auto range = IPPrefix::Parse(document.Dns.FakeRange);
  if (range && range->Address.Is4() && range->Bits <= 29) pool_.emplace(*range, document.CacheFile);
  for (const std::string& suffix : document.Dns.FakeExcluded) excluded_.AddSuffix(Lower(suffix), 0);
  for (const OutboundOptions& outbound : document.Outbounds) {
    if (!outbound.Server.empty() && outbound.Detour.empty()) nodeHosts_.insert(Lower(outbound.Server));
  }
}

Task<std::optional<std::string>> DnsResponder::Answer(std::string_view query) {
  const Result<dnsmsg::Question> question = dnsmsg::ParseQuery(query);
  if (!question) co_return std::nullopt;
  Result<std::string> message = co_await answer(*question);
  if (!message) message = dnsmsg::BuildAnswer(*question, {}, 0, dnsmsg::kServerFailure);
  if (!message) co_return std::nullopt;
  echoQuestion(query, *message);
  co_return std::move(*message);
}

std::optional<Address> DnsResponder::Restore(const Endpoint& destination) const {
  if (!pool_ || !pool_->Covers(destination.Ip)) return Address::From(destination);
  const std::string* name = pool_->NameOf(destination.Ip);
  auto named = name ? Address::From(*name, destination.Port) : std::nullopt;
  if (named) named->Ip = destination.Ip;
  return named;
}

// A node's name stays out of the pool, and so out of the cache file.
bool DnsResponder::fakes(const std::string& name) const {
  const auto address = Address::From(name, 0);
  return pool_ && address && address->IsName() && !IsLocalName(name) && !nodeHosts_.contains(name) &&
         excluded_.Find(name) == kNoRule;
}

Task<Result<std::string>> DnsResponder::answer(const dnsmsg::Question& question) {
  const bool fake = fakes(question.Name);
  if (fake && question.Type == dnsmsg::kTypeA) {
    const IP address = pool_->AddressOf(question.Name);
    co_return dnsmsg::BuildAnswer(question, std::span(&address, 1), kFakeTtl);
  }
  // The fake address also reaches a site that has only IPv6, and service records would hint at real ones.
  const bool ipv6 = question.Type == dnsmsg::kTypeAAAA;
  const bool service = question.Type == kTypeSvcb || question.Type == kTypeHttps;
  if ((fake && (ipv6 || service)) || (ipv6 && !runtime_.Document.Dns.Ipv6)) {
    co_return dnsmsg::BuildAnswer(question, {}, 0);
  }

  using enum Resolver::Purpose;
  const bool direct = IsLocalName(question.Name) || runtime_.Routes->GoesDirect(question.Name);
  const Resolver::Purpose purpose = nodeHosts_.contains(question.Name) ? Node : direct ? Direct : Remote;
  Result<DnsReply> reply = co_await runtime_.Dns->Query(question.Name, question.Type, purpose);
  if (!reply) co_return Fail(reply.error());
  co_return std::move(reply->Message);
}

}  // namespace fenwa::proxy
