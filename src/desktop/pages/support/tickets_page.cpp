/*
 * Lists the user's tickets as cards and lets them be opened, closed or newly created. The list
 * comes from the model's memo through ListingView and is loaded at the start, every 30 seconds and
 * after each attempt to close a ticket. closing_ holds the ids whose closing is under way, which
 * disables their buttons and menu items. newTicket looks at the same remembered list to decide
 * whether a new ticket may be started.
 */
#include "desktop/pages/support/tickets_page.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/listing_view.h"
#include "desktop/pages/support/new_ticket_dialog.h"
#include "desktop/pages/support/ticket_chat.h"
#include "desktop/pages/support/ticket_texts.h"

namespace fenwa::desktop {
namespace {

constexpr Font kSmall = Font::regular(12);

qsizetype countOpen(const QList<Ticket>& tickets) {
  return std::ranges::count(tickets, false, &Ticket::closed);
}

// Tests the flags in the same order as statusText, so colour and text agree: a closed ticket is
// grey even if it was replied to.
View TicketStatusChip(const Ticket& ticket) {
  return LookChip(statusText(ticket), ticket.closed    ? Theme::secondary
                                      : ticket.replied ? Theme::good
                                                       : Theme::warning);
}

View summaryOf(const Ticket& ticket) {
  // Works on a copy and turns line breaks into spaces, so that the preview runs on as one line. A
  // blank preview gets no label.
  const QString preview = QString(ticket.preview).replace('\r', ' ').replace('\n', ' ');
  return column(6,
                {
                    row({TicketStatusChip(ticket), spacer(),
                         label(Format::shortTime(ticket.updated_at), kSmall, Theme::secondary)})
                        .below(6),
                    label(Format::plainName(ticket.subject), Font::semibold(15), Theme::text, {.lines = 2}),
                    preview.trimmed().isEmpty() ? View() : label(preview, kSmall, Theme::secondary),
                    label(priorityText(ticket.level), kSmall, Theme::secondary),
                    spacer(),
                })
      .padding(20, 18, 20, 6);
}

}  // namespace

TicketsPage::TicketsPage(AppModel& model) : model_(model) {
  const View create =
      button("提交工单"_t, PrimaryButtonStyle.height(36), [this] { newTicket(); }).named("create");
  column(this,
         {PageScaffold(
             LookSubHeader("我的工单"_t, {.subtitle = "问题与进度，都在这里跟进"_t, .trailing = create}),
             ListingView(
                 model, listing::kTickets, {"headphones", "正在加载工单…"_t, "工单加载失败"_t}, error_,
                 [this] { load(); }, [this](const QList<Ticket>& tickets) { return ticketList(tickets); }))});
  load();
  model.poll(this, std::chrono::seconds(30), [this] { load(); });
}

View TicketsPage::ticketList(const QList<Ticket>& tickets) {
  if (tickets.isEmpty())
    return LookEmpty("headphones", "还没有工单"_t,
                     "订单、账号或连接问题都可以提交。同一时间可有一张未解决工单。"_t);
  // Open tickets take precedence in the summary: of 5 tickets with 1 open it counts the 1, and
  // with none open it gives the total of 5.
  const qsizetype open = countOpen(tickets);
  return column(
      0, {
             label(open > 0 ? "%d 个问题处理中"_t(open) : "%d 个工单 · 全部已关闭"_t(tickets.size()), kSmall,
                   Theme::secondary)
                 .named("summary")
                 .padding(2, 0, 0, 12),
             UniformCardGrid(300, 6, 14,
                             each(tickets, [this](const Ticket& ticket) { return ticketCard(ticket); })),
         });
}

View TicketsPage::ticketCard(const Ticket& ticket) {
  // The handlers take the id by value, since they run after the reference to the ticket may have
  // gone.
  const qint64 id = ticket.id;
  const auto open = [this, id] { model_.showDialog<TicketChat>(600, id); };
  const auto close = [this, id] { closeTicket(id); };
  const auto idle = [this, id] { return !closing_.value().contains(id); };
  // Builds the items when the menu is asked for, so idle() reflects a closing already under way.
  // Whether the ticket is closed is fixed when the card is built.
  const auto menu = [=, closed = ticket.closed] {
    Menu items{{"查看详情"_t, open}};
    if (!closed)
      items.insert(items.end(),
                   {menuSeparator(),
                    {.title = "关闭工单"_t, .action = close, .enabled = idle(), .destructive = true}});
    return items;
  };
  const View actions = row({
      ticket.closed ? View()
                    : button("关闭工单"_t, TextButtonStyle.color(Theme::secondary), close)
                          .named("close-" + QString::number(id))
                          .enabled(idle),
      spacer(),
      button("查看详情"_t + " ›", TextButtonStyle, open),
  });
  return card(column(
                  0,
                  {LookHoverButton(summaryOf(ticket), open).named("ticket-" + QString::number(id)).growDown(),
                   CardDivider().padding(20, 0, 20, 4), actions.padding(14, 0, 14, 6)}))
      .contextMenu(menu);
}

void TicketsPage::load() {
  model_.request(this, model_.memo().load(listing::kTickets, true)).errorTo(error_);
}

void TicketsPage::newTicket() {
  // Counts open tickets in the remembered list. Without a list the count is 0 and the dialog
  // opens.
  const auto offer = [this] {
    if (countOpen(model_.memo().get(listing::kTickets).value_or(QList<Ticket>())) > 0) {
      return model_.show("存在未关闭的工单，请在原工单中跟进或先关闭它"_t);
    }
    model_.showDialog<NewTicketDialog>(480);
  };
  if (model_.memo().get(listing::kTickets)) return offer();
  // attempt lets offer run even after a failed load, so that a list that cannot be read does not
  // block a new ticket.
  model_.request(this, attempt(model_.memo().load(listing::kTickets))).then(offer);
}

void TicketsPage::closeTicket(qint64 id) {
  // Button and context menu both lead here, so a second call for the same id is dropped.
  if (closing_.value().contains(id)) return;
  // Assigns a new set so that the property reports the change. Several tickets can be closing at
  // once: with 3 under way, closing 7 gives {3, 7}, and done for 3 leaves {7}.
  closing_ = closing_.value() + QSet{id};
  const auto done = [this, id] {
    closing_ = closing_.value() - QSet{id};
    load();
  };
  model_.request(this, model_.core().closeTicket(id))
      .commit([&model = model_] { model.show("工单已关闭"_t); })
      .then(done)
      .onError([this, done](const CoreError& failure) {
        // Success and failure both end in done; otherwise the id would stay in closing_ and its
        // button disabled.
        model_.show(failure.message);
        done();
      });
}

}  // namespace fenwa::desktop
