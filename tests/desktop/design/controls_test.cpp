/*
 * Exercises the controls with simulated mouse and keyboard input in the fixture's window. Views
 * are bound to local properties or to recording callbacks; a test acts on a control by its object
 * name, lets the bindings settle, then compares the recorded calls, the focus or the pixels drawn.
 * Sheet plays the dialog around a group of controls, and choose picks from whichever menu a click
 * has just opened.
 */
#include <QAccessible>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTextDocumentFragment>

#include "design_test.h"
#include "gallery.h"

namespace fenwa::desktop {
namespace {

using ControlsTest = DesignTest;

// Counts requests to close instead of closing, so a test can go on clicking and see which of
// several dialogs was asked.
struct Sheet : QWidget, DialogHost {
  explicit Sheet(const Views& content) { column(this, content); }
  void closeDialog() override { ++closed; }

  int closed = 0;
};

// Needs an open menu. The assertion leaves just this helper, so the calling test goes on after a
// failure.
void choose(int index) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(index)).center());
  Settle();
}

TEST_F(ControlsTest, EveryControlIsNamedAndTabReachesItVisibly) {
  // A width of 900 keeps the gallery's two columns side by side.
  show({new Gallery}, {900, 1000});
  QSet<QWidget*> unreached;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    const bool isControl = widget->inherits("QAbstractButton") || widget->inherits("QLineEdit") ||
                           widget->inherits("QPlainTextEdit");
    if (isControl && widget->isVisible() && widget->isEnabled()) unreached += widget;
  }
  // Guards against passing with nothing to check, should the search by class name find too little.
  ASSERT_GT(unreached.size(), 25);

  // There are as many presses as controls, so the set empties only if no control is visited twice
  // and nothing else takes the focus.
  for (qsizetype presses = unreached.size(); presses > 0; --presses) {
    press(Qt::Key_Tab);
    QWidget* control = window.focusWidget();
    unreached -= control;
    const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    const QString name = accessible->text(QAccessible::Name);
    EXPECT_FALSE(name.isEmpty()) << control->metaObject()->className();
    // Client is the generic role of a plain widget, which tells a screen reader nothing about the
    // control.
    EXPECT_NE(accessible->role(), QAccessible::Client) << name.toStdString();

    const QImage shown = window.grab().toImage();
    const auto* pixels = reinterpret_cast<const QRgb*>(shown.constBits());
    // The image has four bytes per pixel. More than ten pixels of the exact focus colour count as
    // a visible ring.
    EXPECT_GT(std::count(pixels, pixels + shown.sizeInBytes() / 4, Theme::focusRing.resolved().rgba()), 10)
        << name.toStdString();
  }
  EXPECT_TRUE(unreached.isEmpty());
}

// Qt adds new widgets to the end of the focus chain, so without reordering the late "b" would come
// after "c".
TEST_F(ControlsTest, TabFollowsReadingOrderWhenContentComesLate) {
  QProperty<bool> late{false};
  QProperty<QString> text;
  show({BoxField("a", text).named("a").focused(), when(late, [&] { return BoxField("b", text).named("b"); }),
        BoxField("c", text).named("c")});
  late = true;
  Settle();
  for (const QString expected : {"b", "c", "a"}) {
    press(Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget()->objectName(), expected);
  }
}

TEST_F(ControlsTest, TheFocusComesBackAfterABusySpellUnlessItWasMoved) {
  QProperty<bool> idle{true};
  show({button("a", GhostButtonStyle, {}).named("a").enabled(idle).focused(),
        button("b", GhostButtonStyle, {}), button("c", GhostButtonStyle, {}).named("c")});
  // Disabling a widget takes the focus from it. The first round must hand it back to "a", which
  // also sets up the second, where Tab leads on to "c" and it must stay there.
  for (const bool moved : {false, true}) {
    idle = false;
    Settle();
    if (moved) press(Qt::Key_Tab);
    idle = true;
    Settle();
    EXPECT_EQ(window.focusWidget(), find(moved ? "c" : "a"));
  }
}

TEST_F(ControlsTest, ReturnPressesOnlyTheDefaultButtonOfItsOwnDialog) {
  QProperty<QString> text;
  QString pressed;
  const auto record = [&](const char* name) { return [&, name] { pressed += name; }; };
  // The second sheet has no default button, and Return in it must not reach the page's. A field
  // with its own onSubmit runs that instead of the default button, so the four fields give "D",
  // nothing, "P" and "S".
  show({new Sheet({BoxField("", text).named("inDialog"),
                   button("", PrimaryButtonStyle, record("D")).defaultButton()}),
        new Sheet({BoxField("", text).named("inBareDialog")}), BoxField("", text).named("onPage"),
        BoxField("", text, {.onSubmit = record("S")}).named("submitting"),
        button("", PrimaryButtonStyle, record("P")).defaultButton()});
  for (const char* field : {"inDialog", "inBareDialog", "onPage", "submitting"}) {
    QTest::keyClick(find(field), Qt::Key_Return);
  }
  EXPECT_EQ(pressed, "DPS");
}

TEST_F(ControlsTest, DialogButtonsCloseTheirOwnDialogUnlessItIsBusy) {
  QProperty<bool> busy{true};
  int confirmed = 0;
  auto* other = new Sheet({});
  auto* own = new Sheet({DialogTitle("title"), ShopDialogButtons("ok", busy, [&] { ++confirmed; })});
  show({other, own});
  // While busy, neither button may act.
  for (const char* name : {"cancel", "confirm"}) click(name);
  EXPECT_EQ(own->closed + confirmed, 0);

  busy = false;
  Settle();
  click("close", {2, 2});  // Outside the circle.
  for (const char* name : {"cancel", "confirm", "close"}) click(name);
  EXPECT_EQ(confirmed, 1);
  // Cancel and the close button account for the two; confirming runs its action but does not close
  // the dialog.
  EXPECT_EQ(own->closed, 2);
  EXPECT_EQ(other->closed, 0);
}

TEST_F(ControlsTest, ChoicesAskTheirOwnerAndNeverChangeByThemselves) {
  QStringList asked;
  // The value stays "a" or off whatever is asked, so a control that changed by itself would show
  // it.
  const TwoWay<QString> refusing{"a", [&](const QString& value) { asked += value; }};
  const Options options{{"a", "A"}, {"b", "B"}, {"c", "C"}};
  show({Segmented(options, refusing, 90).named("segments"), menuPicker(options, refusing).named("picker"),
        LookSelect(options, refusing).named("select"),
        toggleSwitch("on", {false, [&](bool on) { asked += on ? "on" : "off"; }}).named("switch")});
  // Three segments of 90 make 270, and the frame adds 6.
  EXPECT_EQ(frame("segments").size(), QSize(276, 38));

  // Clicking the current segment asks nothing. The switch asks for "on" twice, since it was not
  // granted the first time.
  for (const char* name : {"segment-a", "segment-b", "switch", "switch"}) click(name);
  // The picker is silent about its current option, while the select passes it on, hence the final
  // "a".
  for (const auto& [name, index] : {std::pair{"picker", 0}, {"picker", 2}, {"select", 0}}) {
    click(name);
    choose(index);
  }
  EXPECT_EQ(asked.join(' '), "b on on c a");
  EXPECT_TRUE(find<QAbstractButton>("segment-a")->isChecked());
  EXPECT_FALSE(find<QAbstractButton>("switch")->isChecked());
}

// 60 is a minimum, and a longer title widens its own segment alone.
TEST_F(ControlsTest, ASegmentIsNeverNarrowerThanItsTitle) {
  const QString longer = "A title longer than the width";
  show({Segmented({{"a", "A"}, {"b", longer}}, {"a", [](const QString&) {}}, 60)});
  EXPECT_EQ(frame("segment-a").width(), 60);
  EXPECT_GE(frame("segment-b").width(), textWidth(longer, Font::semibold(13)));
}

TEST_F(ControlsTest, ASecureFieldKeepsItsTextWhenRevealed) {
  QProperty<QString> password;
  show({LookTextField("密码"_t, password, {.secure = true}).named("password")});
  auto* field = find<QLineEdit>("password");
  QTest::keyClicks(field, "secret");
  EXPECT_EQ(password.value(), "secret");
  EXPECT_EQ(field->displayText(), "••••••");

  click("reveal");
  EXPECT_EQ(field->displayText(), "secret");
  // The binding also works inwards: clearing the property empties the field.
  password = "";
  Settle();
  EXPECT_EQ(field->text(), "");
}

TEST_F(ControlsTest, OutsideTextIsNeverMarkupOrAMnemonic) {
  const QString text = "<img src=x><b>Q&A</b>";
  Label* shown = nullptr;
  show({label(text, Font(), Theme::text, {.selectable = true}).tooltip(text).storeIn(shown),
        button(text, GhostButtonStyle, {}).named("button")});
  EXPECT_EQ(shown->shownLines(), QStringList{text});
  // A tooltip is read as rich text, so it holds escaped text, which must convert back to the
  // original.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(shown->toolTip()).toPlainText(), text);
  EXPECT_TRUE(find<QAbstractButton>("button")->shortcut().isEmpty());
  // iconText drops mnemonic marks, so the ampersand survives only if the menu text was escaped.
  EXPECT_EQ(popUpMenu(&window, {{text, [] {}}}, {})->actions().front()->iconText(), text);
  QApplication::activePopupWidget()->close();

  // A double click selects the entire label, not one word.
  QTest::mouseDClick(shown, Qt::LeftButton);
  QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), text);
}

TEST_F(ControlsTest, AMeterClampsItsRatioAndTurnsRedWhenFull) {
  QProperty<double> ratio;
  show({UsageMeter(ratio, 10), spacer()});
  // NaN is drawn as empty. At 0.999 the bar reaches past pixel 390 of 400 but is not yet red, as
  // that begins at full.
  const std::tuple<double, Color, Color> cases[] = {{-0.2, Theme::bg, Theme::bg},
                                                    {std::nan(""), Theme::bg, Theme::bg},
                                                    {0.5, Theme::meterNeutral, Theme::bg},
                                                    {0.999, Theme::meterNeutral, Theme::meterNeutral},
                                                    {1.5, Theme::danger, Theme::danger}};
  for (const auto& [value, left, right] : cases) {
    ratio = value;
    Settle();
    EXPECT_EQ(pixel(10, 5), left.resolved()) << value;
    EXPECT_EQ(pixel(390, 5), right.resolved()) << value;
  }
}

TEST_F(ControlsTest, FlagsAreFoundByRegionCodeOnly) {
  EXPECT_EQ(Flags::image("JP", {24, 18}).pixelColor(2, 2), QColor(Qt::white));
  EXPECT_GT(Flags::image("jp", {24, 18}).pixelColor(12, 9).hsvSaturation(), 200);
  // The region is not used as a path, so a relative file name finds no flag.
  for (const char* region : {"", "zz", "qq", "../flags/jp"})
    EXPECT_TRUE(Flags::image(region, {24, 18}).isNull()) << region;
}

}  // namespace
}  // namespace fenwa::desktop
