#include "desktop/i18n/traditional.h"

#include <memory>

#include <unicode/translit.h>

namespace fenwa::desktop {
namespace {

struct Wording {
  const char16_t* mainland;
  const char16_t* local;
};

// Applied in order: a phrase stands before any shorter one it contains, and no replacement contains a phrase
// that follows it.
constexpr Wording kHantPhrases[] = {
    {u"系统托盘", u"系統匣"},
    {u"托盘", u"系統匣"},
    {u"窗口", u"視窗"},
    {u"程序", u"程式"},
    {u"虚拟网卡", u"虛擬網卡"},
    {u"管理员", u"系統管理員"},
    {u"菜单", u"選單"},
    {u"周期", u"週期"},
    {u"余额", u"餘額"},
    {u"剩余", u"剩餘"},
    {u"其余", u"其餘"},
    {u"退出登录", u"登出"},
    {u"自动应用", u"自動套用"},
    {u"局域网", u"區域網路"},
    {u"服务器", u"伺服器"},
    {u"互联网", u"網際網路"},
    {u"应用到", u"套用到"},
    {u"回复", u"回覆"},
    {u"网络", u"網路"},
    {u"信息", u"資訊"},
    {u"默认", u"預設"},
    {u"设置", u"設定"},
    {u"支持", u"支援"},
    {u"登录", u"登入"},
    {u"账号", u"帳號"},
    {u"账户", u"帳戶"},
    {u"复制", u"複製"},
    {u"重复", u"重複"},
    {u"粘贴", u"貼上"},
    {u"链接", u"連結"},
    {u"联系", u"聯繫"},
    {u"合并", u"合併"},
    {u"占用", u"佔用"},
    {u"日志", u"日誌"},
    {u"数据", u"資料"},
    {u"内核", u"核心"},
    {u"端口", u"連接埠"},
    {u"地址", u"位址"},
    {u"后台", u"背景"},
    {u"界面", u"介面"},
    {u"充值", u"儲值"},
    {u"邮箱", u"信箱"},
    {u"文件", u"檔案"},
    {u"连接", u"連線"},
    {u"断开", u"中斷"},
    {u"优化", u"最佳化"},
    {u"用户", u"使用者"},
    {u"通过", u"透過"},
    {u"搜索", u"搜尋"},
    {u"保存", u"儲存"},
    {u"加载", u"載入"},
    {u"刷新", u"重新整理"},
    {u"屏蔽", u"封鎖"},
    {u"当前", u"目前"},
    {u"高级", u"進階"},
    {u"创建", u"建立"},
    {u"注册", u"註冊"},
    {u"打开", u"開啟"},
    {u"在线", u"線上"},
    {u"设备", u"裝置"},
    {u"域名", u"網域"},
    {u"正则", u"正規表示式"},
    {u"包名", u"套件名稱"},
    {u"息屏", u"關閉螢幕"},
    {u"运行", u"執行"},
    {u"后", u"後"},
    {u"并", u"並"},
    {u"里", u"裡"},
    {u"着", u"著"},
    {u"于", u"於"},
};

std::unique_ptr<icu::Transliterator> openTransliterator() {
  UErrorCode status = U_ZERO_ERROR;
  return std::unique_ptr<icu::Transliterator>(
      icu::Transliterator::createInstance("Hans-Hant", UTRANS_FORWARD, status));
}

}  // namespace

QString toTraditional(QString text) {
  for (const auto& [mainland, local] : kHantPhrases) {
    text.replace(QString::fromUtf16(mainland), QString::fromUtf16(local));
  }
  static const auto transliterator = openTransliterator();
  if (!transliterator) return text;
  icu::UnicodeString converted(QStringView(text).utf16(), static_cast<int32_t>(text.size()));
  transliterator->transliterate(converted);
  return QString::fromUtf16(converted.getBuffer(), converted.length());
}

}  // namespace fenwa::desktop
