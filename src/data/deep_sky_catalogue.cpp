/*
 * Turns the entries of "dso.json" into objects whose distances, radii, brightness and sky axes are
 * computed once at load. Loading hands the parser and the slot to the shared JSON loader; the
 * parser runs each array entry through read_object, which either yields a finished object or drops
 * the entry. One flag per entry travels through the bounding steps, and the parser sums these
 * flags into a single note. Readers fetch the published catalogue from the slot as shared constant
 * data.
 */
#include "data/deep_sky_catalogue.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "data/json_fields.h"
#include "sim/units.h"

namespace kc {
namespace {

using nlohmann::json;

// The celestial north pole in the galactic frame.
constexpr Vec3 CELESTIAL_POLE = EQUATORIAL_TO_GALACTIC[2];

// A zero vector comes back unchanged, since dividing by its length would fill it with NaN.
Vec3 normalise(const Vec3& v) {
  double l2 = length_squared(v);
  return l2 > 0 ? v / std::sqrt(l2) : v;
}

// Whether a value had to be held in bounds, and the bounded value.
double at_most(double v, double limit, bool& clamped) {
  // The flag is only raised here, not lowered, so one flag can gather the result of several calls
  // for the same object.
  if (v <= limit) return v;
  clamped = true;
  return limit;
}

std::optional<DeepSkyObject> read_object(const json& o, bool& clamped) {
  if (!o.is_object()) return std::nullopt;
  double d = json_number(o, "d").value_or(0);
  // Written as a negated test so that NaN is rejected too; a missing distance reads as 0 and is
  // dropped here.
  if (!(d > 0)) return std::nullopt;
  d = at_most(d, DSO_DISTANCE_LIMIT, clamped);
  const double ra = json_number(o, "ra").value_or(0) * PI / 180;
  const double de = json_number(o, "de").value_or(0) * PI / 180;

  DeepSkyObject obj;
  const Vec3 g = equatorial_to_galactic({std::cos(de) * std::cos(ra), std::cos(de) * std::sin(ra), std::sin(de)});
  const double g2 = length_squared(g);
  const Vec3 view = g2 > 0 ? g / std::sqrt(g2) : Vec3{};

  const std::optional<double> a = json_number(o, "a");
  const std::optional<double> b = json_number(o, "b");
  // A missing axis counts as 1 arcminute. Raising a tiny axis to 0.05 is not reported; only the
  // upper limit sets the flag.
  const double major = a ? at_most(std::max(*a, 0.05), DSO_MAJOR_AXIS_LIMIT, clamped) : 1.0;
  // Without a minor axis the object is taken as round, which gives a ratio of 1.
  const double minor = b ? std::max(*b, 0.02) : std::max(major, 0.02);

  Vec3 east = cross(CELESTIAL_POLE, view);
  // The cross product shrinks to nothing as the view nears the pole, and normalising it there
  // would give a meaningless direction.
  if (length_squared(east) < 1e-12) {
    // At a celestial pole east is undefined; any axis across the view will do.
    const Vec3 across = std::abs(view.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    // The chosen axis cannot be parallel to the view: x is used only while its component is below
    // 0.6, and otherwise y is at most 0.8 in size.
    east = normalise(cross(view, across));
  }
  east = normalise(east);
  const Vec3 north = normalise(cross(view, east));
  const double pa = json_number(o, "pa").value_or(0) * PI / 180;
  // The position angle turns from north toward east: 0 degrees gives north, 90 gives east.
  obj.first_axis = normalise(std::cos(pa) * north + std::sin(pa) * east);
  obj.second_axis = normalise(cross(view, obj.first_axis));
  obj.view_dir = view;
  obj.major_axis_arcmin = major;
  // At the largest angular size the half angle is a right angle, whose
  // tangent is near 1.6e16.
  obj.radius = at_most(std::tan((major / 60) * 0.5 * PI / 180) * d, DSO_DISTANCE_LIMIT, clamped);
  // A minor axis longer than the major one ends as a circle; 0.02 over 10 would be 0.002 and is
  // raised to 0.05.
  obj.axis_ratio = std::clamp(minor / major, 0.05, 1.0);
  obj.position = SUN_POSITION_LY + d * view;
  obj.distance = d;
  if (const json* names = json_member(o, "n"); names && names->is_array()) {
    for (const json& name : *names) {
      if (name.is_string()) obj.names.push_back(name.get<std::string>());
    }
  }
  if (const json* k = json_member(o, "k"); k && k->is_number_unsigned()) {
    obj.shape = static_cast<uint8_t>(k->get<uint64_t>() & 0xFF);
  }
  obj.magnitude = json_number(o, "v").value_or(12);
  // The magnitudes the light is spread over: the surface brightness of magnitude 0.
  const double spread = dso_surface_brightness(0, obj.major_axis_arcmin, obj.axis_ratio);
  // For a round object 1 arcminute across the spread is about 8.63, so magnitude -3 gives a
  // surface of 5.63, brighter than 7, and the magnitude becomes about -1.63.
  if (obj.magnitude + spread < DSO_BRIGHTEST_SURFACE) {
    obj.magnitude = DSO_BRIGHTEST_SURFACE - spread;
    clamped = true;
  }
  obj.hubble_type = json_text(o, "h");
  return obj;
}

}  // namespace

SharedSlot<DeepSkyCatalogue>& deep_sky_slot() {
  static SharedSlot<DeepSkyCatalogue> slot;
  return slot;
}

std::shared_ptr<const DeepSkyCatalogue> deep_sky_catalogue() { return deep_sky_slot().get(); }

double dso_surface_brightness(double magnitude, double major_axis_arcmin, double axis_ratio) {
  const double arcsec = 60 * major_axis_arcmin;
  const double area = (PI / 4) * arcsec * arcsec * axis_ratio;  // square arcseconds of the ellipse
  return magnitude + 2.5 * std::log10(std::max(area, 1.0));
}

Result<DeepSkyCatalogue> parse_deep_sky_catalogue(std::string_view source, std::string* clamped_note) {
  Result<json> objects = parse_top_level_array(source, "objects");
  if (!objects) return objects.error();
  DeepSkyCatalogue catalogue;
  catalogue.reserve(objects->size());
  size_t clamped_count = 0, first_clamped = 0;
  for (const json& o : *objects) {
    bool clamped = false;
    std::optional<DeepSkyObject> obj = read_object(o, clamped);
    if (!obj) continue;
    // Taken before the push, so it is the index this object is about to get; skipped entries do
    // not count.
    if (clamped && clamped_count++ == 0) first_clamped = catalogue.size();
    catalogue.push_back(std::move(*obj));
  }
  if (clamped_note && clamped_count > 0) {
    const DeepSkyObject& first = catalogue[first_clamped];
    *clamped_note = fmt::format("values out of range held in bounds for {} object{}, the first {}{}", clamped_count,
                                clamped_count == 1 ? "" : "s",
                                first.names.empty() ? "" : fmt::format("\"{}\" ", first.names[0]),
                                fmt::format("(object {})", first_clamped));
  }
  return catalogue;
}

bool load_deep_sky_catalogue(const std::filesystem::path& folder) {
  return load_json_catalogue(folder, "dso.json", "deep-sky objects",
                             [](std::string_view text, std::string& note) { return parse_deep_sky_catalogue(text, &note); },
                             deep_sky_slot());
}

}  // namespace kc
