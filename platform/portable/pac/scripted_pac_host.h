/*
 * Replaces the system with plain public fields, so that a test decides every answer the helpers
 * get. A test fills the fields before it evaluates, the engine calls the overrides on the
 * evaluating thread, and the test then reads the record. There is no locking, so one host must not
 * serve two evaluations at once.
 */
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/portable/pac/pac_script.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {

// The tests' host: names answered from a table, a fixed clock and zone, and a record of what
// was asked.
class ScriptedPacHost final : public PacHost {
 public:
  std::vector<std::string> ResolveName(const std::string& name, AddressFamilies families,
                                       std::chrono::milliseconds deadline) override {
    // Recorded before the table is searched, so names that are not found are logged too.
    asked.emplace_back(name, families);
    deadlines.push_back(deadline);
    // Sleeps the full delay and still answers, even past `deadline`, which is recorded and not
    // enforced here.
    if (lookup_delay.count() > 0) std::this_thread::sleep_for(lookup_delay);
    // Both branches are maps of the same type, so the conditional names the map itself and makes
    // no copy; find and end therefore belong to the same container.
    auto found = (families == AddressFamilies::kIpv4 ? ipv4_names : all_names).find(name);
    return found == (families == AddressFamilies::kIpv4 ? ipv4_names : all_names).end()
               ? std::vector<std::string>{}
               : found->second;
  }

  std::vector<std::string> OutwardAddresses(AddressFamilies families) override {
    return families == AddressFamilies::kIpv4 ? outward_ipv4 : outward_all;
  }

  std::chrono::system_clock::time_point Now() override { return now; }

  std::chrono::seconds UtcOffset(std::chrono::system_clock::time_point) override {
    return utc_offset;
  }

  std::map<std::string, std::vector<std::string>> ipv4_names;
  std::map<std::string, std::vector<std::string>> all_names;
  std::vector<std::string> outward_ipv4;
  std::vector<std::string> outward_all;
  // Left unset, this is the clock's epoch: midnight UTC on Thursday, 1 January 1970.
  std::chrono::system_clock::time_point now;
  std::chrono::seconds utc_offset{0};
  std::chrono::milliseconds lookup_delay{0};
  std::vector<std::pair<std::string, AddressFamilies>> asked;
  std::vector<std::chrono::milliseconds> deadlines;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
