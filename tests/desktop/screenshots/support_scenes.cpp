/*
 * Photographs notices, the ticket list, a conversation and the form for a new ticket.
 */
#include "scene.h"

namespace fenwa::desktop {
namespace {

TEST_F(Scene, NoticesAndTickets) {
  Start();
  Click("notices");
  AwaitAnswers();
  Click("notice-3");
  Shoot("notice");
  Click("confirm");
  Shoot("notices");

  model.push(to::Tickets());
  Shoot("tickets");
  Click("ticket-3");
  Shoot("ticket");
  Click("close");
  // An open ticket blocks a new one, so these are closed first.
  for (const char* open : {"close-3", "close-2"}) {
    Click(open);
    AwaitAnswers();
  }
  Click("create");
  Shoot("new-ticket");
}

}  // namespace
}  // namespace fenwa::desktop
