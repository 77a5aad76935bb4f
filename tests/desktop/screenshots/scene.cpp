/*
 * Sizes the window and saves a picture for each language and appearance by switching the settings
 * of the running application.
 */
#include "scene.h"

namespace fenwa::desktop {

Scene::Scene(const char* panelType) : DesktopSystemTest(panelType) {
  // "980x660" splits into two parts; an unset variable does not, and the window keeps its own
  // size.
  const QStringList size = qEnvironmentVariable("FENWA_SCREENSHOT_SIZE").split('x');
  if (size.size() == 2) Window().resize(size[0].toInt(), size[1].toInt());
}

void Scene::Shoot(const QString& name) {
  const QString folder = qEnvironmentVariable("FENWA_SCREENSHOT_DIR", scrap_.Path().c_str());
  AwaitAnswers();
  for (const QString& language : qEnvironmentVariable("FENWA_SCREENSHOT_LANGUAGES", "en").split(',')) {
    model.settings().set(setting::kLanguage, language);
    for (const char* theme : {"dark", "light"}) {
      model.settings().set(setting::kTheme, theme);
      SaveScreenshot(QString("%1/%2-%3-%4.png").arg(folder, name, language, theme));
    }
  }
  // Scenes find many buttons by their Chinese text, so the next click depends on this.
  model.settings().set(setting::kLanguage, "zh");
}

}  // namespace fenwa::desktop
