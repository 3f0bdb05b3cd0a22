/*
 * Decides whether a moment lies in the range given by the arguments of weekdayRange, dateRange or
 * timeRange. TakeGmt strips a trailing "GMT" first, since the range functions would reject it as a
 * value; CivilTimeAt turns the moment and an offset into calendar fields; then one of the three
 * range functions compares the two. They turn the arguments into small integers, answer false when
 * one does not fit, and leave ranges with two ends to InCycle. Nothing is kept between calls.
 */
#include "platform/portable/pac/time_ranges.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {
namespace {

// The order matches CivilTime::weekday, where Sunday is 0. The names must stay three upper-case
// letters, since IndexOfName raises only the argument's case before comparing.
constexpr std::string_view kWeekdays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Gives the position from 0, or nothing for text of another length: "jun" is found at 5 among the
// months, "JUNE" is not found.
template <std::size_t N>
std::optional<int> IndexOfName(const std::string_view (&names)[N], const RangeArgument& argument) {
  if (argument.kind != RangeArgument::kString || argument.text.size() != 3) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    bool same = true;
    for (std::size_t c = 0; c < 3; ++c) {
      same = same && std::toupper(static_cast<unsigned char>(argument.text[c])) == names[i][c];
    }
    if (same) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<int> WholeNumber(const RangeArgument& argument, int least, int most) {
  if (argument.kind != RangeArgument::kNumber) return std::nullopt;
  const double number = argument.number;
  // Written as a negated range so that NaN, for which every comparison is false, is refused. The
  // range check also has to come before the cast, which is undefined for values an int cannot
  // hold.
  if (!(number >= least && number <= most) || std::floor(number) != number) return std::nullopt;
  return static_cast<int>(number);
}

// Whether `now` lies from `first` to `last`, both included, going round past the end of the
// cycle when `first` comes after `last`.
bool InCycle(long long now, long long first, long long last) {
  // Across the end of the cycle either side is enough: for FRI to MON, first is 5 and last is 1,
  // so 6 and 0 match while 3 does not.
  return first <= last ? first <= now && now <= last : now >= first || now <= last;
}

// One of dateRange's values: a day of the month, a month or a year.
enum class DateField { kDay, kMonth, kYear };

struct DateValue {
  DateField field;
  int value;
};

// The kinds cannot be confused: names are months, 1 to 31 are days and 1000 to 9999 are years. A
// number in between, such as 50, is nothing.
std::optional<DateValue> ReadDateValue(const RangeArgument& argument) {
  if (std::optional<int> month = IndexOfName(kMonths, argument)) {
    return DateValue{DateField::kMonth, *month + 1};
  }
  if (std::optional<int> day = WholeNumber(argument, 1, 31))
    return DateValue{DateField::kDay, *day};
  if (std::optional<int> year = WholeNumber(argument, 1000, 9999)) {
    return DateValue{DateField::kYear, *year};
  }
  return std::nullopt;
}

int FieldOf(const CivilTime& now, DateField field) {
  switch (field) {
    case DateField::kDay:
      return now.day;
    case DateField::kMonth:
      return now.month;
    default:
      return now.year;
  }
}

// A date of the given fields as one number that orders as the dates do: year, month, day.
long long DateKey(const DateValue* values, std::size_t count) {
  long long key = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const long long weight = values[i].field == DateField::kYear    ? 10000
                             : values[i].field == DateField::kMonth ? 100
                                                                    : 1;
    key += weight * values[i].value;
  }
  return key;
}

// Fields in the documented order (day, month, year), each at most once.
bool InDocumentedOrder(const DateValue* values, std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) {
    if (values[i - 1].field >= values[i].field) return false;
  }
  return true;
}

}  // namespace

CivilTime CivilTimeAt(std::chrono::system_clock::time_point when, std::chrono::seconds offset) {
  const long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count() +
      offset.count();
  long long days = seconds / 86400;
  long long in_day = seconds % 86400;
  // Division rounds toward zero, so one second before 1970 gives day 0 and -1 second. The
  // correction makes that 86399 seconds into day -1.
  if (in_day < 0) {
    in_day += 86400;
    --days;
  }
  CivilTime civil;
  civil.hour = static_cast<int>(in_day / 3600);
  civil.minute = static_cast<int>(in_day / 60 % 60);
  civil.second = static_cast<int>(in_day % 60);
  // Day 0 gives 11 % 7 = 4, Thursday when Sunday is 0. `days % 7` is at least -6, so adding 11
  // keeps the sum positive for earlier dates as well.
  civil.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday.
  // Days since 1970-01-01 to a proleptic Gregorian date, counting in 400-year eras from March.
  const long long shifted = days + 719468;
  // An era is 146097 days. Taking off 146096 first makes the division round down for negative
  // values, so `day_of_era` stays within 0 to 146096.
  const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const long long day_of_era = shifted - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // With March first, the leap day falls at the year's end and month lengths follow a regular
  // pattern that 153 days per five months describes. For 1 January 1970, `day_of_year` is 306, so
  // this gives 10, which the lines below turn into day 1 of month 1.
  const long long month_from_march = (5 * day_of_year + 2) / 153;
  civil.day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  civil.month =
      static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  // January and February close the year that began the March before, so they belong to the next
  // calendar year.
  civil.year = static_cast<int>(year_of_era + era * 400 + (civil.month <= 2 ? 1 : 0));
  return civil;
}

// Matches in either case and removes the word, so the argument counts checked by the range
// functions are those of the values alone.
bool TakeGmt(std::vector<RangeArgument>& arguments) {
  if (arguments.empty() || arguments.back().kind != RangeArgument::kString) return false;
  const std::string& last = arguments.back().text;
  if (last.size() != 3 || std::toupper(static_cast<unsigned char>(last[0])) != 'G' ||
      std::toupper(static_cast<unsigned char>(last[1])) != 'M' ||
      std::toupper(static_cast<unsigned char>(last[2])) != 'T') {
    return false;
  }
  arguments.pop_back();
  return true;
}

bool WeekdayInRange(const std::vector<RangeArgument>& arguments, const CivilTime& now) {
  if (arguments.empty() || arguments.size() > 2) return false;
  std::optional<int> first = IndexOfName(kWeekdays, arguments[0]);
  std::optional<int> last = arguments.size() == 2 ? IndexOfName(kWeekdays, arguments[1]) : first;
  if (!first || !last) return false;
  return InCycle(now.weekday, *first, *last);
}

bool DateInRange(const std::vector<RangeArgument>& arguments, const CivilTime& now) {
  if (arguments.empty() || arguments.size() > 6) return false;
  DateValue values[6];
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::optional<DateValue> value = ReadDateValue(arguments[i]);
    if (!value) return false;
    values[i] = *value;
  }
  const std::size_t count = arguments.size();
  // One date, of distinct fields: (24, "DEC"), (24, "DEC", 1995), ("JUN"), (1995)...
  if (InDocumentedOrder(values, count)) {
    for (std::size_t i = 0; i < count; ++i) {
      if (FieldOf(now, values[i].field) != values[i].value) return false;
    }
    return true;
  }
  // Else two dates of the same fields: (1, 15), ("JAN", "MAR"), (1, "JUN", 15, "AUG")...
  const std::size_t half = count / 2;
  if (count % 2 != 0 || !InDocumentedOrder(values, half)) return false;
  DateValue today[3];
  for (std::size_t i = 0; i < half; ++i) {
    // Both ends must name the same fields, and today's key is built from just those, so that all
    // three numbers compare. For (1, "JUN", 15, "AUG") on 10 July that is 710 between 601 and 815.
    if (values[i].field != values[half + i].field) return false;
    today[i] = {values[i].field, FieldOf(now, values[i].field)};
  }
  const long long first = DateKey(values, half);
  const long long last = DateKey(values + half, half);
  const bool with_year = values[half - 1].field == DateField::kYear;
  if (with_year && first > last) return false;  // Years do not come round again.
  return InCycle(DateKey(today, half), first, last);
}

bool TimeInRange(const std::vector<RangeArgument>& arguments, const CivilTime& now) {
  const std::size_t count = arguments.size();
  if (count != 1 && count != 2 && count != 4 && count != 6) return false;
  // Hours alone, or hour, minute (and second) of the first time, then of the last.
  const std::size_t per_time = count <= 2 ? 1 : count / 2;
  std::vector<int> values;
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<int> value = WholeNumber(arguments[i], 0, i % per_time == 0 ? 23 : 59);
    if (!value) return false;
    values.push_back(*value);
  }
  if (count == 1) return now.hour == values[0];
  if (count == 2) {
    // From the first hour's start to the second's: timeRange(9, 17) ends at 16:59:59.
    if (values[0] == values[1]) return now.hour == values[0];
    // Adding 23 modulo 24 steps back one hour without going negative, so an end of 0 becomes 23
    // and timeRange(22, 0) covers hours 22 and 23.
    return InCycle(now.hour, values[0], (values[1] + 23) % 24);
  }
  auto seconds_of_day = [&](std::size_t first) {
    long long seconds = values[first] * 3600LL + values[first + 1] * 60LL;
    return per_time == 3 ? seconds + values[first + 2] : seconds;
  };
  // Without seconds in the arguments the current seconds are dropped too, so the last minute
  // counts in full: timeRange(8, 30, 17, 0) still matches at 17:00:59. With seconds, the range
  // ends on the exact second given.
  const long long now_seconds =
      now.hour * 3600LL + now.minute * 60LL + (per_time == 3 ? now.second : 0);
  return InCycle(now_seconds, seconds_of_day(0), seconds_of_day(per_time));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
