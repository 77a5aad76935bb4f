/*
 * Checks the log's format, its holding back of repeats and its rotation in a temporary folder,
 * passing the time in so that no test waits.
 */
#include "desktop/client/log_file.h"

#include <gtest/gtest.h>

#include "support/desktop/events.h"
#include "support/environment.h"

namespace fenwa::desktop {
namespace {

namespace fs = std::filesystem;

const QDateTime kNoon(QDate(2026, 3, 4), QTime(12, 0));

// The same text is dropped at 299 seconds, even at another level, and written again at 300.
TEST(LogFile, HoldsARepeatedTextBackForFiveMinutesInAPrivateFile) {
  const testing::TempDir folder;
  LogFile log((folder / "logs/gui.log").c_str());
  EXPECT_EQ(log.tail(5), "");
  log.write(2, "first\nsecond", kNoon);
  log.write(4, "first\nsecond", kNoon.addSecs(299));
  log.write(3, "first\nsecond", kNoon.addSecs(300));

  // tail counts physical lines, so a continuation line, indented by four spaces, uses up one of
  // the three.
  EXPECT_EQ(log.tail(3), "    second\r\n2026-03-04 12:05:00 [界面·警告] first\r\n    second");
  EXPECT_TRUE(
      log.tail(150).startsWith("2026-03-04 12:00:00 [界面·错误] first\r\n    second\r\n2026-03-04 12:05"));
  EXPECT_EQ(fs::status(folder / "logs").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder / "logs/gui.log").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(LogFile, KeepsOneEarlierGenerationOncePastItsSize) {
  const testing::TempDir folder;
  folder.Write("gui.log.1", "older");
  LogFile log(folder.Write("gui.log", std::string(512 * 1024, 'x')).c_str());
  // The size is tested before writing: exactly 512 KiB is not past the limit, so this line is
  // appended and "older" survives. The next write finds the file too large and moves it over
  // gui.log.1. The texts differ so that neither is held back as a repeat.
  log.write(4, "still fits", kNoon);
  EXPECT_EQ(fs::file_size(folder / "gui.log.1"), 5);

  log.write(4, "rotates", kNoon);
  EXPECT_GT(fs::file_size(folder / "gui.log.1"), 512 * 1024);
  EXPECT_EQ(log.tail(5), "2026-03-04 12:00:00 [界面·信息] rotates");
}

}  // namespace
}  // namespace fenwa::desktop
