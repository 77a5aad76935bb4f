#pragma once

#include <memory>

#include <QHash>

#include "desktop/html/html_node.h"

namespace fenwa::desktop {

struct HTMLToken;
class InlineCss;

// Turns a panel's HTML into blocks or into one line of styled text. No input makes it fail or refers to
// anything remote, and what it makes is small enough to lay out at once: a document beyond the limits ends in
// an ellipsis.
class HTMLRenderer {
 public:
  static constexpr qsizetype kMaxInput = 1 << 20;
  static constexpr qsizetype kMaxCharacters = 20'000;
  static constexpr int kMaxPieces = 1'500;  // Blocks and runs.
  static constexpr int kMaxBoxDepth = 64;

  struct Options {
    double size = 13;
    double lineHeight = 0;  // A multiple of the size; 0 for none.
    double gap = 0;         // Below paragraphs, lists and headings.
    QString linkBase = {};
  };

  // The box that holds the document's blocks. A text without tags keeps its line breaks.
  static HTMLNode blocks(const QString& html, const Options& options);
  // Breaks and the edges of blocks become spaces. A text without tags is one run, as it is.
  static std::vector<HTMLTextRun> inlineRuns(const QString& html, double size);

 private:
  // An element that is open.
  struct Element {
    QString tag;
    HTMLStyle style;
    HTMLNode* container = nullptr;
    int depth = 0;
    std::shared_ptr<HTMLChip> chip = {};
    bool ownsChip = false;
    bool noBullet = false;
  };

  HTMLRenderer(const Options& options, bool isInline);

  void run(const QString& html);
  void read(const HTMLToken& token);
  void text(QString text);
  QString admit(const QString& text);
  void open(const QString& name, QStringView attributes);
  void push(const QString& name, QStringView attributes);
  void applyName(Element& element, QStringView attributes);
  void decorate(Element& element, const InlineCss& css);
  void close(const QString& name);
  void pop(const QString& name);
  void append(HTMLRun run);
  HTMLNode& addBlock(HTMLNode node);
  void ensure();
  void flush();
  bool isFull() const { return pieces_ >= kMaxPieces || characters_ >= kMaxCharacters; }

  Options options_;
  bool inline_;
  HTMLNode root_;
  std::optional<HTMLNode> paragraph_;
  std::vector<Element> stack_;
  QHash<QString, int> openCount_;
  std::vector<int> lists_;  // The next number of each open list; 0 when it has bullets.
  QString marker_;          // Waits for the first text of a list item.
  int quote_ = 0;
  int pre_ = 0;
  int hidden_ = 0;
  int pieces_ = 0;
  qsizetype characters_ = 0;
  bool cut_ = false;
};

}  // namespace fenwa::desktop
