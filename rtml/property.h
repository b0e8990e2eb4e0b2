#pragma once
// The one property mechanism behind every Tabbrin class. A property is a value with an is-set
// flag; its setter runs the version gate (and for a few properties a range check) before it
// stores anything, and its getter fails while the flag is clear. What differs between the sixty
// properties (names, gates, ranges, attribute or element) is data in a PropertyInfo, not code.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::rtml {

/// Minimum sky condition; written as "Poor", "Fair", "Good", "Excellent".
enum SkyConditionValue : std::int32_t {
  rtmlSkyPoor = 1,
  rtmlSkyFair = 2,
  rtmlSkyGood = 3,
  rtmlSkyExcellent = 4,
};

/// A calendar date and time of day without time zone, to the whole second.
struct DateTime {
  int Year = 1899;
  int Month = 12;
  int Day = 30;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;

  /// A real calendar date in years 1 to 9999 and a time of day 00:00:00 to 23:59:59.
  bool IsValid() const noexcept;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Element;

namespace detail {

enum class Kind : std::uint8_t { Attribute, Element, Object, Collection };
enum class Range : std::uint8_t { None, RightAscension, Declination };

/// One class of the object model: its element name and the path prefix of its messages.
struct ClassInfo {
  std::string_view element;
  std::string_view prefix;  ///< "RTML.Request.Target." (the root has none)
};

/// One row of the property table.
struct PropertyInfo {
  const ClassInfo* owner = nullptr;
  std::string_view name;  ///< property name; also the XML name of attributes and values
  Kind kind = Kind::Element;
  float setGate = 0;   ///< version the setter needs (0: none)
  float readGate = 0;  ///< version a document needs when it carries the item (0: none)
  Range range = Range::None;
  std::string_view xmlName = {};  ///< element name of objects and collection members
  bool byteValue = false;         ///< read as a signed byte (-128 to 127)
  bool dottedReadName = false;    ///< read-time version messages keep the dotted path
  bool strictBoolean = false;     ///< read only from "true" or "false" (any case), never a number
  /// Exclusive upper bound of the item's schema type (0: none). A value under it is written as
  /// text under it even where rounding to the written digits would reach the bound.
  double exclusiveMax = 0;

  std::string_view XmlName() const noexcept { return xmlName.empty() ? name : xmlName; }
};

/// The name a message uses for the property: path prefix, name, " attribute" for attributes.
/// While reading a document the prefix is written with "/" in place of ".".
std::string MessageName(const PropertyInfo& info, bool reading = false);

class PropertyBase {
 public:
  PropertyBase(const PropertyBase&) = delete;
  PropertyBase& operator=(const PropertyBase&) = delete;

  /// True once the property was assigned or found in a document read in.
  bool IsSet() const noexcept { return set_; }
  const PropertyInfo& Info() const noexcept { return *info_; }

 protected:
  PropertyBase(Element& owner, const PropertyInfo& info);
  ~PropertyBase() = default;
  /// The set gate; throws AutomationError when the current version is too low.
  void CheckSetGate() const;
  [[noreturn]] void ThrowUnset() const;

  bool set_ = false;

 private:
  const PropertyInfo* info_;
};

/// A scalar property as the document reader and writer see it.
class ValueBase : public PropertyBase {
 public:
  /// The value's text in a document; nullopt when it is not written.
  virtual std::optional<std::string> Text() const = 0;
  /// Takes the value from a document's text; throws AutomationError for a text of the wrong type.
  virtual void Read(std::string_view text) = 0;

 protected:
  using PropertyBase::PropertyBase;
  ~ValueBase() = default;
};

// Value texts and checks, one overload per property type.
void CheckValue(const std::string& value, const PropertyInfo& info);
void CheckValue(double value, const PropertyInfo& info);
void CheckValue(const DateTime& value, const PropertyInfo& info);
inline void CheckValue(float, const PropertyInfo&) {}
inline void CheckValue(std::int32_t, const PropertyInfo&) {}
inline void CheckValue(std::int16_t, const PropertyInfo&) {}
inline void CheckValue(bool, const PropertyInfo&) {}
inline void CheckValue(SkyConditionValue, const PropertyInfo&) {}

std::optional<std::string> ValueText(const std::string& value, const PropertyInfo& info);
std::optional<std::string> ValueText(float value, const PropertyInfo& info);
std::optional<std::string> ValueText(double value, const PropertyInfo& info);
std::optional<std::string> ValueText(std::int32_t value, const PropertyInfo& info);
std::optional<std::string> ValueText(std::int16_t value, const PropertyInfo& info);
std::optional<std::string> ValueText(bool value, const PropertyInfo& info);
std::optional<std::string> ValueText(const DateTime& value, const PropertyInfo& info);
std::optional<std::string> ValueText(SkyConditionValue value, const PropertyInfo& info);

// Each returns false when the text leaves the property unset; throws for a bad text.
bool ParseValue(std::string_view text, std::string& out, const PropertyInfo& info);
bool ParseValue(std::string_view text, float& out, const PropertyInfo& info);
bool ParseValue(std::string_view text, double& out, const PropertyInfo& info);
bool ParseValue(std::string_view text, std::int32_t& out, const PropertyInfo& info);
bool ParseValue(std::string_view text, std::int16_t& out, const PropertyInfo& info);
bool ParseValue(std::string_view text, bool& out, const PropertyInfo& info);
bool ParseValue(std::string_view text, DateTime& out, const PropertyInfo& info);
bool ParseValue(std::string_view text, SkyConditionValue& out, const PropertyInfo& info);

/// An object-valued property as the reader and writer see it.
class ObjectBase : public PropertyBase {
 public:
  const std::shared_ptr<Element>& Object() const noexcept { return object_; }
  /// A new, empty object of the property's class.
  virtual std::shared_ptr<Element> Create() const = 0;
  /// Stores an object filled from a document.
  void Store(std::shared_ptr<Element> object);

 protected:
  using PropertyBase::PropertyBase;
  ~ObjectBase() = default;
  void Assign(std::shared_ptr<Element> object);

  std::shared_ptr<Element> object_;
};

class CollectionBase : public PropertyBase {
 public:
  const std::vector<std::shared_ptr<Element>>& Items() const noexcept { return items_; }
  virtual std::shared_ptr<Element> Create() const = 0;
  /// Appends an object filled from a document.
  void Append(std::shared_ptr<Element> item) { items_.push_back(std::move(item)); }

 protected:
  using PropertyBase::PropertyBase;
  ~CollectionBase() = default;
  void CheckItem(const Element* item) const;
  const std::shared_ptr<Element>& At(int index) const;

  std::vector<std::shared_ptr<Element>> items_;
};

}  // namespace detail

/// A scalar property: `Get` fails while unset, `Set` runs the gates and checks first.
template <typename T>
class Property final : public detail::ValueBase {
 public:
  Property(Element& owner, const detail::PropertyInfo& info) : ValueBase(owner, info) {}

  const T& Get() const {
    if (!set_) ThrowUnset();
    return value_;
  }
  void Set(T value) {
    CheckSetGate();
    detail::CheckValue(value, Info());
    value_ = std::move(value);
    set_ = true;
  }

  std::optional<std::string> Text() const override { return detail::ValueText(value_, Info()); }
  void Read(std::string_view text) override {
    T value{};
    if (detail::ParseValue(text, value, Info())) {
      value_ = std::move(value);
      set_ = true;
    }
  }

 private:
  T value_{};
};

/// A property holding a reference to an object the caller created and assigned.
template <typename T>
class ObjectProperty final : public detail::ObjectBase {
 public:
  ObjectProperty(Element& owner, const detail::PropertyInfo& info) : ObjectBase(owner, info) {}

  std::shared_ptr<T> Get() const {
    if (!set_) ThrowUnset();
    return std::static_pointer_cast<T>(object_);
  }
  /// Assigns the object by reference; a null pointer is refused.
  void Set(std::shared_ptr<T> object) { Assign(std::move(object)); }

  std::shared_ptr<Element> Create() const override { return std::make_shared<T>(); }
};

/// An ordered, 1-based collection of object references; empty until the caller adds to it.
template <typename T>
class Collection final : public detail::CollectionBase {
 public:
  Collection(Element& owner, const detail::PropertyInfo& info) : CollectionBase(owner, info) {}

  /// Appends a reference (null is refused).
  void Add(std::shared_ptr<T> item) {
    CheckItem(item.get());
    items_.push_back(std::move(item));
  }
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  /// The item at 1-based `index`; throws AutomationError outside 1 to Count().
  std::shared_ptr<T> Item(int index) const { return std::static_pointer_cast<T>(At(index)); }

  std::shared_ptr<Element> Create() const override { return std::make_shared<T>(); }
};

/// Base of every class of the object model: its class info and its properties in table order.
class Element {
 public:
  virtual ~Element() = default;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const detail::ClassInfo& Class() const noexcept { return *class_; }
  /// Every property in the order the document writes them.
  const std::vector<detail::PropertyBase*>& Properties() const noexcept { return properties_; }

 protected:
  explicit Element(const detail::ClassInfo& info) : class_(&info) {}

 private:
  friend class detail::PropertyBase;
  const detail::ClassInfo* class_;
  std::vector<detail::PropertyBase*> properties_;
};

}  // namespace korvo::rtml
