// The body of a subscription.

#include <set>

#include "base/json.h"
#include "core/sub/parse.h"
#include "fuzz/support/target.h"

namespace fenwa::fuzz {
namespace {

void run(std::string_view input) {
  const auto parsed = sub::Parse(input);
  // Rejecting the input is a valid outcome, so just accepted bodies are checked.
  if (!parsed) return;
  parsed->Warning();
  std::set<std::string> tags;
  for (const sub::Node& node : parsed->Profile.Nodes) {
    // The second of two nodes tagged "a" fails here, because insert() then reports false.
    Check(!node.Meta.Tag.empty() && tags.insert(node.Meta.Tag).second, "every node has a tag of its own");
  }
  // Each node has added its tag, so an empty set means no nodes.
  Check(!tags.empty(), "a subscription has a node");
  Check(json::Decode<sub::Profile>(json::Encode(parsed->Profile)) == parsed->Profile,
        "a profile is the same when it has been stored");
}

const bool kRegistered = Register("subscription", run);

}  // namespace
}  // namespace fenwa::fuzz
