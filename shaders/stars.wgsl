// Stars as HDR point sprites: a Gaussian core with a faint halo whose size
// and brightness follow the perceptual point-brightness rule of the CPU.

@group(0) @binding(0) var<uniform> g: Globals;

struct StarIn {
  // xyz: position relative to the star list's origin (ly); w: luminosity (Lsun)
  @location(0) pos_lum: vec4<f32>,
  // rgb: linear colour; w: the star's position in its list, compared with
  // g.cam_stars.w (exact in f32 below 2^24)
  @location(1) color: vec4<f32>,
};

struct VOut {
  @builtin(position) position: vec4<f32>,
  // offset from the sprite centre in pixels
  @location(0) q: vec2<f32>,
  @location(1) @interpolate(flat, either) col: vec3<f32>,
  @location(2) @interpolate(flat, either) sigma: f32,
};

// log10(x) = log2(x) * LOG10_2
const LOG10_2: f32 = 0.301029995663981;

// 0.064 is the flux of a 40 Lsun star at 25 ly, the reference of magnitude 0.
const FLUX_MAG0: f32 = 0.064;

// ---- Light bent by a black hole ---------------------------------------------------
// Beside a black hole (g.lens: the camera-to-hole vector in horizon radii and
// the radius of the sphere within which the body shader bends light) every
// star is drawn where that bending shows it: a main image pushed away from the
// hole and brightened, and a second, fainter image on the far side, inside
// the ring where the bending equals the angle to the hole. The bending is the
// weak-field one over the part of the ray inside the sphere, raised by a
// factor fitted to the body shader's light march for rays that pass close,
// and faded out toward the sphere's edge as the body shader fades its lens
// into the sky.

// Rays that pass closer (horizon radii) wind around the photon ring or fall
// in: no image is drawn there.
const LENS_INNER: f32 = 2.9;
// Images brighter than this many times the star are drawn at this gain.
const LENS_MAX_GAIN: f32 = 30.0;

struct Lens {
  dir: vec3<f32>,  // unit, camera to hole
  dist: f32,       // horizon radii
  bound: f32,      // radius of the lensing sphere, horizon radii
};

// The weak-field bending accumulated from a ray's closest approach (impact
// parameter b) to the point s along it, both in horizon radii.
fn lens_chord(s: f32, b: f32) -> f32 {
  let q = s * s + b * b;
  return s * (2.0 * s * s + 3.0 * b * b) / (2.0 * b * q * sqrt(q));
}

// The bending toward the hole (radians) of the ray that leaves the camera at
// angle theta from the direction of the hole.
fn lens_bend(lens: Lens, theta: f32) -> f32 {
  let b = lens.dist * sin(theta);
  if (b >= lens.bound || b < 1e-4) {
    return 0.0;
  }
  let half_chord = sqrt(lens.bound * lens.bound - b * b);
  // The camera's place along the ray, from the closest approach.
  let s_cam = -lens.dist * cos(theta);
  if (s_cam >= half_chord) {
    return 0.0;
  }
  let weak = lens_chord(half_chord, b) - lens_chord(max(-half_chord, s_cam), b);
  let bs = max(b, LENS_INNER);
  let strong = 1.0 + 1.5 / bs + 0.45 / (bs - 2.55);
  var fade = 1.0 - smoothstep(0.7 * lens.bound, 0.98 * lens.bound, b);
  if (lens.dist * lens.dist < 0.9 * lens.bound * lens.bound) {
    fade = 1.0;
  }
  return weak * strong * fade;
}

// How far the ray at angle theta is seen from the hole on the star's side,
// less beta: theta - bend for the main image, bend - theta for the far one
// (the ray passes on the other side), negated so that it grows with theta.
fn lens_miss(lens: Lens, theta: f32, beta: f32, far: bool) -> f32 {
  let bend = lens_bend(lens, theta);
  return select(theta - bend - beta, beta - (bend - theta), far);
}

// The angle from the hole of the image, between lo and hi where the miss
// changes sign; the miss grows with theta, so regula falsi with the Illinois
// step finds it in a few steps.
fn lens_image_angle(lens: Lens, beta: f32, lo_in: f32, hi_in: f32, far: bool) -> f32 {
  var lo = lo_in;
  var hi = hi_in;
  var f_lo = lens_miss(lens, lo, beta, far);
  var f_hi = lens_miss(lens, hi, beta, far);
  var last = 0;
  var theta = lo;
  for (var i = 0; i < 9; i++) {
    theta = (lo * f_hi - hi * f_lo) / (f_hi - f_lo);
    let f = lens_miss(lens, theta, beta, far);
    if (f > 0.0) {
      hi = theta;
      f_hi = f;
      if (last < 0) {
        f_lo *= 0.5;
      }
      last = -1;
    } else {
      lo = theta;
      f_lo = f;
      if (last > 0) {
        f_hi *= 0.5;
      }
      last = 1;
    }
  }
  return theta;
}

// The gain in light of either image of a star beta from the hole, were the
// hole a point lens with its ring at angle sqrt(2 / dist): the bound the
// images are first checked against.
fn point_lens_gain(lens: Lens, beta: f32, far: bool) -> f32 {
  let u2 = beta * beta * lens.dist * 0.5;
  let both = (u2 + 2.0) / sqrt(max(u2 * (u2 + 4.0), 1e-12));
  return select(0.5 * (both + 1.0), 0.5 * (both - 1.0), far);
}

// The direction (xyz) in which star direction u is seen, as its main image or
// its far one, and the image's gain in light (w); w = 0: no such image.
fn lensed(lens: Lens, u: vec3<f32>, beta: f32, far: bool) -> vec4<f32> {
  var theta_hi = PI;
  if (lens.dist > lens.bound) {
    theta_hi = asin(lens.bound / lens.dist);
  }
  // No ray passes the hole closer than the photon ring's edge.
  let theta_in = asin(min(LENS_INNER / lens.dist, 1.0));
  if (theta_in >= theta_hi) {
    return vec4<f32>(u, select(1.0, 0.0, far));
  }
  if (far && lens_miss(lens, theta_in, beta, true) >= 0.0) {
    return vec4<f32>(u, 0.0);
  }
  if (!far && beta >= theta_hi) {
    return vec4<f32>(u, 1.0);
  }
  let theta = lens_image_angle(lens, beta, theta_in, theta_hi, far);
  // The light gained: the area of sky the image stands for over its own.
  let h = 1e-4 + 1e-3 * theta;
  let slope = abs(1.0 - (lens_bend(lens, theta + h) - lens_bend(lens, theta - h)) / (2.0 * h));
  let gain = min(sin(theta) / max(sin(beta) * slope, 1e-6), LENS_MAX_GAIN);
  // Across from the star, around the hole from it.
  var e = u - lens.dir * cos(beta);
  if (dot(e, e) < 1e-12) {
    e = cross(lens.dir, select(vec3<f32>(1.0, 0.0, 0.0), vec3<f32>(0.0, 1.0, 0.0), abs(lens.dir.x) > 0.9));
  }
  e = normalize(e);
  let side = select(1.0, -1.0, far);
  return vec4<f32>(lens.dir * cos(theta) + e * (side * sin(theta)), gain);
}

// Visibility of a star of this flux: its sprite's brightness, 0 when too faint.
fn sprite_brightness(flux: f32) -> f32 {
  let m = -2.5 * LOG10_2 * log2(flux / FLUX_MAG0);
  let excess = g.params2.x - m;
  // Written so that a NaN (no light at all) is dropped too.
  if (!(excess > 0.0)) {
    return 0.0;
  }
  let b = 0.06 * (pow(10.0, 0.4 * excess * 0.6) - 1.0) * g.params.w * g.params.z;
  return select(0.0, b, b >= 0.004);
}

@vertex
fn vs_main(@builtin(vertex_index) vi: u32, star: StarIn) -> VOut {
  // Outside the clip volume: every vertex of a sprite that is not drawn lands here.
  var out = VOut(vec4<f32>(0.0, 0.0, -2.0, 1.0), vec2<f32>(0.0), vec3<f32>(0.0), 1.0);
  // That star is drawn as a body.
  if (i32(round(star.color.w)) == i32(round(g.cam_stars.w))) {
    return out;
  }
  let rel = star.pos_lum.xyz - g.cam_stars.xyz;
  let d2 = max(dot(rel, rel), 1e-12);
  var flux = star.pos_lum.w / d2;
  var seen = rel;
  // Vertices 6 to 11, drawn only beside a black hole, are the far image.
  let far = vi >= 6u;
  if (g.lens.w > 0.0) {
    let dist = length(g.lens.xyz);
    let lens = Lens(g.lens.xyz / dist, dist, g.lens.w);
    let u = rel * inverseSqrt(d2);
    let beta = angle_between(u, lens.dir);
    // The bending is only worked out for an image that can show: one that
    // would stay too faint with a few times a point lens's gain is dropped.
    if (sprite_brightness(flux * min(4.0 * point_lens_gain(lens, beta, far), LENS_MAX_GAIN)) <= 0.0) {
      return out;
    }
    let image = lensed(lens, u, beta, far);
    seen = image.xyz * sqrt(d2);
    flux *= image.w;
  } else if (far) {
    return out;
  }
  let b = sprite_brightness(flux);
  if (b <= 0.0) {
    return out;
  }
  // The sprite is sized in window pixels, so a lower render scale only makes
  // it softer: below 0.6 render-target pixels the core would fall between
  // pixel centres, so it is widened there and dimmed to keep its total light.
  let scale = select(1.0, g.window.z, g.window.z > 0.0);
  let sigma_window = min(0.6 + 0.5 * log2(1.0 + 2.0 * b), 8.0);
  let sigma = max(sigma_window * scale, 0.6);
  let keep = sigma_window * scale / sigma;
  let extent = 5.0 * sigma + 1.5;
  let clip = g.view_proj * vec4<f32>(seen, 1.0);
  if (clip.w <= 0.0) {
    return out;
  }
  // A screen-aligned square of half-size extent pixels at depth 0.
  let c = quad_corner(vi % 6u);
  let offset = c * extent * vec2<f32>(2.0 * g.screen.z, 2.0 * g.screen.w) * clip.w;
  out.position = vec4<f32>(clip.xy + offset, 0.0, clip.w);
  out.q = c * extent;
  out.col = star.color.rgb * b * keep * keep;
  out.sigma = sigma;
  return out;
}

@fragment
fn fs_main(in: VOut) -> @location(0) vec4<f32> {
  let r2 = dot(in.q, in.q);
  let r = sqrt(r2);
  let extent = 5.0 * in.sigma + 1.5;
  let s2 = in.sigma * in.sigma;
  let core = exp(-r2 / (2.0 * s2));
  let halo = 0.03 / (1.0 + r2 / s2);
  let v = (core + halo) * (1.0 - smoothstep(0.55 * extent, extent, r));
  return vec4<f32>(in.col * v, 0.0);
}
