// RTML text: writing, the self-check, reading, and the built-in schema against hand-written
// documents.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/xml/xml.h"
#include "rtml/rtml.h"
#include "rtml/tests/test_support.h"

namespace korvo::rtml {
namespace {

const std::filesystem::path kData = TEST_DATA_DIR;
const std::string kSchemaFile =
    (std::filesystem::path(TEST_DATA_DIR) / ".." / ".." / "schema" / "rtml.xsd").string();

using testing::Catch;
using testing::Failure;
using testing::OnFreshThread;

// A small document the built-in schema accepts (version 2.3).
std::shared_ptr<Request> ValidRequest(const std::string& id) {
  auto request = std::make_shared<Request>();
  request->ID.Set(id);
  request->UserName.Set("ada");
  auto target = std::make_shared<Target>();
  target->Name.Set("M 51");
  auto coordinates = std::make_shared<Coordinates>();
  coordinates->RightAscension.Set(352.5);
  coordinates->Declination.Set(47.195);
  target->Coordinates.Set(coordinates);
  auto picture = std::make_shared<Picture>();
  picture->Name.Set("R filter");
  picture->ExposureTime.Set(120);
  target->Pictures.Add(picture);
  request->Targets.Add(target);
  return request;
}

void FillValid(RTML& rtml) {
  rtml.SetVersion("2.3");
  auto contact = std::make_shared<Contact>();
  contact->User.Set("Ada");
  contact->Email.Set("ada@example.org");
  rtml.Contact.Set(contact);
  rtml.Requests.Add(ValidRequest("first"));
}

// Every property of every class set (2.3), which no schema accepts because of the either-or
// groups; it is written and read without a schema.
void FillEverything(RTML& rtml) {
  rtml.SetVersion("2.3");
  auto contact = std::make_shared<Contact>();
  contact->User.Set("Ada \xC3\xA9 \xCE\xA9");
  contact->Email.Set("ada@example.org");
  contact->Organization.Set("Hill & <Top> \"Observatory\"");
  rtml.Contact.Set(contact);

  auto request = std::make_shared<Request>();
  request->bestefforts.Set(true);
  request->ID.Set("r1");
  request->UserName.Set("ada");
  request->Observers.Set("Ada, Ben");
  request->Description.Set("line one\nline two");
  request->Reason.Set("   ");  // white space only stays as it is
  request->Project.Set("Galaxies");
  auto schedule = std::make_shared<Schedule>();
  schedule->Extinct.Set(0.2f);
  schedule->Seeing.Set(2.5f);
  schedule->Airmass.Set(2);
  auto airmass = std::make_shared<AirmassRange>();
  airmass->Minimum.Set(1);
  airmass->Maximum.Set(2.5f);
  schedule->AirmassRange.Set(airmass);
  schedule->Horizon.Set(30);
  auto hourAngle = std::make_shared<HourAngleRange>();
  hourAngle->East.Set(-3);
  hourAngle->West.Set(3.25f);
  schedule->HourAngleRange.Set(hourAngle);
  schedule->SkyCondition.Set(rtmlSkyFair);
  auto moon = std::make_shared<Moon>();
  moon->Phase.Set(0.5f);
  moon->Distance.Set(15);
  moon->Width.Set(6);
  moon->Down.Set(false);
  schedule->Moon.Set(moon);
  auto times = std::make_shared<TimeRange>();
  times->Earliest.Set({2026, 12, 6, 20, 0, 0});
  times->Latest.Set({2026, 12, 7, 5, 30, 9});
  schedule->TimeRange.Set(times);
  schedule->Priority.Set(-5);
  request->Schedule.Set(schedule);
  request->Telescope.Set("T1");
  request->TimeStamp.Set({2026, 1, 2, 3, 4, 5});

  auto target = std::make_shared<Target>();
  target->timefromprev.Set(1.5f);
  target->tolfromprev.Set(0.25f);
  target->count.Set(2);
  target->interval.Set(0);
  target->tolerance.Set(0);
  target->autofocus.Set(true);
  target->ID.Set("t1");
  target->Name.Set("M 51");
  target->Description.Set("Whirlpool");
  auto coordinates = std::make_shared<Coordinates>();
  coordinates->RightAscension.Set(202.469575);
  coordinates->Declination.Set(-47.195258);
  coordinates->DateTime.Set({2000, 1, 1, 12, 0, 0});
  target->Coordinates.Set(coordinates);
  target->Planet.Set("Mars");
  target->OrbitalElements.Set("a=2.7");
  target->PositionAngle.Set(359.9f);
  auto picture = std::make_shared<Picture>();
  picture->count.Set(3);
  picture->autostack.Set(false);
  picture->Name.Set("R filter");
  picture->Description.Set("red");
  picture->ExposureTime.Set(120);
  picture->LimitingMagnitude.Set(18.5f);
  picture->Binning.Set(2);
  picture->Filter.Set("R");
  picture->Dither.Set(999);
  picture->RaOffset.Set(-1.5f);
  picture->DecOffset.Set(10);
  target->Pictures.Add(picture);
  target->Pictures.Add(std::make_shared<Picture>());
  request->Targets.Add(target);

  auto correction = std::make_shared<Correction>();
  correction->crPix.Set(true);
  correction->dark.Set(false);
  correction->dome.Set(true);
  correction->fixPix.Set(false);
  correction->flat.Set(true);
  correction->fringe.Set(false);
  correction->zero.Set(true);
  request->Correction.Set(correction);
  rtml.Requests.Add(request);
}

// Two trees hold the same set properties with the same values, object by object.
void ExpectSameTree(const Element& a, const Element& b, const std::string& where) {
  ASSERT_EQ(a.Properties().size(), b.Properties().size()) << where;
  for (std::size_t i = 0; i < a.Properties().size(); ++i) {
    const detail::PropertyBase* pa = a.Properties()[i];
    const detail::PropertyBase* pb = b.Properties()[i];
    const std::string name = where + "/" + std::string(pa->Info().name);
    switch (pa->Info().kind) {
      case detail::Kind::Attribute:
      case detail::Kind::Element:
        ASSERT_EQ(pa->IsSet(), pb->IsSet()) << name;
        if (pa->IsSet()) {
          EXPECT_EQ(static_cast<const detail::ValueBase*>(pa)->Text(),
                    static_cast<const detail::ValueBase*>(pb)->Text())
              << name;
        }
        break;
      case detail::Kind::Object:
        ASSERT_EQ(pa->IsSet(), pb->IsSet()) << name;
        if (pa->IsSet()) {
          ExpectSameTree(*static_cast<const detail::ObjectBase*>(pa)->Object(),
                         *static_cast<const detail::ObjectBase*>(pb)->Object(), name);
        }
        break;
      case detail::Kind::Collection: {
        const auto& ia = static_cast<const detail::CollectionBase*>(pa)->Items();
        const auto& ib = static_cast<const detail::CollectionBase*>(pb)->Items();
        ASSERT_EQ(ia.size(), ib.size()) << name;
        for (std::size_t j = 0; j < ia.size(); ++j) {
          ExpectSameTree(*ia[j], *ib[j], name + "[" + std::to_string(j + 1) + "]");
        }
        break;
      }
    }
  }
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(RtmlWrite, EveryPropertySurvivesAWriteReadRoundTrip) {
  OnFreshThread([] {
    RTML original;
    FillEverything(original);
    for (const bool formatted : {false, true}) {
      const std::string text = original.XML("included", formatted);
      RTML copy;
      copy.AttachXMLText(text, "included");
      ExpectSameTree(original, copy, "RTML");
      EXPECT_EQ(copy.XML("included", formatted), text);
      // Spot checks of typed values after the trip.
      const auto request = copy.Requests.Item(1);
      EXPECT_EQ(copy.Contact.Get()->User.Get(), "Ada \xC3\xA9 \xCE\xA9");
      EXPECT_EQ(request->Description.Get(), "line one\nline two");
      EXPECT_EQ(request->Schedule.Get()->Priority.Get(), -5);
      EXPECT_EQ(request->Schedule.Get()->SkyCondition.Get(), rtmlSkyFair);
      EXPECT_EQ(request->Schedule.Get()->TimeRange.Get()->Latest.Get(),
                (DateTime{2026, 12, 7, 5, 30, 9}));
      const auto target = request->Targets.Item(1);
      EXPECT_EQ(target->Coordinates.Get()->RightAscension.Get(), 202.469575);
      EXPECT_EQ(target->Pictures.Item(1)->Dither.Get(), 999.0f);
      EXPECT_FALSE(target->Pictures.Item(2)->Name.IsSet());
      EXPECT_TRUE(request->Correction.Get()->zero.Get());
    }
  });
}

TEST(RtmlWrite, TextIsIso88591WithTheDeclarationAndCrLf) {
  OnFreshThread([] {
    RTML rtml;
    FillEverything(rtml);
    const std::string text = rtml.XML("included", false);
    EXPECT_TRUE(
        text.starts_with("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                         "<RTML version=\"2.3\"><Contact><User>Ada \xE9 &#937;</User>"))
        << text.substr(0, 200);
    EXPECT_NE(text.find("<Organization>Hill &amp; &lt;Top&gt; \"Observatory\"</Organization>"),
              std::string::npos);
    // Property-table order inside an element, attributes in table order.
    EXPECT_NE(text.find("<Target timefromprev=\"1.5\" tolfromprev=\"0.25\" count=\"2\" "
                        "interval=\"0\" tolerance=\"0\" autofocus=\"true\"><ID>t1</ID>"
                        "<Name>M 51</Name><Description>Whirlpool</Description><Coordinates>"),
              std::string::npos);
    EXPECT_LT(text.find("</Coordinates>"), text.find("<Planet>"));
    EXPECT_LT(text.find("<Planet>"), text.find("<OrbitalElements>"));
    EXPECT_NE(text.find("<Correction crPix=\"true\" dark=\"false\" dome=\"true\" "
                        "fixPix=\"false\" flat=\"true\" fringe=\"false\" zero=\"true\"/>"),
              std::string::npos);
    EXPECT_EQ(CountOf(text, "\r\n"), 1);
  });
}

TEST(RtmlWrite, FormattedTextStartsWithTheDeclarationAndIndentedLines) {
  OnFreshThread([] {
    RTML rtml;
    FillValid(rtml);
    const std::string text = rtml.XML("", true);
    EXPECT_TRUE(
        text.starts_with("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                         "<RTML version=\"2.3\">\r\n"
                         "  <Contact>\r\n"
                         "    <User>Ada</User>\r\n"))
        << text.substr(0, 200);
    EXPECT_EQ(CountOf(text, "<?xml"), 1);
    EXPECT_EQ(CountOf(text, "\n"), CountOf(text, "\r\n"));
    EXPECT_TRUE(text.ends_with("</RTML>"));
  });
}

TEST(RtmlWrite, FormattedTextIsWhatAnIndentingIdentityTransformWrites) {
  OnFreshThread([] {
    RTML rtml;
    FillEverything(rtml);
    xml::Document plain;
    ASSERT_TRUE(plain.LoadString(rtml.XML("included", false)));
    xml::Document copy = plain.Transform(xml::Stylesheet::IdentityIndent("ISO-8859-1"));
    std::string expected = copy.Serialize(true);
    expected.erase(0, expected.find("?>") + 3);  // libxml2's own declaration line
    std::string crlf;
    for (char c : expected) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    crlf.erase(crlf.size() - 2);  // the final line end
    EXPECT_EQ(rtml.XML("included", true),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n" + crlf);
  });
}

TEST(RtmlWrite, EmptyCorrectionIsOneEmptyElementTag) {
  OnFreshThread([] {
    RTML rtml;
    FillValid(rtml);
    rtml.Requests.Item(1)->Correction.Set(std::make_shared<Correction>());
    EXPECT_NE(rtml.XML("", true).find("    <Correction/>\r\n  </Request>"), std::string::npos);
  });
}

TEST(RtmlWrite, ValueTexts) {
  const struct {
    std::function<void(Picture&)> set;
    const char* expected;
  } cases[] = {
      {[](Picture& p) { p.ExposureTime.Set(0.1f); }, "<ExposureTime>0.1</ExposureTime>"},
      {[](Picture& p) { p.ExposureTime.Set(1.0f / 3); }, "<ExposureTime>0.3333333</ExposureTime>"},
      {[](Picture& p) { p.ExposureTime.Set(123456789.0f); },
       "<ExposureTime>123456800</ExposureTime>"},
      {[](Picture& p) { p.ExposureTime.Set(0.00001f); }, "<ExposureTime>0.00001</ExposureTime>"},
      {[](Picture& p) { p.ExposureTime.Set(-2.5f); }, "<ExposureTime>-2.5</ExposureTime>"},
      {[](Picture& p) { p.ExposureTime.Set(std::numeric_limits<float>::infinity()); },
       "<ExposureTime>INF</ExposureTime>"},
      {[](Picture& p) { p.Binning.Set(16); }, "<Binning>16</Binning>"},
      {[](Picture& p) { p.count.Set(-7); }, "<Picture count=\"-7\""},
      {[](Picture& p) { p.autostack.Set(false); }, "<Picture autostack=\"false\""},
  };
  OnFreshThread([&] {
    for (const auto& c : cases) {
      RTML rtml;
      rtml.SetVersion("2.3");
      auto request = std::make_shared<Request>();
      auto target = std::make_shared<Target>();
      auto picture = std::make_shared<Picture>();
      c.set(*picture);
      target->Pictures.Add(picture);
      request->Targets.Add(target);
      rtml.Requests.Add(request);
      const std::string text = rtml.XML("included", false);
      EXPECT_NE(text.find(c.expected), std::string::npos) << c.expected << "\n" << text;
    }
    // Doubles carry 15 significant digits, date-times no fraction and no zone.
    RTML rtml;
    auto request = std::make_shared<Request>();
    request->TimeStamp.Set({987, 3, 4, 5, 6, 7});
    auto target = std::make_shared<Target>();
    auto coordinates = std::make_shared<Coordinates>();
    coordinates->RightAscension.Set(0.1 + 0.2);
    coordinates->Declination.Set(-1e-7);
    target->Coordinates.Set(coordinates);
    request->Targets.Add(target);
    rtml.Requests.Add(request);
    const std::string text = rtml.XML("included", false);
    EXPECT_NE(text.find("<TimeStamp>0987-03-04T05:06:07</TimeStamp>"), std::string::npos);
    EXPECT_NE(text.find("<RightAscension>0.3</RightAscension>"), std::string::npos);
    EXPECT_NE(text.find("<Declination>-0.0000001</Declination>"), std::string::npos);
  });
}

// The parts of FillValid's document that hold values with an exclusive upper bound.
struct BoundedParts {
  std::shared_ptr<Target> target;
  std::shared_ptr<Coordinates> coordinates;
  std::shared_ptr<HourAngleRange> hourAngle;
};

BoundedParts PartsOf(const RTML& rtml) {
  const auto request = rtml.Requests.Item(1);
  const auto target = request->Targets.Item(1);
  return {target, target->Coordinates.Get(), request->Schedule.Get()->HourAngleRange.Get()};
}

TEST(RtmlWrite, ValuesJustUnderAnExclusiveBoundAreWrittenUnderIt) {
  // Rounded to the nearest 15 (double) or 7 (single) significant digits, each of these would be
  // written as the bound itself, which neither the schema nor the reader takes.
  const struct {
    std::function<void(const BoundedParts&)> set;
    std::function<double(const BoundedParts&)> get;
    double bound;
    const char* expected;
  } cases[] = {
      {[](const BoundedParts& p) { p.coordinates->RightAscension.Set(359.9999999999999); },
       [](const BoundedParts& p) { return p.coordinates->RightAscension.Get(); }, 360,
       "<RightAscension>359.999999999999</RightAscension>"},
      {[](const BoundedParts& p) { p.coordinates->RightAscension.Set(std::nextafter(360.0, 0.0)); },
       [](const BoundedParts& p) { return p.coordinates->RightAscension.Get(); }, 360,
       "<RightAscension>359.999999999999</RightAscension>"},
      {[](const BoundedParts& p) { p.target->PositionAngle.Set(std::nextafter(360.0f, 0.0f)); },
       [](const BoundedParts& p) { return p.target->PositionAngle.Get(); }, 360,
       "<PositionAngle>359.9999</PositionAngle>"},
      {[](const BoundedParts& p) { p.hourAngle->East.Set(std::nextafter(24.0f, 0.0f)); },
       [](const BoundedParts& p) { return p.hourAngle->East.Get(); }, 24, "<East>23.99999</East>"},
      {[](const BoundedParts& p) { p.hourAngle->West.Set(23.999996f); },
       [](const BoundedParts& p) { return p.hourAngle->West.Get(); }, 24, "<West>23.99999</West>"},
      // Below the bound's last digit the text is rounded as usual.
      {[](const BoundedParts& p) { p.hourAngle->West.Set(23.99994f); },
       [](const BoundedParts& p) { return p.hourAngle->West.Get(); }, 24, "<West>23.99994</West>"},
  };
  for (const auto& c : cases) {
    OnFreshThread([&] {
      RTML rtml;
      FillValid(rtml);
      auto schedule = std::make_shared<Schedule>();
      auto hourAngle = std::make_shared<HourAngleRange>();
      hourAngle->East.Set(-1);
      hourAngle->West.Set(1);
      schedule->HourAngleRange.Set(hourAngle);
      rtml.Requests.Item(1)->Schedule.Set(schedule);
      c.set(PartsOf(rtml));
      std::string text;
      const Failure failure = Catch([&] { text = rtml.XML("", false); });
      ASSERT_EQ(failure.code, 0) << c.expected << "\n" << failure.description;
      EXPECT_NE(text.find(c.expected), std::string::npos) << c.expected << "\n" << text;
      RTML copy;
      copy.AttachXMLText(text, "");
      EXPECT_LT(c.get(PartsOf(copy)), c.bound) << c.expected;
      EXPECT_EQ(copy.XML("", false), text);
    });
  }
}

TEST(RtmlWrite, Rtml21DocumentsPassTheBuiltInCheck) {
  OnFreshThread([] {
    RTML rtml;
    rtml.SetVersion("2.1");
    auto contact = std::make_shared<Contact>();
    contact->User.Set("Ben");
    contact->Email.Set("ben@example.org");
    rtml.Contact.Set(contact);
    auto request = std::make_shared<Request>();
    request->ID.Set("NGC 7000");
    request->UserName.Set("ben");
    auto target = std::make_shared<Target>();
    target->Name.Set("NGC 7000");
    auto coordinates = std::make_shared<Coordinates>();
    coordinates->RightAscension.Set(314.75);
    coordinates->Declination.Set(44.33);
    target->Coordinates.Set(coordinates);
    auto picture = std::make_shared<Picture>();
    EXPECT_EQ(Catch([&] { picture->Name.Set("Ha"); }).code, kErrNeeds22);
    picture->ExposureTime.Set(300);
    picture->Filter.Set("Ha");
    target->Pictures.Add(picture);
    request->Targets.Add(target);
    rtml.Requests.Add(request);
    for (const bool formatted : {false, true}) {
      std::string text;
      const Failure failure = Catch([&] { text = rtml.XML("", formatted); });
      ASSERT_EQ(failure.code, 0) << failure.description;
      RTML copy;
      copy.AttachXMLText(text, "");
      EXPECT_EQ(CurrentVersion(), 2.1f);
      ExpectSameTree(rtml, copy, "RTML");
    }
  });
}

TEST(RtmlWrite, SkyConditionOutsideOneToFourIsLeftOut) {
  OnFreshThread([] {
    RTML rtml;
    FillValid(rtml);
    auto schedule = std::make_shared<Schedule>();
    schedule->SkyCondition.Set(static_cast<SkyConditionValue>(7));
    rtml.Requests.Item(1)->Schedule.Set(schedule);
    EXPECT_NE(rtml.XML("", false).find("<Schedule/>"), std::string::npos);
    schedule->SkyCondition.Set(rtmlSkyExcellent);
    EXPECT_NE(rtml.XML("", false).find("<SkyCondition>Excellent</SkyCondition>"),
              std::string::npos);
  });
}

TEST(RtmlWrite, SelfCheckRejectsWhatBreaksTheSchema) {
  OnFreshThread([] {
    // A contact but no request.
    RTML contactOnly;
    contactOnly.SetVersion("2.3");
    auto contact = std::make_shared<Contact>();
    contact->User.Set("Ada");
    contact->Email.Set("ada@example.org");
    contactOnly.Contact.Set(contact);
    Failure failure = Catch([&] { (void)contactOnly.XML("", false); });
    EXPECT_EQ(failure.code, kErrNotSet);
    EXPECT_TRUE(failure.description.starts_with("XML is invalid at line 2\r\nReason: "))
        << failure.description;
    EXPECT_NE(failure.description.find("\r\nOffending text: <RTML"), std::string::npos)
        << failure.description;

    // Coordinates and a planet: written in that order, then refused.
    RTML both;
    FillValid(both);
    both.Requests.Item(1)->Targets.Item(1)->Planet.Set("Mars");
    const std::string unchecked = both.XML("included", false);
    EXPECT_LT(unchecked.find("</Coordinates>"), unchecked.find("<Planet>Mars</Planet>"));
    failure = Catch([&] { (void)both.XML("", true); });
    EXPECT_EQ(failure.code, kErrNotSet);
    EXPECT_TRUE(failure.description.starts_with("XML is invalid at line ")) << failure.description;
    EXPECT_NE(failure.description.find("Planet"), std::string::npos);
  });
}

TEST(RtmlWrite, VersionNeverSetFailsTheSchema) {
  // The request is built where the version allows it and written on a thread still at 0.
  std::shared_ptr<Request> request;
  OnFreshThread([&] {
    RTML().SetVersion("2.3");
    request = ValidRequest("x");
  });
  OnFreshThread([&] {
    RTML rtml;
    auto contact = std::make_shared<Contact>();
    contact->User.Set("Ada");
    contact->Email.Set("ada@example.org");
    rtml.Contact.Set(contact);
    rtml.Requests.Add(request);
    EXPECT_NE(rtml.XML("included", false).find("<RTML version=\"0\">"), std::string::npos);
    const Failure failure = Catch([&] { (void)rtml.XML("", false); });
    EXPECT_EQ(failure.code, kErrNotSet);
    EXPECT_NE(failure.description.find("version"), std::string::npos) << failure.description;
  });
}

TEST(RtmlWrite, AGivenSchemaIsNamedByTheDocumentAndChecked) {
  OnFreshThread([] {
    RTML rtml;
    FillValid(rtml);
    const std::string text = rtml.XML(kSchemaFile, true);
    EXPECT_NE(text.find("xsi:noNamespaceSchemaLocation=\""), std::string::npos) << text;
    RTML copy;
    copy.AttachXMLText(text, "");  // the built-in schema accepts it too
    EXPECT_EQ(copy.Requests.Count(), 1);
    copy.AttachXML((kData / "valid_full.xml").string(), kSchemaFile);
    EXPECT_EQ(copy.Requests.Count(), 2);
    const Failure broken = Catch(
        [&] { copy.AttachXML((kData / "invalid_moon_phase_and_down.xml").string(), kSchemaFile); });
    EXPECT_EQ(broken.code, kErrNotSet);
    EXPECT_TRUE(broken.description.starts_with("XML is invalid at line 13\r\n"))
        << broken.description;

    const Failure failure = Catch([&] { (void)rtml.XML("/nonexistent/rtml.xsd", false); });
    EXPECT_EQ(failure.code, kErrNotSet);
    EXPECT_TRUE(failure.description.starts_with("The schema /nonexistent/rtml.xsd cannot be used"))
        << failure.description;
  });
}

// Reading -------------------------------------------------------------------------------------

std::string Document(const std::string& version, const std::string& requestBody,
                     const std::string& requestAttributes = "") {
  return "<?xml version=\"1.0\"?>\n<RTML version=\"" + version +
         "\">\n<Contact><User>u</User><Email>e</Email></Contact>\n<Request" + requestAttributes +
         "><ID>r</ID><UserName>u</UserName>" + requestBody + "</Request>\n</RTML>\n";
}

const std::string kPlanetTarget =
    "<Target><Name>Mars</Name><Planet>Mars</Planet>"
    "<Picture><Name>p</Name><ExposureTime>1</ExposureTime></Picture></Target>";

TEST(RtmlRead, HandWrittenDocumentsUnderTheBuiltInSchema) {
  int valid = 0, invalid = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kData)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".xml") continue;
    OnFreshThread([&] {
      RTML rtml;
      const Failure failure = Catch([&] { rtml.AttachXML(entry.path().string(), ""); });
      if (name.starts_with("valid_")) {
        ++valid;
        EXPECT_EQ(failure.code, 0) << name << ": " << failure.description;
        EXPECT_GT(rtml.Requests.Count(), 0) << name;
      } else if (name.starts_with("invalid_")) {
        ++invalid;
        EXPECT_EQ(failure.code, kErrNotSet) << name;
        EXPECT_TRUE(failure.description.starts_with("XML is invalid at line ")) << name;
      }
    });
  }
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0);
}

TEST(RtmlRead, FullFixtureFillsTheTree) {
  OnFreshThread([] {
    RTML rtml;
    rtml.AttachXML((kData / "valid_full.xml").string(), "");
    EXPECT_EQ(CurrentVersion(), 2.3f);
    const auto request = rtml.Requests.Item(1);
    EXPECT_TRUE(request->bestefforts.Get());
    EXPECT_EQ(request->Schedule.Get()->SkyCondition.Get(), rtmlSkyGood);
    EXPECT_EQ(request->Schedule.Get()->Moon.Get()->Width.Get(), 6.0f);
    EXPECT_EQ(request->Schedule.Get()->HourAngleRange.Get()->East.Get(), -3.0f);
    EXPECT_EQ(request->TimeStamp.Get(), (DateTime{2026, 12, 6, 12, 0, 0}));
    const auto target = request->Targets.Item(1);
    EXPECT_EQ(target->count.Get(), 2);
    EXPECT_FALSE(target->autofocus.Get());
    EXPECT_EQ(target->Coordinates.Get()->Declination.Get(), 47.195);
    EXPECT_EQ(target->PositionAngle.Get(), 359.9f);
    const auto picture = target->Pictures.Item(1);
    EXPECT_EQ(picture->count.Get(), 3);
    EXPECT_EQ(picture->Binning.Get(), 2);
    EXPECT_EQ(picture->Filter.Get(), "R");
    EXPECT_FALSE(picture->LimitingMagnitude.IsSet());
    EXPECT_FALSE(request->Correction.Get()->crPix.Get());
    EXPECT_TRUE(request->Correction.Get()->zero.Get());
  });
}

TEST(RtmlRead, LowerCaseRootFailsTheSchemaOrTheRootCheck) {
  const std::string text = "<rtml version=\"2.3\"><Contact/></rtml>";
  OnFreshThread([&] {
    RTML rtml;
    Failure failure = Catch([&] { rtml.AttachXMLText(text, ""); });
    EXPECT_EQ(failure.code, kErrNotSet);
    EXPECT_TRUE(failure.description.starts_with("XML is invalid at line 1\r\n"))
        << failure.description;
    for (const char* none : {"included", "INCLUDED", "Included"}) {
      failure = Catch([&] { rtml.AttachXMLText(text, none); });
      EXPECT_EQ(failure.code, kErrNotSet);
      EXPECT_EQ(failure.description, "The top level node is not RTML");
    }
  });
}

TEST(RtmlRead, MalformedTextNamesLineReasonAndTheTrimmedLine) {
  OnFreshThread([] {
    RTML rtml;
    const Failure failure =
        Catch([&] { rtml.AttachXMLText("<RTML version=\"2.3\">\n    <Contact>\n</RTML>", ""); });
    EXPECT_EQ(failure.code, kErrNotSet);
    EXPECT_TRUE(failure.description.starts_with("XML is invalid at line 3\r\nReason: "))
        << failure.description;
    EXPECT_TRUE(failure.description.ends_with("\r\nOffending text: </RTML>"))
        << failure.description;
  });
}

TEST(RtmlRead, TwoAttachesAccumulateRequests) {
  OnFreshThread([] {
    RTML rtml;
    rtml.AttachXML((kData / "valid_alternatives.xml").string(), "");
    EXPECT_EQ(rtml.Requests.Count(), 2);
    rtml.AttachXML((kData / "valid_full.xml").string(), "");
    ASSERT_EQ(rtml.Requests.Count(), 3);
    EXPECT_EQ(rtml.Requests.Item(1)->ID.Get(), "Planets");
    EXPECT_EQ(rtml.Requests.Item(3)->ID.Get(), "M 51 survey");
  });
}

TEST(RtmlRead, SkyConditionInAnotherCaseIsUnset) {
  OnFreshThread([] {
    RTML rtml;
    rtml.AttachXMLText(
        Document("2.3", "<Schedule><SkyCondition>good</SkyCondition></Schedule>" + kPlanetTarget),
        "included");
    const auto schedule = rtml.Requests.Item(1)->Schedule.Get();
    EXPECT_FALSE(schedule->SkyCondition.IsSet());
    const Failure failure = Catch([&] { schedule->SkyCondition.Get(); });
    EXPECT_EQ(failure.code, kErrNotSet);
    EXPECT_EQ(failure.description,
              "RTML.Request.Schedule.SkyCondition property has not been set, or item was not "
              "present in input RTML.");
  });
}

TEST(RtmlRead, ReadGatesUseTheSlashedPath) {
  const struct {
    const char* version;
    std::string body;
    std::string attributes;
    std::int32_t code;
    const char* message;
  } cases[] = {
      {"2.1",
       "<Target><Name>t</Name><Planet>p</Planet><Picture><Binning>2</Binning></Picture></Target>",
       "", kErrNeeds22, "RTML/Request/Target/Picture/Binning is invalid for RTML 2.1."},
      {"2.1", "<Target><Name>t</Name><Planet>p</Planet><Picture count=\"2\"/></Target>", "",
       kErrNeeds22, "RTML/Request/Target/Picture/count attribute is invalid for RTML 2.1."},
      {"2.1", "<Description>d</Description>", "", kErrNeeds22,
       "RTML.Request.Description is invalid for RTML 2.1."},
      {"2.1", "<Target><Description>d</Description></Target>", "", kErrNeeds22,
       "RTML.Request.Target.Description is invalid for RTML 2.1."},
      {"2.1", "<Schedule><AirmassRange/></Schedule>", "", kErrNeeds22,
       "RTML/Request/Schedule/AirmassRange is invalid for RTML 2.1."},
      {"2.2", "", " bestefforts=\"true\"", kErrNeeds23,
       "RTML/Request/bestefforts attribute is invalid for RTML 2.1 or 2.2."},
      // Set needs 2.3, reading needs 2.2.
      {"2.2", "<Target timefromprev=\"5\" tolfromprev=\"1\"/>", "", 0, ""},
      {"2.1", "<Target timefromprev=\"5\"/>", "", kErrNeeds22,
       "RTML/Request/Target/timefromprev attribute is invalid for RTML 2.1."},
      // PositionAngle has a set gate only.
      {"2.1", "<Target><PositionAngle>10</PositionAngle></Target>", "", 0, ""},
  };
  for (const auto& c : cases) {
    OnFreshThread([&] {
      RTML rtml;
      const Failure failure =
          Catch([&] { rtml.AttachXMLText(Document(c.version, c.body, c.attributes), "included"); });
      EXPECT_EQ(failure.code, c.code) << c.body;
      EXPECT_EQ(failure.description, c.message) << c.body;
    });
  }
  OnFreshThread([] {
    RTML rtml;
    rtml.AttachXMLText(Document("2.2", kPlanetTarget.substr(0, 7) + " timefromprev=\"5\"" +
                                           kPlanetTarget.substr(7)),
                       "");
    EXPECT_EQ(rtml.Requests.Item(1)->Targets.Item(1)->timefromprev.Get(), 5.0f);
  });
}

TEST(RtmlRead, TypedValueRules) {
  const struct {
    std::string body;
    std::string attributes;
    std::int32_t code;
    std::string message;
  } cases[] = {
      {"<Correction zero=\"maybe\"/>", "", kErrRange,
       "RTML data error: zero must be either \"true\" or \" false\""},
      {"<Schedule><Moon><Down>yes</Down></Moon></Schedule>", "", kErrRange,
       "RTML data error: Down must be either \"true\" or \" false\""},
      // Correction and Down take only the two words; the other Booleans also take a number.
      {"<Correction zero=\"TRUE\" dark=\"false\"/>", "", 0, ""},
      {"<Correction zero=\"true\" dark=\"0\"/>", "", kErrRange,
       "RTML data error: dark must be either \"true\" or \" false\""},
      {"<Schedule><Moon><Down>1</Down></Moon></Schedule>", "", kErrRange,
       "RTML data error: Down must be either \"true\" or \" false\""},
      {"<Target autofocus=\"2.5\"><Picture autostack=\"0\"/></Target>", " bestefforts=\"1\"", 0,
       ""},
      {"<Target><Coordinates><RightAscension>10</RightAscension><Declination>91</Declination>"
       "</Coordinates></Target>",
       "", kErrRange, "RTML.Request.Target.Coordinates.Declination is out of range."},
      {"<Target><Coordinates><RightAscension>360</RightAscension></Coordinates></Target>", "",
       kErrRange, "RTML.Request.Target.Coordinates.RightAscension is out of range."},
      {"<Schedule><Priority>200</Priority></Schedule>", "", kErrRange,
       "RTML.Request.Schedule.Priority is out of range."},
      {"<Schedule><Extinct>fog</Extinct></Schedule>", "", kErrRange,
       "RTML data error: Extinct must be a number"},
      {"<Schedule><Extinct>1e39</Extinct></Schedule>", "", kErrRange,
       "RTML.Request.Schedule.Extinct is out of range."},
      {"<Target><Picture><Binning>2.0</Binning></Picture></Target>", "", kErrRange,
       "RTML data error: Binning must be a whole number"},
      {"<TimeStamp>2026-02-30T00:00:00</TimeStamp>", "", kErrRange,
       "RTML data error: TimeStamp must be a date and time (yyyy-mm-ddThh:nn:ss)"},
      {"<Target count=\"x\"/>", "", kErrRange, "RTML data error: count must be a number"},
  };
  for (const auto& c : cases) {
    OnFreshThread([&] {
      RTML rtml;
      const Failure failure =
          Catch([&] { rtml.AttachXMLText(Document("2.3", c.body, c.attributes), "included"); });
      EXPECT_EQ(failure.code, c.code) << c.body;
      EXPECT_EQ(failure.description, c.message) << c.body;
    });
  }
}

TEST(RtmlRead, NumbersAndDateTimesInTheirSchemaForms) {
  OnFreshThread([] {
    RTML rtml;
    rtml.AttachXMLText(Document("2.3",
                                "<Schedule><Extinct> 2.5E-1 </Extinct><Priority>+7</Priority>"
                                "<TimeRange><Earliest>2026-12-31T23:59:59.6Z</Earliest>"
                                "<Latest>2026-03-01T01:30:00+02:00</Latest></TimeRange></Schedule>"
                                "<TimeStamp>2026-01-01T24:00:00</TimeStamp>"
                                "<Target count=\"2.5\" interval=\"INF\"/>"),
                       "included");
    const auto request = rtml.Requests.Item(1);
    const auto schedule = request->Schedule.Get();
    EXPECT_EQ(schedule->Extinct.Get(), 0.25f);
    EXPECT_EQ(schedule->Priority.Get(), 7);
    EXPECT_EQ(schedule->TimeRange.Get()->Earliest.Get(), (DateTime{2027, 1, 1, 0, 0, 0}));
    EXPECT_EQ(schedule->TimeRange.Get()->Latest.Get(), (DateTime{2026, 2, 28, 23, 30, 0}));
    EXPECT_EQ(request->TimeStamp.Get(), (DateTime{2026, 1, 2, 0, 0, 0}));
    EXPECT_EQ(request->Targets.Item(1)->count.Get(), 2);  // halves to even
    EXPECT_TRUE(std::isinf(request->Targets.Item(1)->interval.Get()));
  });
}

TEST(RtmlRead, VersionComesFromTheDocument) {
  OnFreshThread([] {
    RTML rtml;
    rtml.SetVersion("2.1");
    rtml.AttachXMLText(Document("2.30", kPlanetTarget), "");
    EXPECT_EQ(CurrentVersion(), 2.3f);
    EXPECT_EQ(rtml.Version(), "2.3");
  });
  OnFreshThread([] {
    RTML rtml;
    const Failure failure = Catch([&] { rtml.AttachXMLText("<RTML/>", "included"); });
    EXPECT_EQ(failure.code, kErrRange);
    EXPECT_EQ(failure.description, "RTML data error: version attribute is missing");
  });
  OnFreshThread([] {
    // Without a schema any number is taken; it reads back as every single is written.
    RTML rtml;
    rtml.AttachXMLText(Document("2.31234567", kPlanetTarget), "included");
    EXPECT_EQ(rtml.Version(), "2.312346");
  });
}

TEST(RtmlRead, VersionsOtherThanTheThreeAreRefused) {
  // Under the schema the message lists the versions as they are written.
  OnFreshThread([] {
    RTML rtml;
    const Failure failure =
        Catch([&] { rtml.AttachXML((kData / "invalid_version_2_4.xml").string(), ""); });
    EXPECT_EQ(failure.code, kErrNotSet);
    EXPECT_NE(failure.description.find("{'2.1', '2.2', '2.3'}"), std::string::npos)
        << failure.description;
  });
  // Without a schema any number a single can hold is taken; a larger one is refused before it is
  // converted.
  for (const char* version : {"1e300", "-1e300", "3.5e38"}) {
    OnFreshThread([&] {
      RTML rtml;
      const Failure failure =
          Catch([&] { rtml.AttachXMLText(Document(version, kPlanetTarget), "included"); });
      EXPECT_EQ(failure.code, kErrRange) << version;
      EXPECT_EQ(failure.description, "Version is out of range.") << version;
      EXPECT_EQ(CurrentVersion(), 0.0f) << version;
      EXPECT_EQ(rtml.Requests.Count(), 0) << version;
    });
  }
}

TEST(RtmlRead, AFailureKeepsWhatWasReadBefore) {
  OnFreshThread([] {
    RTML rtml;
    const std::string text =
        "<RTML version=\"2.3\"><Contact><User>u</User></Contact>"
        "<Request><ID>good</ID></Request>"
        "<Request><ID>bad</ID><Schedule><Priority>x</Priority></Schedule></Request></RTML>";
    EXPECT_EQ(Catch([&] { rtml.AttachXMLText(text, "included"); }).code, kErrRange);
    EXPECT_EQ(rtml.Contact.Get()->User.Get(), "u");
    ASSERT_EQ(rtml.Requests.Count(), 1);
    EXPECT_EQ(rtml.Requests.Item(1)->ID.Get(), "good");
  });
}

TEST(RtmlRead, NothingOutsideTheSourceIsLoaded) {
  // An external entity naming a local file is neither fetched nor expanded.
  const std::filesystem::path secret =
      std::filesystem::temp_directory_path() / "rtml_test_secret.txt";
  std::ofstream(secret) << "SECRET";
  const std::string text = "<!DOCTYPE RTML [<!ENTITY x SYSTEM \"file://" + secret.string() +
                           "\">]>\n<RTML version=\"2.3\"><Contact><User>a&x;b</User>"
                           "<Email>e</Email></Contact></RTML>";
  OnFreshThread([&] {
    RTML rtml;
    const Failure failure = Catch([&] { rtml.AttachXMLText(text, "included"); });
    if (failure.code == 0) {
      EXPECT_EQ(rtml.Contact.Get()->User.Get().find("SECRET"), std::string::npos);
    } else {
      EXPECT_EQ(failure.code, kErrNotSet);
    }
  });
  std::filesystem::remove(secret);
}

TEST(RtmlRead, MissingOrEmptySourceIsReportedAsInvalidXml) {
  for (const std::string& source : {(kData / "no_such_file.xml").string(), std::string()}) {
    OnFreshThread([&] {
      RTML rtml;
      const Failure failure = Catch([&] { rtml.AttachXML(source, ""); });
      EXPECT_EQ(failure.code, kErrNotSet) << source;
      EXPECT_TRUE(failure.description.starts_with("XML is invalid at line "))
          << failure.description;
    });
  }
}

}  // namespace
}  // namespace korvo::rtml
