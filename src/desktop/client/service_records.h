/*
 * Describes the core's status answers as plain records. Each Describe() pairs a JSON key with the
 * member that holds its value, and the member initializers give the state of a record before
 * anything is read into it. A new member joins the comparison by itself, because operator== is
 * defaulted, but has to be added to Describe() by hand.
 */
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "base/json_fields.h"

// The core's answers about itself, its tenant and its updates.
namespace fenwa::desktop {

struct Hello {
  // Optional, so that a missing version can be told from an empty one; the same holds for
  // app_name.
  std::optional<QString> version{};
  QString tenant_id{};
  std::optional<QString> app_name{};
  QString slogan{};
  bool logged_in = false;
  bool elevated = false;
  QString cleared_proxy{};  // A dead system proxy that the core switched off, reported once.

  bool operator==(const Hello&) const = default;
  void Describe(auto& field) {
    field("version", version);
    field("tenant_id", tenant_id);
    field("app_name", app_name);
    field("slogan", slogan);
    field("logged_in", logged_in);
    field("elevated", elevated);
    field("cleared_proxy", cleared_proxy);
  }
};

struct Info {
  QString brand_color{};
  QString website{};
  QString privacy_url{};
  QString terms_url{};
  QString support_url{};
  // SupportOpenAnswer carries the same four parts (address, key, hosts and pins) without the
  // prefix.
  std::optional<QString> support_key{};
  QStringList support_hosts{};
  QStringList support_pins{};
  std::optional<QString> version_name{};
  qint64 version_code = 0;
  bool deposit = false;
  QString download_url{};

  bool operator==(const Info&) const = default;
  void Describe(auto& field) {
    field("brand_color", brand_color);
    field("website", website);
    field("privacy_url", privacy_url);
    field("terms_url", terms_url);
    field("support_url", support_url);
    field("support_key", support_key);
    field("support_hosts", support_hosts);
    field("support_pins", support_pins);
    field("version_name", version_name);
    field("version_code", version_code);
    field("deposit", deposit);
    field("download_url", download_url);
  }
};

// The two flags are independent as far as this type goes: nothing here stops enabled from being
// true while supported is false.
struct KeepConnectedState {
  bool supported = false;
  bool enabled = false;

  bool operator==(const KeepConnectedState&) const = default;
  void Describe(auto& field) {
    field("supported", supported);
    field("enabled", enabled);
  }
};

struct LogLine {
  // Lower is graver, as in GuiLog::Level, where error is 2 and info is 4.
  qint64 level = 0;  // 0 (panic) to 6 (trace).
  QString text{};
  QString source{};
  // The store's records count in seconds, so a difference of 5000 here equals one of 5 there.
  qint64 at = 0;  // Unix milliseconds.

  bool operator==(const LogLine&) const = default;
  void Describe(auto& field) {
    // The source is the one member not marked as required; it starts out empty.
    field("level", level, json::kRequired);
    field("text", text, json::kRequired);
    field("source", source);
    field("at", at, json::kRequired);
  }
};

struct LogList {
  QList<LogLine> lines{};
  bool verbose = false;

  bool operator==(const LogList&) const = default;
  void Describe(auto& field) {
    field("lines", lines);
    field("verbose", verbose);
  }
};

struct UpdateInfo {
  QString current_name{};
  qint64 current_code = 0;
  bool available = false;
  QString version_name{};
  qint64 version_code = 0;
  bool force = false;
  QString note{};
  bool sha256_checked = false;
  QString state{};  // "downloading", "ready", "failed", or anything else before a download.
  // Both counts start at 0, so working out a fraction of done over total needs a check for a zero
  // total first.
  qint64 done = 0;
  qint64 total = 0;
  QString error{};

  bool operator==(const UpdateInfo&) const = default;
  void Describe(auto& field) {
    field("current_name", current_name);
    field("current_code", current_code);
    field("available", available);
    field("version_name", version_name);
    field("version_code", version_code);
    field("force", force);
    field("note", note);
    field("sha256_checked", sha256_checked);
    field("state", state);
    field("done", done);
    field("total", total);
    field("error", error);
  }
};

}  // namespace fenwa::desktop
