/*
 * Shows one ticket as a conversation, with a reply editor below it while the ticket is open. The
 * ticket itself lives in the model's memo under key_, and header, messages and composer read it
 * from there. Loading, replying and closing all end in loadTicket, which fetches the ticket,
 * stores it and has the list of tickets loaded again if something changed. error_ is shared by all
 * three actions.
 */
#include "desktop/pages/support/ticket_chat.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/support/ticket_texts.h"

namespace fenwa::desktop {
namespace {

// Rounded but for the upper corner on the side of whoever wrote it.
class Bubble : public QWidget {
 public:
  explicit Bubble(const TicketMessage& message) : own_(message.is_me) {
    column(this,
           {paragraph(message.message, Font::regular(13), Theme::text, {.selectable = true}).padding(12, 9)});
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Moved in by half a pixel so that the one-pixel border falls on whole pixels and is not cut
    // off at the edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath body;
    body.addRoundedRect(frame, 12, 12);
    QPainterPath corner;
    // An 18-pixel square with a radius of 4 covers the 12-pixel rounding in that corner. The two
    // paths are united before drawing, or the border would also run through the inside of the
    // bubble.
    corner.addRoundedRect(QRectF(own_ ? frame.left() : frame.right() - 18, frame.top(), 18, 18), 4, 4);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Theme::border.resolved());
    painter.setBrush((own_ ? Theme::accentSoft : Theme::surface).resolved());
    painter.drawPath(body.united(corner));
  }

 private:
  bool own_;
};

View bubble(const TicketMessage& message) {
  const View meta = label((message.is_me ? "我"_t : "客服"_t) + " · " + Format::shortTime(message.created_at),
                          Font::regular(11), Theme::secondary);
  return column({.spacing = 4, .align = message.is_me ? Align::start : Align::end},
                {meta.padding(2, 0), View(new Bubble(message)).maxWidth(400)});
}

View conversation(const Ticket& ticket) {
  Views rows = each(ticket.messages, bubble);
  if (ticket.closed) {
    rows.push_back(paragraph("工单已关闭。如有新问题，请提交新的工单。"_t, Font::regular(12),
                             Theme::secondary, {.align = Qt::AlignHCenter})
                       .padding(0, 4));
  }
  return column(12, rows);
}

Task<> loadTicket(AppModel& model, MemoKey<Ticket> key, qint64 id) {
  // Taken before the request goes out, so that remember learns when the answer was asked for, not
  // when it came.
  const Memo::Stamp sent = model.memo().stamp();
  const Ticket ticket = co_await model.core().ticket(id);
  // Must be read before remember replaces it. On the first load it is empty and so differs from
  // the ticket, which has the list loaded again too. That load is not awaited.
  const auto before = model.memo().get(key);
  model.memo().remember(key, ticket, sent);
  if (before != ticket) attempt(model.memo().load(listing::kTickets, true));
}

// A change that went through counts as made even when the ticket cannot be read afterwards.
Task<> changeThenLoad(Task<> change, AppModel& model, MemoKey<Ticket> key, qint64 id) {
  // Not wrapped in attempt, unlike the load after it: a failed change ends the task here and
  // reaches the caller's error handler.
  co_await change;
  co_await attempt(loadTicket(model, key, id));
}

}  // namespace

TicketChat::TicketChat(AppModel& model, qint64 id)
    : model_(model), id_(id), key_{"ticket." + QString::number(id)} {
  column(this, {column(0, {header().below(14), messages(),
                           when([this] { return isOpen(); }, [this] { return composer(); }).above(14)})
                    .padding(24)});
  // On macOS Qt::CTRL is the Command key. The shortcut does not pass through the button's enabled
  // state, which is why send checks canSend itself.
  connect(new QShortcut(Qt::CTRL | Qt::Key_Return, this), &QShortcut::activated, this, &TicketChat::send);
  load();
  model.poll(this, std::chrono::seconds(30), [this] {
    // A missing ticket is asked for again, which makes up for a failed first load; a closed one is
    // left alone.
    if (!ticket() || isOpen()) load();
  });
}

View TicketChat::header() {
  // A subject of several lines shows its first one. Until the ticket is there, the title is a
  // general one and the status is empty.
  const auto title = [this] {
    return ticket() ? Format::plainName(ticket()->subject).section('\n', 0, 0) : "工单详情"_t.str();
  };
  const auto subtitle = [this] {
    return ticket() ? priorityText(ticket()->level) + " · " + statusText(*ticket()) : Text();
  };
  return row({.align = Align::start},
             {
                 column(6, {label(title, Font::semibold(17)).named("dialogTitle"),
                            label(subtitle, Font::regular(12), Theme::secondary).named("status")})
                     .grow(),
                 IconCircleButton("xmark", "关闭"_t, [this] { closeDialog(this); }).named("close"),
             });
}

View TicketChat::messages() {
  // Stands in while there is no ticket, as a loading text or, once error_ is set, as the error in
  // red.
  const auto pending = [this] {
    const auto failed = [this] { return !error_.value().isEmpty(); };
    return paragraph([this, failed] { return failed() ? error_.value() : "正在加载…"_t.str(); },
                     Font::regular(13), [failed] { return failed() ? Theme::danger : Theme::secondary; });
  };
  const View content = rebuild(
      [this] { return ticket(); },
      [pending](const std::optional<Ticket>& loaded) { return loaded ? conversation(*loaded) : pending(); });
  auto* list = new ScrollArea(content.padding(14, 12));
  // Goes to the newest message whenever the ticket changes.
  follow(list, Value<std::optional<Ticket>>([this] { return ticket(); }),
         [list](const auto&) { list->scrollToEnd(); });
  // In a small window the list gives way, so that the composer stays in sight.
  const int height =
      std::clamp(QApplication::activeWindow() ? QApplication::activeWindow()->height() - 310 : 340, 160, 340);
  // The height is worked out once, when the dialog is built: an active window 600 high gives 290,
  // one 400 high gives 160, and with no active window it is 340.
  return View(list).named("messages").height(height).background(Surface{10, Theme::bg});
}

// Built while the ticket is open. The editor stays disabled until support has replied and while a
// reply is being sent, but closing the ticket remains possible then.
View TicketChat::composer() {
  const auto placeholder = [this] {
    return ticket() && ticket()->replied ? "输入补充说明，⌘ + Enter 发送"_t : "请等待技术支持回复"_t;
  };
  return column(
      0,
      {
          textEditor(placeholder, reply_, 76).named("reply").focused().enabled([this] { return canWrite(); }),
          errorText(error_).named("error").above(6),
          row({button("关闭工单"_t, TextButtonStyle, [this] { closeTicket(); })
                   .named("closeTicket")
                   .enabled([this] { return !closing_; }),
               spacer(),
               button("发送"_t, LookDialogPrimary, [this] { send(); }).named("send").enabled([this] {
                 return canSend();
               })})
              .above(10),
      });
}

void TicketChat::load() {
  model_.request(this, loadTicket(model_, key_, id_))
      .then([this] { error_ = QString(); })
      .onError([this](const CoreError& failure) {
        // With a ticket on screen a failed refresh is passed over and the older state stays
        // visible. A load that succeeds clears error_, including what send or closeTicket left
        // there.
        if (!ticket()) error_ = failure.message;
      });
}

// sending_ makes canSend false, so a second press during a request does nothing. The text is
// cleared on success alone and survives a failure; it is sent untrimmed, as trimming serves just
// the check for emptiness.
void TicketChat::send() {
  if (!canSend()) return;
  model_.request(this, changeThenLoad(model_.core().replyTicket(id_, reply_), model_, key_, id_))
      .busy(sending_)
      .errorTo(error_)
      .then([this] { reply_ = QString(); });
}

void TicketChat::closeTicket() {
  if (closing_) return;
  // The message handler captures the model and not this, so it does not depend on the dialog.
  model_.request(this, changeThenLoad(model_.core().closeTicket(id_), model_, key_, id_))
      .busy(closing_)
      .errorTo(error_)
      .commit([&model = model_] { model.show("工单已关闭"_t); });
}

}  // namespace fenwa::desktop
