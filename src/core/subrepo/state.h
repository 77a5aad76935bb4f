#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/sub/profile.h"

namespace fenwa::subrepo {

// What is known of the stored subscription without opening it. It holds no secret.
struct State {
  std::vector<sub::NodeMeta> Nodes;  // in subscription order; written as null before the first download
  int64_t UpdatedAt = 0;
  int64_t Upload = 0;
  int64_t Download = 0;
  int64_t Total = 0;
  int64_t Expire = 0;
  std::string TokenHash;

  bool operator==(const State&) const = default;
  void Describe(auto& field) {
    field("nodes", Nodes, json::kNullEmpty);
    field("updated_at", UpdatedAt);
    field("upload", Upload);
    field("download", Download);
    field("total", Total);
    field("expire", Expire);
    field("token_hash", TokenHash, json::kOmitEmpty);
  }
};

}  // namespace fenwa::subrepo
