#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {

// A moment as the date and time helpers read it.
struct CivilTime {
  int year = 1970;
  int month = 1;    // 1 to 12.
  int day = 1;      // 1 to 31.
  int weekday = 4;  // 0 (Sunday) to 6.
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// `when` on the clock of a zone `offset` east of UTC.
CivilTime CivilTimeAt(std::chrono::system_clock::time_point when, std::chrono::seconds offset);

// One argument as the script passed it: a number, a string, or anything else.
struct RangeArgument {
  enum Kind { kNumber, kString, kOther } kind = kOther;
  double number = 0;
  std::string text;
};

// Removes a last argument "GMT", saying whether there was one.
bool TakeGmt(std::vector<RangeArgument>& arguments);

// The three helpers' tests, on arguments without their "GMT"; false for any argument list their
// documented forms do not allow.
bool WeekdayInRange(const std::vector<RangeArgument>& arguments, const CivilTime& now);
bool DateInRange(const std::vector<RangeArgument>& arguments, const CivilTime& now);
bool TimeInRange(const std::vector<RangeArgument>& arguments, const CivilTime& now);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
