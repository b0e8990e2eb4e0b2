// The object model: gates, ranges, unset getters, collections, the per-thread version.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "rtml/rtml.h"
#include "rtml/tests/test_support.h"

namespace korvo::rtml {
namespace {

using testing::Catch;
using testing::Failure;
using testing::OnFreshThread;

struct GateCase {
  const char* version;  // nullptr: never set (0)
  const char* what;
  std::function<void()> set;
  std::int32_t code;  // 0: succeeds
  const char* message;
};

TEST(RtmlModel, SetGatesCompareAgainstTheThreadVersion) {
  const GateCase cases[] = {
      {nullptr, "Binning at 0", [] { Picture().Binning.Set(2); }, kErrNeeds22,
       "RTML.Request.Target.Picture.Binning is invalid for RTML 2.1."},
      {"2.1", "Picture count attribute", [] { Picture().count.Set(3); }, kErrNeeds22,
       "RTML.Request.Target.Picture.count attribute is invalid for RTML 2.1."},
      {"2.1", "Request Description", [] { Request().Description.Set("x"); }, kErrNeeds22,
       "RTML.Request.Description is invalid for RTML 2.1."},
      {"2.1", "AirmassRange object",
       [] { Schedule().AirmassRange.Set(std::make_shared<AirmassRange>()); }, kErrNeeds22,
       "RTML.Request.Schedule.AirmassRange is invalid for RTML 2.1."},
      {"2.1", "Moon Down", [] { Moon().Down.Set(true); }, kErrNeeds22,
       "RTML.Request.Schedule.Moon.Down is invalid for RTML 2.1."},
      {"2.2", "timefromprev", [] { Target().timefromprev.Set(1); }, kErrNeeds23,
       "RTML.Request.Target.timefromprev attribute is invalid for RTML 2.1 or 2.2."},
      {nullptr, "bestefforts at 0", [] { Request().bestefforts.Set(true); }, kErrNeeds23,
       "RTML.Request.bestefforts attribute is invalid for RTML 2.1 or 2.2."},
      {"2.2", "Binning at 2.2", [] { Picture().Binning.Set(2); }, 0, ""},
      {"2.2", "PositionAngle at 2.2", [] { Target().PositionAngle.Set(10); }, 0, ""},
      {"2.3", "timefromprev at 2.3", [] { Target().timefromprev.Set(1); }, 0, ""},
      {nullptr, "ungated Planet at 0", [] { Target().Planet.Set("Mars"); }, 0, ""},
  };
  for (const GateCase& c : cases) {
    OnFreshThread([&] {
      if (c.version != nullptr) RTML().SetVersion(c.version);
      const Failure failure = Catch(c.set);
      EXPECT_EQ(failure.code, c.code) << c.what;
      EXPECT_EQ(failure.description, c.message) << c.what;
    });
  }
}

TEST(RtmlModel, VersionAcceptsOnlyTheThreeVersions) {
  // "1e300" and "-3.5e38" are beyond what a single holds: refused before any conversion.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"2.1", true},  {"2.2", true},   {"2.3", true},    {"2.30", true},
               {" 2.3", true}, {"2.4", false},  {"2", false},     {"", false},
               {"abc", false}, {"2.3x", false}, {"1e300", false}, {"-3.5e38", false}};
  for (const auto& c : cases) {
    OnFreshThread([&] {
      RTML rtml;
      const Failure failure = Catch([&] { rtml.SetVersion(c.text); });
      if (c.ok) {
        EXPECT_EQ(failure.code, 0) << c.text;
      } else {
        EXPECT_EQ(failure.code, kErrRange) << c.text;
        EXPECT_EQ(failure.description, "Version is out of range.") << c.text;
        EXPECT_EQ(rtml.Version(), "0") << c.text;
      }
    });
  }
  OnFreshThread([] {
    RTML rtml;
    rtml.SetVersion("2.30");
    EXPECT_EQ(rtml.Version(), "2.3");
  });
}

TEST(RtmlModel, VersionIsSharedOnAThreadAndSeparateBetweenThreads) {
  OnFreshThread([] {
    RTML first;
    first.SetVersion("2.2");
    EXPECT_EQ(RTML().Version(), "2.2");  // a second document on the same thread
    OnFreshThread([] { EXPECT_EQ(CurrentVersion(), 0.0f); });
    EXPECT_EQ(CurrentVersion(), 2.2f);
  });
}

TEST(RtmlModel, CoordinatesRangeChecksKeepTheOldValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    bool declination;
    double value;
    bool ok;
  } cases[] = {{true, 90, true},        {true, -90, true},   {true, 90.0001, false},
               {true, -90.0001, false}, {true, nan, false},  {false, 0, true},
               {false, 359.9999, true}, {false, 360, false}, {false, -0.0001, false},
               {false, nan, false}};
  for (const auto& c : cases) {
    Coordinates coordinates;
    auto& property = c.declination ? coordinates.Declination : coordinates.RightAscension;
    property.Set(10);
    const Failure failure = Catch([&] { property.Set(c.value); });
    if (c.ok) {
      EXPECT_EQ(failure.code, 0) << c.value;
      EXPECT_EQ(property.Get(), c.value);
    } else {
      EXPECT_EQ(failure.code, kErrRange) << c.value;
      EXPECT_EQ(failure.description, std::string("RTML.Request.Target.Coordinates.") +
                                         (c.declination ? "Declination" : "RightAscension") +
                                         " is out of range.");
      EXPECT_EQ(property.Get(), 10);
    }
  }
}

TEST(RtmlModel, UnsetGettersNameThePropertyWithItsPath) {
  const struct {
    std::function<void()> get;
    const char* name;
  } cases[] = {
      {[] { Request().Schedule.Get(); }, "RTML.Request.Schedule"},
      {[] { RTML().Contact.Get(); }, "Contact"},
      {[] { Picture().count.Get(); }, "RTML.Request.Target.Picture.count attribute"},
      {[] { Correction().zero.Get(); }, "RTML.Request.Correction's zero attribute"},
      {[] { TimeRange().Latest.Get(); }, "RTML.Request.Schedule.TimeRange.Latest"},
      {[] { Contact().Email.Get(); }, "RTML.Contact.Email"},
  };
  for (const auto& c : cases) {
    const Failure failure = Catch(c.get);
    EXPECT_EQ(failure.code, kErrNotSet) << c.name;
    EXPECT_EQ(
        failure.description,
        std::string(c.name) + " property has not been set, or item was not present in input RTML.");
  }
}

TEST(RtmlModel, PropertiesRememberWhetherTheyWereSet) {
  Picture picture;
  EXPECT_FALSE(picture.ExposureTime.IsSet());
  picture.ExposureTime.Set(0);
  EXPECT_TRUE(picture.ExposureTime.IsSet());
  EXPECT_EQ(picture.ExposureTime.Get(), 0.0f);
  picture.Filter.Set("");
  EXPECT_TRUE(picture.Filter.IsSet());
}

TEST(RtmlModel, CollectionsAreOneBasedAndStartEmpty) {
  Request request;
  EXPECT_EQ(request.Targets.Count(), 0);
  auto first = std::make_shared<Target>();
  auto second = std::make_shared<Target>();
  request.Targets.Add(first);
  request.Targets.Add(second);
  request.Targets.Add(first);  // the same object twice is two references
  EXPECT_EQ(request.Targets.Count(), 3);
  EXPECT_EQ(request.Targets.Item(1), first);
  EXPECT_EQ(request.Targets.Item(2), second);
  for (int bad : {0, 4, -1}) {
    const Failure failure = Catch([&] { request.Targets.Item(bad); });
    EXPECT_EQ(failure.code, kErrRange);
    EXPECT_EQ(failure.description,
              "RTML.Request.Targets item " + std::to_string(bad) + " is out of range.");
  }
  EXPECT_EQ(Catch([&] { request.Targets.Add(nullptr); }).code, kErrRange);
  EXPECT_EQ(request.Targets.Count(), 3);
}

TEST(RtmlModel, ObjectPropertiesHoldTheCallersObject) {
  Request request;
  auto schedule = std::make_shared<Schedule>();
  request.Schedule.Set(schedule);
  schedule->Priority.Set(3);  // a change after assignment is seen through the request
  EXPECT_EQ(request.Schedule.Get()->Priority.Get(), 3);

  Target target;
  const Failure failure = Catch([&] { target.Coordinates.Set(nullptr); });
  EXPECT_EQ(failure.code, kErrRange);
  EXPECT_EQ(failure.description, "RTML.Request.Target.Coordinates must refer to an object.");
  EXPECT_FALSE(target.Coordinates.IsSet());
}

TEST(RtmlModel, TextsXmlCannotHoldAreRefusedOnSet) {
  for (const char* bad : {"a\x01z", "\xC3", "\xED\xA0\x80", "\xEF\xBF\xBF"}) {
    Contact contact;
    const Failure failure = Catch([&] { contact.User.Set(bad); });
    EXPECT_EQ(failure.code, kErrRange);
    EXPECT_TRUE(failure.description.starts_with("RTML.Contact.User ")) << failure.description;
    EXPECT_FALSE(contact.User.IsSet());
  }
  Contact contact;
  contact.User.Set("tab\there\r\nand \xCE\xA9");
  EXPECT_EQ(contact.User.Get(), "tab\there\r\nand \xCE\xA9");
}

TEST(RtmlModel, DateTimesMustBeCalendarDates) {
  TimeRange range;
  const DateTime good{2024, 2, 29, 23, 59, 59};
  range.Earliest.Set(good);
  for (const DateTime bad : {DateTime{2023, 2, 29, 0, 0, 0}, DateTime{2024, 13, 1, 0, 0, 0},
                             DateTime{2024, 1, 1, 24, 0, 0}, DateTime{0, 1, 1, 0, 0, 0},
                             DateTime{10000, 1, 1, 0, 0, 0}}) {
    const Failure failure = Catch([&] { range.Earliest.Set(bad); });
    EXPECT_EQ(failure.code, kErrRange);
    EXPECT_EQ(failure.description, "RTML.Request.Schedule.TimeRange.Earliest is out of range.");
  }
  EXPECT_EQ(range.Earliest.Get(), good);
}

}  // namespace
}  // namespace korvo::rtml
