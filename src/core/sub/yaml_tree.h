#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace fenwa::sub {

// One value of a YAML document, with aliases and merge keys resolved. Asking a value for something
// it is not gives an empty answer, so a reader can walk outside text without checking every step.
class YamlValue {
 public:
  using Entry = std::pair<std::string_view, const YamlValue*>;

  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsMap() const { return kind_ == Kind::Map; }

  const std::string& Text() const { return text_; }
  bool IsTrue() const;
  const std::vector<const YamlValue*>& Items() const { return items_; }
  // In document order; merged entries follow the map's own.
  const std::vector<Entry>& Entries() const { return entries_; }
  // The first entry of that key.
  const YamlValue& operator[](std::string_view key) const;
  // The texts of a list, or a lone text as a list of one; trimmed, without empty ones.
  std::vector<std::string> Texts() const;

 private:
  friend class YamlBuilder;
  enum class Kind { Null, Scalar, List, Map };

  Kind kind_ = Kind::Null;
  std::string text_;
  std::vector<const YamlValue*> items_;
  std::vector<Entry> entries_;
  size_t weight_ = 0;  // roughly its bytes with every alias written out
};

// The first document of an untrusted YAML text. Loading takes bounded time and memory, and so does
// a walk over the whole tree: a text that nests or expands beyond a budget is refused.
class YamlTree {
 public:
  static Result<YamlTree> Load(std::string_view text);

  YamlTree(YamlTree&&) noexcept = default;

  const YamlValue& Root() const { return values_.front(); }

 private:
  YamlTree() = default;

  std::deque<YamlValue> values_;  // they point at each other, and a deque never moves them
};

}  // namespace fenwa::sub
