#pragma once

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUrl>

#include "support/core/core_process.h"

namespace fenwa::testing {

// A connection to the sandbox's echo service under the host name of `siteUrl`, made as a browser would make
// it: through whatever the system's proxy setting says. It stays open until this object ends or the core
// closes it.
class ProxiedEcho : public QTcpSocket {
 public:
  ProxiedEcho(const CoreProcess& core, const Sandbox& sandbox, const std::string& siteUrl) {
    const platform::standin::ManualProxy setting = core.System().Read().Services.front().SecureWeb;
    if (!setting.On) throw std::runtime_error("the system proxy is off");
    setProxy({QNetworkProxy::HttpProxy, QString::fromStdString(setting.Server),
              static_cast<quint16>(setting.Port)});
    connectToHost(QUrl(QString::fromStdString(siteUrl)).host(),
                  static_cast<quint16>(sandbox.Info().EchoPort));
    if (!waitForConnected() || !Echoes(1000))
      throw std::runtime_error("no echo: " + errorString().toStdString());
  }

  bool Echoes(int count) {
    const QByteArray sent(count, 'x');
    write(sent);
    while (bytesAvailable() < count && waitForReadyRead()) continue;
    return readAll() == sent;
  }
};

}  // namespace fenwa::testing
