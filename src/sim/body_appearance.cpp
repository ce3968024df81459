/*
 * Decides how a planet or moon looks: colours, relief, sea level, clouds, atmosphere and rings. A
 * named Solar System body is copied from a constant table and then matched against the data pack's
 * textures, which may add a map slot and a second look; with_real_map switches to that look. Other
 * bodies are drawn from the caller's random generator, by one function for giants and one for
 * solid kinds. Both advance that generator, so a body depends on all draws made before it.
 */
#include "sim/body_appearance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/data_pack.h"

namespace kc {

// Hue is in turns, not degrees. For (0.5, 1, 1), h6 is 3, c and x are both 1 and m is 0, which
// gives cyan (0, 1, 1). Saturation and value are not clamped.
Rgb hsv(double h, double s, double v) {
  // Wraps the hue into one turn, so callers may add or subtract offsets freely: 1.1 becomes 0.1
  // and -0.02 becomes 0.98.
  h -= std::floor(h);
  double h6 = h * 6.0;
  // A tiny negative hue can round to exactly 1.0 above and give sector 6. Clamped to 5 it still
  // comes out right, as x is then 0 and the colour is pure red.
  int sector = std::clamp(static_cast<int>(h6), 0, 5);
  double c = v * s;
  double x = c * (1.0 - std::fabs(std::fmod(h6, 2.0) - 1.0));
  // Added to all three channels, this lifts the largest one to v.
  double m = v - c;
  double r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  return {static_cast<float>(r + m), static_cast<float>(g + m), static_cast<float>(b + m)};
}

// --- The Solar System bodies ------------------------------------------------------

namespace {

// The constants below fill this by position, so the field order must not change: swapping two of
// the floats would still compile. In EARTH, 0.56 is the sea level, 0.55 the cloud coverage, then 1
// for ice caps, 1 for city lights and 0 for craters.
struct KnownLook {
  double relief;
  Rgb color0, color1, color2;
  float sea_level, cloud_coverage, ice_caps, city_lights, craters;
  Rgb cloud_color;
  std::optional<AtmosphereParams> atmosphere;
  std::optional<RingParams> ring;
};

constexpr Rgb WHITE{1, 1, 1};
constexpr Rgb GIANT_MIE{1, 0.95f, 0.9f};

constexpr KnownLook MERCURY{4000, {0.3f, 0.28f, 0.26f}, {0.45f, 0.43f, 0.4f}, {0.6f, 0.58f, 0.55f},
                            0, 0, 0, 0, 1, WHITE, std::nullopt, std::nullopt};
constexpr KnownLook VENUS{8000, {0.55f, 0.4f, 0.25f}, {0.7f, 0.55f, 0.35f}, {0.8f, 0.7f, 0.5f},
                          0, 1, 0, 0, 0, {0.95f, 0.85f, 0.62f},
                          AtmosphereParams{250000, 15900, 10000, {4e-5f, 3.2e-5f, 2e-5f}, 2.5e-5f, {1, 0.85f, 0.55f}},
                          std::nullopt};
constexpr KnownLook EARTH{8800, {0.1f, 0.22f, 0.07f}, {0.42f, 0.36f, 0.22f}, {0.4f, 0.37f, 0.33f},
                          0.56f, 0.55f, 1, 1, 0, WHITE,
                          AtmosphereParams{100000, 8000, 1200, {5.8e-6f, 1.35e-5f, 3.31e-5f}, 4e-6f, {1, 1, 1}},
                          std::nullopt};
constexpr KnownLook MARS{21000, {0.36f, 0.17f, 0.08f}, {0.62f, 0.32f, 0.16f}, {0.72f, 0.5f, 0.34f},
                         0, 0.05f, 0.7f, 0, 0.4f, WHITE,
                         AtmosphereParams{80000, 11100, 11100, {1.99e-6f, 1.36e-6f, 5.8e-7f}, 6e-6f, {1, 0.72f, 0.45f}},
                         std::nullopt};
constexpr KnownLook JUPITER{0, {0.8f, 0.68f, 0.52f}, {0.62f, 0.4f, 0.25f}, {0.93f, 0.9f, 0.84f},
                            0, 0, 0, 0, 0, WHITE,
                            AtmosphereParams{216000, 27000, 27000, {2.2e-6f, 3e-6f, 5e-6f}, 1e-6f, GIANT_MIE},
                            std::nullopt};
constexpr KnownLook SATURN{0, {0.86f, 0.78f, 0.58f}, {0.72f, 0.6f, 0.4f}, {0.92f, 0.88f, 0.72f},
                           0, 0, 0, 0, 0, WHITE,
                           AtmosphereParams{472000, 59000, 59000, {1.6e-6f, 2.2e-6f, 3.6e-6f}, 1e-6f, GIANT_MIE},
                           RingParams{74500000, 136780000, 0.85f, {0.85f, 0.78f, 0.66f}}};
constexpr KnownLook URANUS{0, {0.62f, 0.84f, 0.88f}, {0.55f, 0.78f, 0.84f}, {0.7f, 0.88f, 0.9f},
                           0, 0, 0, 0, 0, WHITE,
                           AtmosphereParams{221600, 27700, 27700, {3e-6f, 6e-6f, 7e-6f}, 1e-6f, GIANT_MIE},
                           RingParams{41800000, 51150000, 0.15f, {0.5f, 0.5f, 0.5f}}};
constexpr KnownLook NEPTUNE{0, {0.25f, 0.42f, 0.85f}, {0.2f, 0.33f, 0.75f}, {0.55f, 0.68f, 0.95f},
                            0, 0, 0, 0, 0, WHITE,
                            AtmosphereParams{157600, 19700, 19700, {2e-6f, 4.5e-6f, 9e-6f}, 1e-6f, GIANT_MIE},
                            std::nullopt};
constexpr KnownLook PLUTO{3000, {0.45f, 0.32f, 0.22f}, {0.78f, 0.7f, 0.6f}, {0.95f, 0.93f, 0.9f},
                          0, 0, 0.3f, 0, 0.3f, WHITE, std::nullopt, std::nullopt};
constexpr KnownLook MOON{6000, {0.1f, 0.1f, 0.1f}, {0.19f, 0.185f, 0.18f}, {0.3f, 0.29f, 0.28f},
                         0, 0, 0, 0, 1, WHITE, std::nullopt, std::nullopt};
constexpr KnownLook IO{5000, {0.55f, 0.45f, 0.12f}, {0.85f, 0.78f, 0.35f}, {0.95f, 0.92f, 0.7f},
                       0, 0, 0, 0, 0, WHITE, std::nullopt, std::nullopt};
constexpr KnownLook EUROPA{800, {0.55f, 0.42f, 0.3f}, {0.8f, 0.75f, 0.68f}, {0.92f, 0.9f, 0.86f},
                           0, 0, 0, 0, 0, WHITE, std::nullopt, std::nullopt};
constexpr KnownLook TITAN{1000, {0.3f, 0.2f, 0.1f}, {0.45f, 0.33f, 0.18f}, {0.6f, 0.48f, 0.3f},
                          0, 1, 0, 0, 0, {0.85f, 0.6f, 0.25f},
                          AtmosphereParams{600000, 40000, 60000, {3e-6f, 2.2e-6f, 1.1e-6f}, 1.2e-5f, {1, 0.65f, 0.25f}},
                          std::nullopt};
// Shared by several entries of KNOWN_LOOKS, so an edit here changes all of them; such bodies
// differ by their seed.
constexpr KnownLook DARK_MOON{3000, {0.2f, 0.19f, 0.18f}, {0.38f, 0.36f, 0.33f}, {0.6f, 0.58f, 0.55f},
                              0, 0, 0, 0, 0.9f, WHITE, std::nullopt, std::nullopt};
constexpr KnownLook ICY_MOON{3000, {0.55f, 0.55f, 0.58f}, {0.8f, 0.8f, 0.82f}, {0.95f, 0.95f, 0.97f},
                             0, 0, 0, 0, 0.9f, WHITE, std::nullopt, std::nullopt};

// Holds no data of its own: the names are string literals and the looks are the constants above,
// which live as long as the program.
struct NamedLook {
  std::string_view name;
  const KnownLook* look;
};

// Searched from the front for an exact, case-sensitive name.
constexpr NamedLook KNOWN_LOOKS[] = {
    {"Mercury", &MERCURY},    {"Venus", &VENUS},        {"Earth", &EARTH},         {"Mars", &MARS},
    {"Jupiter", &JUPITER},    {"Saturn", &SATURN},      {"Uranus", &URANUS},       {"Neptune", &NEPTUNE},
    {"Pluto", &PLUTO},        {"Moon", &MOON},          {"Io", &IO},               {"Europa", &EUROPA},
    {"Titan", &TITAN},        {"Phobos", &DARK_MOON},   {"Deimos", &DARK_MOON},    {"Ganymede", &DARK_MOON},
    {"Callisto", &DARK_MOON}, {"Iapetus", &DARK_MOON},  {"Oberon", &DARK_MOON},    {"Charon", &DARK_MOON},
    {"Mimas", &ICY_MOON},     {"Enceladus", &ICY_MOON}, {"Tethys", &ICY_MOON},     {"Dione", &ICY_MOON},
    {"Rhea", &ICY_MOON},      {"Miranda", &ICY_MOON},   {"Titania", &ICY_MOON},    {"Triton", &ICY_MOON},
};

// Changes ASCII letters only, whatever the locale; other bytes, UTF-8 sequences included, pass
// through.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The real surface map of the chosen data pack: its slot and the look that
// goes with it once the maps are loaded.
void apply_pack_map(BodyAppearance& a, std::string_view name) {
  // The shared pointer is held for the whole search, so the texture table stays alive while tex
  // refers into it.
  std::shared_ptr<const DataPackInfo> pack = data_pack_info();
  if (!pack) return;
  std::string key = ascii_lower(name);
  for (size_t i = 0; i < pack->textures.size(); ++i) {
    const PackTexture& tex = pack->textures[i];
    // Only the searched name is lowered, so a pack name containing capitals does not match. An
    // entry without a colour map is passed over, and a later one of the same name can still be
    // taken.
    if (tex.name != key || !tex.color) continue;
    // The slot is the entry's index in the pack's texture table.
    a.map_slot = static_cast<uint32_t>(i);
    MapLook& m = a.map_look;
    // Taken from the relief already in the appearance: Earth's 8800 becomes 1320.
    m.relief = a.relief * 0.15;
    m.color1 = tex.mean;
    // A pack cloud map raises thin cover to at least 0.5: Mars goes from 0.05 to 0.5 while Earth
    // stays at 0.55.
    m.cloud_coverage = tex.clouds ? std::max(a.cloud_coverage, 0.5f) : a.cloud_coverage;
    // Venus's map shows its cloud deck: neither relief nor a second cloud layer.
    if (name == "Venus") {
      m.relief = 0;
      m.cloud_coverage = 0;
    }
    return;
  }
}

}  // namespace

BodyAppearance known_body_appearance(std::string_view name, float index) {
  BodyAppearance a;
  // The index spreads the seeds, so bodies sharing a look still get different ones: index 3 gives
  // 0.411 + 0.21 = 0.621.
  a.seed = index * 0.137f + 0.21f;
  // A name that is not in the table keeps the defaults of BodyAppearance, apart from the seed.
  for (const NamedLook& entry : KNOWN_LOOKS) {
    if (entry.name != name) continue;
    const KnownLook& k = *entry.look;
    a.relief = k.relief;
    a.color0 = k.color0;
    a.color1 = k.color1;
    a.color2 = k.color2;
    a.sea_level = k.sea_level;
    a.cloud_coverage = k.cloud_coverage;
    a.cloud_color = k.cloud_color;
    a.ice_caps = k.ice_caps;
    a.city_lights = k.city_lights;
    a.craters = k.craters;
    a.atmosphere = k.atmosphere;
    a.ring = k.ring;
    break;
  }
  // Must follow the copy above, because the map look is computed from the relief and cloud
  // coverage set there.
  apply_pack_map(a, name);
  return a;
}

// Works on a copy, so the caller keeps the look without the map. Fields not assigned here, such as
// ice_caps and city_lights, carry over.
BodyAppearance with_real_map(const BodyAppearance& a) {
  BodyAppearance out = a;
  if (!a.map_slot) return out;
  out.relief = a.map_look.relief;
  out.color1 = a.map_look.color1;
  out.cloud_coverage = a.map_look.cloud_coverage;
  out.sea_level = 0;
  out.craters = 0;
  return out;
}

// --- Drawn bodies -------------------------------------------------------------------
// Every rng.next_f64() below is one draw, taken in the order the expressions are
// written; a draw more or less changes every later body of the system.

BodyAppearance giant_planet_appearance(SplitMix64& rng, BodyKind kind, double temperature) {
  BodyAppearance a;
  a.seed = static_cast<float>(100.0 * rng.next_f64());
  // Drawn before the kind is looked at; both branches use it for the hue.
  double g = rng.next_f64();
  double scale_height;
  Rgb rayleigh;
  if (kind == BodyKind::GasGiant) {
    double r = rng.next_f64();
    double h;
    // About 85 percent take their hue from g: 0.04 to 0.13, or 0 to 0.05 above a temperature of
    // 900. The rest make one extra draw for a hue of 0.5 to 0.8, so the number of draws varies
    // from body to body.
    if (r >= 0.15) {
      h = temperature > 900 ? 0.05 * g : 0.04 + 0.09 * g;
    } else {
      h = 0.5 + 0.3 * rng.next_f64();
    }
    // Hot giants are darker. The value scales all three colours: at 0.8 they get 0.8, 0.6 and
    // 0.88.
    double v = temperature > 900 ? 0.35 : 0.8;
    a.color0 = hsv(h, 0.35, v);
    a.color1 = hsv(h + 0.02, 0.6, 0.75 * v);
    a.color2 = hsv(h + 0.05, 0.12, 1.1 * v);
    scale_height = 20000 + 40000 * rng.next_f64();
    rayleigh = {2e-6f, 3e-6f, 5e-6f};
  } else {
    // Each kind other than GasGiant lands here, with hues from 0.48 to 0.66, cyan to blue.
    double h = 0.48 + 0.18 * g;
    a.color0 = hsv(h, 0.45, 0.8);
    a.color1 = hsv(h + 0.02, 0.55, 0.7);
    a.color2 = hsv(h - 0.02, 0.3, 0.9);
    scale_height = 18000 + 12000 * rng.next_f64();
    rayleigh = {2.5e-6f, 5.5e-6f, 8.5e-6f};
  }
  // The first value is 8 scale heights, the same ratio as in JUPITER (216000 to 27000).
  a.atmosphere = AtmosphereParams{8 * scale_height, scale_height, scale_height, rayleigh, 1e-6f, {1, 0.95f, 0.9f}};
  return a;
}

BodyAppearance procedural_body_appearance(SplitMix64& rng, BodyKind kind, double radius, double mass_earths) {
  BodyAppearance a;
  a.seed = static_cast<float>(100.0 * rng.next_f64());
  // Grows with the radius up to a cap of 25000: radius 6371000 and a draw of 0.5 give 1.1 *
  // 8919.4, about 9811. Seed and relief are drawn for every kind, before the switch.
  a.relief = std::min((0.6 + rng.next_f64()) * radius * 0.0014, 25000.0);
  // A braced initialiser refuses to narrow a computed double to float, so such values go through
  // this cast.
  auto f = [](double v) { return static_cast<float>(v); };
  switch (kind) {
    case BodyKind::Barren: {
      double h = 0.08 + 0.05 * rng.next_f64();
      double s = 0.2 * rng.next_f64();
      double v = 0.25 + 0.3 * rng.next_f64();
      a.color1 = hsv(h, s, v);
      // This and color2 are hsv(0.08, s, 0.5 * v) and hsv(0.1, 0.5 * s, 1.3 * v) multiplied out.
      // Their hues are fixed; only color1 uses the drawn h.
      a.color0 = {f(0.5 * v), f(0.5 * v - 0.26 * s * v), f(0.5 * v - 0.5 * s * v)};
      a.color2 = {f(1.3 * v), f(1.3 * v - 0.26 * s * v), f(1.3 * v - 0.65 * s * v)};
      a.craters = f(0.5 + 0.5 * rng.next_f64());
      break;
    }
    case BodyKind::Desert: {
      double h = 0.02 + 0.1 * rng.next_f64();
      a.color0 = hsv(h, 0.6, 0.35);
      a.color1 = hsv(h + 0.01, 0.55, 0.62);
      a.color2 = hsv(h + 0.03, 0.35, 0.8);
      a.ice_caps = f(0.8 * rng.next_f64());
      a.craters = f(0.5 * rng.next_f64());
      // A lighter body is given no atmosphere here and also skips the draw inside, so the mass
      // affects how far the generator advances.
      if (mass_earths > 0.2) {
        a.atmosphere = AtmosphereParams{80000, 11000, 11000, {2e-6f, 1.4e-6f, 6e-7f},
                                        f(2e-6 + 6e-6 * rng.next_f64()), {1, 0.75f, 0.5f}};
      }
      break;
    }
    case BodyKind::Terra:
    case BodyKind::Ocean: {
      // One draw picks the vegetation hue: mostly green, now and then purple.
      double pick = rng.next_f64();
      // The same draw selects the range and the place in it: 0.1 gives 0.773, purple, while 0.2 to
      // 1 gives 0.224 to 0.4, yellow-green to green.
      double hv = pick < 0.2 ? 0.75 + 0.23 * pick : 0.18 + 0.22 * pick;
      a.color0 = hsv(hv, 0.6, 0.25);
      a.color1 = hsv(0.07 + 0.05 * rng.next_f64(), 0.45, 0.45);
      // The same as hsv(0.08, 0.15, 0.45), written out.
      a.color2 = {0.45f, 0.4149f, 0.3825f};
      // Only the chosen arm is evaluated, so either kind makes one draw: 0.4 to 0.72 for Terra,
      // 0.85 to 0.97 for Ocean.
      a.sea_level = kind == BodyKind::Terra ? f(0.4 + 0.32 * rng.next_f64()) : f(0.85 + 0.12 * rng.next_f64());
      a.cloud_coverage = f(0.35 + 0.4 * rng.next_f64());
      a.ice_caps = f(0.3 + 0.7 * rng.next_f64());
      // Ocean makes no draw here, so it uses one fewer than Terra.
      if (kind == BodyKind::Terra) a.city_lights = rng.next_f64() < 0.15 ? 1.0f : 0.0f;
      // One factor, 0.6 to 2.5, scales all three of EARTH's scattering values, which keeps their
      // ratio. The next line does the same with EARTH's 4e-6, by 0.6 to 2.
      double rayleigh = 0.6 + 1.9 * rng.next_f64();
      double mie = (0.6 + 1.4 * rng.next_f64()) * 4e-6;
      a.atmosphere = AtmosphereParams{100000, 8000, 1200,
                                      {f(rayleigh * 5.8e-6), f(rayleigh * 1.35e-5), f(rayleigh * 3.31e-5)},
                                      f(mie), {1, 1, 1}};
      break;
    }
    case BodyKind::Ice: {
      double h = 0.5 + 0.12 * rng.next_f64();
      a.color0 = hsv(h, 0.15, 0.55);
      a.color1 = hsv(h, 0.08, 0.8);
      a.color2 = hsv(h, 0.03, 0.95);
      a.craters = f(0.2 + 0.7 * rng.next_f64());
      // Applied after the cap, so ice bodies stay at or below 12500.
      a.relief *= 0.5;
      break;
    }
    case BodyKind::Lava: {
      // The three colours are hsv(0.02, 0.2, 0.08), hsv(0.97, 0.3, 0.16) and hsv(0.05, 0.2, 0.28)
      // written out; they use no draws.
      a.color0 = {0.08f, 0.06592f, 0.064f};
      a.color1 = {0.16f, 0.112f, 0.12064f};
      a.color2 = {0.28f, 0.2408f, 0.224f};
      a.sea_level = f(0.3 + 0.3 * rng.next_f64());
      a.craters = 0.1f;
      break;
    }
    case BodyKind::Greenhouse: {
      double h = 0.07 + 0.07 * rng.next_f64();
      a.color0 = hsv(h, 0.6, 0.35);
      a.color1 = hsv(h, 0.5, 0.55);
      a.color2 = hsv(h, 0.3, 0.75);
      a.cloud_coverage = 1.0f;
      // The clouds share the surface hue; only their saturation is drawn, from 0.15 to 0.45.
      a.cloud_color = hsv(h, 0.15 + 0.3 * rng.next_f64(), 0.95);
      a.atmosphere = AtmosphereParams{250000, 16000, 10000, {4e-5f, 3.2e-5f, 2e-5f}, 2e-5f, {1, 0.85f, 0.6f}};
      break;
    }
    // A kind without a case keeps the defaults, with just the seed and relief set.
    default: break;
  }
  return a;
}

}  // namespace kc
