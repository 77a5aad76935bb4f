/*
 * Composes the pieces of a dialog, such as title rows, body text, buttons and grouped forms, from
 * labels, rows and columns. Buttons that dismiss go through closing(), which looks for the dialog
 * at the moment of the click, so no builder needs to be given one. Forms nest: groupedForm stacks
 * the cards of formSection, whose rows come from formRow, formField or formContent.
 */
#include "desktop/design/dialog_kit.h"

#include <QAbstractButton>

#include "desktop/design/button.h"
#include "desktop/design/fields.h"
#include "desktop/design/host.h"
#include "desktop/design/label.h"
#include "desktop/design/scroll.h"
#include "desktop/design/stack.h"

namespace fenwa::desktop {
namespace {

constexpr Font kTitle = Font::semibold(17);
constexpr int kFormRowHeight = 44;

// `view` has to be a button, because the pointer that storeIn fills in is connected directly. The
// button is also the context of the connection, which therefore ends with it.
View closing(View view) {
  QAbstractButton* button = nullptr;
  view.storeIn(button);
  QObject::connect(button, &QAbstractButton::clicked, button, [button] { closeDialog(button); });
  return view;
}

// Visibility is a function of the text, so a section without a header or footer shows no empty
// line for it.
View sectionNote(Text text, const Font& font) {
  return paragraph(text, font, Theme::secondary).padding(2, 0).visible([text] { return !text.isEmpty(); });
}

}  // namespace

View DialogTitle(Text text, Value<bool> closable) {
  return row(12,
             {label(std::move(text), kTitle, Theme::text, {.lines = 2}).named("dialogTitle").grow(),
              closing(IconCircleButton("xmark", "关闭"_t, {})).named("close").visible(std::move(closable))});
}

View ShopDialogHeader(Text title, Value<bool> closable) {
  return DialogTitle(std::move(title), std::move(closable)).below(12);
}

View ShopDialogTitle(Text text) { return paragraph(std::move(text), kTitle).named("dialogTitle").below(10); }

View ShopDialogBody(Text text, int bottom) {
  return paragraph(std::move(text), Font::regular(13), Theme::secondary, {.lineSpacing = 3}).below(bottom);
}

View ShopFieldLabel(Text text) {
  return label(std::move(text), Font::regular(13), Theme::secondary).below(8);
}

// Only cancel closes the dialog by itself. Confirm just runs `action`, so a dialog that should
// close afterwards depends on `action` to do that.
View ShopDialogButtons(Text confirm, Value<bool> busy, Action action) {
  return row(10, {spacer(), closing(button("取消"_t, LookDialogSecondary, {})).named("cancel"),
                  button(std::move(confirm), DialogPrimaryStyle, std::move(action)).named("confirm")})
      .enabled([busy] { return !busy(); });
}

View groupedForm(bool scrolls, const Views& sections) {
  const View form = column(18, sections).padding(24, 12);
  return scrolls ? scrolling(form) : form;
}

View formSection(Text header, const Views& rows, Text footer) {
  return column(
      {sectionNote(std::move(header), Font::semibold(13)),
       dividedColumn(rows).padding(12, 0).background(Surface{10, Theme::surfaceTint, Theme::border}),
       sectionNote(std::move(footer), Font::regular(12))});
}

View formRow(Text title, View control) {
  const View named = control.accessibleName(title);
  // The result pairs the whole row with the inner control, so what callers later set on the
  // control does not land on the row.
  return {row(12, {label(title), spacer(), named}).minHeight(kFormRowHeight).widget(), control.control()};
}

View formField(Text title, Text placeholder, TwoWay<QString> text, bool secure) {
  return formRow(std::move(title), BoxField(std::move(placeholder), std::move(text),
                                            {.secure = secure, .height = 30, .inset = 10})
                                       .width(230));
}

View formContent(View content) { return content.padding(0, 10); }

}  // namespace fenwa::desktop
