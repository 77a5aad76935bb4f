#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json_fields.h"

// Notices and tickets as the desktop application sees them. Times are Unix seconds.
namespace fenwa::app {

struct NoticeView {
  int64_t ID = 0;
  std::string Title;
  std::vector<std::string> Lines;  // The content as lines of text
  std::string Content;             // HTML
  int64_t CreatedAt = 0;
  int64_t UpdatedAt = 0;

  void Describe(auto& field) {
    field("id", ID);
    field("title", Title);
    field("lines", Lines, json::kNullEmpty);
    field("content", Content);
    field("created_at", CreatedAt);
    field("updated_at", UpdatedAt);
  }
};

struct TicketMessage {
  std::string Message;
  bool IsMe = false;
  int64_t CreatedAt = 0;

  void Describe(auto& field) {
    field("message", Message);
    field("is_me", IsMe);
    field("created_at", CreatedAt);
  }
};

struct TicketView {
  int64_t ID = 0;
  std::string Subject;
  int64_t Level = 0;
  bool Closed = false;
  bool Replied = false;  // Support has the last word
  int64_t UpdatedAt = 0;
  std::vector<TicketMessage> Messages;  // Only for a single ticket
  std::string Preview;                  // Only in the list

  void Describe(auto& field) {
    field("id", ID);
    field("subject", Subject);
    field("level", Level);
    field("closed", Closed);
    field("replied", Replied);
    field("updated_at", UpdatedAt);
    field("messages", Messages, json::kOmitEmpty);
    field("preview", Preview, json::kOmitEmpty);
  }
};

}  // namespace fenwa::app
