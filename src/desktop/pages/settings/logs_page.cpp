/*
 * Polls the core for its log and shows it as coloured text, with a switch for verbose logging and
 * buttons to clear the log and copy a report. load() fills lines_ and verbose_ from one answer;
 * rowsOf() turns the lines into rows, and LogText writes them anew when they change. Calls that
 * alter the core's log go through change(), which loads again afterwards, so the core's answer has
 * the last word.
 */
#include "desktop/pages/settings/logs_page.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"

namespace fenwa::desktop {
namespace {

constexpr Font kSmall = Font::regular(12);
// Lower levels are graver: below 3 a line is an error, 3 is a warning, and above 3 it is
// information.
constexpr int kWarning = 3;

// Resolved, so that a change of language or appearance is a change of the rows.
using Row = std::pair<QString, QColor>;

Row rowOf(const LogLine& line) {
  const QString source = line.source == "app" ? "应用"_t : "内核"_t;
  const QString level = line.level < kWarning ? "错误"_t : line.level == kWarning ? "警告"_t : "信息"_t;
  const Color color = line.level < kWarning    ? Theme::danger
                      : line.level == kWarning ? Theme::warning
                                               : Theme::text;
  return {Format::time(line.at) + " [" + source + "·" + level + "] " + line.text, color.resolved()};
}

std::vector<Row> rowsOf(const QList<LogLine>& lines) {
  // An empty log still gives one row, so the box says that there is nothing instead of staying
  // blank.
  if (lines.isEmpty()) return {{"暂无异常。"_t.str(), Theme::secondary.resolved()}};
  std::vector<Row> rows;
  for (const LogLine& line : lines) rows.push_back(rowOf(line));
  return rows;
}

// Lays out only the lines in sight, and goes to the end when their number changes.
class LogText : public QPlainTextEdit {
 public:
  LogText() {
    makeBare(this);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFont(kSmall.monospaced().resolved());
    document()->setDocumentMargin(12);
  }

  void setRows(const std::vector<Row>& rows) {
    // Read before clear(), which would lose the reader's place.
    const int position = verticalScrollBar()->value();
    clear();
    QTextCursor cursor(document());
    // One edit block makes the refill a single change of the document, instead of one for every
    // line inserted.
    cursor.beginEditBlock();
    for (const auto& [text, color] : rows) {
      QTextCharFormat format;
      format.setForeground(color);
      // A cleared document already has one empty block, which takes the first row. Inserting a
      // block for that row too would leave a blank line on top.
      if (!cursor.atStart()) cursor.insertBlock();
      cursor.insertText(text, format);
    }
    cursor.endEditBlock();
    // exchange stores the new count and returns the old one. Going from 40 rows to 41 scrolls to
    // the end; 40 rows after 40 keep the position, as when only the language changed.
    const bool sameCount = std::exchange(count_, rows.size()) == rows.size();
    verticalScrollBar()->setValue(sameCount ? position : verticalScrollBar()->maximum());
  }

 private:
  size_t count_ = 0;
};

}  // namespace

LogsPage::LogsPage(AppModel& model) : model_(model) {
  const auto setVerbose = [this](bool on) {
    // Shown at once, before the core answers. The load() after the call then sets the core's own
    // value, also when the call failed.
    verbose_ = on;
    change(model_.core().setVerbose(on));
  };
  const auto copy = [this] {
    model_.request(this, model_.errorReport())
        .commit([](const QString& report) { copyToClipboard(report); })
        .then([this] { copied_ = true; });
  };
  column(
      this,
      {column(
           0,
           {
               SubPageHeader("异常日志"_t),
               row({paragraph("默认只记录错误和警告，不会记录浏览记录。"_t, kSmall, Theme::secondary).grow(),
                    label("详细日志"_t, kSmall, Theme::secondary).hug(),
                    toggleSwitch("详细日志"_t, {verbose_, setVerbose})
                        .named("verbose")
                        .tooltip("排查问题时打开：记录更详细的内核信息"_t)})
                   .padding(2, 0, 0, 12),
               logBox().growDown(),
               row(10, {label("已复制，可以粘贴给客服"_t, kSmall, Theme::good).visible(copied_), spacer(),
                        button("清空"_t, LookDialogSecondary.minWidth(72),
                               [this] { change(model_.core().clearLogs()); }),
                        button("复制错误信息"_t, LookDialogPrimary.minWidth(130), copy)})
                   .above(14),
           })
           .padding(24, 16, 24, 20)});
  load();
  model.poll(this, std::chrono::milliseconds(1500), [this] {
    // Skips a turn while an answer is outstanding, so that a slow core does not gather a queue of
    // requests.
    if (!loading_) load();
  });
}

View LogsPage::logBox() {
  auto* text = new LogText;
  follow(text, Value<std::vector<Row>>([this] { return rowsOf(lines_); }),
         [text](const std::vector<Row>& rows) { text->setRows(rows); });
  return View(text)
      .named("lines")
      .accessibleName("异常日志"_t)
      .padding(2)
      .background(Surface{12, Theme::surface, Theme::border});
}

void LogsPage::load() {
  model_.request(this, model_.core().logs()).busy(loading_).quiet().then([this](const LogList& log) {
    lines_ = log.lines;
    verbose_ = log.verbose;
  });
}

void LogsPage::change(Task<> call) {
  // attempt() keeps a failure from ending the chain, so the reload follows a failed call as well.
  model_.request(this, attempt(std::move(call))).then([this] { load(); });
}

}  // namespace fenwa::desktop
