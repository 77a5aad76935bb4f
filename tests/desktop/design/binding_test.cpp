/*
 * Tests how views follow properties. A change marks what depends on it, and the new value is
 * applied later, when Settle runs the event loop or flushBindings is called; tests therefore
 * settle before looking. The cases cover merged changes, content that comes and goes, rebuilding
 * by key, and live changes of language and theme.
 */
#include <QPointer>

#include "design_test.h"

namespace fenwa::desktop {
namespace {

using BindingTest = DesignTest;

TEST_F(BindingTest, SeveralChangesApplyOnceAndEndWithTheOwner) {
  QProperty<int> a{1};
  QProperty<int> b{2};
  std::vector<int> applied;
  auto owner = std::make_unique<QObject>();
  // follow applies the first value, 3, at once. The two writes that follow merge into one 30,
  // without the 12 in between; swapping a and b gives 30 again and is not reported. The last
  // change is still pending when its owner goes, so it is dropped.
  follow(owner.get(), Value<int>([&] { return a + b; }), [&](int sum) { applied.push_back(sum); });

  a = 10;
  b = 20;
  Settle();
  a = 20;
  b = 10;
  Settle();
  a = 0;
  owner.reset();
  Settle();
  EXPECT_EQ(applied, (std::vector{3, 30}));
}

TEST_F(BindingTest, ConditionalContentIsNeverReadOnceItsConditionFails) {
  QProperty<std::optional<QString>> name{QString("Ann")};
  // The label reads the optional without a check, which would throw if it were evaluated after the
  // condition failed.
  show({when([&] { return name.value().has_value(); },
             [&] { return label([&] { return name.value().value(); }).named("name"); })
            .above(30),
        label("below").named("below")});
  // QPointer turns null when the label is deleted, so it tells an update in place from a
  // replacement.
  const QPointer<QLabel> first = find<QLabel>("name");

  name = "Bob";
  Settle();
  EXPECT_EQ(first->text(), "Bob");

  name = std::nullopt;
  Settle();
  EXPECT_FALSE(first);
  // The space of 30 above the label goes away with it.
  EXPECT_EQ(frame("below").y(), 0);

  name = "Cy";
  Settle();
  EXPECT_EQ(find<QLabel>("name")->text(), "Cy");
  EXPECT_EQ(frame("name").y(), 30);
}

TEST_F(BindingTest, AButtonMayReplaceItselfAndAnEqualKeyRebuildsNothing) {
  QProperty<int> clicks{0};
  int built = 0;
  // The key is clicks / 2, so four clicks give the keys 0, 1, 1, 2 and the build counts 1, 2, 2,
  // 3.
  show({rebuild([&] { return clicks / 2; },
                [&](int) {
                  ++built;
                  return button("next", PrimaryButtonStyle,
                                [&] {
                                  clicks = clicks + 1;
                                  // Flushing here replaces the button while its own click handler
                                  // is still running, so it must outlive that call.
                                  flushBindings();
                                })
                      .named("next");
                })});
  for (const int expected : {1, 2, 2, 3}) {
    click("next");
    EXPECT_EQ(built, expected);
  }
}

TEST_F(BindingTest, LanguageAppearanceAndBrandChangeLive) {
  show({button("取消"_t, PrimaryButtonStyle.full(), {}).named("cancel").above(40), spacer()});
  // The button starts 40 down, so (20, 60) lies on it and (20, 200) on the page background.
  EXPECT_EQ(pixel(20, 60), QColor("#2D3946"));
  EXPECT_EQ(pixel(20, 200), QColor("#F2F3F5"));

  L::apply("en");
  Theme::setAppearance("dark");
  Theme::setBrand(QColor("#AA3300"));
  Settle();
  EXPECT_EQ(find<QAbstractButton>("cancel")->text(), "Cancel");
  EXPECT_EQ(pixel(20, 60), QColor("#AA3300"));
  EXPECT_EQ(pixel(20, 200), QColor("#181D23"));
  EXPECT_EQ(Theme::powerRing.resolved(), QColor("#A2ACB7"));

  // The theme's own dark palette must not be mistaken for the system's.
  Theme::setAppearance("system");
  Settle();
  EXPECT_EQ(pixel(20, 200), QColor("#F2F3F5"));
  EXPECT_EQ(Theme::powerRing.resolved(), QColor("#AA3300"));
}

TEST(Theme, ParsesSixHexadecimalDigitsOnly) {
  // Spaces and tabs around the text are trimmed, but a newline is not. A leading plus counts as
  // one of the six characters, so "+12345" gives 0x012345.
  EXPECT_EQ(Theme::parse(" #1a2B3c\t"), QColor(0x1A2B3C));
  EXPECT_EQ(Theme::parse("1a2B3c"), QColor(0x1A2B3C));
  EXPECT_EQ(Theme::parse("+12345"), QColor(0x012345));
  EXPECT_FALSE(Theme::parse(std::nullopt));
  for (const char* text :
       {"", "#", "#abc", "#11223344", "##112233", "11223G", "112233\n", "-12345", "0x1122"}) {
    EXPECT_FALSE(Theme::parse(text)) << text;
  }
}

}  // namespace
}  // namespace fenwa::desktop
