// A DNS query from a program, or a server's answer.

#include "dnsmsg/message.h"
#include "fuzz/support/target.h"

namespace fenwa::fuzz {
namespace {

void run(std::string_view input) {
  (void)dnsmsg::ParseAnswer(input);
  const auto question = dnsmsg::ParseQuery(input);
  if (!question) return;
  const IP addresses[] = {*IP::Parse("192.0.2.1"), *IP::Parse("2001:db8::1")};
  const auto message = dnsmsg::BuildAnswer(*question, addresses, 60);
  if (!message) return;
  const auto answer = dnsmsg::ParseAnswer(*message);
  Check(answer && answer->Question == *question, "an answer repeats its question");
}

const bool kRegistered = Register("dns_message", run);

}  // namespace
}  // namespace fenwa::fuzz
