#include <QApplication>
#include <QLabel>

// The least that a Qt program with a window and a font costs.
int main(int argc, char** argv) {
  const QApplication application(argc, argv);
  QLabel window("Empty");
  window.resize(960, 680);
  window.show();
  return QApplication::exec();
}
