/*
 * Checks the DNS message code in both directions: a fixed answer is parsed, and queries and
 * answers that it builds are read back. Must turns a failed result into a failed test, so the
 * round trips compare only what came through.
 */
#include "dnsmsg/message.h"

#include "base/encoding.h"
#include "support/expect.h"

namespace fenwa::dnsmsg {
namespace {

using testing::Must;

// "WWW.a.test" is an alias (60 s) of "a.test", which has the address 192.0.2.7 (300 s); names are compressed.
const std::string kAliasAnswer = *HexDecode(
    "123481800001000200000000"
    "0357575701610474657374"
    "0000010001"
    "c00c000500010000003c0002c010"
    "c010000100010000012c0004c0000207");

TEST(DnsMessage, ReadsAddressesBehindAnAlias) {
  const Answer answer = Must(ParseAnswer(kAliasAnswer));
  EXPECT_EQ(answer.Question, (Question{0x1234, "www.a.test", kTypeA}));
  EXPECT_EQ(answer.Addresses, std::vector{*IP::Parse("192.0.2.7")});
  // An answer lasts only as long as its shortest-lived record: the alias has 60 s and the address
  // 300 s, so 60.
  EXPECT_EQ(answer.TTL, 60U);
}

TEST(DnsMessage, AnswersAQueryWithTheAddressesOfItsType) {
  // Capitals and the final dot are there to be normalised; the question must still be equal after
  // its trip through the wire format.
  const Question asked = NewQuestion("Example.Test.", kTypeAAAA);
  const Question heard = Must(ParseQuery(Must(BuildQuery(asked))));
  const std::vector addresses{*IP::Parse("192.0.2.1"), *IP::Parse("2001:db8::1")};
  const Answer answer = Must(ParseAnswer(Must(BuildAnswer(heard, addresses, 5))));
  EXPECT_EQ(answer.Question, asked);
  // The question asks for AAAA, so the IPv4 address is left out of the answer.
  EXPECT_EQ(answer.Addresses, std::vector{addresses[1]});
  EXPECT_EQ(Must(ParseAnswer(Must(BuildAnswer(heard, {}, 0, kNameError)))).Code, kNameError);
}

TEST(DnsMessage, KeepsTheTypeAskedForEvenWhenItIsZero) {
  for (const uint16_t type : {uint16_t{0}, kTypeA, kTypeAAAA, uint16_t{65}}) {
    const Question asked = NewQuestion("a.test", type);
    EXPECT_EQ(Must(ParseQuery(Must(BuildQuery(asked)))), asked) << type;
    EXPECT_EQ(Must(ParseAnswer(Must(BuildAnswer(asked, {}, 0)))).Question, asked) << type;
  }
}

TEST(DnsMessage, RefusesWhatIsCutOffOrOfTheWrongKind) {
  // Every proper prefix is tried, from the empty one to the one that lacks just the last byte.
  for (size_t size = 0; size < kAliasAnswer.size(); ++size)
    EXPECT_FALSE(ParseAnswer(kAliasAnswer.substr(0, size))) << size;
  // A message that is an answer must not pass for a query.
  EXPECT_FALSE(ParseQuery(kAliasAnswer));
  // A DNS label holds at most 63 bytes, and this one has 64.
  EXPECT_FALSE(BuildQuery(NewQuestion(std::string(64, 'a').append(".test"), kTypeA)));
}

}  // namespace
}  // namespace fenwa::dnsmsg
