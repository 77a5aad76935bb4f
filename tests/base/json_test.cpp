#include "base/json.h"

#include <map>

#include "support/expect.h"

namespace fenwa {
namespace {

using testing::ErrorOf;
using testing::Must;

struct Record {
  std::string Id;
  uint16_t Port = 80;
  double Rate = 0;
  std::optional<int64_t> Limit;
  std::vector<Record> Children;
  std::map<std::string, bool> Flags;

  void Describe(auto& field) {
    field("id", Id, json::kRequired);
    field("port", Port);
    field("rate", Rate, json::kLenient | json::kOmitEmpty);
    field("limit", Limit, json::kOmitEmpty);
    field("children", Children, json::kNullEmpty);
    field("flags", Flags, json::kOmitEmpty);
  }
};

TEST(Json, ReadsAndWritesRecords) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"id":"a","port":null,"other":1})", R"({"id":"a","port":80,"children":null})"},
      {R"({"rate":"x","limit":0,"id":"a","port":8e1})", R"({"id":"a","port":80,"limit":0,"children":null})"},
      {R"({"id":"a","rate":2.5,"limit":9223372036854775807,"children":[{"id":"b"}],"flags":{"k":false}})",
       R"({"id":"a","port":80,"rate":2.5,"limit":9223372036854775807,)"
       R"("children":[{"id":"b","port":80,"children":null}],"flags":{"k":false}})"},
      {"{\"id\":\"\xFF\\n\"}", R"({"id":"�\n","port":80,"children":null})"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(json::Encode(Must(json::Decode<Record>(in))), out);
}

TEST(Json, NamesTheMemberThatDoesNotFit) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"[]", "expected an object"},
      {R"({"id":null})", "id: missing"},
      {R"({"id":"a","port":65536})", "port: out of range"},
      {R"({"id":"a","limit":1e30})", "limit: expected an integer"},
      {R"({"id":"a","children":[{"id":1}]})", "children: id: expected a text"},
  };
  for (const auto& [in, error] : cases) EXPECT_EQ(ErrorOf(json::Decode<Record>(in)), error);
  EXPECT_FALSE(json::Parse(std::string(100'000, '[')));
}

TEST(Json, NeverWritesInvalidText) {
  EXPECT_EQ(json::Encode(Record{.Id = "a\xE4\xB8", .Rate = 1e308 * 10}),
            R"({"id":"a��","port":80,"rate":null,"children":null})");
}

}  // namespace
}  // namespace fenwa
