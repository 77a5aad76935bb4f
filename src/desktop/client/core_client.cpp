/*
 * Turns method calls into HTTP requests to the core and its JSON answers into records. ask and
 * post build a request from a route, fetch waits for the answer and throws a CoreError unless the
 * status is 200, and send decodes the body into the type that the method returns. Most methods are
 * not coroutines themselves: they copy their arguments into the request and hand back send's task,
 * so the caller's strings need not outlive the call. All requests go through the one transport,
 * and dropAnswers ends the pending ones together.
 */
#include "desktop/client/core_client.h"

#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "desktop/client/qt_json.h"
#include "desktop/client/transport.h"
#include "desktop/i18n/l.h"
#include "platform/folders.h"
#include "protocol/names.h"
#include "protocol/routes.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;

constexpr std::chrono::seconds kTimeout(70);
constexpr std::chrono::seconds kSupportTimeout(10);
// quit blocks the main thread for this long at worst, so it has to stay short.
constexpr std::chrono::seconds kQuitTimeout(3);
constexpr int kOk = 200;

// The body of an answer whose status is not 200. Both keys may be missing: without `error` the
// message is made from the status, and without `kind` the CoreError has no particular kind.
struct ErrorBody {
  std::optional<QString> error;
  QString kind;

  void Describe(auto& field) {
    field("error", error);
    field("kind", kind);
  }
};

// The query must be encoded already, since it is joined to the path as it is: "port=1080" adds
// "?port=1080", and an empty query adds no question mark.
HttpRequest ask(const Route& route, const QByteArray& query = {}) {
  const QByteArray path = QByteArrayView(route.Path).toByteArray();
  return {QByteArrayView(route.Method).toByteArray(), query.isEmpty() ? path : path + '?' + query};
}

// A live read sends no query at all, so only the cached one differs from a plain request.
HttpRequest ask(const Route& route, Copy copy) { return ask(route, copy == Copy::cached ? "cached=1" : ""); }

// Only the body is added here; the method still comes from the route. QJsonDocument does the
// quoting, so text typed by the user can go into the object as it is.
HttpRequest post(const Route& route, const QJsonObject& body) {
  HttpRequest request = ask(route);
  request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  return request;
}

// Letters, marks and numbers of any script are sent as they stand; every other character is encoded, so that
// none can end the value or the request.
QByteArray tradeQuery(const QString& tradeNo) {
  QByteArray query = "trade_no=";
  // Going by code points keeps a character outside the basic plane whole, where QChar would see
  // two surrogates and neither would count as a letter.
  for (const char32_t code : tradeNo.toUcs4()) {
    const QByteArray bytes = QString::fromUcs4(&code, 1).toUtf8();
    // Passing the bytes as the set to include forces each of them to be encoded, even those that
    // toPercentEncoding leaves alone by default, such as the hyphen. "A-1&b" becomes "A%2D1%26b".
    query +=
        QChar::isLetterOrNumber(code) || QChar::isMark(code) ? bytes : bytes.toPercentEncoding({}, bytes);
  }
  return query;
}

// The view owns nothing, so the bytes must outlive it and whatever still points into it.
std::string_view viewOf(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// The body of an answer with status 200; any other answer is the failure it describes.
Task<QByteArray> fetch(Transport& transport, HttpRequest request, std::chrono::seconds timeout = kTimeout) {
  // The request was taken by value, so the coroutine has its own copy to refer to during the wait,
  // when a caller's temporary would be gone. Nothing after the wait uses the transport again.
  const HttpAnswer answer = co_await transport.request(request, timeout);
  if (answer.status == kOk) co_return answer.body;
  // A body that does not decode counts as an empty refusal, so a status 500 with unreadable text
  // still ends as a CoreError, with the message "core returned 500".
  const ErrorBody refusal = json::Decode<ErrorBody>(viewOf(answer.body)).value_or(ErrorBody());
  throw CoreError(refusal.kind, refusal.error ? L::translate(*refusal.error)
                                              : "core returned " + QString::number(answer.status));
}

// Without a type, any JSON counts as success.
template <class T = void>
Task<T> send(Transport& transport, HttpRequest request, std::chrono::seconds timeout = kTimeout) {
  // fetch gets a copy of the request, because the target is needed again below for the error
  // message.
  const QByteArray body = co_await fetch(transport, request, timeout);
  // A call without a result still decodes its body, as a json::Value, so an answer with status 200
  // that is not JSON fails like any other bad answer.
  auto answer = json::Decode<std::conditional_t<std::is_void_v<T>, json::Value, T>>(viewOf(body));
  if (!answer) throw CoreError({}, "bad answer from core (" + QString::fromUtf8(request.target) + ")");
  if constexpr (!std::is_void_v<T>) co_return std::move(*answer);
}

// send decodes this inside another optional. The outer one is empty for a bad answer, which
// throws; the inner one is empty for a good answer that holds no list, and the caller gets to see
// that.
template <class T>
using MaybeList = std::optional<QList<T>>;

}  // namespace

QStringList CoreClient::socketPathsOf(const QString& tenantId) {
  const std::string id = tenantId.toStdString();
  // This path is added without a check, so the list has one entry or two and is never empty.
  QStringList paths{QString::fromStdString(ServiceSocketPath(id))};
  // The per-user core does not start in a folder that others could write to, and nobody else's is asked.
  if (const auto folder = platform::UserSocketFolder(UserSocketFolderName(getuid())))
    paths.append(QString::fromStdString(UserSocketPath(id, folder->string(), getuid())));
  return paths;
}

CoreClient::CoreClient(QStringList socketPaths)
    : transport_(std::make_unique<Transport>(std::move(socketPaths))) {}

// Defined here because the header only declares Transport, and unique_ptr needs the whole type to
// delete it.
CoreClient::~CoreClient() = default;

const QStringList& CoreClient::socketPaths() const { return transport_->socketPaths(); }

void CoreClient::dropAnswers() { transport_->dropAnswers(); }

bool CoreClient::isIdle() const { return transport_->isIdle(); }

Task<QByteArray> CoreClient::logo() {
  // An image is not JSON, so this uses fetch and not send. attempt turns a failure into an empty
  // optional, which becomes an empty array.
  const auto bytes = co_await attempt(fetch(*transport_, ask(kLogo)));
  co_return bytes.value_or(QByteArray());
}

Task<QString> CoreClient::exportLogs() {
  // The log is plain text and would not pass send's decoding. Unlike logo, a failure here reaches
  // the caller.
  const QByteArray text = co_await fetch(*transport_, ask(kLogsExport));
  co_return QString::fromUtf8(text);
}

void CoreClient::quit() {
  try {
    // The answer is not looked at, so a refusal is passed over just as a failed request is.
    transport_->requestBlocking(ask(kQuit), kQuitTimeout);
  } catch (const CoreError&) {  // Already logged, and the application ends in any case.
  }
}

Task<QList<ConnItem>> CoreClient::connections() {
  const auto items = co_await send<MaybeList<ConnItem>>(*transport_, ask(kConnections));
  // No list and an empty list come out the same here, unlike in plans or orders, which keep them
  // apart.
  co_return items.value_or(QList<ConnItem>());
}

Task<NodeList> CoreClient::setPrefs(const QString& node, const QString& mode, std::optional<bool> tun) {
  QJsonObject body{{"node", node}, {"mode", mode}};
  // The key is left out when the caller gave no value, so the core can tell "not mentioned" from
  // false.
  if (tun) body["tun"] = *tun;
  return send<NodeList>(*transport_, post(kPrefs, body));
}

Task<> CoreClient::setAdvanced(const AdvancedSettings& settings) {
  HttpRequest request = ask(kSetAdvanced);
  // The record's own Describe supplies the keys, so a setting added there is sent without a change
  // here.
  request.body = QByteArray::fromStdString(json::Encode(settings));
  return send(*transport_, request);
}

Task<Hello> CoreClient::hello() { return send<Hello>(*transport_, ask(kHello)); }

Task<Info> CoreClient::info() { return send<Info>(*transport_, ask(kInfo)); }

Task<KeepConnectedState> CoreClient::keepConnected() {
  return send<KeepConnectedState>(*transport_, ask(kKeepConnected));
}

Task<KeepConnectedState> CoreClient::setKeepConnected(bool enabled) {
  return send<KeepConnectedState>(*transport_, post(kSetKeepConnected, {{"enabled", enabled}}));
}

Task<LogList> CoreClient::logs() { return send<LogList>(*transport_, ask(kLogs)); }

Task<> CoreClient::setVerbose(bool on) { return send(*transport_, post(kLogsVerbose, {{"on", on}})); }

Task<> CoreClient::clearLogs() { return send(*transport_, ask(kLogsClear)); }

Task<UpdateInfo> CoreClient::update(bool refresh) {
  // False sends no key at all, not "refresh=0".
  return send<UpdateInfo>(*transport_, ask(kUpdate, refresh ? "refresh=1" : ""));
}

Task<UpdateInfo> CoreClient::updateDownload(bool again) {
  return send<UpdateInfo>(*transport_, ask(kUpdateDownload, again ? "again=1" : ""));
}

Task<> CoreClient::updateInstall() { return send(*transport_, ask(kUpdateInstall)); }

Task<CoreStatus> CoreClient::status() { return send<CoreStatus>(*transport_, ask(kStatus)); }

Task<Traffic> CoreClient::traffic() { return send<Traffic>(*transport_, ask(kTraffic)); }

Task<Conflicts> CoreClient::conflicts() { return send<Conflicts>(*transport_, ask(kConflicts)); }

Task<CoreStatus> CoreClient::connect(const QString& node, const QString& mode, bool tun) {
  // Here `tun` is a plain bool and is sent each time, while setPrefs may leave it out.
  return send<CoreStatus>(*transport_, post(kConnect, {{"node", node}, {"mode", mode}, {"tun", tun}}));
}

Task<CoreStatus> CoreClient::disconnect() { return send<CoreStatus>(*transport_, ask(kDisconnect)); }

Task<> CoreClient::closeConnection(const QString& id) {
  return send(*transport_, post(kConnectionsClose, {{"id", id}}));
}

Task<NodeList> CoreClient::nodes() { return send<NodeList>(*transport_, ask(kNodes)); }

Task<NodeList> CoreClient::updateNodes() { return send<NodeList>(*transport_, ask(kNodesUpdate)); }

Task<SelectResult> CoreClient::selectNode(const QString& tag) {
  return send<SelectResult>(*transport_, post(kSelect, {{"node", tag}}));
}

Task<> CoreClient::testLatency() { return send(*transport_, ask(kLatency)); }

Task<AdvancedState> CoreClient::advanced() { return send<AdvancedState>(*transport_, ask(kAdvanced)); }

Task<RulesInfo> CoreClient::rules() { return send<RulesInfo>(*transport_, ask(kRules)); }

// A number needs no encoding. The range is not checked, so any int goes to the core as it is.
Task<LanCheck> CoreClient::checkLanPort(int port) {
  return send<LanCheck>(*transport_, ask(kLanCheck, "port=" + QByteArray::number(port)));
}

Task<GuestConfig> CoreClient::guestConfig() { return send<GuestConfig>(*transport_, ask(kGuestConfig)); }

Task<> CoreClient::login(const QString& email, const QString& password) {
  return send(*transport_, post(kLogin, {{"email", email}, {"password", password}}));
}

Task<> CoreClient::registerAccount(const QString& email, const QString& password, const QString& emailCode,
                                   const QString& inviteCode) {
  // Both codes are sent even when they are empty, as empty strings.
  return send(*transport_, post(kRegister, {{"email", email},
                                            {"password", password},
                                            {"email_code", emailCode},
                                            {"invite_code", inviteCode}}));
}

Task<> CoreClient::logout() { return send(*transport_, ask(kLogout)); }

Task<> CoreClient::sendEmailCode(const QString& email) {
  return send(*transport_, post(kEmailCode, {{"email", email}}));
}

Task<> CoreClient::resetPassword(const QString& email, const QString& code, const QString& password) {
  return send(*transport_,
              post(kPasswordReset, {{"email", email}, {"email_code", code}, {"password", password}}));
}

Task<> CoreClient::changePassword(const QString& old, const QString& password) {
  return send(*transport_, post(kPasswordChange, {{"old", old}, {"password", password}}));
}

Task<> CoreClient::resetSubscription() { return send(*transport_, ask(kSubscriptionReset)); }

Task<Account> CoreClient::account() { return send<Account>(*transport_, ask(kAccount)); }

Task<std::optional<Account>> CoreClient::cachedAccount() {
  // The optional lets the core answer that it has kept no account yet; account() has no such way
  // out and needs a record.
  return send<std::optional<Account>>(*transport_, ask(kAccount, Copy::cached));
}

Task<MaybeList<StorePlan>> CoreClient::plans(Copy copy) {
  return send<MaybeList<StorePlan>>(*transport_, ask(kShopPlans, copy));
}

Task<MaybeList<PayMethod>> CoreClient::payMethods(Copy copy) {
  return send<MaybeList<PayMethod>>(*transport_, ask(kShopPaymentMethods, copy));
}

Task<MaybeList<Order>> CoreClient::orders(Copy copy) {
  return send<MaybeList<Order>>(*transport_, ask(kOrders, copy));
}

Task<Coupon> CoreClient::checkCoupon(const QString& code, qint64 planId) {
  return send<Coupon>(*transport_, post(kShopCoupon, {{"code", code}, {"plan_id", planId}}));
}

Task<OrderResult> CoreClient::placeOrder(qint64 planId, const QString& period, const QString& coupon) {
  // An order without a coupon carries the key with an empty string.
  return send<OrderResult>(*transport_,
                           post(kShopOrder, {{"plan_id", planId}, {"period", period}, {"coupon", coupon}}));
}

Task<Order> CoreClient::order(const QString& tradeNo) {
  // The number travels in the query here and in orderStatus, so it goes through tradeQuery.
  // checkout and cancelOrder put it in a JSON body, which needs no such encoding.
  return send<Order>(*transport_, ask(kOrdersDetail, tradeQuery(tradeNo)));
}

Task<OrderStatus> CoreClient::orderStatus(const QString& tradeNo) {
  return send<OrderStatus>(*transport_, ask(kOrdersStatus, tradeQuery(tradeNo)));
}

Task<CheckoutResult> CoreClient::checkout(const QString& tradeNo, qint64 method) {
  return send<CheckoutResult>(*transport_,
                              post(kOrdersCheckout, {{"trade_no", tradeNo}, {"method", method}}));
}

Task<> CoreClient::cancelOrder(const QString& tradeNo) {
  return send(*transport_, post(kOrdersCancel, {{"trade_no", tradeNo}}));
}

Task<OrderResult> CoreClient::deposit(qint64 cents) {
  // Whole cents under the key `amount`: 12.50 is sent as 1250. The answer is the same record that
  // placeOrder gives.
  return send<OrderResult>(*transport_, post(kShopDeposit, {{"amount", cents}}));
}

Task<GiftPreview> CoreClient::giftCheck(const QString& code) {
  return send<GiftPreview>(*transport_, post(kGiftCheck, {{"code", code}}));
}

Task<GiftResult> CoreClient::giftRedeem(const QString& code) {
  return send<GiftResult>(*transport_, post(kGiftRedeem, {{"code", code}}));
}

Task<std::optional<InviteInfo>> CoreClient::invite(Copy copy) {
  return send<std::optional<InviteInfo>>(*transport_, ask(kInvite, copy));
}

Task<> CoreClient::createInviteCode() { return send(*transport_, ask(kInviteCode)); }

Task<> CoreClient::transfer(qint64 cents) {
  return send(*transport_, post(kInviteTransfer, {{"amount", cents}}));
}

Task<> CoreClient::withdraw(const QString& method, const QString& account) {
  return send(*transport_, post(kInviteWithdraw, {{"method", method}, {"account", account}}));
}

Task<MaybeList<DayTraffic>> CoreClient::trafficLog(Copy copy) {
  return send<MaybeList<DayTraffic>>(*transport_, ask(kTrafficLog, copy));
}

Task<MaybeList<Notice>> CoreClient::notices(Copy copy) {
  return send<MaybeList<Notice>>(*transport_, ask(kNotices, copy));
}

Task<MaybeList<Ticket>> CoreClient::tickets(Copy copy) {
  return send<MaybeList<Ticket>>(*transport_, ask(kTickets, copy));
}

Task<Ticket> CoreClient::ticket(qint64 id) {
  // The id goes in a JSON body although this only reads, unlike order, which uses the query.
  return send<Ticket>(*transport_, post(kTicketsGet, {{"id", id}}));
}

Task<> CoreClient::createTicket(const QString& subject, int level, const QString& message) {
  return send(*transport_,
              post(kTicketsCreate, {{"subject", subject}, {"level", level}, {"message", message}}));
}

Task<> CoreClient::replyTicket(qint64 id, const QString& message) {
  return send(*transport_, post(kTicketsReply, {{"id", id}, {"message", message}}));
}

Task<> CoreClient::closeTicket(qint64 id) { return send(*transport_, post(kTicketsClose, {{"id", id}})); }

Task<SupportOpenAnswer> CoreClient::supportOpen() {
  // Gives up after 10 seconds, where the other calls that return a task wait up to 70.
  return send<SupportOpenAnswer>(*transport_, ask(kSupportOpen), kSupportTimeout);
}

}  // namespace fenwa::desktop
