#include "platform/automation/bus_error.h"

#include <gtest/gtest.h>

namespace korvo {
namespace {

TEST(BusError, RoundTripsCodeSourceAndDescription) {
  struct Case {
    std::int32_t code;
    const char* source;
    const char* description;
    const char* name;
    const char* message;
  } const cases[] = {
      {static_cast<std::int32_t>(0x800A8B10u), "Korvo Planner", "Index out of bounds",
       "Korvo.AutomationError.E800A8B10", "Korvo Planner: Index out of bounds"},
      {kObjectError + 257, "Tabbrin", "Bad value: 3", "Korvo.AutomationError.E80040101",
       "Tabbrin: Bad value: 3"},
      {0, "", "", "Korvo.AutomationError.E00000000", ": "},
      {-1, "a: b\\c", "x", "Korvo.AutomationError.EFFFFFFFF", "a\\: b\\\\c: x"},
      {42, "trailing\\", ": starts with the separator", "Korvo.AutomationError.E0000002A",
       "trailing\\\\: : starts with the separator"},
  };
  for (const auto& c : cases) {
    const BusError bus = ToBusError(AutomationError(c.code, c.source, c.description));
    EXPECT_EQ(bus.Name, c.name);
    EXPECT_EQ(bus.Message, c.message);
    const auto back = FromBusError(bus.Name, bus.Message);
    ASSERT_TRUE(back.has_value()) << c.name;
    EXPECT_EQ(back->Code(), c.code);
    EXPECT_EQ(back->Source(), c.source);
    EXPECT_EQ(back->Description(), c.description);
  }
}

TEST(BusError, OtherErrorsAreNotAutomationErrors) {
  for (const char* name :
       {"org.freedesktop.DBus.Error.ServiceUnknown", "Korvo.AutomationError.E800A8B1",
        "Korvo.AutomationError.E800a8b10", "Korvo.AutomationError.E800A8B10X",
        "Korvo.AutomationError.G800A8B10", ""}) {
    EXPECT_FALSE(FromBusError(name, "Korvo Planner: x").has_value()) << name;
  }
  // Our name with a message of another form: all of it is the description.
  const auto bare = FromBusError("Korvo.AutomationError.E80040000", "no separator here");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->Code(), kObjectError);
  EXPECT_EQ(bare->Source(), "");
  EXPECT_EQ(bare->Description(), "no separator here");
}

TEST(BusError, DescribedForPeople) {
  EXPECT_EQ(
      DescribeBusError("Korvo.AutomationError.E800A8B10", "Korvo Planner: Index out of bounds"),
      "Korvo Planner: Index out of bounds");
  EXPECT_EQ(DescribeBusError("Korvo.AutomationError.E80040000", "bare"), "bare");
  EXPECT_EQ(DescribeBusError("org.freedesktop.DBus.Error.ServiceUnknown", "gone"),
            "org.freedesktop.DBus.Error.ServiceUnknown: gone");
}

}  // namespace
}  // namespace korvo
