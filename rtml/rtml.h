#pragma once
// Tabbrin: an RTML 2.1 - 2.3 document (Remote Telescope Markup Language) as a tree of small
// objects, with its XML form. Objects are shared by reference (std::shared_ptr); collections are
// 1-based. Every failure is a korvo::AutomationError (kObjectError + 256 to 259).
//
// The document version is one value per thread, shared by every object on that thread:
// RTML::SetVersion and reading a document set it, and every version gate compares against it.
// Objects are used on the thread that created them.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/automation_error.h"
#include "rtml/property.h"

namespace korvo::rtml {

/// Error numbers: kObjectError plus these.
inline constexpr std::int32_t kErrNotSet = kObjectError + 256;   ///< unset property; bad XML
inline constexpr std::int32_t kErrRange = kObjectError + 257;    ///< range check; data error
inline constexpr std::int32_t kErrNeeds22 = kObjectError + 258;  ///< item needs RTML 2.2
inline constexpr std::int32_t kErrNeeds23 = kObjectError + 259;  ///< item needs RTML 2.3

/// The source named in every error this library raises.
inline constexpr const char* kErrorSource = "Tabbrin";

/// The current thread's document version (0 until one is set or read).
float CurrentVersion() noexcept;

class Contact final : public Element {
 public:
  Contact();
  Property<std::string> User;
  Property<std::string> Email;
  Property<std::string> Organization;
};

class Moon final : public Element {
 public:
  Moon();
  Property<float> Phase;
  Property<float> Distance;
  Property<float> Width;
  Property<bool> Down;
};

class AirmassRange final : public Element {
 public:
  AirmassRange();
  Property<float> Minimum;
  Property<float> Maximum;
};

class HourAngleRange final : public Element {
 public:
  HourAngleRange();
  Property<float> East;
  Property<float> West;
};

class TimeRange final : public Element {
 public:
  TimeRange();
  Property<DateTime> Earliest;
  Property<DateTime> Latest;
};

class Schedule final : public Element {
 public:
  Schedule();
  Property<float> Extinct;
  Property<float> Seeing;
  Property<float> Airmass;
  ObjectProperty<rtml::AirmassRange> AirmassRange;
  Property<float> Horizon;
  ObjectProperty<rtml::HourAngleRange> HourAngleRange;
  /// Written only while it holds 1 to 4.
  Property<SkyConditionValue> SkyCondition;
  ObjectProperty<rtml::Moon> Moon;
  ObjectProperty<rtml::TimeRange> TimeRange;
  Property<std::int16_t> Priority;
};

/// Position of a target, J2000, in degrees.
class Coordinates final : public Element {
 public:
  Coordinates();
  Property<double> RightAscension;  ///< 0 <= value < 360
  Property<double> Declination;     ///< -90 <= value <= 90
  Property<rtml::DateTime> DateTime;
};

class Picture final : public Element {
 public:
  Picture();
  Property<std::int32_t> count;
  Property<bool> autostack;
  Property<std::string> Name;
  Property<std::string> Description;
  Property<float> ExposureTime;  ///< seconds
  Property<float> LimitingMagnitude;
  Property<std::int16_t> Binning;
  Property<std::string> Filter;
  Property<float> Dither;
  Property<float> RaOffset;
  Property<float> DecOffset;
};

class Target final : public Element {
 public:
  Target();
  Property<float> timefromprev;
  Property<float> tolfromprev;
  Property<std::int32_t> count;
  Property<float> interval;
  Property<float> tolerance;
  Property<bool> autofocus;
  Property<std::string> ID;
  Property<std::string> Name;
  Property<std::string> Description;
  ObjectProperty<rtml::Coordinates> Coordinates;
  Property<std::string> Planet;
  Property<std::string> OrbitalElements;
  Property<float> PositionAngle;
  Collection<Picture> Pictures;
};

class Correction final : public Element {
 public:
  Correction();
  Property<bool> crPix;
  Property<bool> dark;
  Property<bool> dome;
  Property<bool> fixPix;
  Property<bool> flat;
  Property<bool> fringe;
  Property<bool> zero;
};

class Request final : public Element {
 public:
  Request();
  Property<bool> bestefforts;
  Property<std::string> ID;
  Property<std::string> UserName;
  Property<std::string> Observers;
  Property<std::string> Description;
  Property<std::string> Reason;
  Property<std::string> Project;
  ObjectProperty<rtml::Schedule> Schedule;
  Property<std::string> Telescope;
  Property<DateTime> TimeStamp;
  Collection<Target> Targets;
  ObjectProperty<rtml::Correction> Correction;
};

/// The document root.
class RTML final : public Element {
 public:
  RTML();

  /// The thread's document version as text ("2.3"; "0" before any is set).
  std::string Version() const;
  /// Sets the thread's document version; the text must convert to 2.1, 2.2 or 2.3.
  void SetVersion(std::string_view version);

  ObjectProperty<rtml::Contact> Contact;
  Collection<Request> Requests;

  /// The whole document as text: ISO-8859-1 bytes behind an XML declaration naming that
  /// encoding. The text is read back under the chosen schema before it is returned; a document
  /// that breaks it raises instead. SchemaURI: "" the built-in schema, "included" (any case) no
  /// schema, otherwise the location of a schema file, which the document then names.
  std::string XML(std::string_view SchemaURI, bool Formatted) const;

  /// Reads the document at the file path `Source` into this object; its requests are added to
  /// those already held. SchemaURI as for XML.
  void AttachXML(std::string_view Source, std::string_view SchemaURI);
  /// Reads a document held in memory (bytes in the encoding its declaration names).
  void AttachXMLText(std::string_view text, std::string_view SchemaURI);
};

/// The built-in RTML schema (W3C XML Schema text).
std::string_view BuiltInSchema() noexcept;

}  // namespace korvo::rtml
