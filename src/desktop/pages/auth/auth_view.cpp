/*
 * Lays out the signed-out window as a tree of views, many of whose texts, colours and visibilities
 * are functions over the model and `forms_`. The constructor stacks brand, notice, card and
 * footer; `forms_.panel` picks the form in the card and the footer under it. Fields are bound to
 * properties of `forms_` and buttons call its methods, so input, errors, countdown and the running
 * state live there and not in the views. Moving between panels is a call such as `toLogin`, after
 * which the panel value selects what is built.
 */
#include "desktop/pages/auth/auth_view.h"

#include "desktop/design/design.h"

namespace fenwa::desktop {
namespace {

using Panel = AuthForms::Panel;

constexpr int kCardWidth = 400;
constexpr Font kSmall = Font::regular(12);

View title(Text text) { return label(std::move(text), Font::semibold(18)).named("title"); }

}  // namespace

// The views built here capture `this` or `model` by reference, so the model must outlive the
// window.
AuthView::AuthView(AppModel& model) : model_(model), forms_(model) {
  const auto panel = [this] { return forms_.panel.value(); };
  // Every panel other than login and registration gets the reset form, so a new `Panel` value
  // would land there unless it is given its own case.
  const View form = rebuild(panel, [this](Panel shown) {
    return shown == Panel::login          ? loginForm()
           : shown == Panel::registration ? registrationForm()
                                          : resetForm();
  });
  // Login has its own footer; the other panels share a single button that leads back to it.
  const View footer = rebuild(panel, [this](Panel shown) {
    if (shown == Panel::login) return loginFooter();
    return button("chevron.left", "返回登录"_t, TextButtonStyle, [this] { forms_.toLogin(); }).centered();
  });
  // The error text sits in the card beside the rebuilt form, not inside it, so one line under the
  // form serves whichever panel is shown.
  const View content = column(
      0,
      {
          brand(),
          notice(),
          card(column(0, {form, errorText(forms_.error).named("error").above(10)}).padding(25, 22)).above(20),
          footer.above(12),
      });
  // Without a support address there is nothing to open, so the button is hidden.
  const View support = IconCircleButton("headphones", "联系客服"_t, [&model] { model.openSupport(); })
                           .named("support")
                           .padding(0, 20, 26, 0)
                           .visible([&model] { return !model.info().support_url.isEmpty(); });
  // The support button is laid over the scrolling area rather than put in its column, which keeps
  // it in the corner instead of moving with the content.
  column(this, {scrolling(column(0, {spacer(24), content.width(kCardWidth).centered(), spacer(24)}))
                    .overlay(support, Qt::AlignTop | Qt::AlignRight)});
}

View AuthView::brand() {
  const auto appName = [this] { return model_.appName(); };
  const auto slogan = [this] { return model_.hello().slogan; };
  return column(
      0, {
             row(12, {spacer(), LogoView([this] { return model_.logo(); }, appName, 44),
                      label(appName, Font::semibold(26)), spacer()}),
             label(slogan, kSmall, Theme::secondary, {.align = Qt::AlignHCenter}).above(10).visible([slogan] {
               return !slogan().isEmpty();
             }),
         });
}

View AuthView::notice() {
  // One function supplies both the text and the visibility, so the box is shown exactly when there
  // is something to read in it.
  const auto text = [this] { return model_.authNotice(); };
  return row({symbol("exclamationmark.circle", kSmall, Theme::secondary),
              paragraph(text, kSmall, Theme::secondary).named("notice").grow()})
      .padding(14, 10)
      .background(Surface{10, Theme::surface, Theme::border})
      .above(18)
      .visible([text] { return !text().isEmpty(); });
}

View AuthView::loginForm() {
  const View email = LookTextField("邮箱地址"_t, forms_.email).named("email");
  const View password = LookTextField("密码"_t, forms_.password, {.secure = true}).named("password");
  (forms_.email.value().isEmpty() ? email : password).focused();
  return column(0, {
                       title("登录账户"_t).below(16),
                       email,
                       password.above(12),
                       row({checkBox("记住账号"_t, forms_.remember), spacer(),
                            button("忘记密码？"_t, TextButtonStyle, [this] { forms_.toForgot(); })})
                           .above(14),
                       submitButton("登录"_t, "正在登录…"_t, &AuthForms::login).above(16),
                   });
}

View AuthView::registrationForm() {
  // The placeholder calls the invitation code optional unless the panel's `invite_force` is set.
  const auto invitePlaceholder = [this] {
    return forms_.guest.value().invite_force ? "邀请码"_t : "邀请码（选填）"_t;
  };
  // The code row appears only when the panel verifies addresses, and the terms only when there is
  // a legal text to agree to. Code and passwords go to `reg…` properties, apart from those of the
  // login and reset forms.
  return column(
      0, {
             title("创建账户"_t).below(16),
             registrationEmail(),
             codeRow(forms_.regCode).above(12).visible([this] { return forms_.guest.value().email_verify; }),
             LookTextField("密码（至少 8 位）"_t, forms_.regPassword, {.secure = true})
                 .named("password")
                 .above(12),
             LookTextField("确认密码"_t, forms_.regPassword2, {.secure = true}).named("again").above(12),
             LookTextField(invitePlaceholder, forms_.regInvite).named("invite").above(12),
             termsRow().above(16).visible([this] { return forms_.hasLegal(); }),
             submitButton("创建账户"_t, "正在创建…"_t, &AuthForms::registerAccount).above(16),
         });
}

View AuthView::registrationEmail() {
  // With a list of suffixes the field asks for the part before the "@" and the select beside it
  // supplies the rest. With an empty list the select is hidden and the field asks for a whole
  // address.
  const auto limited = [this] { return !forms_.suffixes().isEmpty(); };
  const auto options = [this] {
    Options entries;
    // The suffix is both the stored value and the visible label, so `regSuffix` receives the text
    // with its "@".
    for (const QString& suffix : forms_.suffixes()) entries.push_back({suffix, suffix});
    return entries;
  };
  // The name is read from `regName` but written through `setRegName`, so each edit passes through
  // the form logic; binding the property directly would bypass it.
  return row({
      LookTextField([limited] { return limited() ? "邮箱"_t : "邮箱地址"_t; },
                    {forms_.regName, [this](const QString& name) { forms_.setRegName(name); }})
          .named("email")
          .focused()
          .grow(),
      LookSelect(options, forms_.regSuffix)
          .named("suffix")
          .accessibleName("邮箱后缀"_t)
          .width(150)
          .visible(limited),
  });
}

View AuthView::termsRow() {
  const ButtonStyle style = LinkButtonStyle.font(kSmall);
  // The checkbox and the pair of links are two items of the flow, so the links stay together when
  // the row wraps. The "和" between them shows only when both exist, as it would otherwise join a
  // single link to nothing.
  return FlowLayout(
      4,
      {
          checkBox("我已阅读并同意"_t, forms_.agree).named("agree"),
          row(4, {legalLink(
                      "用户条款"_t, [this] { return forms_.termsURL(); }, style),
                  label("和"_t, kSmall, Theme::secondary).visible([this] { return forms_.hasBothLegal(); }),
                  legalLink(
                      "隐私政策"_t, [this] { return forms_.privacyURL(); }, style)}),
      });
}

View AuthView::resetForm() {
  // The address is the same `forms_.email` that the login form edits, so one typed there is
  // already filled in here.
  return column(0, {
                       title("找回密码"_t).below(6),
                       paragraph("验证邮箱后设置新密码。"_t, kSmall, Theme::secondary).below(16),
                       LookTextField("邮箱地址"_t, forms_.email).named("email").focused(),
                       codeRow(forms_.code).above(12),
                       LookTextField("新密码（至少 8 位）"_t, forms_.newPassword, {.secure = true})
                           .named("password")
                           .above(12),
                       submitButton("重置密码"_t, "正在提交…"_t, &AuthForms::reset).above(16),
                   });
}

// Registration and reset each pass their own property for the code, while the send button and its
// countdown are common to both. The field is bound to `code` by reference, so it must outlive the
// row, as members of `forms_` do.
View AuthView::codeRow(QProperty<QString>& code) {
  const auto caption = [this]() -> Text {
    // At 42 the button reads "42s 后重发" and is disabled; once the countdown drops below 1 it offers
    // to send again. Caption and enabled state test the same condition.
    return forms_.countdown < 1 ? "发送验证码"_t : "%ds 后重发"_t(forms_.countdown.value());
  };
  return row({
      LookTextField("邮箱验证码"_t, code).named("code").grow(),
      button(caption, GhostButtonStyle.height(Theme::fieldHeight), [this] { forms_.sendCode(); })
          .named("sendCode")
          .enabled([this] { return forms_.countdown < 1; }),
  });
}

// The member pointer lets the forms share one button while each names its own action. The texts
// are captured by copy because the lambda runs after this function has returned. While `working`
// is set the button is disabled, which keeps a second click from submitting again.
View AuthView::submitButton(Text title, Text workingTitle, void (AuthForms::*submit)()) {
  return button([=, this] { return forms_.working ? workingTitle : title; }, LookAuthPrimary,
                [this, submit] { (forms_.*submit)(); })
      .named("submit")
      .defaultButton()
      .enabled([this] { return !forms_.working; });
}

View AuthView::loginFooter() {
  // These are functions, not views, because the wide and the narrow layout each need their own
  // widgets: a widget can have only one parent.
  const auto signUp = [this] {
    return row(0, {label("还没有账号？"_t, kSmall),
                   button("立即注册"_t, TextButtonStyle, [this] { forms_.toRegister(); })});
  };
  const auto links = [this] {
    return row(
        0,
        {legalLink(
             "隐私政策"_t, [this] { return forms_.privacyURL(); }, TextButtonStyle),
         label("·", kSmall, Theme::secondary).padding(2, 0).visible([this] { return forms_.hasBothLegal(); }),
         legalLink("用户条款"_t, [this] { return forms_.termsURL(); }, TextButtonStyle)});
  };
  return WideOrNarrow(row(0, {signUp(), spacer(), links()}),
                      column(2, {signUp().centered(), links().centered()}));
}

// `address` is kept as a `Text` and evaluated on use, so the visibility and the click both read
// the current address. An empty one hides the link.
View AuthView::legalLink(Text title, Text address, const ButtonStyle& style) {
  return button(std::move(title), style, [this, address] { model_.open(address); }).visible([address] {
    return !address.isEmpty();
  });
}

}  // namespace fenwa::desktop
