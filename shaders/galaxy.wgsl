// The diffuse Milky Way for one face of the galaxy cube map: per texel a
// logarithmically spaced march through the galaxy model (disk, spiral arms,
// bar, bulge, dust lanes, HII regions) with emission and extinction, plus,
// without real deep-sky data, a field of distant galaxies. The star-density
// terms are the CPU galaxy model's and must stay in step with it.

struct Face {
  // xyz: right vector; w > 0.5: distant galaxies wanted
  right: vec4<f32>,
  // xyz: up vector; w > 0.5: real deep-sky data drawn (this shader draws none)
  up: vec4<f32>,
  fwd: vec4<f32>,
  // xyz: camera in the galactic frame (ly); w: radius where diffuse starlight starts
  cam: vec4<f32>,
  // brightness, dust amount, march steps, frame seed
  params: vec4<f32>,
};

@group(0) @binding(0) var<uniform> face: Face;

const ARM_PITCH: f32 = 0.226893;
const ARM_PHASE0: f32 = 0.9;
const BAR_ANGLE: f32 = 0.47;
const GAL_R: f32 = 52000.0;

// One sample of the galaxy model.
struct GS {
  stars: f32,
  arm: f32,
  bulge: f32,
  dust: f32,
  hii: f32,
};

fn pow2(x: f32) -> f32 {
  return x * x;
}

fn pow4(x: f32) -> f32 {
  return pow2(pow2(x));
}

fn pow8(x: f32) -> f32 {
  return pow2(pow4(x));
}

// atan2 with 0 at the origin, where the angle does not matter but the GPU's
// atan2 is undefined.
fn safe_atan2(y: f32, x: f32) -> f32 {
  return atan2(y, select(x, 1.0, x == 0.0 && y == 0.0));
}

// --- The galaxy model -------------------------------------------------------------

// (arm, dust lane) of the two-armed plus four-armed logarithmic spiral.
fn arm_strength(x: f32, z: f32, warp: f32) -> vec2<f32> {
  let r = sqrt(x * x + z * z);
  let th = safe_atan2(z, x);
  let k = 1.0 / tan(ARM_PITCH);
  let phase = th - log(max(r, 1500.0) / 4000.0) * k + ARM_PHASE0 + warp;
  let a2 = pow4(0.5 + 0.5 * cos(2.0 * phase)) * (0.5 + 0.5 * cos(2.0 * phase));
  let a4 = pow8(0.5 + 0.5 * cos(2.0 * phase + 1.9)) * 0.55;
  let m = smoothstep(3500.0, 9000.0, r);
  // Dust lanes on the inner (concave) edge of each arm.
  let l2 = 0.5 + 0.5 * cos(2.0 * phase - 0.35);
  let d2 = pow8(l2) * pow4(l2) * pow2(l2);
  let l4 = 0.5 + 0.5 * cos(2.0 * phase + 1.9 - 0.35);
  let d4 = pow8(l4) * pow8(l4) * pow2(l4) * 0.6;
  return vec2<f32>(max(a2, a4) * m, max(d2, d4) * m);
}

fn galaxy_structure(p: vec3<f32>, detail: bool) -> GS {
  let r = sqrt(p.x * p.x + p.z * p.z);
  let flare = 1.0 + r / 30000.0;
  let disk = exp(-r / 9000.0) * exp(-abs(p.y) / (1000.0 * flare));
  var warp = 0.0;
  if (detail) {
    warp = gnoise(p * 0.00022) * 0.35;
  }
  let arms = arm_strength(p.x, p.z, warp);

  let xb = p.x * cos(BAR_ANGLE) + p.z * sin(BAR_ANGLE);
  let zb = -p.x * sin(BAR_ANGLE) + p.z * cos(BAR_ANGLE);
  let bar = exp(-(pow2(xb / 9000.0) + pow2(zb / 2800.0) + pow2(p.y / 900.0)));
  let bulge = exp(-sqrt(r * r + pow2(1.7 * p.y)) / 2300.0);
  let cutoff = 1.0 - smoothstep(GAL_R - 8000.0, GAL_R + 3000.0, r);

  var s: GS;
  s.stars = 0.1 * (disk * (0.2 + 1.7 * arms.x) * cutoff + 10.0 * bulge + 4.0 * bar);
  s.arm = arms.x;
  s.bulge = clamp(10.0 * bulge + 4.0 * bar, 0.0, 1.0);

  let dz = p.y / (330.0 * flare);
  var dust = exp(-r / 16000.0) * exp(-dz * dz) * (0.15 + 1.2 * arms.y + 0.4 * arms.x) * cutoff;
  dust = dust * smoothstep(1800.0, 5000.0, r) + 0.15 * exp(-r / 1500.0) * exp(-4.0 * dz * dz);

  s.hii = 0.0;
  if (detail && dust > 0.002) {
    let n = fbm(p * 0.0022, 4) * 0.5 + 0.5;
    let w2 = vfbm(p * 0.011, 3);
    dust = dust * smoothstep(0.25, 0.75, n) * (0.4 + 1.2 * w2);
    let hn = vfbm(p * 0.006 + vec3<f32>(31.0, 31.0, 31.0), 3);
    s.hii = smoothstep(0.7, 0.86, hn) * arms.x * arms.x * exp(-2.0 * dz * dz) * smoothstep(4000.0, 9000.0, r);
  }
  s.dust = dust;
  return s;
}

// The march interval: the sphere of radius GAL_R + 6000 cut by the slab
// |y| < 9000; a miss is (1, -1).
fn slab(ro: vec3<f32>, rd: vec3<f32>) -> vec2<f32> {
  let s = ray_sphere(ro, rd, GAL_R + 6000.0);
  if (s.y < 0.0) {
    return vec2<f32>(1.0, -1.0);
  }
  var t0 = max(s.x, 0.0);
  var t1 = s.y;
  if (abs(rd.y) > 1e-6) {
    let ta = (9000.0 - ro.y) / rd.y;
    let tb = (-9000.0 - ro.y) / rd.y;
    t0 = max(t0, min(ta, tb));
    t1 = min(t1, max(ta, tb));
  } else if (abs(ro.y) > 9000.0) {
    return vec2<f32>(1.0, -1.0);
  }
  return vec2<f32>(t0, t1);
}

// Light a segment of optical depth tau emits towards its start, per unit of
// emission and length: (1 - exp(-tau)) / tau, which tends to 1 in clear space.
// Its series stands in for small tau, where the quotient loses all precision
// (and 0 / 0 at tau = 0).
fn emission_factor(tau: vec3<f32>, att: vec3<f32>) -> vec3<f32> {
  let series = 1.0 - tau * 0.5 + tau * tau * (1.0 / 6.0);
  return select((1.0 - att) / max(tau, vec3<f32>(1e-5)), series, tau < vec3<f32>(1e-3));
}

fn galaxy_radiance(ro: vec3<f32>, rd: vec3<f32>, jitter: f32) -> vec3<f32> {
  let tr = slab(ro, rd);
  if (tr.y <= tr.x) {
    return vec3<f32>(0.0);
  }
  let r_start = face.cam.w;
  let steps = i32(face.params.z);
  let t_min = max(tr.x, 2.0);
  let t_max = tr.y;
  if (t_max <= t_min) {
    return vec3<f32>(0.0);
  }
  var col = vec3<f32>(0.0);
  var trans = vec3<f32>(1.0);
  var t_prev = t_min;
  let extinction = vec3<f32>(0.78, 0.92, 1.12);
  for (var i = 0; i < steps; i++) {
    let u = (f32(i) + jitter) / f32(steps);
    let t = t_min * pow(t_max / t_min, u);
    let dt = t - t_prev;
    t_prev = t;
    let p = ro + rd * t;
    let gs = galaxy_structure(p, true);

    // Old disk stars are yellowish, the arms young and blue, the core orange.
    var sc = mix(vec3<f32>(1.0, 0.86, 0.66), vec3<f32>(0.62, 0.76, 1.0), clamp(1.4 * gs.arm, 0.0, 1.0));
    sc = mix(sc, vec3<f32>(1.0, 0.72, 0.45), gs.bulge);
    // Inside the resolved-star sphere the stars are sprites: no diffuse light
    // there, so they are not counted twice.
    let near_fade = smoothstep(0.6 * r_start, 1.1 * r_start, t);
    let clump = 0.75 + 0.5 * vnoise(p * 0.004);
    let emission = sc * gs.stars * clump * near_fade * (1.0 + 1.2 * gs.arm)
                 + vec3<f32>(1.0, 0.3, 0.42) * gs.hii * 0.12 * near_fade;

    let tau = extinction * gs.dust * face.params.y * dt * 0.012;
    let att = exp(-tau);
    col += trans * emission * dt * emission_factor(tau, att);
    trans *= att;
    if (max(trans.x, max(trans.y, trans.z)) < 0.002) {
      break;
    }
  }
  return col * face.params.x;
}

// --- Distant galaxies ----------------------------------------------------------------

// Octahedral map of the unit sphere onto [0, 1]².
fn oct_encode(n_in: vec3<f32>) -> vec2<f32> {
  let n = n_in / (abs(n_in.x) + abs(n_in.y) + abs(n_in.z));
  var o = vec2<f32>(n.x, n.z);
  if (n.y < 0.0) {
    let sx = select(-1.0, 1.0, o.x >= 0.0);
    let sy = select(-1.0, 1.0, o.y >= 0.0);
    o = vec2<f32>(1.0 - abs(n.z), 1.0 - abs(n.x)) * vec2<f32>(sx, sy);
  }
  return o * 0.5 + 0.5;
}

fn oct_decode(e_in: vec2<f32>) -> vec3<f32> {
  let e = e_in * 2.0 - 1.0;
  var n = vec3<f32>(e.x, 1.0 - abs(e.x) - abs(e.y), e.y);
  if (n.y < 0.0) {
    let sx = select(-1.0, 1.0, n.x >= 0.0);
    let sz = select(-1.0, 1.0, n.z >= 0.0);
    let xz = vec2<f32>(1.0 - abs(n.z), 1.0 - abs(n.x)) * vec2<f32>(sx, sz);
    n.x = xz.x;
    n.z = xz.y;
  }
  return normalize(n);
}

// One galaxy seen along d, centred on direction c: an elliptical (kind < 0.35)
// or a two-armed spiral, size in tangent-plane units, tilted by incl and
// turned by the position angle pa.
fn galaxy_sprite(d: vec3<f32>, c: vec3<f32>, size: f32, incl: f32, pa: f32, kind: f32, bright: f32,
                 tint: vec3<f32>) -> vec3<f32> {
  var up = vec3<f32>(0.0, 1.0, 0.0);
  if (abs(c.y) > 0.99) {
    up = vec3<f32>(1.0, 0.0, 0.0);
  }
  let tx = normalize(cross(up, c));
  let ty = cross(c, tx);
  let dd = d / max(dot(d, c), 1e-4) - c;
  var q = vec2<f32>(dot(dd, tx), dot(dd, ty)) / size;
  if (dot(q, q) > 9.0) {
    return vec3<f32>(0.0);
  }
  q = vec2<f32>(q.x * cos(pa) - q.y * sin(pa), q.x * sin(pa) + q.y * cos(pa));
  q.y = q.y / max(cos(incl), 0.12);
  let r = length(q);
  if (kind < 0.35) {
    let v = exp(-7.0 * pow(1.6 * r + 0.02, 0.25) + 5.0);
    return tint * vec3<f32>(1.0, 0.85, 0.65) * v * bright;
  }
  let th = safe_atan2(q.y, q.x);
  let arms = 0.5 + 0.5 * cos(2.0 * (th - log(r + 0.05) * 2.4));
  let disk = exp(-3.2 * r) * (0.35 + 0.9 * arms * smoothstep(0.05, 0.3, r));
  let core = exp(-60.0 * r * r) * 1.5;
  let v = disk + core;
  let colour = mix(tint * vec3<f32>(0.75, 0.85, 1.0), tint * vec3<f32>(1.0, 0.85, 0.6), clamp(core, 0.0, 1.0));
  return colour * v * bright;
}

fn distant_galaxies(d: vec3<f32>) -> vec3<f32> {
  var col = vec3<f32>(0.0);
  // M31, M33 and the Large and Small Magellanic Clouds.
  col += galaxy_sprite(d, normalize(vec3<f32>(-0.7957, -0.3677, 0.4813)), 0.018, 1.34, 0.6, 1.0, 2.2,
                       vec3<f32>(1.0, 1.0, 1.0));
  col += galaxy_sprite(d, normalize(vec3<f32>(-0.6185, -0.5200, 0.5891)), 0.006, 0.95, 1.2, 1.0, 0.9,
                       vec3<f32>(0.9, 0.95, 1.0));
  col += galaxy_sprite(d, normalize(vec3<f32>(0.8257, -0.5431, -0.1525)), 0.06, 0.6, 0.3, 0.5, 1.6,
                       vec3<f32>(0.9, 0.93, 1.0));
  col += galaxy_sprite(d, normalize(vec3<f32>(0.6015, -0.6984, -0.3878)), 0.03, 0.5, 1.0, 0.4, 0.9,
                       vec3<f32>(0.9, 0.93, 1.0));

  // A procedural field: at most one galaxy per cell of a 220 x 220
  // octahedral grid, each reaching into the neighbouring cells.
  let e = oct_encode(d) * 220.0;
  let cell = floor(e);
  for (var j = -1; j <= 1; j++) {
    for (var i = -1; i <= 1; i++) {
      let cc = cell + vec2<f32>(f32(i), f32(j));
      if (cc.x < 0.0 || cc.y < 0.0 || cc.x >= 220.0 || cc.y >= 220.0) {
        continue;
      }
      let ci = vec2<i32>(cc);
      let h = hash31i(vec3<i32>(ci.x, ci.y, 913));
      if (h.x > 0.45) {
        continue;
      }
      let h2 = hash31i(vec3<i32>(ci.x, ci.y, 177));
      let c = oct_decode((cc + 0.2 + h.yz * 0.6) / 220.0);
      let size = 0.0006 + 0.004 * pow4(h2.x) * pow2(h2.x);
      let bright = 0.05 + 0.6 * pow2(h2.y) * h2.y;
      let tint = mix(vec3<f32>(1.0, 0.9, 0.8), vec3<f32>(0.85, 0.9, 1.0), h2.z);
      col += galaxy_sprite(d, c, size, 1.5 * h2.x, 20.0 * h.x, fract(7.3 * h2.z), bright, tint);
    }
  }
  return col;
}

// --- Entry points -------------------------------------------------------------------

//! use fullscreen_stage

@fragment
fn fs_main(in: VOut) -> @location(0) vec4<f32> {
  let cam = face.cam.xyz;
  let dir = normalize(face.fwd.xyz + face.right.xyz * in.ndc.x + face.up.xyz * in.ndc.y);
  // A per-frame dither of the march start.
  let jitter = hash31i(vec3<i32>(i32(in.position.x), i32(in.position.y), i32(face.params.w))).x;
  var col = galaxy_radiance(cam, dir, jitter);

  // The dust in front of the distant galaxies, from the cheap model.
  let tr = slab(cam, dir);
  var ext = vec3<f32>(1.0);
  if (tr.y > tr.x) {
    let t0 = max(tr.x, 0.0);
    let depth = tr.y - t0;
    var od = 0.0;
    for (var i = 0; i < 12; i++) {
      od += galaxy_structure(cam + dir * (t0 + depth * (f32(i) + 0.5) / 12.0), false).dust * depth / 12.0;
    }
    ext = exp(-vec3<f32>(0.62, 0.85, 1.25) * od * face.params.y * 0.012);
  }
  if (face.right.w > 0.5 && face.up.w < 0.5) {
    col += distant_galaxies(dir) * ext * 0.05;
  }
  return vec4<f32>(col, 1.0);
}
