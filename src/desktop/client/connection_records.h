/*
 * Plain records that the core's JSON answers are decoded into. Each Describe passes its keys and
 * fields to whatever visitor it is given, so a new field also needs its line there to be read. The
 * defaulted comparison covers all fields, so two answers are equal only when nothing in them
 * differs.
 */
#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "base/json_fields.h"

// The core's answers about the connection and the nodes.
namespace fenwa::desktop {

struct CoreStatus {
  QString state = "stopped";
  qint64 since = 0;
  QString last_error{};
  // Empty is not the same as false: it means that the answer did not say.
  std::optional<bool> tun{};
  // An answer without this key counts as logged in.
  bool logged_in = true;
  qint64 clock_skew = 0;  // Seconds.

  bool operator==(const CoreStatus&) const = default;
  void Describe(auto& field) {
    field("state", state);
    field("since", since);
    field("last_error", last_error);
    field("tun", tun);
    field("logged_in", logged_in);
    field("clock_skew", clock_skew);
  }
};

// Bytes since the engine started.
struct Traffic {
  qint64 up = 0;
  qint64 down = 0;

  bool operator==(const Traffic&) const = default;
  void Describe(auto& field) {
    // Both counters are marked as required, because a default of 0 could not be told from an
    // engine that has carried nothing yet.
    field("up", up, json::kRequired);
    field("down", down, json::kRequired);
  }
};

struct NodeMeta {
  QString tag{};
  QString type{};
  QString region{};
  bool udp_only = false;

  bool operator==(const NodeMeta&) const = default;
  void Describe(auto& field) {
    field("tag", tag, json::kRequired);
    field("type", type);
    field("region", region);
    field("udp_only", udp_only);
  }
};

struct NodeList {
  QList<NodeMeta> nodes{};
  qint64 updated_at = 0;
  QString selected{};  // Empty for the automatic choice.
  QString mode{};
  bool updating = false;
  QString last_error{};
  // A tag without an entry has no result yet. QMap::value would give 0 for it, which reads as a
  // time-out, so look for the key first.
  QMap<QString, qint64> latency{};  // Milliseconds by tag, below 1 after a time-out.
  bool testing = false;
  QString auto_now{};
  QString auto_pick{};
  bool auto_testing = false;
  std::optional<bool> tun{};

  std::optional<NodeMeta> find(const QString& tag) const;

  bool operator==(const NodeList&) const = default;
  void Describe(auto& field) {
    field("nodes", nodes);
    field("updated_at", updated_at);
    field("selected", selected);
    field("mode", mode);
    field("updating", updating);
    field("last_error", last_error);
    field("latency", latency);
    field("testing", testing);
    field("auto_now", auto_now);
    field("auto_pick", auto_pick);
    field("auto_testing", auto_testing);
    field("tun", tun);
  }
};

// Other software that may fight over the network.
struct Conflicts {
  QStringList vpn{};
  QStringList tun{};
  QStringList apps{};  // The programs behind `tun`.
  QString proxy{};

  // `apps` is left out because it only explains `tun`: a list of programs with the other three
  // fields empty gives false.
  bool any() const { return !vpn.isEmpty() || !tun.isEmpty() || !proxy.isEmpty(); }

  bool operator==(const Conflicts&) const = default;
  void Describe(auto& field) {
    field("vpn", vpn);
    field("tun", tun);
    field("apps", apps);
    field("proxy", proxy);
  }
};

struct SelectResult {
  bool switched = false;

  bool operator==(const SelectResult&) const = default;
  void Describe(auto& field) { field("switched", switched); }
};

struct ConnItem {
  QString id{};
  QString host{};
  QString network{};
  QString protocol{};
  QString process{};
  QString route{};
  qint64 up = 0;
  qint64 down = 0;
  qint64 created_at = 0;  // Unix milliseconds.
  bool live = false;

  bool operator==(const ConnItem&) const = default;
  void Describe(auto& field) {
    // CoreClient::closeConnection takes this id, and there an empty one stands for all
    // connections, so an item must not fall back on the empty default.
    field("id", id, json::kRequired);
    field("host", host);
    field("network", network);
    field("protocol", protocol);
    field("process", process);
    field("route", route);
    field("up", up);
    field("down", down);
    field("created_at", created_at);
    field("live", live);
  }
};

}  // namespace fenwa::desktop
