#pragma once

// A record lists its JSON members once, and base/json.h derives both directions from that list:
//
//   struct Prefs {
//     std::string Selected;
//     std::vector<std::string> Backups;
//
//     void Describe(auto& field) {
//       field("selected", Selected);
//       field("backups", Backups, json::kOmitEmpty);
//     }
//   };
//
// Members are written in that order. When read, an absent or null member keeps its value, an unknown one is
// ignored, and one of the wrong type fails the whole record. This header is all that a record needs.
namespace fenwa::json {

enum Flags : unsigned {
  kOmitEmpty = 1,  // not written when false, 0, empty or without a value
  kNullEmpty = 2,  // written as null in those cases
  kRequired = 4,   // reading fails when it is absent or null
  kLenient = 8,    // keeps its value when it has the wrong type
};

}  // namespace fenwa::json
