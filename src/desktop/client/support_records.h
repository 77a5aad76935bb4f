/*
 * Describes notices, tickets with their messages, and what is needed to open the support chat. A
 * ticket holds its messages as nested records, read through the list codec. Notices and tickets
 * require an id, while the other members start from the initial values given here.
 */
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "base/json_fields.h"

// The core's answers about notices, tickets and the support chat.
namespace fenwa::desktop {

struct Notice {
  qint64 id = 0;
  QString title{};
  QStringList lines{};  // As plain text.
  QString content{};    // As HTML.
  qint64 created_at = 0;
  // Part of readKey(): notice 7 updated at 100 has the key "7:100", and an edit at 200 makes it
  // "7:200".
  qint64 updated_at = 0;

  // Names this version of the notice, so that an edited one is unread again.
  QString readKey() const { return QString::number(id) + ':' + QString::number(updated_at); }

  bool operator==(const Notice&) const = default;
  void Describe(auto& field) {
    field("id", id, json::kRequired);
    field("title", title);
    field("lines", lines);
    field("content", content);
    field("created_at", created_at);
    field("updated_at", updated_at);
  }
};

struct TicketMessage {
  QString message{};
  bool is_me = false;
  qint64 created_at = 0;

  bool operator==(const TicketMessage&) const = default;
  void Describe(auto& field) {
    field("message", message);
    field("is_me", is_me);
    field("created_at", created_at);
  }
};

struct Ticket {
  qint64 id = 0;
  QString subject{};
  qint64 level = 0;
  bool closed = false;
  bool replied = false;
  qint64 updated_at = 0;
  // Empty by default, so an empty list alone does not prove that the ticket has no messages.
  QList<TicketMessage> messages{};
  QString preview{};

  bool operator==(const Ticket&) const = default;
  void Describe(auto& field) {
    field("id", id, json::kRequired);
    field("subject", subject);
    field("level", level);
    field("closed", closed);
    field("replied", replied);
    field("updated_at", updated_at);
    field("messages", messages);
    field("preview", preview);
  }
};

struct SupportOpenAnswer {
  QString url{};
  // Optional, so no key and an empty key remain distinct.
  std::optional<QString> key{};
  QStringList hosts{};
  QStringList pins{};

  bool operator==(const SupportOpenAnswer&) const = default;
  void Describe(auto& field) {
    field("url", url);
    field("key", key);
    field("hosts", hosts);
    field("pins", pins);
  }
};

}  // namespace fenwa::desktop
