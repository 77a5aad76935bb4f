#include "core/sub/region.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/text.h"

namespace fenwa::sub {
namespace {

struct Region {
  std::string_view Code;
  // The name shown to users, then lower-case aliases.
  std::array<std::string_view, 14> Names;

  std::span<const std::string_view> UsedNames() const {
    return {Names.begin(), std::ranges::find(Names, std::string_view())};
  }
};

constexpr std::array<Region, 55> kRegions{{
    {"HK", {"香港", "hong kong", "hongkong", "hkg", "深港", "沪港", "广港", "京港"}},
    {"TW", {"台湾", "台灣", "臺灣", "taiwan", "taipei", "台北", "新北", "彰化"}},
    {"MO", {"澳门", "澳門", "macao", "macau"}},
    {"JP", {"日本", "japan", "tokyo", "osaka", "东京", "東京", "大阪", "沪日"}},
    {"KR", {"韩国", "韓國", "korea", "seoul", "首尔", "春川"}},
    {"SG", {"新加坡", "singapore", "狮城"}},
    {"US",
     {"美国", "美國", "united states", "usa", "los angeles", "san jose", "seattle", "new york", "洛杉矶",
      "圣何塞", "西雅图", "纽约", "硅谷", "芝加哥"}},
    {"GB", {"英国", "英國", "united kingdom", "uk", "britain", "london", "伦敦"}},
    {"DE", {"德国", "德國", "germany", "frankfurt", "法兰克福"}},
    {"FR", {"法国", "法國", "france", "paris", "巴黎"}},
    {"NL", {"荷兰", "荷蘭", "netherlands", "amsterdam", "阿姆斯特丹"}},
    {"CA", {"加拿大", "canada", "toronto", "vancouver", "多伦多", "温哥华"}},
    {"AU", {"澳大利亚", "澳洲", "australia", "sydney", "悉尼"}},
    {"RU", {"俄罗斯", "俄羅斯", "russia", "moscow", "莫斯科"}},
    {"ID", {"印度尼西亚", "印尼", "indonesia", "jakarta", "雅加达"}},
    {"IN", {"印度", "india", "mumbai", "孟买"}},
    {"MY", {"马来西亚", "馬來西亞", "malaysia", "吉隆坡"}},
    {"TH", {"泰国", "泰國", "thailand", "bangkok", "曼谷"}},
    {"VN", {"越南", "vietnam", "胡志明", "河内"}},
    {"PH", {"菲律宾", "菲律賓", "philippines", "manila", "马尼拉"}},
    {"KH", {"柬埔寨", "cambodia"}},
    {"MN", {"蒙古", "mongolia"}},
    {"PK", {"巴基斯坦", "pakistan"}},
    {"KZ", {"哈萨克斯坦", "kazakhstan"}},
    {"TR", {"土耳其", "turkey", "istanbul", "伊斯坦布尔"}},
    {"AE", {"阿联酋", "united arab emirates", "uae", "dubai", "迪拜"}},
    {"SA", {"沙特阿拉伯", "沙特", "saudi arabia"}},
    {"IL", {"以色列", "israel"}},
    {"IT", {"意大利", "italy", "milan", "米兰"}},
    {"ES", {"西班牙", "spain", "madrid", "马德里"}},
    {"PT", {"葡萄牙", "portugal"}},
    {"CH", {"瑞士", "switzerland", "zurich", "苏黎世"}},
    {"AT", {"奥地利", "austria", "vienna"}},
    {"BE", {"比利时", "belgium"}},
    {"IE", {"爱尔兰", "ireland", "dublin"}},
    {"SE", {"瑞典", "sweden", "stockholm"}},
    {"NO", {"挪威", "norway"}},
    {"FI", {"芬兰", "finland", "helsinki"}},
    {"DK", {"丹麦", "denmark"}},
    {"IS", {"冰岛", "iceland"}},
    {"PL", {"波兰", "poland", "warsaw"}},
    {"CZ", {"捷克", "czechia", "czech"}},
    {"HU", {"匈牙利", "hungary"}},
    {"RO", {"罗马尼亚", "romania"}},
    {"GR", {"希腊", "greece"}},
    {"UA", {"乌克兰", "ukraine"}},
    {"BR", {"巴西", "brazil", "sao paulo", "圣保罗"}},
    {"AR", {"阿根廷", "argentina"}},
    {"CL", {"智利", "chile"}},
    {"MX", {"墨西哥", "mexico"}},
    {"ZA", {"南非", "south africa", "johannesburg"}},
    {"EG", {"埃及", "egypt"}},
    {"NG", {"尼日利亚", "nigeria"}},
    {"NZ", {"新西兰", "new zealand"}},
    {"CN", {"中国", "中國", "china", "回国"}},
}};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where `word` first stands in `text`; a Latin word must not be part of a longer one.
size_t findWord(std::string_view text, std::string_view word) {
  size_t at = text.find(word);
  if (!isLetter(word.front())) return at;
  for (; at != std::string_view::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !isLetter(text[at - 1])) && (end == text.size() || !isLetter(text[end]))) break;
  }
  return at;
}

// A flag is two regional indicator symbols, U+1F1E6 (A) to U+1F1FF (Z).
std::string flagCode(std::string_view name) {
  constexpr std::string_view kLead = "\xF0\x9F\x87";
  const auto letterAt = [&](size_t at) {
    if (name.size() < at + 4 || name.substr(at, 3) != kLead) return '\0';
    const int index = static_cast<unsigned char>(name[at + 3]) - 0xA6;
    return index >= 0 && index < 26 ? static_cast<char>('A' + index) : '\0';
  };
  for (size_t at = name.find(kLead); at != std::string_view::npos; at = name.find(kLead, at + 1)) {
    if (letterAt(at) && letterAt(at + 4)) return {letterAt(at), letterAt(at + 4)};
  }
  return {};
}

// The place named first. China comes last whatever its position: it also prefixes its regions
// ("中国香港") and the entry point of a relayed line.
std::string placeCode(std::string_view name) {
  const std::string lower = Lower(name);
  std::string_view code;
  size_t first = std::string_view::npos;
  for (const Region& region : kRegions) {
    if (region.Code == "CN" && !code.empty()) break;
    for (std::string_view place : region.UsedNames()) {
      if (const size_t at = findWord(lower, place); at < first) {
        first = at;
        code = region.Code;
      }
    }
  }
  return std::string(code);
}

// Codes count in capitals only: "in", "no" and "it" are words. "CN2" is a line, "50 GB" an amount.
std::string writtenCode(std::string_view name) {
  std::string_view code;
  size_t first = std::string_view::npos;
  for (const Region& region : kRegions) {
    const size_t at = findWord(name, region.Code);
    if (at >= first || region.Code == "CN" || (region.Code == "GB" && at > 0)) continue;
    first = at;
    code = region.Code;
  }
  return std::string(code);
}

}  // namespace

std::string RegionCode(std::string_view text) {
  const std::string wanted = Lower(Trim(text));
  for (const Region& region : kRegions) {
    if (Lower(region.Code) == wanted || std::ranges::count(region.UsedNames(), wanted) > 0) {
      return std::string(region.Code);
    }
  }
  return {};
}

std::string RegionName(std::string_view code) {
  const auto region = std::ranges::find(kRegions, code, &Region::Code);
  return std::string(region == kRegions.end() ? code : region->Names.front());
}

std::string RegionOfNode(std::string_view name) {
  std::string flag = flagCode(name);
  // Providers often fly China's flag for Taiwan and Hong Kong, so there the name decides.
  if (!flag.empty() && flag != "CN") return flag;
  if (std::string place = placeCode(name); !place.empty()) return place;
  if (std::string code = writtenCode(name); !code.empty()) return code;
  return flag;
}

}  // namespace fenwa::sub
