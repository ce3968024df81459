// Galaxies, nebulae and star clusters as procedural sprites in the HDR scene.
// Galaxies are tilted disks whose outline seen from Earth is the catalogued
// ellipse; nebulae and clusters face the camera. Surface brightness does not
// change with distance: an object grows, rather than brightens, as the camera
// approaches, and the camera can fly into and through it.

@group(0) @binding(0) var<uniform> g: Globals;

struct DsoU {
  // xyz: camera relative to the Sun (ly); w: brightness gain, 0 or less hides all
  cam: vec4<f32>,
  // x: minimum sprite size (px)
  params: vec4<f32>,
};

@group(0) @binding(1) var<uniform> du: DsoU;

struct Inst {
  // xyz: position relative to the Sun (ly); w: radius (ly)
  @location(0) pos_r: vec4<f32>,
  // xyz: first disk axis; w: shape code
  @location(1) u1_kind: vec4<f32>,
  // xyz: second disk axis; w: axis ratio
  @location(2) u2_ratio: vec4<f32>,
  // radiance, seed, barred flag, unused
  @location(3) params: vec4<f32>,
};

struct VOut {
  @builtin(position) position: vec4<f32>,
  @location(0) ndc: vec2<f32>,
  // xyz: object relative to the camera (ly); w: radius (ly)
  @location(1) @interpolate(flat, either) rel_r: vec4<f32>,
  @location(2) @interpolate(flat, either) u1_kind: vec4<f32>,
  @location(3) @interpolate(flat, either) u2_ratio: vec4<f32>,
  // w: the small-sprite dimming factor
  @location(4) @interpolate(flat, either) params: vec4<f32>,
};

fn shape_code(w: f32) -> i32 {
  return i32(w + 0.5);
}

@vertex
fn vs_main(@builtin(vertex_index) vi: u32, inst: Inst) -> VOut {
  // Outside the clip volume: every vertex of an object that is not drawn.
  var out = VOut(vec4<f32>(0.0, 0.0, -2.0, 1.0), vec2<f32>(0.0), vec4<f32>(0.0), inst.u1_kind, inst.u2_ratio,
                 inst.params);
  let kind = shape_code(inst.u1_kind.w);
  // Open clusters belong to the star field.
  if (du.cam.w <= 0.0 || kind == 3) {
    return out;
  }
  let rel = inst.pos_r.xyz - du.cam.xyz;
  let d = max(length(rel), 1e-6);
  let r = inst.pos_r.w;
  let ang = atan(1.75 * r / d);
  let ang_px = ang / g.params2.y;
  if (ang_px < 0.2) {
    return out;
  }
  // Small objects fade instead of shrinking below the minimum size.
  let min_px = du.params.x;
  var dim = 1.0;
  if (ang_px < min_px) {
    dim = (ang_px / min_px) * (ang_px / min_px);
  }
  let c = quad_corner(vi);
  if (d < 2.6 * r) {
    // Inside or next to the object: the quad covers the screen.
    out.position = vec4<f32>(c, 0.0, 1.0);
    out.ndc = c;
    out.rel_r = vec4<f32>(rel, r);
    out.params.w = dim * sky_veil(rel, g.veil);
    return out;
  }
  let dir = rel / d;
  let t = max(tan(min(ang, 1.4)), min_px * g.params2.y * 1.75);
  let frame = basis(dir);
  // A square on the unit sphere around the camera.
  let wp = dir + (frame[0] * c.x + frame[1] * c.y) * t;
  let clip = g.view_proj * vec4<f32>(wp, 1.0);
  if (clip.w <= 0.0) {
    return out;
  }
  out.position = vec4<f32>(clip.xy, 0.0, clip.w);
  out.ndc = clip.xy / clip.w;
  out.rel_r = vec4<f32>(rel, r);
  out.params.w = dim * sky_veil(dir, g.veil);
  return out;
}

// --- Shapes: q is the position in object radii, |q| = 1 at the catalogued edge ---

fn spiral(q: vec2<f32>, seed: f32, barred: f32, bulge3d: f32) -> vec3<f32> {
  let r = length(q);
  if (r > 1.35) {
    return vec3<f32>(0.0);
  }
  let th = atan2(q.y, q.x);
  let pitch = 2.0 + fract(0.37 * seed) * 1.8;
  let sp = vec3<f32>(seed, 1.7 * seed, 0.0);
  let arm_phase = 2.0 * (th - log(r + 0.05) * pitch) + seed;
  let grand = pow(max(0.5 + 0.5 * cos(arm_phase), 0.0), 2.5);
  let floc = vfbm(vec3<f32>(7.0 * q, 0.0) + sp, 4);
  let spurs = smoothstep(0.45, 0.8, floc + 0.22 * cos(2.0 * arm_phase + 1.0));
  let arms = 0.85 * grand + 0.45 * spurs;
  let clumps = 0.55 + 0.9 * vfbm(vec3<f32>(14.0 * q, 3.0) + sp, 3);
  let edge = 1.0 - smoothstep(0.95, 1.3, r);
  let disk = exp(-3.0 * r) * (0.3 + 1.5 * arms * clumps * smoothstep(0.04, 0.28, r)) * edge;
  let dust = 1.0 - 0.5 * pow(max(0.5 + 0.5 * cos(arm_phase - 0.75), 0.0), 6.0) * smoothstep(0.08, 0.3, r) *
                       (1.0 - smoothstep(0.75, 1.1, r));
  var bar = 0.0;
  if (barred > 0.5) {
    let bq = vec2<f32>(q.x * cos(seed) + q.y * sin(seed), -q.x * sin(seed) + q.y * cos(seed));
    bar = 0.9 * exp(-(bq.x / 0.3) * (bq.x / 0.3) - (bq.y / 0.07) * (bq.y / 0.07));
  }
  let core = 2.5 * exp(-80.0 * r * r) + 0.8 * bulge3d;
  let hii = vec3<f32>(1.0, 0.5, 0.6) * smoothstep(0.85, 0.97, clumps * grand) * 0.35;
  return 1.6 * (vec3<f32>(0.72, 0.82, 1.0) * disk * dust + hii * disk + vec3<f32>(1.0, 0.86, 0.66) * (core + bar));
}

// A de Vaucouleurs profile with effective radius 0.4.
fn elliptical(q: vec2<f32>, bulge3d: f32) -> vec3<f32> {
  let r = length(q);
  if (r > 1.8) {
    return vec3<f32>(0.0);
  }
  let v = 0.06 * exp(-7.67 * (pow(r / 0.4 + 0.002, 0.25) - 1.0)) + 0.4 * bulge3d;
  return vec3<f32>(1.0, 0.85, 0.68) * v * (1.0 - smoothstep(1.2, 1.8, r));
}

fn irregular(q: vec2<f32>, seed: f32) -> vec3<f32> {
  let r = length(q);
  if (r > 1.6) {
    return vec3<f32>(0.0);
  }
  let n = vfbm(vec3<f32>(3.0 * q, seed), 5);
  let knots = smoothstep(0.62, 0.8, vfbm(vec3<f32>(11.0 * q, 2.0 * seed), 3));
  let v = exp(-2.6 * r) * (0.4 + 1.6 * n) * (1.0 - smoothstep(0.9, 1.5, r));
  return 1.4 * vec3<f32>(0.78, 0.84, 1.0) * v + vec3<f32>(1.0, 0.5, 0.6) * knots * v;
}

// A King-like profile; resolved into stars once the cluster is large on screen.
fn globular(q: vec2<f32>, seed: f32, px_per_r: f32) -> vec3<f32> {
  let r = length(q);
  if (r > 1.2) {
    return vec3<f32>(0.0);
  }
  let rc = 0.08;
  let v = 0.9 * (1.0 / (1.0 + (r / rc) * (r / rc)) - 1.0 / (1.0 + 1.0 / (rc * rc)));
  var colour = vec3<f32>(1.0, 0.9, 0.75) * max(v, 0.0);
  let res = smoothstep(80.0, 400.0, px_per_r);
  if (res > 0.0) {
    let cell = floor(60.0 * q);
    let h = hash31i(vec3<i32>(i32(cell.x), i32(cell.y), i32(seed)));
    let f = fract(60.0 * q) - h.xy;
    let density = max(4.0 * v, 0.02);
    var star = 0.0;
    if (h.z <= density) {
      star = 6.0 * exp(-900.0 * dot(f, f));
    }
    colour = colour * (1.0 - 0.6 * res) + vec3<f32>(1.0, 0.92, 0.8) * star * res;
  }
  return colour;
}

fn emission(q: vec2<f32>, seed: f32, z: f32) -> vec3<f32> {
  let r = length(q);
  if (r > 1.6) {
    return vec3<f32>(0.0);
  }
  let p = vec3<f32>(1.8 * q, seed + 0.6 * z);
  let warp = vec3<f32>(fbm(p + 3.1, 3), fbm(p + 7.7, 3), 0.0);
  let gas = vfbm(1.3 * p + 0.9 * warp, 6);
  let lanes = smoothstep(0.35, 0.65, vfbm(2.4 * p + 11.0, 5));
  // A wandering outline.
  let rn = r + 0.45 * fbm(vec3<f32>(1.4 * q, seed + 9.0), 4);
  let fall = 1.0 - smoothstep(0.3, 1.15, rn);
  let v = 3.2 * gas * gas * fall * (0.3 + 0.7 * lanes);
  let core = exp(-10.0 * r * r);
  let h_alpha = vec3<f32>(1.0, 0.24, 0.34);
  let o_iii = vec3<f32>(0.4, 0.9, 0.85);
  return (h_alpha * (1.0 - 0.5 * core) + o_iii * core) * v + vec3<f32>(1.0, 0.85, 0.8) * 0.6 * exp(-60.0 * r * r);
}

fn reflection(q: vec2<f32>, seed: f32) -> vec3<f32> {
  let r = length(q);
  if (r > 1.5) {
    return vec3<f32>(0.0);
  }
  let n = vfbm(vec3<f32>(2.0 * q, seed), 6);
  let v = 2.5 * n * n * (1.0 - smoothstep(0.4, 1.4, r));
  return vec3<f32>(0.45, 0.62, 1.0) * v;
}

fn planetary(q: vec2<f32>, seed: f32) -> vec3<f32> {
  let r = length(q);
  if (r > 1.4) {
    return vec3<f32>(0.0);
  }
  let th = atan2(q.y, q.x);
  let wob = 0.06 * vfbm(vec3<f32>(3.0 * cos(th), 3.0 * sin(th), seed), 3);
  let s = (r - 0.62 - wob) / 0.2;
  let shell = exp(-s * s);
  let inner = 0.35 * exp(-(r / 0.45) * (r / 0.45));
  let o = (r - 0.85) / 0.14;
  let outer = 0.5 * exp(-o * o);
  let star = 8.0 * exp(-4000.0 * r * r);
  return vec3<f32>(0.35, 1.0, 0.85) * (shell + inner) + vec3<f32>(1.0, 0.3, 0.35) * outer +
         vec3<f32>(0.8, 0.9, 1.0) * star;
}

fn remnant(q: vec2<f32>, seed: f32) -> vec3<f32> {
  let r = length(q);
  if (r > 1.4) {
    return vec3<f32>(0.0);
  }
  let p = vec3<f32>(3.0 * q, seed);
  let ridges = ridged(p, 5);
  let filaments = ridges * ridges * ridges;
  let s = (r - 0.85) / 0.22;
  let shell = exp(-s * s) + 0.35 * exp(-3.0 * r * r);
  let blue = smoothstep(0.4, 0.8, vfbm(0.7 * p + 4.0, 3));
  return mix(vec3<f32>(1.0, 0.3, 0.3), vec3<f32>(0.4, 0.7, 1.0), blue) * filaments * shell * 2.5;
}

fn shade(v: VOut) -> vec4<f32> {
  let kind = shape_code(v.u1_kind.w);
  let rel = v.rel_r.xyz;
  let r = v.rel_r.w;
  if (r <= 0.0) {
    return vec4<f32>(0.0);
  }
  let wdir = world_dir(g.inv_view_proj, v.ndc);
  let seed = v.params.y;
  let d = length(rel);
  let px_per_r = r / max(d, 1e-6) / g.params2.y;
  let along = dot(rel, wdir);
  let miss = length(wdir * along - rel) / r;
  // A bulge visible from any angle.
  var bulge3d = 0.0;
  if (along > 0.0) {
    bulge3d = exp(-40.0 * miss * miss);
  }

  var colour = vec3<f32>(0.0);
  if (kind <= 2) {
    let u1 = v.u1_kind.xyz;
    let u2 = v.u2_ratio.xyz;
    let n = normalize(cross(u1, u2));
    let den = dot(wdir, n);
    // Where the ray crosses the disk plane; outside every shape otherwise.
    var q = vec2<f32>(9.0, 9.0);
    if (abs(den) > 1e-5) {
      let t = dot(rel, n) / den;
      if (t > 0.0) {
        let h = wdir * t - rel;
        q = vec2<f32>(dot(h, u1), dot(h, u2)) / r;
      }
    }
    if (kind == 0) {
      colour = spiral(q, seed, v.params.z, bulge3d);
    } else if (kind == 1) {
      // A spheroid, seen through the miss vector in three dimensions.
      let m = wdir * along - rel;
      let qe = vec2<f32>(dot(m, u1), dot(m, normalize(cross(n, u1))) / max(v.u2_ratio.w, 0.3)) / r;
      colour = elliptical(qe, bulge3d);
    } else {
      colour = irregular(q, seed);
    }
  } else {
    if (along <= 0.0) {
      return vec4<f32>(0.0);
    }
    let frame = basis(rel / d);
    let h = wdir * (d * d / along) - rel;
    let q = vec2<f32>(dot(h, frame[0]), dot(h, frame[1])) / r;
    let z = clamp(d / r, 0.0, 4.0);
    if (kind == 4) {
      colour = globular(q, seed, px_per_r);
    } else if (kind == 5) {
      colour = emission(q, seed, z);
    } else if (kind == 6) {
      colour = reflection(q, seed);
    } else if (kind == 7) {
      colour = planetary(q, seed);
    } else if (kind == 8) {
      colour = remnant(q, seed);
    }
    // No hard edge when flying through.
    colour *= smoothstep(0.0, 0.6, d / r);
  }
  let radiance = v.params.x * du.cam.w * g.params.z * v.params.w;
  return vec4<f32>(colour * radiance, 0.0);
}

@fragment
fn fs_main(v: VOut) -> @location(0) vec4<f32> {
  return shade(v);
}
