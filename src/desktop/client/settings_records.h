/*
 * Holds the settings that the user can edit, the rule lists and the result of a check. The
 * settings nest: AdvancedState contains AdvancedSettings, which contains custom rules and chains,
 * and each chain has its own exit. Chains and exits are read leniently down to their single
 * fields, whereas a custom rule marks all of its fields as required.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "base/json_fields.h"

// The advanced settings and the rule lists. In the settings a key that cannot be read takes its default.
namespace fenwa::desktop {

struct CustomRule {
  QString id{};
  QString type{};
  QString value{};
  QString target{};

  bool operator==(const CustomRule&) const = default;
  void Describe(auto& field) {
    field("id", id, json::kRequired);
    field("type", type, json::kRequired);
    field("value", value, json::kRequired);
    field("target", target, json::kRequired);
  }
};

struct ExitProxy {
  QString name{};
  QString type = "socks5";
  QString host{};
  // Kept as text, unlike lan_port below, which is a number.
  QString port = "1080";
  bool auth = false;
  QString username{};
  QString password{};
  bool tls = false;
  QString sni{};

  bool operator==(const ExitProxy&) const = default;
  void Describe(auto& field) {
    field("name", name, json::kLenient);
    field("type", type, json::kLenient);
    field("host", host, json::kLenient);
    field("port", port, json::kLenient);
    field("auth", auth, json::kLenient);
    field("username", username, json::kLenient);
    field("password", password, json::kLenient);
    field("tls", tls, json::kLenient);
    field("sni", sni, json::kLenient);
  }
};

// A fresh identity for a rule or a chain.
QString newRecordId();

struct ChainRule {
  // Evaluated for each new object, so a chain built without an identity gets one of its own. As
  // operator== compares the identity too, two chains made by default differ even though the rest
  // of their fields agree.
  QString id = newRecordId();
  QStringList entries{};
  ExitProxy exit{};
  bool enabled = true;

  bool operator==(const ChainRule&) const = default;
  void Describe(auto& field) {
    field("id", id, json::kLenient);
    field("entries", entries, json::kLenient);
    field("exit", exit, json::kLenient);
    field("enabled", enabled, json::kLenient);
  }
};

struct AdvancedSettings {
  QList<CustomRule> custom_rules{};
  // A switch for the chains as a whole, kept apart from the enabled flag that each ChainRule
  // carries.
  bool chain_enabled = false;
  QList<ChainRule> chains{};
  bool lan_share = false;
  qint64 lan_port = 7890;

  bool operator==(const AdvancedSettings&) const = default;
  void Describe(auto& field) {
    field("custom_rules", custom_rules, json::kLenient);
    field("chain_enabled", chain_enabled, json::kLenient);
    field("chains", chains, json::kLenient);
    field("lan_share", lan_share, json::kLenient);
    field("lan_port", lan_port, json::kLenient);
  }
};

struct AdvancedState {
  AdvancedSettings settings{};
  QStringList nodes{};

  bool operator==(const AdvancedState&) const = default;
  void Describe(auto& field) {
    field("settings", settings, json::kLenient);
    field("nodes", nodes, json::kLenient);
  }
};

struct RuleLine {
  QString type{};
  QString value{};
  QString target{};
  // True unless set otherwise, so a line made by default counts as supported.
  bool supported = true;

  bool operator==(const RuleLine&) const = default;
  void Describe(auto& field) {
    field("type", type);
    field("value", value);
    field("target", target);
    field("supported", supported);
  }
};

struct RulesInfo {
  QList<CustomRule> custom{};
  QList<RuleLine> defaults{};
  bool builtin = false;

  bool operator==(const RulesInfo&) const = default;
  void Describe(auto& field) {
    field("custom", custom);
    // The key is a reserved word in C++, which is why the member has another name.
    field("default", defaults);
    field("builtin", builtin);
  }
};

struct LanCheck {
  // Starts as a passed check with no error text; a failure has to be set explicitly.
  bool ok = true;
  QString error{};

  bool operator==(const LanCheck&) const = default;
  void Describe(auto& field) {
    field("ok", ok);
    field("error", error);
  }
};

}  // namespace fenwa::desktop
