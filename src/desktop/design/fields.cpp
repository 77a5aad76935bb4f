/*
 * Wraps Qt's one-line and multi-line editors in a drawn box and keeps their text in step with a
 * TwoWay binding. Editor holds what both share: placeholder, font, focus border and edit menu.
 * Each subclass follows text.get to update the widget and writes typing back through text.set,
 * comparing in both directions so that the two do not chase each other. The functions at the end
 * pick an editor, lay it out and let boxed() draw the surface around it.
 */
#include "desktop/design/fields.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "desktop/design/button.h"
#include "desktop/design/scroll.h"
#include "desktop/design/stack.h"

namespace fenwa::desktop {
namespace {

// One of Qt's editors, with what the box around it needs and an edit menu in the language of the interface.
template <class Base>
class Editor : public Base {
 public:
  explicit Editor(Text placeholder) {
    follow(this, placeholder, [this](const QString& now) { this->setPlaceholderText(now); });
    // Followed rather than set once, because the resolved font depends on the interface language.
    follow(this, Value<QFont>([] { return Font().resolved(); }),
           [this](const QFont& now) { this->setFont(now); });
    View(this).accessibleName(placeholder);
    this->setAttribute(Qt::WA_MacShowFocusRect, false);
  }

  // Puts the box of a field around `content`, which holds this editor.
  View boxed(View content) {
    // The surface is a function that reads `focused_`, so the border changes colour with the
    // focus.
    const View box = content.background([this] {
      return Surface{Theme::controlRadius, Theme::surface, focused_ ? Theme::focusRing : Theme::border};
    });
    return View(box.widget(), this).grow();
  }

  Action onBlur;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    Base::focusInEvent(event);
    focused_ = true;
  }

  void focusOutEvent(QFocusEvent* event) override {
    Base::focusOutEvent(event);
    // A popup such as the edit menu borrows the focus only for a while, so the field keeps its
    // ring and onBlur does not run.
    if (event->reason() == Qt::PopupFocusReason) return;
    focused_ = false;
    // When the whole window becomes inactive the ring goes, but onBlur is held back, as the user
    // has not moved on to another widget.
    if (onBlur && event->reason() != Qt::ActiveWindowFocusReason) onBlur();
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    const bool canPaste = !QGuiApplication::clipboard()->text().isEmpty();
    popUpMenu(this,
              {{"剪切"_t, [this] { this->cut(); }, canCopy()},
               {"复制"_t, [this] { this->copy(); }, canCopy()},
               {"粘贴"_t, [this] { this->paste(); }, canPaste},
               menuSeparator(),
               {"全选"_t, [this] { this->selectAll(); }}},
              event->globalPos());
  }

  virtual bool canCopy() const = 0;

 private:
  QProperty<bool> focused_{false};
};

class LineEditor : public Editor<QLineEdit> {
 public:
  LineEditor(Text placeholder, TwoWay<QString> text, const FieldOptions& options)
      : Editor(std::move(placeholder)), onSubmit_(options.onSubmit) {
    onBlur = options.onBlur;
    setFrame(false);
    // It fills its box, so that a click anywhere in that finds it, and keeps two points of its own at each
    // side.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    setTextMargins(options.inset - 2, 0, options.inset - 2, 0);
    if (options.secure) {
      follow(this, Value<bool>(revealed), [this](bool now) { setEchoMode(now ? Normal : Password); });
    }
    follow(this, text.get, [this](const QString& now) {
      // setText moves the cursor to the end and clears the undo history, so it must not run for
      // text the user has just typed here.
      if (now != this->text()) setText(now);
    });
    connect(this, &QLineEdit::textChanged, this, [this, text](const QString& typed) {
      // Equal when the change came from the binding itself; there is nothing to write back then.
      if (typed == text.get()) return;
      text.set(typed);
      // The setter may store something other than what was typed, such as a shortened text, and
      // the field then shows what was stored. The textChanged this causes ends at the comparison
      // above.
      if (text.get() != typed) setText(text.get());
    });
  }

  // Only a secure field follows this. It is public so that eyeButton can flip it.
  QProperty<bool> revealed{false};

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (onSubmit_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) return onSubmit_();
    QLineEdit::keyPressEvent(event);
  }

  // A masked password can be neither cut nor copied from the menu; once revealed, the echo mode is
  // Normal and it can.
  bool canCopy() const override { return hasSelectedText() && echoMode() == Normal; }

 private:
  Action onSubmit_;
};

class ParagraphEditor : public Editor<QPlainTextEdit> {
 public:
  ParagraphEditor(Text placeholder, TwoWay<QString> text) : Editor(std::move(placeholder)) {
    makeBare(this);
    setTabChangesFocus(true);
    follow(this, text.get, [this](const QString& now) {
      if (now != toPlainText()) setPlainText(now);
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this, text] {
      if (toPlainText() != text.get()) text.set(toPlainText());
    });
  }

 protected:
  bool canCopy() const override { return textCursor().hasSelection(); }
};

// The button keeps a reference to `revealed`, so it must not be used after the editor is gone.
// LookTextField puts both in one row.
View eyeButton(QProperty<bool>& revealed) {
  const Text help = [&revealed] { return revealed ? "隐藏密码"_t : "显示密码"_t; };
  return button([&revealed] { return revealed ? "eye.slash" : "eye"; }, {},
                LinkButtonStyle.color(Theme::faint).padding(4).height(24),
                [&revealed] { revealed = !revealed; })
      .named("reveal")
      .accessibleName(help)
      .tooltip(help);
}

}  // namespace

View BoxField(Text placeholder, TwoWay<QString> text, const FieldOptions& options) {
  auto* editor = new LineEditor(std::move(placeholder), std::move(text), options);
  return editor->boxed(row({editor})).height(options.height);
}

View PlainField(Text placeholder, TwoWay<QString> text) {
  return BoxField(std::move(placeholder), std::move(text));
}

View LookTextField(Text placeholder, TwoWay<QString> text, const FieldOptions& options) {
  if (!options.secure) return BoxField(std::move(placeholder), std::move(text), options);
  auto* editor = new LineEditor(std::move(placeholder), std::move(text), options);
  // The eye has 4 points of padding of its own, so the gap is that much smaller: with an inset of
  // 12, 8 + 4 puts the symbol 12 from the edge.
  return editor->boxed(row(0, {editor, eyeButton(editor->revealed), gap(options.inset - 4)}))
      .height(options.height);
}

View textEditor(Text placeholder, TwoWay<QString> text, int height) {
  auto* editor = new ParagraphEditor(std::move(placeholder), std::move(text));
  return editor->boxed(View(editor).minHeight(1).padding(8, 6)).height(height);
}

}  // namespace fenwa::desktop
