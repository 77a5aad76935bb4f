#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ip.h"
#include "base/result.h"

// DNS messages in wire format, without any transport. Every reader is safe on arbitrary bytes.
namespace fenwa::dnsmsg {

inline constexpr uint16_t kTypeA = 1;
inline constexpr uint16_t kTypeAAAA = 28;

inline constexpr int kNoError = 0;
inline constexpr int kServerFailure = 2;
inline constexpr int kNameError = 3;

struct Question {
  uint16_t ID = 0;
  std::string Name;  // lower case, without the final dot
  uint16_t Type = 0;

  bool operator==(const Question&) const = default;
};

struct Answer {
  dnsmsg::Question Question;  // compare it with what was asked before trusting the rest
  int Code = kNoError;
  bool Truncated = false;
  std::vector<IP> Addresses;  // those of the type asked for, in the server's order
  uint32_t TTL = 0;           // the least of the answer's records, in seconds; 0 without records
};

// A question with a random ID, its name in the form that the readers give back.
Question NewQuestion(std::string_view name, uint16_t type);

// A query that asks for recursion. Fails for a name that DNS cannot carry.
Result<std::string> BuildQuery(const Question& question);
Result<Question> ParseQuery(std::string_view message);

// The answer to `question`, with those of the addresses that are of its type.
Result<std::string> BuildAnswer(const Question& question, std::span<const IP> addresses, uint32_t ttl,
                                int code = kNoError);
Result<Answer> ParseAnswer(std::string_view message);

}  // namespace fenwa::dnsmsg
