/*
 * Answers Qt's own lookups from a small table keyed by the English source text, and installs
 * itself again at each change of language.
 */
#include "desktop/shell/toolkit_texts.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include "desktop/design/binding.h"
#include "desktop/i18n/l.h"

namespace fenwa::desktop {

ToolkitTexts::ToolkitTexts() {
  // Installing a translator is what makes Qt ask for its texts again.
  follow(this, Value<L::Lang>(&L::current), [this](L::Lang) {
    QCoreApplication::removeTranslator(this);
    QCoreApplication::installTranslator(this);
  });
}

QString ToolkitTexts::translate(const char*, const char* source, const char*, int) const {
  // A null string tells Qt that there is no translation here, so it goes on to its own text.
  if (QThread::currentThread() != thread()) return {};  // Qt asks from any thread.
  static const QHash<QByteArray, Text> kTexts{
      {"About %1", "关于 %s"_t("%1")},
      {"Preferences...", "设置…"_t},
      {"Hide %1", "隐藏 %s"_t("%1")},
      {"Hide Others", "隐藏其他"_t},
      {"Show All", "全部显示"_t},
      {"Quit %1", "退出 %s"_t("%1")},
      {"&Undo", "撤销"_t},
      {"Cu&t", "剪切"_t},
      {"&Copy", "拷贝"_t},
      {"&Paste", "粘贴"_t},
      {"Delete", "删除"_t},
      {"Select All", "全选"_t},
  };
  return kTexts.value(source);
}

}  // namespace fenwa::desktop
