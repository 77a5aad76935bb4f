#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace fenwa::desktop {

struct HTMLToken {
  enum class Kind { text, comment, open, close };

  Kind kind = Kind::text;
  QStringView source;
  QStringView name;        // Of a tag, as written.
  QStringView attributes;  // Of a tag: everything between its name and its ">".
};

// Splits a document into comments, tags and text. A "<" that starts neither a comment nor a complete tag is
// text. The time taken is linear, however many tags, quotes and comments never close.
class HTMLTokenizer {
 public:
  // The tokens point into `html`.
  explicit HTMLTokenizer(QStringView html);

  std::optional<HTMLToken> next();

 private:
  std::optional<HTMLToken> comment() const;
  std::optional<HTMLToken> tag() const;

  QStringView html_;
  qsizetype at_ = 0;
  qsizetype lastCommentEnd_;
  // For each position, the ">" that ends a tag whose attributes start there, or -1.
  std::vector<int> tagEnd_;
};

// The decoded value of the first attribute of that name that has one.
std::optional<QString> attrValue(QStringView attributes, QStringView name);

inline bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace fenwa::desktop
