// The property table: every class, its properties in the order they are written, their gates
// and range checks. Member declarations in rtml.h follow the same order.

#include <string>
#include <utility>

#include "platform/text/number.h"
#include "rtml/internal.h"
#include "rtml/rtml.h"

namespace korvo::rtml {

namespace {

using detail::ClassInfo;
using detail::Kind;
using detail::PropertyInfo;
using detail::Range;

constexpr float k22 = 2.2f;
constexpr float k23 = 2.3f;

constexpr Kind kAttr = Kind::Attribute;
constexpr Kind kElem = Kind::Element;
constexpr Kind kObj = Kind::Object;
constexpr Kind kColl = Kind::Collection;

namespace rtml_ {
constexpr ClassInfo kClass{"RTML", ""};
constexpr PropertyInfo Contact{&kClass, "Contact", kObj};
constexpr PropertyInfo Requests{&kClass, "Requests", kColl, 0, 0, Range::None, "Request"};
}  // namespace rtml_

namespace contact {
constexpr ClassInfo kClass{"Contact", "RTML.Contact."};
constexpr PropertyInfo User{&kClass, "User", kElem};
constexpr PropertyInfo Email{&kClass, "Email", kElem};
constexpr PropertyInfo Organization{&kClass, "Organization", kElem};
}  // namespace contact

namespace request {
constexpr ClassInfo kClass{"Request", "RTML.Request."};
constexpr PropertyInfo bestefforts{&kClass, "bestefforts", kAttr, k23, k23};
constexpr PropertyInfo ID{&kClass, "ID", kElem};
constexpr PropertyInfo UserName{&kClass, "UserName", kElem};
constexpr PropertyInfo Observers{&kClass, "Observers", kElem};
constexpr PropertyInfo Description{.owner = &kClass,
                                   .name = "Description",
                                   .kind = kElem,
                                   .setGate = k22,
                                   .readGate = k22,
                                   .dottedReadName = true};
constexpr PropertyInfo Reason{&kClass, "Reason", kElem};
constexpr PropertyInfo Project{&kClass, "Project", kElem};
constexpr PropertyInfo Schedule{&kClass, "Schedule", kObj};
constexpr PropertyInfo Telescope{&kClass, "Telescope", kElem};
constexpr PropertyInfo TimeStamp{&kClass, "TimeStamp", kElem};
constexpr PropertyInfo Targets{&kClass, "Targets", kColl, 0, 0, Range::None, "Target"};
constexpr PropertyInfo Correction{&kClass, "Correction", kObj};
}  // namespace request

namespace schedule {
constexpr ClassInfo kClass{"Schedule", "RTML.Request.Schedule."};
constexpr PropertyInfo Extinct{&kClass, "Extinct", kElem};
constexpr PropertyInfo Seeing{&kClass, "Seeing", kElem, k22, k22};
constexpr PropertyInfo Airmass{&kClass, "Airmass", kElem};
constexpr PropertyInfo AirmassRange{&kClass, "AirmassRange", kObj, k22, k22};
constexpr PropertyInfo Horizon{&kClass, "Horizon", kElem, k22, k22};
constexpr PropertyInfo HourAngleRange{&kClass, "HourAngleRange", kObj, k22, k22};
constexpr PropertyInfo SkyCondition{&kClass, "SkyCondition", kElem, k22, k22};
constexpr PropertyInfo Moon{&kClass, "Moon", kObj};
constexpr PropertyInfo TimeRange{&kClass, "TimeRange", kObj};
constexpr PropertyInfo Priority{
    .owner = &kClass, .name = "Priority", .kind = kElem, .byteValue = true};
}  // namespace schedule

namespace moon {
constexpr ClassInfo kClass{"Moon", "RTML.Request.Schedule.Moon."};
constexpr PropertyInfo Phase{&kClass, "Phase", kElem};
constexpr PropertyInfo Distance{&kClass, "Distance", kElem};
constexpr PropertyInfo Width{&kClass, "Width", kElem};
constexpr PropertyInfo Down{.owner = &kClass,
                            .name = "Down",
                            .kind = kElem,
                            .setGate = k22,
                            .readGate = k22,
                            .strictBoolean = true};
}  // namespace moon

namespace airmass_range {
constexpr ClassInfo kClass{"AirmassRange", "RTML.Request.Schedule.AirmassRange."};
constexpr PropertyInfo Minimum{&kClass, "Minimum", kElem};
constexpr PropertyInfo Maximum{&kClass, "Maximum", kElem};
}  // namespace airmass_range

namespace hour_angle_range {
constexpr ClassInfo kClass{"HourAngleRange", "RTML.Request.Schedule.HourAngleRange."};
constexpr PropertyInfo East{.owner = &kClass, .name = "East", .kind = kElem, .exclusiveMax = 24};
constexpr PropertyInfo West{.owner = &kClass, .name = "West", .kind = kElem, .exclusiveMax = 24};
}  // namespace hour_angle_range

namespace time_range {
constexpr ClassInfo kClass{"TimeRange", "RTML.Request.Schedule.TimeRange."};
constexpr PropertyInfo Earliest{&kClass, "Earliest", kElem};
constexpr PropertyInfo Latest{&kClass, "Latest", kElem};
}  // namespace time_range

namespace target {
constexpr ClassInfo kClass{"Target", "RTML.Request.Target."};
// The setter needs 2.3 but a 2.2 document may carry it.
constexpr PropertyInfo timefromprev{&kClass, "timefromprev", kAttr, k23, k22};
constexpr PropertyInfo tolfromprev{&kClass, "tolfromprev", kAttr, k23, k22};
constexpr PropertyInfo count{&kClass, "count", kAttr};
constexpr PropertyInfo interval{&kClass, "interval", kAttr};
constexpr PropertyInfo tolerance{&kClass, "tolerance", kAttr, k22, k22};
constexpr PropertyInfo autofocus{&kClass, "autofocus", kAttr, k22, k22};
constexpr PropertyInfo ID{&kClass, "ID", kElem};
constexpr PropertyInfo Name{&kClass, "Name", kElem};
constexpr PropertyInfo Description{.owner = &kClass,
                                   .name = "Description",
                                   .kind = kElem,
                                   .setGate = k22,
                                   .readGate = k22,
                                   .dottedReadName = true};
constexpr PropertyInfo Coordinates{&kClass, "Coordinates", kObj};
constexpr PropertyInfo Planet{&kClass, "Planet", kElem};
constexpr PropertyInfo OrbitalElements{&kClass, "OrbitalElements", kElem};
constexpr PropertyInfo PositionAngle{
    .owner = &kClass, .name = "PositionAngle", .kind = kElem, .setGate = k22, .exclusiveMax = 360};
constexpr PropertyInfo Pictures{&kClass, "Pictures", kColl, 0, 0, Range::None, "Picture"};
}  // namespace target

namespace coordinates {
constexpr ClassInfo kClass{"Coordinates", "RTML.Request.Target.Coordinates."};
constexpr PropertyInfo RightAscension{.owner = &kClass,
                                      .name = "RightAscension",
                                      .kind = kElem,
                                      .range = Range::RightAscension,
                                      .exclusiveMax = 360};
constexpr PropertyInfo Declination{&kClass, "Declination", kElem, 0, 0, Range::Declination};
constexpr PropertyInfo DateTime{&kClass, "DateTime", kElem};
}  // namespace coordinates

namespace picture {
constexpr ClassInfo kClass{"Picture", "RTML.Request.Target.Picture."};
constexpr PropertyInfo count{&kClass, "count", kAttr, k22, k22};
constexpr PropertyInfo autostack{&kClass, "autostack", kAttr, k22, k22};
constexpr PropertyInfo Name{&kClass, "Name", kElem, k22, k22};
constexpr PropertyInfo Description{&kClass, "Description", kElem, k22, k22};
constexpr PropertyInfo ExposureTime{&kClass, "ExposureTime", kElem};
constexpr PropertyInfo LimitingMagnitude{&kClass, "LimitingMagnitude", kElem};
constexpr PropertyInfo Binning{&kClass, "Binning", kElem, k22, k22};
constexpr PropertyInfo Filter{&kClass, "Filter", kElem};
constexpr PropertyInfo Dither{&kClass, "Dither", kElem, k22, k22};
constexpr PropertyInfo RaOffset{&kClass, "RaOffset", kElem};
constexpr PropertyInfo DecOffset{&kClass, "DecOffset", kElem};
}  // namespace picture

namespace correction {
constexpr ClassInfo kClass{"Correction", "RTML.Request.Correction's "};
constexpr PropertyInfo crPix{
    .owner = &kClass, .name = "crPix", .kind = kAttr, .strictBoolean = true};
constexpr PropertyInfo dark{.owner = &kClass, .name = "dark", .kind = kAttr, .strictBoolean = true};
constexpr PropertyInfo dome{.owner = &kClass, .name = "dome", .kind = kAttr, .strictBoolean = true};
constexpr PropertyInfo fixPix{
    .owner = &kClass, .name = "fixPix", .kind = kAttr, .strictBoolean = true};
constexpr PropertyInfo flat{.owner = &kClass, .name = "flat", .kind = kAttr, .strictBoolean = true};
constexpr PropertyInfo fringe{
    .owner = &kClass, .name = "fringe", .kind = kAttr, .strictBoolean = true};
constexpr PropertyInfo zero{.owner = &kClass, .name = "zero", .kind = kAttr, .strictBoolean = true};
}  // namespace correction

thread_local float t_version = 0.0f;

}  // namespace

namespace detail {

void Raise(std::int32_t code, std::string description) {
  throw AutomationError(code, kErrorSource, std::move(description));
}

void RaiseDataError(std::string_view name, std::string_view what) {
  Raise(kErrRange, "RTML data error: " + std::string(name) + " " + std::string(what));
}

float& ThreadVersion() noexcept { return t_version; }

void RaiseVersionOutOfRange() { Raise(kErrRange, "Version is out of range."); }

}  // namespace detail

float CurrentVersion() noexcept { return t_version; }

Contact::Contact()
    : Element(contact::kClass),
      User(*this, contact::User),
      Email(*this, contact::Email),
      Organization(*this, contact::Organization) {}

Moon::Moon()
    : Element(moon::kClass),
      Phase(*this, moon::Phase),
      Distance(*this, moon::Distance),
      Width(*this, moon::Width),
      Down(*this, moon::Down) {}

AirmassRange::AirmassRange()
    : Element(airmass_range::kClass),
      Minimum(*this, airmass_range::Minimum),
      Maximum(*this, airmass_range::Maximum) {}

HourAngleRange::HourAngleRange()
    : Element(hour_angle_range::kClass),
      East(*this, hour_angle_range::East),
      West(*this, hour_angle_range::West) {}

TimeRange::TimeRange()
    : Element(time_range::kClass),
      Earliest(*this, time_range::Earliest),
      Latest(*this, time_range::Latest) {}

Schedule::Schedule()
    : Element(schedule::kClass),
      Extinct(*this, schedule::Extinct),
      Seeing(*this, schedule::Seeing),
      Airmass(*this, schedule::Airmass),
      AirmassRange(*this, schedule::AirmassRange),
      Horizon(*this, schedule::Horizon),
      HourAngleRange(*this, schedule::HourAngleRange),
      SkyCondition(*this, schedule::SkyCondition),
      Moon(*this, schedule::Moon),
      TimeRange(*this, schedule::TimeRange),
      Priority(*this, schedule::Priority) {}

Coordinates::Coordinates()
    : Element(coordinates::kClass),
      RightAscension(*this, coordinates::RightAscension),
      Declination(*this, coordinates::Declination),
      DateTime(*this, coordinates::DateTime) {}

Picture::Picture()
    : Element(picture::kClass),
      count(*this, picture::count),
      autostack(*this, picture::autostack),
      Name(*this, picture::Name),
      Description(*this, picture::Description),
      ExposureTime(*this, picture::ExposureTime),
      LimitingMagnitude(*this, picture::LimitingMagnitude),
      Binning(*this, picture::Binning),
      Filter(*this, picture::Filter),
      Dither(*this, picture::Dither),
      RaOffset(*this, picture::RaOffset),
      DecOffset(*this, picture::DecOffset) {}

Target::Target()
    : Element(target::kClass),
      timefromprev(*this, target::timefromprev),
      tolfromprev(*this, target::tolfromprev),
      count(*this, target::count),
      interval(*this, target::interval),
      tolerance(*this, target::tolerance),
      autofocus(*this, target::autofocus),
      ID(*this, target::ID),
      Name(*this, target::Name),
      Description(*this, target::Description),
      Coordinates(*this, target::Coordinates),
      Planet(*this, target::Planet),
      OrbitalElements(*this, target::OrbitalElements),
      PositionAngle(*this, target::PositionAngle),
      Pictures(*this, target::Pictures) {}

Correction::Correction()
    : Element(correction::kClass),
      crPix(*this, correction::crPix),
      dark(*this, correction::dark),
      dome(*this, correction::dome),
      fixPix(*this, correction::fixPix),
      flat(*this, correction::flat),
      fringe(*this, correction::fringe),
      zero(*this, correction::zero) {}

Request::Request()
    : Element(request::kClass),
      bestefforts(*this, request::bestefforts),
      ID(*this, request::ID),
      UserName(*this, request::UserName),
      Observers(*this, request::Observers),
      Description(*this, request::Description),
      Reason(*this, request::Reason),
      Project(*this, request::Project),
      Schedule(*this, request::Schedule),
      Telescope(*this, request::Telescope),
      TimeStamp(*this, request::TimeStamp),
      Targets(*this, request::Targets),
      Correction(*this, request::Correction) {}

RTML::RTML()
    : Element(rtml_::kClass), Contact(*this, rtml_::Contact), Requests(*this, rtml_::Requests) {}

// As every single is written: up to 7 significant digits, plain decimal.
std::string RTML::Version() const { return detail::FormatSignificant(t_version, 7); }

void RTML::SetVersion(std::string_view version) {
  const auto value = text::ParseDouble(version);
  if (!value || !detail::FitsSingle(*value)) detail::RaiseVersionOutOfRange();
  const auto single = static_cast<float>(*value);
  if (!(single == 2.1f || single == 2.2f || single == 2.3f)) detail::RaiseVersionOutOfRange();
  t_version = single;
}

}  // namespace korvo::rtml
