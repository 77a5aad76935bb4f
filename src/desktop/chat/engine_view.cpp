/*
 * Shows a web page in a widget and leaves the decisions on navigation, certificates and new
 * windows to a WebDelegate. The page's signals go to small methods that ask the delegate and
 * answer the engine before they return. Messages come in by another way: the page's postMessage
 * raises a document event, a script in the application's world picks it up, and a web channel
 * carries it to Inbox::post and on to the delegate.
 */
#include "desktop/chat/engine_view.h"

#include <QFile>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace fenwa::desktop {
namespace {

// The page's world and the application's share nothing but the document, so a message crosses as an event.
// The channel, and the reading of the sender's origin, stay out of the page's reach.
constexpr char kPageSide[] = R"(
  window.webkit = {messageHandlers: {%1: {
    postMessage(detail) { document.dispatchEvent(new CustomEvent("%1", {detail})); },
  }}};
)";
// Messages sent before the channel has connected wait on the promise and follow once it resolves.
// Only strings pass: postMessage("hi") arrives as post(origin, "hi"), while an object is ignored.
constexpr char kApplicationSide[] = R"(
  const inbox = new Promise(resolve => {
    new QWebChannel(qt.webChannelTransport, channel => resolve(channel.objects.inbox));
  });
  document.addEventListener("%1", ({detail}) => {
    if (typeof detail === "string") inbox.then(open => open.post(self.origin, detail));
  });
)";

constexpr char kBrowserName[] = " Version/18.0 Safari/605.1.15";

// The engine's network errors.
constexpr int kErrorStatusWithoutBody = -379;
constexpr int kHandshakeErrors[] = {-107, -110, -113, -117};

// All that the channel publishes.
class Inbox : public QObject {
  Q_OBJECT

 public:
  explicit Inbox(WebDelegate& delegate) : delegate_(delegate) {}

  // Scheme and port are cut from the origin. An opaque origin, which the browser writes as null,
  // gives an empty host.
  Q_INVOKABLE void post(const QString& origin, const QString& message) {
    delegate_.messageReceived(QUrl(origin).host(), message);
  }

 private:
  WebDelegate& delegate_;
};

QString channelLibrary() {
  QFile file(":/qtwebchannel/qwebchannel.js");
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::unique_ptr<QWebEngineProfile> makeProfile(const QString& folder) {
  auto profile = std::make_unique<QWebEngineProfile>(folder.section('/', -1));
  profile->setPersistentStoragePath(folder);
  profile->setCachePath(folder + "/cache");
  profile->setHttpUserAgent(profile->httpUserAgent() + kBrowserName);
  return profile;
}

class EngineView final : public WebView {
 public:
  EngineView(const WebOptions& options, WebDelegate& delegate);
  // A page that is going away still reports, and by then the delegate is being destroyed too.
  ~EngineView() override { page_.disconnect(this); }

  void load(const QUrl& url) override { page_.load(url); }
  QUrl url() const override { return page_.url(); }
  void evaluate(const QString& script) override { page_.runJavaScript(script); }

 private:
  void installBridge(const WebOptions& options);
  void inject(QWebEngineScript::ScriptWorldId world, const QString& source);
  void judgeNavigation(QWebEngineNavigationRequest& request);
  void judgeCertificate(QWebEngineCertificateError error);
  void reportLoading(const QWebEngineLoadingInfo& info);

  WebDelegate& delegate_;
  // Each of these needs the ones above it.
  Inbox inbox_;
  QWebChannel channel_;
  std::unique_ptr<QWebEngineProfile> profile_;
  QWebEnginePage page_;
  // The layout also makes this a child of the widget. As a member it is destroyed first and leaves
  // its parent, so it is not deleted twice.
  QWebEngineView view_;
};

EngineView::EngineView(const WebOptions& options, WebDelegate& delegate)
    : delegate_(delegate),
      inbox_(delegate),
      profile_(makeProfile(options.dataFolder)),
      page_(profile_.get()) {
  // Without a handler name the start script is not injected either. Scripts go in before any load,
  // because they run only when a document is created.
  if (!options.messageHandler.isEmpty()) installBridge(options);
  connect(&page_, &QWebEnginePage::navigationRequested, this, &EngineView::judgeNavigation);
  connect(&page_, &QWebEnginePage::certificateError, this, &EngineView::judgeCertificate);
  connect(&page_, &QWebEnginePage::loadingChanged, this, &EngineView::reportLoading);
  connect(&page_, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    delegate_.newWindowRequested(request.requestedUrl());
  });

  view_.setPage(&page_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins({});
  layout->addWidget(&view_);
  setFocusProxy(&view_);
}

void EngineView::installBridge(const WebOptions& options) {
  channel_.registerObject("inbox", &inbox_);
  page_.setWebChannel(&channel_, QWebEngineScript::ApplicationWorld);
  // arg fills in only the application's part, so percent signs in the library stay as they are.
  // The library comes first because the part after it uses QWebChannel.
  inject(QWebEngineScript::ApplicationWorld,
         channelLibrary() + QString(kApplicationSide).arg(options.messageHandler));
  // The start script follows the handler, so it can post messages from its first line.
  inject(QWebEngineScript::MainWorld, QString(kPageSide).arg(options.messageHandler) + options.startScript);
}

void EngineView::inject(QWebEngineScript::ScriptWorldId world, const QString& source) {
  QWebEngineScript script;
  script.setSourceCode(source);
  script.setWorldId(world);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // Frames inside the page get neither the handler nor the start script.
  script.setRunsOnSubFrames(false);
  page_.scripts().insert(script);
}

void EngineView::judgeNavigation(QWebEngineNavigationRequest& request) {
  delegate_.allowsNavigation(request.url()) ? request.accept() : request.reject();
}

void EngineView::judgeCertificate(QWebEngineCertificateError error) {
  // The site's own certificate comes first in the chain. An empty chain gives a null certificate
  // and so an empty array.
  const QByteArray leaf = error.certificateChain().value(0).toDer();
  delegate_.trusts(error.url().host(), leaf) ? error.acceptCertificate() : error.rejectCertificate();
}

void EngineView::reportLoading(const QWebEngineLoadingInfo& info) {
  using Info = QWebEngineLoadingInfo;
  if (info.status() == Info::LoadSucceededStatus) return delegate_.pageFinished();
  // A load that has just started or was stopped is neither finished nor failed, so the delegate
  // hears nothing.
  if (info.status() != Info::LoadFailedStatus) return;
  // The engine calls an answer with an error status a failure, but there is a page to show.
  if (info.errorDomain() == Info::HttpStatusCodeDomain || info.errorCode() == kErrorStatusWithoutBody) {
    return delegate_.pageFinished();
  }
  // The argument tells a failed handshake or certificate from other failures: code -107 gives
  // true, while a code outside the list gives false unless its domain is that of certificates.
  delegate_.pageFailed(info.errorDomain() == Info::CertificateErrorDomain ||
                       std::ranges::count(kHandshakeErrors, info.errorCode()) > 0);
}

}  // namespace

std::unique_ptr<WebView> makeEngineView(const WebOptions& options, WebDelegate& delegate) {
  return std::make_unique<EngineView>(options, delegate);
}

}  // namespace fenwa::desktop

#include "engine_view.moc"
