// Korvane Cosmos — shared WGSL: globals, hashing, noise.
// Prepended to every scene shader at load time (the prelude, one line feed,
// then the module's own text). The helpers are fixed bit for bit: the CPU
// terrain and the galaxy model compute the same hashes and noise.

// The per-frame uniform block (GlobalsUniform, 224 bytes).
struct Globals {
  view_proj: mat4x4<f32>,
  inv_view_proj: mat4x4<f32>,
  // xyz: camera relative to the star list's origin (ly); w: the list position
  // of the star drawn as a body instead of a sprite, -1 for none.
  cam_stars: vec4<f32>,
  // width, height, 1 / width, 1 / height in pixels
  screen: vec4<f32>,
  // wrapped time (s), exposure, sky gain, star brightness
  params: vec4<f32>,
  // magnitude limit, pixel angle (rad), tan(fov_y / 2), quality code
  params2: vec4<f32>,
  // window width, height in pixels; render-target pixels per window pixel
  // (the render scale); spare
  window: vec4<f32>,
  // xyz: the camera-to-black-hole vector in horizon radii; w: the radius of
  // the sphere within which the body shader bends light, 0 without a lens
  lens: vec4<f32>,
  // The glare of the system's star in view veils the sky around it (see
  // sky_veil): xyz the direction to the star, as long as the share of the
  // veil that holds (1 with the star in view, 0 well out of it); w its
  // strength in radians squared.
  veil: vec4<f32>,
};

const PI: f32 = 3.14159265358979;
const TAU: f32 = 6.28318530717959;

// How much of the sky's light shows along direction d beside the star's
// glare (`veil`, as Globals carries it): 1 / (1 + strength / theta^2) at
// theta radians from the star, as veiling glare falls off, taken to the
// power of the veil's share.
fn sky_veil(d: vec3<f32>, veil: vec4<f32>) -> f32 {
  let share = length(veil.xyz);
  if (!(share > 0.0) || !(veil.w > 0.0)) {
    return 1.0;
  }
  let theta = acos(clamp(dot(normalize(d), veil.xyz / share), -1.0, 1.0));
  return pow(1.0 / (1.0 + veil.w / max(theta * theta, 1e-12)), share);
}

// --- Hashing (wrapping 32-bit unsigned arithmetic) -----------------------------

// The published PCG3D hash.
fn pcg3d(v_in: vec3<u32>) -> vec3<u32> {
  var v = v_in * 1664525u + 1013904223u;
  v.x += v.y * v.z;
  v.y += v.z * v.x;
  v.z += v.x * v.y;
  v ^= v >> vec3<u32>(16u);
  v.x += v.y * v.z;
  v.y += v.z * v.x;
  v.z += v.x * v.y;
  return v;
}

// Three values in [0, 1] for a lattice point; negative coordinates hash
// through their two's-complement bit pattern.
fn hash31i(c: vec3<i32>) -> vec3<f32> {
  return vec3<f32>(pcg3d(bitcast<vec3<u32>>(c))) * (1.0 / 4294967295.0);
}

// --- Noise -----------------------------------------------------------------------

fn grad_at(corner: vec3<i32>, offset: vec3<f32>) -> f32 {
  let g = hash31i(corner) * 2.0 - 1.0;
  return dot(g, offset);
}

// Gradient noise, roughly in [-1, 1]; 0 at every lattice point.
fn gnoise(p: vec3<f32>) -> f32 {
  let i = floor(p);
  let f = p - i;
  let u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  let c = vec3<i32>(i);
  let n000 = grad_at(c, f);
  let n100 = grad_at(c + vec3<i32>(1, 0, 0), f - vec3<f32>(1.0, 0.0, 0.0));
  let n010 = grad_at(c + vec3<i32>(0, 1, 0), f - vec3<f32>(0.0, 1.0, 0.0));
  let n110 = grad_at(c + vec3<i32>(1, 1, 0), f - vec3<f32>(1.0, 1.0, 0.0));
  let n001 = grad_at(c + vec3<i32>(0, 0, 1), f - vec3<f32>(0.0, 0.0, 1.0));
  let n101 = grad_at(c + vec3<i32>(1, 0, 1), f - vec3<f32>(1.0, 0.0, 1.0));
  let n011 = grad_at(c + vec3<i32>(0, 1, 1), f - vec3<f32>(0.0, 1.0, 1.0));
  let n111 = grad_at(c + vec3<i32>(1, 1, 1), f - vec3<f32>(1.0, 1.0, 1.0));
  let x00 = mix(n000, n100, u.x);
  let x10 = mix(n010, n110, u.x);
  let x01 = mix(n001, n101, u.x);
  let x11 = mix(n011, n111, u.x);
  let y0 = mix(x00, x10, u.y);
  let y1 = mix(x01, x11, u.y);
  return mix(y0, y1, u.z) * 1.6;
}

// Value noise in [0, 1].
fn vnoise(p: vec3<f32>) -> f32 {
  let i = floor(p);
  let f = p - i;
  let u = f * f * (3.0 - 2.0 * f);
  let c = vec3<i32>(i);
  let v000 = hash31i(c).x;
  let v100 = hash31i(c + vec3<i32>(1, 0, 0)).x;
  let v010 = hash31i(c + vec3<i32>(0, 1, 0)).x;
  let v110 = hash31i(c + vec3<i32>(1, 1, 0)).x;
  let v001 = hash31i(c + vec3<i32>(0, 0, 1)).x;
  let v101 = hash31i(c + vec3<i32>(1, 0, 1)).x;
  let v011 = hash31i(c + vec3<i32>(0, 1, 1)).x;
  let v111 = hash31i(c + vec3<i32>(1, 1, 1)).x;
  let x00 = mix(v000, v100, u.x);
  let x10 = mix(v010, v110, u.x);
  let x01 = mix(v001, v101, u.x);
  let x11 = mix(v011, v111, u.x);
  let y0 = mix(x00, x10, u.y);
  let y1 = mix(x01, x11, u.y);
  return mix(y0, y1, u.z);
}

// Fractal sum of gradient noise (not normalised).
fn fbm(p_in: vec3<f32>, octaves: i32) -> f32 {
  var p = p_in;
  var a = 0.5;
  var s = 0.0;
  for (var o = 0; o < octaves; o++) {
    s += a * gnoise(p);
    p = p * 2.03 + vec3<f32>(17.1, -3.7, 9.2);
    a *= 0.5;
  }
  return s;
}

// Fractal sum of value noise, normalised to [0, 1].
fn vfbm(p_in: vec3<f32>, octaves: i32) -> f32 {
  var p = p_in;
  var a = 0.5;
  var s = 0.0;
  var n = 0.0;
  for (var o = 0; o < octaves; o++) {
    s += a * vnoise(p);
    n += a;
    p = p * 2.07 + vec3<f32>(5.3, 1.7, -8.1);
    a *= 0.5;
  }
  return s / n;
}

// Ridged multifractal, roughly in [0, 1]: sharp crests where the noise
// crosses zero, each octave weighted by the one before.
fn ridged(p_in: vec3<f32>, octaves: i32) -> f32 {
  var p = p_in;
  var a = 0.5;
  var s = 0.0;
  var w = 1.0;
  var n = 0.0;
  for (var o = 0; o < octaves; o++) {
    let k = 1.0 - abs(gnoise(p));
    let r = k * k;
    s += a * r * w;
    n += a;
    w = clamp(1.6 * r, 0.0, 1.0);
    p = p * 2.11 + vec3<f32>(-7.3, 4.1, 2.9);
    a *= 0.5;
  }
  return s / n;
}

// --- Ray and sphere --------------------------------------------------------------

// A ray against the sphere of radius r at the origin: (t_near, t_far), a miss
// is (1, -1).
fn ray_sphere(ro: vec3<f32>, rd: vec3<f32>, r: f32) -> vec2<f32> {
  let b = dot(ro, rd);
  let c = dot(ro, ro) - r * r;
  let disc = b * b - c;
  if (disc < 0.0) {
    return vec2<f32>(1.0, -1.0);
  }
  let s = sqrt(disc);
  return vec2<f32>(-b - s, -b + s);
}

// As ray_sphere with c = |ro|² - r² given (computed in double precision on
// the CPU); the near root comes from c / t_far, which does not cancel when the
// origin is close to the surface.
fn ray_sphere_c(ro: vec3<f32>, rd: vec3<f32>, c: f32) -> vec2<f32> {
  let b = dot(ro, rd);
  let disc = b * b - c;
  if (disc < 0.0) {
    return vec2<f32>(1.0, -1.0);
  }
  let s = sqrt(disc);
  let t_far = -b + s;
  var t_near = -b - s;
  if (t_far > 0.0) {
    t_near = c / t_far;
  }
  return vec2<f32>(t_near, t_far);
}

// --- Directions and frames --------------------------------------------------------

// The world direction through a point of the screen (ndc), unprojected with
// the frame's inverse view-projection.
fn world_dir(inv_view_proj: mat4x4<f32>, ndc: vec2<f32>) -> vec3<f32> {
  let h = inv_view_proj * vec4<f32>(ndc, 0.5, 1.0);
  return normalize(h.xyz / h.w);
}

// Columns x, y, z of a frame whose z is the unit direction dir.
fn basis(dir: vec3<f32>) -> mat3x3<f32> {
  var up = vec3<f32>(0.0, 1.0, 0.0);
  if (abs(dir.y) > 0.9) {
    up = vec3<f32>(1.0, 0.0, 0.0);
  }
  let x = normalize(cross(up, dir));
  let y = cross(dir, x);
  return mat3x3<f32>(x, y, dir);
}

// The angle between two unit vectors; unlike acos of their dot product it
// keeps its precision near 0.
fn angle_between(a: vec3<f32>, b: vec3<f32>) -> f32 {
  return atan2(length(cross(a, b)), dot(a, b));
}

// --- Vertex helpers ----------------------------------------------------------------

//! use vertex_shapes
