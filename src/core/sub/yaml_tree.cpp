#include "core/sub/yaml_tree.h"

#include <algorithm>
#include <istream>
#include <unordered_map>

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include "base/text.h"

namespace fenwa::sub {
namespace {

constexpr size_t kMaxDepth = 64;
constexpr size_t kMaxValues = 300'000;  // About 14,700 nodes; the refusal names the figure.
constexpr size_t kValueWeight = 16;
constexpr size_t kMaxWeight = 32 << 20;
constexpr size_t kMaxLookAheadBytes = 2 << 20;
constexpr size_t kMaxLookAheadMarks = 250'000;

// Feeds the parser, and ends the text early when the parser reads far without reporting a value:
// it queues every token of an open bracket, which would cost gigabytes for megabytes of "[".
class MeteredText : public std::streambuf {
 public:
  explicit MeteredText(std::string_view text) : rest_(text) {}

  void NoteProgress() { bytes_ = marks_ = 0; }
  bool Overran() const { return overran_; }

 private:
  int_type underflow() override {
    overran_ = overran_ || bytes_ > kMaxLookAheadBytes || marks_ > kMaxLookAheadMarks;
    if (rest_.empty() || overran_) return traits_type::eof();
    const size_t size = rest_.copy(piece_, sizeof piece_);
    rest_.remove_prefix(size);
    bytes_ += size;
    marks_ += std::count_if(piece_, piece_ + size,
                            [](char c) { return std::string_view("[]{},:?&*!'\"\n").contains(c); });
    setg(piece_, piece_, piece_ + size);
    return traits_type::to_int_type(piece_[0]);
  }

  std::string_view rest_;
  char piece_[4096];
  size_t bytes_ = 0;
  size_t marks_ = 0;
  bool overran_ = false;
};

// The parser can only be stopped by an exception.
struct Refusal {
  const char* Reason;
};

}  // namespace

// Builds the tree from the parser's events. An alias shares the value it names and is charged
// that value's whole weight.
class YamlBuilder : public YAML::EventHandler {
 public:
  YamlBuilder(std::deque<YamlValue>& values, MeteredText& text) : values_(values), text_(text) {}

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override { finish(create(Kind::Null), anchor); }

  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                const std::string& text) override {
    YamlValue& value = create(Kind::Scalar);
    value.text_ = ValidUtf8(text);
    value.weight_ += text.size();
    finish(value, anchor);
  }

  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
    count();
    const auto named = anchors_.find(anchor);
    if (named == anchors_.end()) throw Refusal{"an alias refers to itself"};
    attach(*named->second);
  }

  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(Kind::List, anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(Kind::Map, anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  using Kind = YamlValue::Kind;

  void count() {
    text_.NoteProgress();
    if (++count_ > kMaxValues) throw Refusal{"too many values, more than 300,000"};
  }

  YamlValue& create(Kind kind) {
    count();
    YamlValue& value = values_.emplace_back();
    value.kind_ = kind;
    value.weight_ = kValueWeight;
    return value;
  }

  void open(Kind kind, YAML::anchor_t anchor) {
    if (open_.size() == kMaxDepth) throw Refusal{"nested too deeply"};
    open_.emplace_back(&create(kind), anchor);
  }

  void close() {
    const auto [value, anchor] = open_.back();
    open_.pop_back();
    if (value->IsMap()) pairUp(*value);
    finish(*value, anchor);
  }

  // A map collects its keys and values as items first.
  static void pairUp(YamlValue& map) {
    const std::vector<const YamlValue*> items = std::exchange(map.items_, {});
    std::vector<const YamlValue*> merged;
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
      const YamlValue* value = items[i + 1];
      if (items[i]->Text() != "<<") {
        map.entries_.emplace_back(items[i]->Text(), value);
      } else if (value->IsMap()) {
        merged.push_back(value);
      } else {
        merged.insert(merged.end(), value->items_.begin(), value->items_.end());
      }
    }
    for (const YamlValue* other : merged) {
      map.entries_.insert(map.entries_.end(), other->entries_.begin(), other->entries_.end());
    }
  }

  void finish(const YamlValue& value, YAML::anchor_t anchor) {
    if (anchor != YAML::NullAnchor) anchors_[anchor] = &value;
    attach(value);
  }

  void attach(const YamlValue& value) {
    if (open_.empty()) return;
    YamlValue& parent = *open_.back().first;
    parent.items_.push_back(&value);
    parent.weight_ += value.weight_;
    if (parent.weight_ > kMaxWeight) throw Refusal{"aliases expand too far"};
  }

  std::deque<YamlValue>& values_;
  MeteredText& text_;
  std::vector<std::pair<YamlValue*, YAML::anchor_t>> open_;
  std::unordered_map<YAML::anchor_t, const YamlValue*> anchors_;
  size_t count_ = 0;
};

bool YamlValue::IsTrue() const {
  const std::string word = Lower(text_);
  return word == "true" || word == "yes" || word == "on" || word == "1";
}

const YamlValue& YamlValue::operator[](std::string_view key) const {
  static const YamlValue kAbsent;
  const auto entry = std::ranges::find(entries_, key, &Entry::first);
  return entry == entries_.end() ? kAbsent : *entry->second;
}

std::vector<std::string> YamlValue::Texts() const {
  std::vector<std::string> texts;
  const auto add = [&](const YamlValue& value) {
    if (const auto text = Trim(value.text_); !text.empty()) texts.emplace_back(text);
  };
  add(*this);
  for (const YamlValue* item : items_) add(*item);
  return texts;
}

Result<YamlTree> YamlTree::Load(std::string_view text) {
  YamlTree tree;
  MeteredText metered(text);
  std::string failure;
  try {
    std::istream stream(&metered);
    YamlBuilder builder(tree.values_, metered);
    if (!YAML::Parser(stream).HandleNextDocument(builder)) failure = "no document";
  } catch (const Refusal& refusal) {
    failure = refusal.Reason;
  } catch (const YAML::Exception& error) {
    // Only the place: the library's own message may quote a password.
    failure = fmt::format("bad YAML at line {}", error.mark.line + 1);
  }
  if (metered.Overran()) return Fail("a value is too long");
  if (!failure.empty()) return Fail(failure);
  return tree;
}

}  // namespace fenwa::sub
