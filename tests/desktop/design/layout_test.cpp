/*
 * Checks exact positions and sizes of laid out views. Each test shows tiles and texts of known
 * size in a window of fixed size, then compares frames in window coordinates with numbers worked
 * out by hand. Several resize the window or change a property and compare again, to show that the
 * layout follows.
 */
#include <QScrollBar>

#include "design_test.h"

namespace fenwa::desktop {
namespace {

using LayoutTest = DesignTest;

// A tile has a fixed size; a cell fixes just its height and takes the width it is given.
View tile(const char* name, int width, int height) { return View(new Box).size(width, height).named(name); }
View cell(const char* name, int height) { return column({gap(height)}).named(name); }

const QString kLongText = QString("a few words ").repeated(30);

TEST_F(LayoutTest, ARowCutsItsLongestTextAndSharesWhatIsLeftEqually) {
  show({row(0, {label("Key").named("key"), spacer(12), label(kLongText).named("value"), tile("end", 40, 10)}),
        row(10, {label("x").named("a").grow(), tile("b", 20, 10), label(kLongText).named("c").grow()})});

  // The short key keeps its natural width and the long value gives way, so the end tile stays at
  // 400 - 40 = 360.
  EXPECT_EQ(frame("key").width(), find("key")->sizeHint().width());
  EXPECT_EQ(frame("value").x(), frame("key").width() + 12);
  EXPECT_EQ(frame("end").x(), 360);
  // The tile and two gaps leave 400 - 20 - 20 = 360, halved whatever the length of the texts.
  EXPECT_EQ(frame("a").width(), 180);
  EXPECT_EQ(frame("c").width(), 180);
}

TEST_F(LayoutTest, WrappedTextGetsItsHeightAtAnyDepthAndWidth) {
  Label* text = nullptr;
  show({scrolling(
      column(0, {card(row({tile("icon", 30, 30), column({paragraph(kLongText).storeIn(text)})}).padding(10)),
                 tile("next", 10, 10)}))});
  for (const int width : {400, 200, 900}) {
    resize(width);
    // Joining the lines gives back the full text, so no word was cut at any width.
    EXPECT_EQ(text->shownLines().join(' '), kLongText.trimmed());
    // 20 is the card's padding above and below; the text must be taller than the 30 pixel icon for
    // this to hold.
    EXPECT_EQ(frame("next").y(), 20 + text->shownLines().size() * Font().lineHeight());
  }
}

TEST_F(LayoutTest, ABoundedScrollAreaFitsItsContentAndYieldsWhenRoomIsShort) {
  QProperty<int> content{50};
  QProperty<bool> crowded{false};
  show(
      {tile("crowd", 10, 200).visible(crowded),
       column({scrollingUpTo(150, rebuild([&] { return content.value(); }, [](int h) { return cell("", h); }))
                   .named("area")}),
       tile("buttons", 10, 40)});
  EXPECT_EQ(frame("area").height(), 50);
  content = 500;
  Settle();
  EXPECT_EQ(frame("area").height(), 150);
  crowded = true;
  Settle();
  // The crowd and the buttons take 240 of 300, so the area shrinks from 150 to 60 and the buttons
  // start at 260.
  EXPECT_EQ(frame("buttons").y(), 260);
}

TEST_F(LayoutTest, AFlowWrapsAndCentresItsRowsAndAGridEqualises) {
  show({FlowLayout(8, {tile("a", 400, 20), tile("b", 292, 30), tile("c", 10, 10)}),
        UniformCardGrid(330, 2, 14, {cell("x", 10), cell("y", 20), cell("z", 50)})},
       {700, 400});
  // 400 + 8 + 292 fills the 700 exactly, so "a" and "b" share a row 30 high, where "a" is centred
  // at 5.
  EXPECT_EQ(frame("a").topLeft(), QPoint(0, 5));
  EXPECT_EQ(frame("b").topLeft(), QPoint(408, 0));
  EXPECT_EQ(frame("c").topLeft(), QPoint(0, 38));
  // Two columns of (700 - 14) / 2 = 343 satisfy the minimum of 330, and cells take the height of
  // the tallest, 50.
  EXPECT_EQ(frame("y"), QRect(357, 48, 343, 50));
  EXPECT_EQ(frame("z"), QRect(0, 112, 343, 50));

  resize(600);
  EXPECT_EQ(frame("a").topLeft(), QPoint(0, 0));
  EXPECT_EQ(frame("b").topLeft(), QPoint(0, 28));
  EXPECT_EQ(frame("c").topLeft(), QPoint(300, 38));  // the last row is centred too
  // Two columns would be 293 wide, under 330, so there is one. The flow is now 58 high, and 58 + 2
  // * (50 + 14) = 186.
  EXPECT_EQ(frame("z"), QRect(0, 186, 600, 50));
}

TEST_F(LayoutTest, ColumnsShareByWeightAndAlternativesGoByWhatFits) {
  show({WeightedColumns({.weights = {1, 0, 2}, .fixed = {0, 120}, .spacing = 10, .stackBelow = 700},
                        {cell("a", 10), cell("b", 20), cell("c", 30)}),
        WideOrNarrow(tile("wide", 700, 10), tile("narrow", 100, 40)), tile("next", 10, 10)},
       {1000, 300});
  // Gaps and the fixed column leave 860, shared 1 to 2 as 287 and 573.
  EXPECT_EQ(frame("b"), QRect(297, 0, 120, 20));
  EXPECT_EQ(frame("c"), QRect(427, 0, 573, 30));
  EXPECT_TRUE(find("wide")->isVisible() && !find("narrow")->isVisible());
  EXPECT_EQ(frame("next").y(), 40);

  // At 699 the columns stack and the 700 wide alternative no longer fits.
  resize(699);
  EXPECT_EQ(frame("c"), QRect(0, 50, 699, 30));
  EXPECT_TRUE(!find("wide")->isVisible() && find("narrow")->isVisible());
  EXPECT_EQ(frame("next").y(), 120);
}

TEST_F(LayoutTest, TheScaffoldCentresItsColumnAndShowsItsLineOnceScrolled) {
  show({PageScaffold(cell("header", 40), cell("content", 900), 720)}, {1000, 300});
  // The column is centred at (1000 - 720) / 2 = 140.
  EXPECT_EQ(frame("header"), QRect(140, 16, 720, 40));
  EXPECT_EQ(frame("content"), QRect(140, 58, 720, 900));

  // An offset of 2 does not yet bring the line and 4 does; going back to 0 removes it.
  for (const auto& [offset, shown] : {std::pair{2, false}, {4, true}, {0, false}}) {
    window.findChild<QScrollArea*>()->verticalScrollBar()->setValue(offset);
    Settle();
    EXPECT_EQ(pixel(500, 55) == Theme::border.resolved(), shown) << offset;
  }
}

TEST_F(LayoutTest, TextThatDoesNotFitEndsInAnEllipsis) {
  Label *middle = nullptr, *clipped = nullptr, *shrunk = nullptr;
  const int natural = textWidth("Connections", Font::regular(20));
  show({label("start" + QString("😀").repeated(50) + "end", Font(), Theme::text, {.elide = Qt::ElideMiddle})
            .storeIn(middle),
        label(kLongText, Font(), Theme::text, {.lines = 2}).storeIn(clipped),
        label("Connections", Font::regular(20), Theme::text, {.minScale = 0.8})
            .storeIn(shrunk)
            .width(natural * 9 / 10)});

  const QString line = middle->shownLines().join('\n');
  // Each emoji is a surrogate pair, and a cut through the middle of one would make the string
  // invalid UTF-16.
  EXPECT_TRUE(line.startsWith("start") && line.contains(u'…') && line.endsWith("end") && line.isValidUtf16());
  ASSERT_EQ(clipped->shownLines().size(), 2);
  EXPECT_TRUE(clipped->shownLines().back().endsWith(u'…'));
  // At nine tenths of its natural width the text is scaled down, within the limit of 0.8, instead
  // of being cut.
  EXPECT_EQ(shrunk->shownLines(), QStringList{"Connections"});
}

}  // namespace
}  // namespace fenwa::desktop
