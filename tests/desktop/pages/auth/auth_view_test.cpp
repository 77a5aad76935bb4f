/*
 * Drives the sign-in, registration and password-reset forms through the window fixture against a
 * scripted core, and checks the suffix handling of RegistrationAddress on its own. The form tests
 * climb a ladder of checks: submitWith fills one field, presses Return and returns the error line,
 * so each step gets past one check and meets the next. Fields keep their text between steps, so
 * the order of calls within a test matters. The bodies and counts recorded by the core show what
 * was sent, and the stored address shows what a success leaves behind.
 */
#include <QLineEdit>

#include "desktop/pages/auth/registration_address.h"
#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using testing::JsonObject;

class AuthViewTest : public testing::WindowTest {
 protected:
  QString field(const QString& name) { return Find<QLineEdit>(name)->text(); }
  QString remembered() { return model.settings().get(setting::kRememberEmail); }

  // The error line after filling in one field and pressing Return.
  QString submitWith(const QString& name, const QString& text) {
    Type(name, text);
    Press(Qt::Key_Return);
    // An absent error line becomes an empty string, so expecting "" means that the submit met no
    // complaint.
    return Has("error") ? TextOf("error") : QString();
  }
};

TEST_F(AuthViewTest, SignsInOnceWithTheTrimmedAddressAndTheUntrimmedPassword) {
  StartSignedOut();
  for (const char* address : {"", "ada@example", "a@b@c.d", "a da@example.com"})
    EXPECT_EQ(submitWith("email", address), "请输入正确的邮箱地址");
  EXPECT_EQ(submitWith("email", " ada@example.com "), "请输入密码");

  // The held reply keeps the first sign-in in flight, so the second Return arrives while the
  // button still reads 正在登录…. The count of 1 after the release shows that this second press sent
  // nothing.
  core.Hold(kLogin);
  EXPECT_EQ(submitWith("password", " secret "), "");
  Press(Qt::Key_Return);
  EXPECT_EQ(TextOf("submit"), "正在登录…");
  core.Release(kLogin);
  EXPECT_EQ(core.Count(kLogin), 1);
  EXPECT_EQ(core.LastBody(kLogin), JsonObject(R"({"email": "ada@example.com", "password": " secret "})"));
  EXPECT_TRUE(Has("power"));
  EXPECT_EQ(remembered(), "ada@example.com");
}

TEST_F(AuthViewTest, ALapsedSignInExplainsItselfAndTheAddressIsForgottenOnlyBySuccess) {
  model.settings().set(setting::kRememberEmail, "ada@example.com");
  // The refused account request is what makes the start end on the sign-in form with a notice. The
  // same "auth" kind on the login request below must show as the form's own error, with no toast.
  core.Refuse(kAccount, "expired", "auth");
  Start();
  EXPECT_TRUE(Has("notice"));
  EXPECT_EQ(field("email"), "ada@example.com");

  // The changed tick takes effect only with a successful sign-in: after the refusal the address is
  // still stored, and after the success and the logout the form comes up empty.
  Click("记住账号");
  core.Refuse(kLogin, "邮箱或密码错误", "auth");
  EXPECT_EQ(submitWith("password", "wrong"), "邮箱或密码错误");
  EXPECT_EQ(Toast(), "");
  EXPECT_EQ(remembered(), "ada@example.com");

  core.Answer(kLogin, "{}");
  core.Answer(kAccount, "{}");
  Click("submit");
  model.logout();
  EXPECT_FALSE(Has("notice"));
  EXPECT_EQ(field("email") + field("password"), "");
}

TEST_F(AuthViewTest, RegistrationAsksForWhatThePanelDemandsInOrder) {
  core.Answer(kGuestConfig, R"({"email_verify": true, "invite_force": true,
    "tos_url": "https://example.com/terms", "email_suffixes": ["a.com", "b.com"]})");
  StartSignedOut();
  Click("立即注册");
  EXPECT_EQ(submitWith("email", ""), "请输入邮箱前缀");
  // A full address may be typed when its suffix is listed, whatever its case: B.com matches b.com,
  // the suffix control moves to @b.com, and the complaint passes on to the password.
  EXPECT_EQ(submitWith("email", "ada@B.com"), "密码至少 8 位");
  EXPECT_EQ(TextOf("suffix"), "@b.com");
  // Length counts characters, not UTF-16 units: four emoji and three digits are 7 characters but
  // 11 units, so a plain QString size would let this through.
  EXPECT_EQ(submitWith("password", "😀😀😀😀567"), "密码至少 8 位");
  EXPECT_EQ(submitWith("password", "12345678"), "两次输入的密码不一致");
  EXPECT_EQ(submitWith("again", "12345678"), "请输入邮箱验证码");
  EXPECT_EQ(submitWith("code", " 42 "), "请输入邀请码");
  EXPECT_EQ(submitWith("invite", " hi "), "请先阅读并同意用户条款和隐私政策");
  Click("用户条款");
  EXPECT_EQ(openedLinks.join(' '), "https://example.com/terms");
  EXPECT_EQ(core.Count(kRegister), 0);

  Click("agree");
  Click("submit");
  EXPECT_EQ(core.LastBody(kRegister), JsonObject(R"({"email": "ada@b.com", "password": "12345678",
    "email_code": "42", "invite_code": "hi"})"));
  EXPECT_TRUE(Has("power"));
  EXPECT_EQ(remembered(), "ada@b.com");
}

TEST(RegistrationAddressTest, OnlyListedSuffixesPass) {
  // Listed suffixes are trimmed and given a leading @, so both spellings compare equal to what is
  // cut from a typed address.
  const QStringList suffixes = RegistrationAddress::suffixesOf({" @a.com ", "b.com"});
  EXPECT_EQ(suffixes.join(' '), "@a.com @b.com");
  const auto outcome = [&](const QString& typed) {
    const RegistrationAddress address{.typed = typed, .suffixes = suffixes, .chosenSuffix = "@a.com"};
    return address.problem().isEmpty() ? address.address() : address.problem();
  };
  EXPECT_EQ(outcome(" ada "), "ada@a.com");
  // An empty part after the @ counts as no suffix typed, so the chosen one is filled in.
  EXPECT_EQ(outcome("ada@"), "ada@a.com");
  EXPECT_EQ(outcome("@b.com"), "请输入邮箱前缀"_t.str());
  EXPECT_EQ(outcome("ada@c.com"), "不支持该邮箱后缀，请在右侧选择邮箱后缀，无需手动填写"_t.str());
}

TEST_F(AuthViewTest, ACodeCanBeAskedForAgainAfterAFailureOrAMinute) {
  StartSignedOut();
  Click("忘记密码？");
  Click("sendCode");
  EXPECT_EQ(Toast(), "请输入邮箱地址");
  Type("email", "ada@example.com");
  // A refused send must not start the countdown, or the second click would be blocked and the
  // count would stay at 1.
  core.Refuse(kEmailCode, "too often");
  Click("sendCode");
  EXPECT_EQ(TextOf("error"), "too often");

  core.Answer(kEmailCode, "{}");
  Click("sendCode");
  EXPECT_EQ(core.Count(kEmailCode), 2);
  Click("返回登录");
  // The countdown outlives the form: 59 of its 60 seconds pass on the sign-in page, and 1 second
  // is left on return.
  clock.Advance(59s);
  Click("忘记密码？");
  EXPECT_EQ(TextOf("sendCode"), "1s 后重发");
  EXPECT_FALSE(IsEnabled("sendCode"));
  clock.Advance(1s);
  EXPECT_TRUE(IsEnabled("sendCode"));
}

TEST_F(AuthViewTest, AResetLeadsBackToSignInWithoutTheOldPassword) {
  StartSignedOut();
  Type("password", "forgotten");
  Click("忘记密码？");
  EXPECT_EQ(submitWith("code", " "), "请输入正确的邮箱地址");
  EXPECT_EQ(submitWith("email", "ada@example.com"), "请输入邮箱验证码");
  // The password typed on the sign-in form has 9 characters and would pass this check, so the
  // error also proves that it was not carried over into the reset form.
  EXPECT_EQ(submitWith("code", "42"), "新密码至少 8 位");
  EXPECT_EQ(submitWith("password", "12345678"), "");
  EXPECT_EQ(core.LastBody(kPasswordReset),
            JsonObject(R"({"email": "ada@example.com", "email_code": "42", "password": "12345678"})"));
  EXPECT_EQ(Toast(), "密码已重置，请用新密码登录");
  EXPECT_EQ(TextOf("submit"), "登录");
  EXPECT_EQ(field("email"), "ada@example.com");
  EXPECT_EQ(field("password"), "");
}

}  // namespace
}  // namespace fenwa::desktop
