// Stars, planets, moons and black holes of the current system as impostors:
// one screen-space quad per body whose fragments ray-trace the body in its own
// frame, in units of its radius R. Stars get limb darkening, granulation,
// spots and a corona; black holes bend light around the horizon and draw their
// accretion disk; planets are sphere-traced through the terrain (the CPU
// ground height's twin), lit with eclipses and ring shadows, and wrapped in
// clouds, a single-scattering atmosphere and rings. Stars and black holes too
// small to resolve become point sources on the star sprites' brightness
// scale; planets and moons become points that carry their lit disk's light.

// One body (BodyInstance, 320 bytes).
struct Body {
  // unit direction camera to centre (world); w: distance / bound radius
  center: vec4<f32>,
  // bound radius / R, kind, seed, angular radius (px)
  info: vec4<f32>,
  // world-to-local rows; rot0.w = |camera|^2 - 1, rot1.w = distance / R,
  // rot2.w = animation time (s)
  rot0: vec4<f32>,
  rot1: vec4<f32>,
  rot2: vec4<f32>,
  // camera in the local frame (R); w: relief / R
  cam: vec4<f32>,
  // local direction to the star; w: irradiance x exposure
  light: vec4<f32>,
  // star colour; w: the star's angular radius seen from the body
  light_col: vec4<f32>,
  // colours; w: sea level, cloud coverage, ice caps. With maps col0 is
  // (albedo gain, cloud map flag, auxiliary-map code, 0).
  col0: vec4<f32>,
  col1: vec4<f32>,
  col2: vec4<f32>,
  // atmosphere top, Rayleigh and Mie scale heights, Mie beta (R units)
  atmo0: vec4<f32>,
  // Rayleigh beta rgb; w: city lights
  atmo1: vec4<f32>,
  // Mie colour; w: craters
  atmo2: vec4<f32>,
  // inner, outer (R), opacity, mode (0 none, 1 procedural, 2 map)
  ring: vec4<f32>,
  // rgb; w: albedo
  ring_col: vec4<f32>,
  // star radiance or disk brightness, temperature or steps, sprite sigma (px),
  // map slot + 1
  extra: vec4<f32>,
  // rgb; w: point-source brightness (planets and moons: an estimate of the peak)
  cloud_col: vec4<f32>,
  // eclipse occluders: local centre, radius (R); radius <= 0 none
  occ0: vec4<f32>,
  occ1: vec4<f32>,
};

@group(0) @binding(0) var<uniform> g: Globals;
@group(0) @binding(1) var<storage, read> bodies: array<Body>;
@group(0) @binding(2) var sky_tex: texture_cube<f32>;
@group(0) @binding(3) var sky_smp: sampler;
@group(0) @binding(4) var map_color: texture_2d<f32>;
// r = water mask, g = night lights
@group(0) @binding(5) var map_aux: texture_2d<f32>;
// r = coverage
@group(0) @binding(6) var map_clouds: texture_2d<f32>;
// rgb colour, a density
@group(0) @binding(7) var map_ring: texture_2d<f32>;
@group(0) @binding(8) var map_smp: sampler;

struct VOut {
  @builtin(position) position: vec4<f32>,
  @location(0) ndc: vec2<f32>,
  @location(1) @interpolate(flat, either) id: u32,
  // The colour of the body's glow; for a planet or moon the light of its
  // lit disk (see point_light), worked out once per body here.
  @location(2) @interpolate(flat, either) point_light: vec3<f32>,
};

// The footprint of one pixel on the surface in body radii, for map levels.
var<private> g_fp: f32 = 1e-3;

// The terrain inputs of the body being shaded.
var<private> t_kind: i32 = 0;
var<private> t_seed: f32 = 0.0;
var<private> t_sea_level: f32 = 0.0;
var<private> t_craters: f32 = 0.0;

// ---- Shared helpers ---------------------------------------------------------------

fn textured(b: Body) -> bool {
  return b.extra.w > 0.5;
}

// Equirectangular coordinates: longitude 0 in the middle, north up, local -Z
// 90 degrees east.
fn map_uv(n: vec3<f32>) -> vec2<f32> {
  let lon = atan2(-n.z, n.x);
  let lat = asin(clamp(n.y, -1.0, 1.0));
  return vec2<f32>(0.5 + lon / TAU, 0.5 - lat / PI);
}

fn map_lod(width: f32, footprint: f32) -> f32 {
  return max(log2(max(footprint * width / TAU, 1e-8)), 0.0);
}

fn sample_color(n: vec3<f32>, footprint: f32) -> vec3<f32> {
  let w = f32(textureDimensions(map_color).x);
  return textureSampleLevel(map_color, map_smp, map_uv(n), map_lod(w, footprint)).rgb;
}

fn sample_aux(n: vec3<f32>, footprint: f32) -> vec4<f32> {
  let w = f32(textureDimensions(map_aux).x);
  return textureSampleLevel(map_aux, map_smp, map_uv(n), map_lod(w, footprint));
}

fn quality_code() -> i32 {
  return i32(g.params2.w + 0.5);
}

fn terrain_q() -> i32 {
  return quality_code() % 4;
}

fn atmo_q() -> i32 {
  return (quality_code() / 4) % 4;
}

fn to_local(b: Body, v: vec3<f32>) -> vec3<f32> {
  return vec3<f32>(dot(b.rot0.xyz, v), dot(b.rot1.xyz, v), dot(b.rot2.xyz, v));
}

fn local_to_world(b: Body, v: vec3<f32>) -> vec3<f32> {
  return b.rot0.xyz * v.x + b.rot1.xyz * v.y + b.rot2.xyz * v.z;
}

fn seed_offset(b: Body) -> vec3<f32> {
  let s = b.info.z;
  return vec3<f32>(fract(s * 0.1731) * 97.0, fract(s * 0.2713) * 89.0, fract(s * 0.3917) * 83.0);
}

// The camera's ray against the sphere of radius r about the body, with
// |camera|^2 - r^2 taken from the double-precision |camera|^2 - 1.
fn body_sphere(b: Body, ro: vec3<f32>, rd: vec3<f32>, r: f32) -> vec2<f32> {
  return ray_sphere_c(ro, rd, b.rot0.w + (1.0 - r) * (1.0 + r));
}

fn sphere_hit(t: vec2<f32>) -> bool {
  return t.x <= t.y && t.y > 0.0;
}

// ---- Vertex stage -------------------------------------------------------------------

// Half the width of the body's quad, in the tangent plane at unit distance:
// the bound sphere's silhouette, or at least the point sprite's size.
fn quad_half_size(b: Body) -> f32 {
  let sin_a = 1.0 / b.center.w;
  let tan_a = sin_a / sqrt(max(1.0 - sin_a * sin_a, 1e-6));
  let min_px = max(4.0, 5.0 * b.extra.z + 2.0);
  return max(1.08 * tan_a, min_px * g.params2.y);
}

@vertex
fn vs_main(@builtin(vertex_index) vi: u32, @builtin(instance_index) ii: u32) -> VOut {
  let b = bodies[ii];
  let c = quad_corner(vi);
  let dist = b.center.w;
  let lit = point_light(b);
  // Inside or near the bounding sphere the body may cover the whole screen.
  if (dist < 1.25) {
    return VOut(vec4<f32>(c, 0.0, 1.0), c, ii, lit);
  }
  let s = quad_half_size(b);
  let m = basis(b.center.xyz);
  let p = b.center.xyz + (m[0] * c.x + m[1] * c.y) * s;
  let clip = g.view_proj * vec4<f32>(p, 1.0);
  if (clip.w <= 0.0) {
    return VOut(vec4<f32>(0.0, 0.0, -2.0, 1.0), vec2<f32>(0.0), ii, lit);
  }
  // Depth 0: bodies are composited by drawing order.
  return VOut(vec4<f32>(clip.xy, 0.0, clip.w), clip.xy / max(clip.w, 1e-6), ii, lit);
}

// ---- Terrain (the CPU ground height, operation for operation) -----------------------

fn mixf(a: f32, b: f32, t: f32) -> f32 {
  return a * (1.0 - t) + b * t;
}

fn smooth01(e0: f32, e1: f32, x: f32) -> f32 {
  let t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

fn terrain_seed_offset() -> vec3<f32> {
  let s = t_seed;
  return vec3<f32>(fract(s * 0.1731) * 97.0, fract(s * 0.2713) * 89.0, fract(s * 0.3917) * 83.0);
}

// Bowls with raised rims at cells of edge 1 / scale, in about [-1, 0.3].
fn craters(p: vec3<f32>, scale: f32) -> f32 {
  let q = p * scale;
  let base = vec3<i32>(floor(q));
  var h = 0.0;
  for (var x = -1; x <= 1; x++) {
    for (var y = -1; y <= 1; y++) {
      for (var z = -1; z <= 1; z++) {
        let cell = base + vec3<i32>(x, y, z);
        let r = hash31i(cell);
        if (r.x > 0.55) {
          continue;
        }
        let d = length(q - (vec3<f32>(cell) + r));
        let rad = 0.18 + 0.32 * (r.y * r.y);
        let t = d / rad;
        if (t >= 1.6) {
          continue;
        }
        let bowl = t * t - 1.0;
        let rim = 0.35 * exp(-18.0 * ((t - 1.0) * (t - 1.0)));
        var shape = rim * (1.0 - smooth01(1.0, 1.6, t));
        if (t < 1.0) {
          shape = 0.6 * bowl + rim;
        }
        h += shape * rad;
      }
    }
  }
  return h;
}

fn has_sea() -> bool {
  return (t_kind == 3 || t_kind == 4 || t_kind == 6) && t_sea_level > 0.0;
}

fn sea_height() -> f32 {
  return (2.0 * t_sea_level - 1.0) * 0.8;
}

// The normalised height at the local unit direction p, without the sea.
fn terrain_raw(p: vec3<f32>, octaves: i32) -> f32 {
  let so = terrain_seed_offset();
  let cont = fbm(p * 1.4 + so, 5);
  var h = 1.25 * cont;
  let mask = smooth01(-0.15, 0.35, cont);
  let mountains = ridged(p * 4.0 + vec3<f32>(so.z, so.x, so.y), octaves);
  h += (mountains - 0.35) * 0.9 * mixf(0.25, 1.0, mask);
  if (t_craters > 0.0) {
    h += t_craters * (0.9 * craters(p + so * 0.01, 6.0) + 0.35 * craters(p + so * 0.02, 23.0));
  }
  if (t_kind == 6) {
    h *= 0.6;
  }
  return clamp(h, -1.2, 1.2);
}

// Oceans and lava lakes are flat at sea level.
fn terrain(p: vec3<f32>, octaves: i32) -> f32 {
  let h = terrain_raw(p, octaves);
  if (has_sea()) {
    return max(h, sea_height());
  }
  return h;
}

fn detail_octaves(footprint: f32) -> i32 {
  let k = log2(max(1.0 / (4.0 * max(footprint, 1e-9)), 1.0)) / 1.08;
  return clamp(i32(k), 2, 10 + terrain_q());
}

// The first t at which the ray is below the ground, or -1.
fn march_terrain(ro: vec3<f32>, rd: vec3<f32>, relief: f32, t_start: f32, t_end: f32, pix: f32) -> f32 {
  var t = t_start;
  var t_prev = t_start;
  let steps = 60 + 40 * terrain_q();
  for (var i = 0; i < steps; i++) {
    let p = ro + rd * t;
    let r = length(p);
    let footprint = pix * t;
    let h = terrain(p / r, min(detail_octaves(footprint), 7)) * relief;
    let d = r - 1.0 - h;
    if (d < 0.0) {
      var lo = t_prev;
      var hi = t;
      for (var k = 0; k < 7; k++) {
        let mid = 0.5 * (lo + hi);
        let pm = ro + rd * mid;
        let rm = length(pm);
        let hm = terrain(pm / rm, detail_octaves(pix * mid)) * relief;
        if (rm - 1.0 - hm < 0.0) {
          hi = mid;
        } else {
          lo = mid;
        }
      }
      return hi;
    }
    t_prev = t;
    t += max(0.55 * d, max(0.5 * footprint, 1e-7));
    if (t > t_end) {
      return -1.0;
    }
  }
  return -1.0;
}

fn terrain_normal(p: vec3<f32>, relief: f32, footprint: f32) -> vec3<f32> {
  return terrain_normal_at(p, terrain(normalize(p), detail_octaves(footprint)), relief, footprint);
}

// The same with the unscaled height at p already known.
fn terrain_normal_at(p: vec3<f32>, h_at_p: f32, relief: f32, footprint: f32) -> vec3<f32> {
  let n = normalize(p);
  var up = vec3<f32>(0.0, 1.0, 0.0);
  if (abs(n.y) > 0.9) {
    up = vec3<f32>(1.0, 0.0, 0.0);
  }
  let tx = normalize(cross(up, n));
  let ty = cross(n, tx);
  let e = max(footprint, 2e-7);
  let oct = detail_octaves(footprint);
  let h0 = h_at_p * relief;
  let hx = terrain(normalize(n + e * tx), oct) * relief;
  let hy = terrain(normalize(n + e * ty), oct) * relief;
  return normalize(cross(e * tx + n * (hx - h0), e * ty + n * (hy - h0)));
}

// ---- Atmosphere ------------------------------------------------------------------------

struct Scatter {
  inscatter: vec3<f32>,
  trans: vec3<f32>,
};

fn has_atmosphere(b: Body) -> bool {
  return b.atmo0.x > 0.0 && b.atmo0.y > 0.0 && b.atmo0.z > 0.0;
}

// The grazing-incidence optical depth approximation of Schueler (2012):
// X = 1 / H, h = altitude / H.
fn chapman(X: f32, h: f32, cos_chi: f32) -> f32 {
  let c = sqrt(X + h);
  if (cos_chi >= 0.0) {
    return c / (c * cos_chi + 1.0) * exp(-h);
  }
  let x0 = sqrt(max(1.0 - cos_chi * cos_chi, 0.0)) * (X + h);
  return 2.0 * sqrt(x0) * exp(clamp(X - x0, -80.0, 80.0)) - c / (1.0 - c * cos_chi) * exp(-h);
}

fn light_depth(p: vec3<f32>, l: vec3<f32>, H: f32) -> f32 {
  let r = length(p);
  return H * chapman(1.0 / H, max(r - 1.0, 0.0) / H, dot(p / r, l));
}

fn sun_transmittance(b: Body, p: vec3<f32>, l: vec3<f32>) -> vec3<f32> {
  if (!has_atmosphere(b)) {
    return vec3<f32>(1.0);
  }
  let depth_r = light_depth(p, l, b.atmo0.y);
  let depth_m = light_depth(p, l, b.atmo0.z);
  return exp(-(b.atmo1.rgb * depth_r + 1.1 * b.atmo0.w * depth_m));
}

// Single scattering along [t0, t1], samples crowded toward t_focus.
fn atmosphere(b: Body, ro: vec3<f32>, rd: vec3<f32>, t0: f32, t1: f32, t_surface: f32, jitter: f32) -> Scatter {
  var out = Scatter(vec3<f32>(0.0), vec3<f32>(1.0));
  if (!has_atmosphere(b) || t1 <= t0) {
    return out;
  }
  let l = normalize(b.light.xyz);
  let h_r = b.atmo0.y;
  let h_m = b.atmo0.z;
  let beta_r = b.atmo1.rgb;
  let beta_m = b.atmo0.w;
  var t_focus = clamp(-dot(ro, rd), t0, t1);
  if (t_surface > 0.0) {
    t_focus = clamp(t_surface, t0, t1);
  }
  let split = (t_focus - t0) / max(t1 - t0, 1e-9);
  let n = 10 + 6 * atmo_q();
  let inv_n = 1.0 / f32(n);
  var od_r = 0.0;
  var od_m = 0.0;
  var sum_r = vec3<f32>(0.0);
  var sum_m = vec3<f32>(0.0);
  for (var i = 0; i < n; i++) {
    let u = (f32(i) + jitter) * inv_n;
    // t(u) and the length of the segment this sample stands for, dt/du / n.
    var t: f32;
    var dt: f32;
    if (u < split) {
      let s = max(split, 1e-6);
      let k = 1.0 - u / s;
      t = t_focus - (t_focus - t0) * k * k;
      dt = 2.0 * (t_focus - t0) * k / s * inv_n;
    } else {
      let s = max(1.0 - split, 1e-6);
      let k = (u - split) / s;
      t = t_focus + (t1 - t_focus) * k * k;
      dt = 2.0 * (t1 - t_focus) * k / s * inv_n;
    }
    let p = ro + rd * t;
    let alt = max(length(p) - 1.0, 0.0);
    let d_r = exp(-alt / h_r) * dt;
    let d_m = exp(-alt / h_m) * dt;
    od_r += d_r;
    od_m += d_m;
    // In the planet's shadow no sunlight reaches the sample.
    if (sphere_hit(ray_sphere(p, l, 1.0))) {
      continue;
    }
    let l_r = light_depth(p, l, h_r);
    let l_m = light_depth(p, l, h_m);
    let att = exp(-(beta_r * (od_r + l_r) + 1.1 * beta_m * (od_m + l_m)));
    sum_r += att * d_r;
    sum_m += att * d_m;
  }
  let mu = dot(rd, l);
  let phase_r = 3.0 / (16.0 * PI) * (1.0 + mu * mu);
  let gm = 0.76;
  let phase_m = 3.0 / (8.0 * PI) * (1.0 - gm * gm) * (1.0 + mu * mu) /
                ((2.0 + gm * gm) * pow(max(1.0 + gm * gm - 2.0 * gm * mu, 1e-4), 1.5));
  let e = b.light.w * b.light_col.rgb;
  out.inscatter = e * (sum_r * beta_r * phase_r + sum_m * beta_m * b.atmo2.rgb * phase_m);
  out.trans = exp(-(beta_r * od_r + 1.1 * beta_m * od_m));
  return out;
}

// ---- Rings and eclipses ---------------------------------------------------------------

fn ring_map(u: f32) -> vec4<f32> {
  return textureSampleLevel(map_ring, map_smp, vec2<f32>(clamp(u, 0.001, 0.999), 0.5), 0.0);
}

fn ring_density(b: Body, r: f32) -> f32 {
  let inner = b.ring.x;
  let outer = b.ring.y;
  if (r < inner || r > outer || outer <= inner) {
    return 0.0;
  }
  let u = (r - inner) / (outer - inner);
  if (b.ring.w > 1.5) {
    return ring_map(u).a * b.ring.z;
  }
  let s = b.info.z;
  var d = 0.55 + 0.45 * sin(91.0 * u + s) * sin(37.0 * u + 2.0 * s);
  d *= 0.6 + 0.4 * vnoise(vec3<f32>(400.0 * u, s, 0.0));
  d *= 0.7 + 0.3 * vnoise(vec3<f32>(2400.0 * u, 3.0 * s, 1.0));
  let gap = 40.0 * (u - 0.72);
  d *= 1.0 - 0.9 * exp(-gap * gap);
  d *= smoothstep(0.0, 0.03, u) * (1.0 - smoothstep(0.94, 1.0, u));
  return clamp(d, 0.0, 1.0) * b.ring.z;
}

fn ring_shadow(b: Body, p: vec3<f32>, l: vec3<f32>) -> f32 {
  if (b.ring.w < 0.5 || abs(l.y) < 1e-4) {
    return 1.0;
  }
  let t = -p.y / l.y;
  if (t <= 0.0) {
    return 1.0;
  }
  let q = p + l * t;
  return 1.0 - ring_density(b, length(q.xz));
}

// The share of the star's disk that the occluder leaves visible from p.
fn occluder_vis(p: vec3<f32>, l: vec3<f32>, occ: vec4<f32>, star_angle: f32) -> f32 {
  if (occ.w <= 0.0) {
    return 1.0;
  }
  let v = occ.xyz - p;
  let d = length(v);
  if (dot(v, l) <= 0.0 || d <= occ.w) {
    return 1.0;
  }
  let a_o = asin(clamp(occ.w / d, 0.0, 1.0));
  let separation = angle_between(v / d, l);
  let sa = max(star_angle, 1e-5);
  var annular = 0.0;
  if (a_o < sa) {
    annular = 1.0 - a_o * a_o / (sa * sa);
  }
  return max(smoothstep(a_o - sa, a_o + sa, separation), annular);
}

fn eclipse(b: Body, p: vec3<f32>, l: vec3<f32>) -> f32 {
  let a = b.light_col.w;
  return occluder_vis(p, l, b.occ0, a) * occluder_vis(p, l, b.occ1, a);
}

// ---- Clouds and surfaces ------------------------------------------------------------------

fn has_clouds(b: Body) -> bool {
  return (textured(b) && b.col0.y > 0.5) || b.col1.w > 0.0;
}

fn cloud_cover(b: Body, n: vec3<f32>) -> f32 {
  if (textured(b) && b.col0.y > 0.5) {
    let w = f32(textureDimensions(map_clouds).x);
    let c = textureSampleLevel(map_clouds, map_smp, map_uv(n), map_lod(w, g_fp)).r;
    return clamp(pow(c, 1.15) * 1.05, 0.0, 1.0);
  }
  let cov = b.col1.w;
  if (cov <= 0.0) {
    return 0.0;
  }
  if (cov >= 0.999) {
    return 1.0;
  }
  // A slow uniform drift about the pole.
  let a = fract(b.rot2.w * 0.0000021) * TAU;
  let ca = cos(a);
  let sa = sin(a);
  let q = vec3<f32>(ca * n.x + sa * n.z, n.y, -sa * n.x + ca * n.z);
  let so = seed_offset(b);
  let warp = vec3<f32>(fbm(2.0 * q + so, 3), fbm(2.0 * q + so.yzx, 3), fbm(2.0 * q + so.zxy, 3));
  let v = 0.5 + 0.8 * fbm(3.5 * q + 0.8 * warp + so, 6);
  let bands = 0.12 * cos(9.0 * n.y);
  return smoothstep(1.0 - cov, 1.3 - cov, v + bands);
}

struct Surf {
  albedo: vec3<f32>,
  emission: vec3<f32>,
  specular: f32,
  is_water: bool,
};

fn surface_material(b: Body, n: vec3<f32>, h: f32, slope: f32) -> Surf {
  var s = Surf(b.col1.rgb, vec3<f32>(0.0), 0.0, false);
  let kind = t_kind;
  let so = seed_offset(b);
  let sea = sea_height();
  let lat = abs(n.y);
  let nz = vfbm(24.0 * n + so, 4);
  let nz2 = vfbm(96.0 * n + so.yzx, 3);
  let ice_caps = b.col2.w;
  let c0 = b.col0.rgb;
  let c1 = b.col1.rgb;
  let c2 = b.col2.rgb;
  let below_sea = has_sea() && h < sea;

  if ((kind == 3 || kind == 4) && below_sea) {
    s.albedo = mix(vec3<f32>(0.03, 0.12, 0.13), vec3<f32>(0.006, 0.025, 0.06), clamp(3.0 * (sea - h), 0.0, 1.0));
    s.specular = 1.0;
    s.is_water = true;
    let sea_ice = smoothstep(0.82, 0.9, lat + 0.1 * nz) * ice_caps;
    s.albedo = mix(s.albedo, vec3<f32>(0.85, 0.9, 0.95), sea_ice);
    s.specular *= 1.0 - sea_ice;
    s.is_water = sea_ice < 0.5;
    return s;
  }
  if (kind == 6 && below_sea) {
    let heat = smoothstep(0.35, 0.75, vfbm(40.0 * n + so, 4));
    s.albedo = vec3<f32>(0.03, 0.02, 0.02);
    s.emission = mix(vec3<f32>(0.6, 0.08, 0.01), vec3<f32>(1.0, 0.45, 0.08), heat) * (800.0 + 3000.0 * heat);
    return s;
  }
  if (kind == 3 || kind == 4) {
    let dry = smoothstep(0.15, 0.35, abs(n.y)) * (1.0 - smoothstep(0.45, 0.6, lat));
    let arid = clamp(0.5 - dry + 0.6 * nz, 0.0, 1.0) * (1.0 - smoothstep(0.55, 0.75, lat));
    var c = mix(c0, 0.55 * c0 + vec3<f32>(0.02, 0.03, 0.0), nz2);
    c = mix(c, c1, arid);
    c = mix(c, 0.8 * mix(c1, c2, 0.5), smoothstep(0.6, 0.75, lat + 0.08 * nz));
    if (has_sea()) {
      c = mix(c, vec3<f32>(0.76, 0.70, 0.52), 1.0 - smoothstep(0.0, 0.03, h - sea));
    }
    c = mix(c, c2 * (0.8 + 0.3 * nz2), smoothstep(0.35, 0.8, slope + 0.6 * (h - sea)));
    let snow = smoothstep(0.55, 0.62, 0.9 * (h - sea) + 0.55 * lat + 0.1 * nz) * ice_caps +
               smoothstep(0.86, 0.92, lat + 0.08 * nz) * ice_caps;
    s.albedo = mix(c, vec3<f32>(0.9, 0.92, 0.95), clamp(snow, 0.0, 1.0));
    return s;
  }
  if (kind == 5) {
    let cracks = 1.0 - smoothstep(0.0, 0.04, abs(gnoise(18.0 * n + so) + 0.2 * gnoise(70.0 * n)));
    s.albedo = mix(mix(c1, c2, nz), c0, 0.8 * cracks);
    return s;
  }
  if (kind == 8 || kind == 9) {
    return s;
  }
  // Barren, desert, greenhouse worlds and lava-world highlands. Heights count
  // from the shore, or on a world without a sea from its mean ground, so that
  // its lowland, middle and highland colours all show.
  var base = 0.0;
  if (has_sea()) {
    base = sea;
  }
  let t = clamp(0.8 * (h - base) + 0.5 + 0.7 * (nz - 0.5), 0.0, 1.0);
  var c = mix(mix(c0, c1, smoothstep(0.1, 0.5, t)), c2, smoothstep(0.55, 0.95, t)) * (0.85 + 0.3 * nz2);
  c = mix(c, 0.8 * c0, 0.5 * smoothstep(0.4, 0.9, slope));
  c = mix(c, vec3<f32>(0.9, 0.9, 0.92), smoothstep(0.88, 0.94, lat + 0.06 * nz) * ice_caps);
  s.albedo = c;
  if (kind == 6) {
    s.emission = vec3<f32>(1.0, 0.3, 0.05) * 1500.0 * (1.0 - smoothstep(0.0, 0.03, abs(gnoise(30.0 * n + so))));
  }
  return s;
}

fn map_material(b: Body, n: vec3<f32>, footprint: f32) -> Surf {
  var s = Surf(sample_color(n, footprint) * b.col0.x, vec3<f32>(0.0), 0.0, false);
  if (b.col0.z > 0.25) {
    let w = sample_aux(n, footprint).r;
    if (w > 0.5) {
      s.specular = w;
      s.is_water = true;
    }
  }
  return s;
}

fn gas_giant_color(b: Body, n: vec3<f32>) -> vec3<f32> {
  if (textured(b)) {
    return sample_color(n, g_fp) * b.col0.x;
  }
  let so = seed_offset(b);
  let turb = fbm(n * vec3<f32>(3.0, 12.0, 3.0) + so + vec3<f32>(0.00001 * b.rot2.w, 0.0, 0.0), 6);
  let fine = fbm(n * vec3<f32>(10.0, 60.0, 10.0) + so.yzx, 4);
  let band = 9.0 * n.y + 0.9 * turb + 0.12 * fine;
  let bands = 0.5 + 0.5 * sin(2.2 * band + so.x);
  let bands2 = 0.5 + 0.5 * sin(5.7 * band + so.y);
  var c = mix(mix(b.col0.rgb, b.col1.rgb, bands), b.col2.rgb, 0.45 * bands2);
  // Three oval storms, wider than tall.
  let lat = asin(clamp(n.y, -1.0, 1.0));
  let lon = atan2(-n.z, n.x);
  for (var k = 0; k < 3; k++) {
    let h = hash31i(vec3<i32>(i32(13.0 * b.info.z), k, 5));
    let s_lat = 1.1 * (h.x - 0.5);
    let s_lon = TAU * h.y;
    let size = 0.05 + 0.1 * h.z;
    var dl = lon - s_lon;
    dl = dl - TAU * round(dl / TAU);
    let dx = 0.55 * dl * cos(lat) / size;
    let dy = 1.4 * (lat - s_lat) / size;
    let r = dx * dx + dy * dy;
    c = mix(c, b.col1.rgb * vec3<f32>(1.15, 0.8, 0.7), 0.8 * exp(-2.0 * r));
  }
  return c * (0.75 + 0.25 * (1.0 - smoothstep(0.75, 0.98, abs(n.y))));
}

fn city_lights(b: Body, n: vec3<f32>) -> f32 {
  if (textured(b)) {
    if (b.col0.z > 0.75) {
      return 1.4 * sample_aux(n, g_fp).g;
    }
    return 0.0;
  }
  if (b.atmo1.w <= 0.0) {
    return 0.0;
  }
  let so = seed_offset(b);
  return smoothstep(0.55, 0.8, vfbm(60.0 * n + so, 4)) * smoothstep(0.45, 0.65, vfbm(6.0 * n + so.zyx, 3)) *
         (1.0 - smoothstep(0.7, 0.85, abs(n.y)));
}

// ---- Point sources, stars and black holes ---------------------------------------------

// The sprite's profile at theta pixels from its centre: a Gaussian core and a
// faint wide tail.
fn point_psf(theta: f32, sigma: f32) -> f32 {
  return exp(-theta * theta / (2.0 * sigma * sigma)) + 0.02 / (1.0 + theta * theta / (4.0 * sigma * sigma));
}

// The integral of point_psf over the disk of radius r (pixels squared).
fn point_psf_energy(r: f32, sigma: f32) -> f32 {
  let s2 = sigma * sigma;
  return TAU * s2 * (1.0 - exp(-r * r / (2.0 * s2))) + 0.08 * PI * s2 * log(1.0 + r * r / (4.0 * s2));
}

// How the sprite is taken to 0 between r0 and r1 (x = 0 to 1 across that
// ring): smoothly, and fast enough in log space that even the Sun's glow ends
// far below one display level, so the quad's edge cuts no step into it.
fn point_window(x: f32, k: f32) -> f32 {
  return (1.0 - smoothstep(0.0, 1.0, x)) * exp(-k * x * x);
}

// The radius (pixels) of the body quad's inscribed circle.
fn point_edge(b: Body, pix: f32) -> f32 {
  return atan(quad_half_size(b)) / pix;
}

// The sprite's profile at theta pixels from its centre for a sprite whose
// brightest channel peaks at `peak`: it ends a pixel inside the circle of
// radius edge and carries the light the plain profile has within that circle.
fn point_shape(theta: f32, sigma: f32, peak: f32, edge: f32) -> f32 {
  let r1 = max(edge - 1.0, 1.0);
  let r0 = 0.6 * r1;
  if (theta >= r1) {
    return 0.0;
  }
  let k = max(log(max(peak * point_psf(r0, sigma), 1e-30) / 2e-4), 0.0);
  // The light kept: all of it inside r0, the windowed ring by the midpoint rule.
  var kept = point_psf_energy(r0, sigma);
  let steps = 8;
  let dr = (r1 - r0) / f32(steps);
  for (var i = 0; i < steps; i++) {
    let x = (f32(i) + 0.5) / f32(steps);
    let r = r0 + x * (r1 - r0);
    kept += point_psf(r, sigma) * point_window(x, k) * TAU * r * dr;
  }
  let gain = point_psf_energy(edge, sigma) / max(kept, 1e-6);
  var psf = point_psf(theta, sigma) * gain;
  if (theta > r0) {
    psf *= point_window((theta - r0) / (r1 - r0), k);
  }
  return psf;
}

// The glow that brightens a small body toward the point the stars' rule
// makes of it: a sprite of the CPU's peak (cloud_col.w, the brightest
// channel) and width (extra.z) in colour pc, inside the quad.
fn glow_term(b: Body, pc: vec3<f32>, theta: f32, edge: f32) -> vec3<f32> {
  let peak = b.cloud_col.w;
  if (!(peak > 0.0) || theta >= max(edge - 1.0, 1.0)) {
    return vec3<f32>(0.0);
  }
  let top = max(pc.r, max(pc.g, pc.b));
  return pc * peak * point_shape(theta, max(b.extra.z, 0.5), peak * top, edge);
}

fn shade_star(b: Body, ro: vec3<f32>, rd: vec3<f32>, point: vec3<f32>) -> vec4<f32> {
  let hit = ray_sphere_c(ro, rd, b.rot0.w);
  let impact = length(ro - rd * dot(ro, rd));
  var colour = point;
  var alpha = 0.0;
  if (sphere_hit(hit) || b.rot0.w < 0.0) {
    let p = ro + rd * max(hit.x, 0.0);
    let n = normalize(p);
    let mu = max(dot(n, -rd), 0.0);
    let limb = 1.0 - 0.6 * (1.0 - mu) - 0.15 * (1.0 - mu) * (1.0 - mu);
    let granulation = 0.85 + 0.3 * vfbm(180.0 * n + 0.002 * b.rot2.w, 3);
    let spots = 1.0 - 0.7 * smoothstep(0.72, 0.8, vfbm(7.0 * n + seed_offset(b), 4)) *
                          (1.0 - smoothstep(0.35, 0.6, abs(n.y)));
    let radiance = b.extra.x * limb * granulation * spots;
    let w = smoothstep(0.7, 2.0, b.info.w);
    colour += b.light_col.rgb * radiance * w;
    alpha = w;
  }
  // Corona and glare, fading out at the bound.
  let x = max(impact, 1.0);
  let glare = b.extra.x * (0.0006 / (x * x * x) + 0.00003 / (x * x));
  colour += b.light_col.rgb * glare * (1.0 - smoothstep(0.6 * b.info.x, b.info.x, x));
  return vec4<f32>(colour, alpha);
}

// The accretion disk in the plane y = 0, from the innermost stable orbit to ring.y.
fn disk_emission(b: Body, p: vec3<f32>, dir: vec3<f32>) -> vec4<f32> {
  let r = length(p);
  let r_in = 3.0;
  let r_out = b.ring.y;
  if (r < r_in || r > r_out) {
    return vec4<f32>(0.0);
  }
  let x = r / r_in;
  // max(1 - sqrt(1 / x), 0)^0.25 as two square roots: pow(0, y) is undefined.
  let temp = pow(x, -0.75) * sqrt(sqrt(max(1.0 - sqrt(1.0 / x), 0.0))) * 2.0;
  let v = sqrt(0.5 / max(r - 1.0, 0.5));
  let gamma = 1.0 / sqrt(max(1.0 - v * v, 1e-4));
  let tangent = normalize(vec3<f32>(-p.z, 0.0, p.x));
  let doppler = 1.0 / (gamma * (1.0 - v * dot(tangent, -normalize(dir))));
  let shift = doppler * sqrt(max(1.0 - 1.0 / r, 0.0));
  let intensity = shift * shift * shift * temp;

  let angle = atan2(p.z, p.x) - g.params.x * 0.35 * pow(r, -1.5) * 3.0;
  let q = vec3<f32>(cos(angle) * r, sin(angle) * r, 0.35 * r);
  let turb = 0.45 + 0.9 * vfbm(1.3 * q + b.info.z, 4);
  let streak = 0.75 + 0.5 * vnoise(vec3<f32>(5.0 * r, 3.0 * angle, 1.0));

  let heat = clamp(0.9 * temp * shift, 0.0, 2.0);
  var c = mix(vec3<f32>(1.0, 0.35, 0.08), vec3<f32>(1.0, 0.78, 0.5), clamp(heat, 0.0, 1.0));
  c = mix(c, vec3<f32>(0.75, 0.85, 1.0), clamp(heat - 1.0, 0.0, 1.0));
  let edge = smoothstep(r_in, 1.15 * r_in, r) * (1.0 - smoothstep(0.7 * r_out, r_out, r));
  let opacity = clamp(0.95 * turb * edge, 0.0, 1.0);
  return vec4<f32>(c * intensity * turb * streak * b.extra.x * edge, opacity);
}

// The colour of a black hole's accretion disk as the camera sees it, its
// brightest channel 1: the disk's light at points spread over it, each by
// its area and opacity, without the bending (which moves the light, not its
// hue).
fn disk_colour(b: Body) -> vec3<f32> {
  let r_in = 3.0;
  let r_out = max(b.ring.y, r_in);
  var sum = vec3<f32>(0.0);
  for (var i = 0; i < 24; i++) {
    let r = r_in + (r_out - r_in) * (f32(i / 8) + 0.5) / 3.0;
    let a = (f32(i % 8) + 0.5) * TAU / 8.0;
    let p = vec3<f32>(cos(a) * r, 0.0, sin(a) * r);
    let e = disk_emission(b, p, normalize(p - b.cam.xyz));
    sum += e.rgb * e.a * r;
  }
  let top = max(sum.r, max(sum.g, sum.b));
  if (!(top > 0.0)) {
    return b.light_col.rgb;
  }
  return sum / top;
}

// Null geodesics of the Schwarzschild metric, in horizon radii.
fn black_hole(b: Body, ro: vec3<f32>, rd: vec3<f32>) -> vec4<f32> {
  let bound = b.info.x;
  var pos = ro;
  var dir = rd;
  let c_bound = b.rot0.w + (1.0 - bound) * (1.0 + bound);
  if (c_bound > 0.0) {
    let hit = ray_sphere_c(ro, rd, c_bound);
    // A sphere wholly behind the camera is a miss too.
    if (hit.x > hit.y || hit.y < 0.0) {
      return vec4<f32>(0.0);
    }
    pos = ro + rd * max(hit.x, 0.0);
  }
  let lc = cross(pos, dir);
  let h2 = dot(lc, lc);
  let impact = sqrt(h2);
  var colour = vec3<f32>(0.0);
  var trans = 1.0;
  var escaped = false;
  let steps = i32(b.extra.y);
  for (var i = 0; i < steps; i++) {
    let r = length(pos);
    let dt = clamp(0.06 * r, 0.015, 2.0);
    let r2 = r * r;
    dir += -1.5 * h2 * pos / (r2 * r2 * r) * dt;
    let npos = pos + dir * dt;
    if (pos.y * npos.y < 0.0) {
      let f = pos.y / (pos.y - npos.y);
      let e = disk_emission(b, mix(pos, npos, f), dir);
      colour += trans * e.rgb * e.a;
      trans *= 1.0 - e.a;
    }
    pos = npos;
    let d2 = dot(pos, pos);
    if (d2 < 1.0) {
      trans = 0.0;
      break;
    }
    if (d2 > 1.02 * bound * bound && dot(pos, dir) > 0.0) {
      escaped = true;
      break;
    }
    if (trans < 0.01) {
      break;
    }
  }
  // Light that gets away shows the sky it was bent from in place of the sky
  // drawn behind the hole, and lets through what was drawn over that sky:
  // the star sprites, which are drawn where the same bending puts them.
  // Only the shadow, light that never got away and the disk cover them.
  var seen = 0.0;
  if (escaped && trans > 0.0) {
    seen = trans;
    let bent = textureSampleLevel(sky_tex, sky_smp, local_to_world(b, normalize(dir)), 0.0).rgb;
    let straight = textureSampleLevel(sky_tex, sky_smp, local_to_world(b, rd), 0.0).rgb;
    colour += trans * (bent - straight) * g.params.z;
  }
  var alpha = 1.0 - smoothstep(0.7 * bound, 0.98 * bound, impact);
  if (b.rot0.w + 1.0 < 0.9 * bound * bound) {
    alpha = 1.0;
  }
  return vec4<f32>(colour * alpha, alpha * (1.0 - seen));
}

// ---- Planets and moons -----------------------------------------------------------------

// The planet along one ray: premultiplied colour and coverage.
fn shade_planet(b: Body, kind: i32, ro: vec3<f32>, rd: vec3<f32>, pix: f32, jitter: f32) -> vec4<f32> {
  let relief = b.cam.w;
  let giant = kind == 8 || kind == 9;
  let atmo = has_atmosphere(b);
  let l = normalize(b.light.xyz);
  let e_lc = b.light.w * b.light_col.rgb;
  let a_s = b.light_col.w;
  let exposure = g.params.y;
  let top = 1.0 + max(b.atmo0.x, 1.05 * relief);
  let outer = body_sphere(b, ro, rd, top);
  // A giant's colours are those of its cloud tops seen from straight above,
  // through its atmosphere: only the extinction beyond that of the overhead
  // path dims and reddens them.
  var overhead = vec3<f32>(1.0);
  if (giant && atmo) {
    overhead = exp(-(b.atmo1.rgb * b.atmo0.y + 1.1 * b.atmo0.w * b.atmo0.z));
  }
  g_fp = pix * max(b.rot1.w - 1.0, 1e-4);

  var planet = vec3<f32>(0.0);
  var alpha = 0.0;
  var t_surf = -1.0;
  // Where the planet's light ends along the ray, for placing a ring behind it.
  var t_mid = max(-dot(ro, rd), 0.0);

  if (sphere_hit(outer)) {
    // The visible surface: terrain where it spans more than half a pixel,
    // else the smooth sphere.
    if (!giant && relief > 0.0 && relief > 0.5 * pix * b.rot1.w) {
      let shell = body_sphere(b, ro, rd, 1.0 + 1.25 * relief);
      if (sphere_hit(shell)) {
        let inner = body_sphere(b, ro, rd, 1.0 - 1.3 * relief);
        var t_end = outer.y;
        if (sphere_hit(inner) && inner.x > 0.0) {
          t_end = inner.x;
        }
        t_end = min(shell.y, t_end);
        t_surf = march_terrain(ro, rd, relief, max(shell.x, 0.0), t_end, pix);
      }
    } else {
      let s = ray_sphere_c(ro, rd, b.rot0.w);
      if (s.x <= s.y && s.x > 0.0) {
        t_surf = s.x;
      }
    }

    if (t_surf > 0.0) {
      let p = ro + rd * t_surf;
      let n_sph = normalize(p);
      let footprint = pix * t_surf;
      g_fp = footprint;
      var h = 0.0;
      var n = n_sph;
      if (!giant && relief > 0.0) {
        h = terrain_raw(n_sph, detail_octaves(footprint));
        var h_ground = h;
        if (has_sea()) {
          h_ground = max(h, sea_height());
        }
        n = terrain_normal_at(p, h_ground, relief, footprint);
      }
      let slope = 1.0 - clamp(dot(n, n_sph), 0.0, 1.0);
      var m: Surf;
      if (giant) {
        m = Surf(gas_giant_color(b, n_sph), vec3<f32>(0.0), 0.0, false);
      } else if (textured(b)) {
        m = map_material(b, n_sph, footprint);
      } else {
        m = surface_material(b, n_sph, h, 6.0 * slope);
      }
      if (m.is_water) {
        n = normalize(n_sph + 0.05 * (n - n_sph));
      }

      let tsun = min(sun_transmittance(b, p, l) / overhead, vec3<f32>(1.0));
      let cloud_shadow = 1.0 - 0.8 * cloud_cover(b, normalize(n_sph + 0.01 * l));
      let rshadow = ring_shadow(b, p, l);
      let ndl = max(dot(n, l), 0.0);
      let nsl = dot(n_sph, l);
      let terminator = smoothstep(-a_s - 0.02, a_s + 0.02, nsl);
      let ecl = eclipse(b, p, l);
      let direct = e_lc * tsun * ndl * terminator * cloud_shadow * rshadow * ecl;
      var ambient = vec3<f32>(0.0);
      if (atmo) {
        ambient = e_lc * 0.02 * smoothstep(-0.2, 0.4, nsl);
      }
      var colour = m.albedo / PI * (direct + ambient) + m.emission * exposure;

      // Sun glint on water: GGX with roughness 0.08 and Schlick's Fresnel.
      if (m.specular > 0.0) {
        let hv = normalize(l - rd);
        let ndh = max(dot(n, hv), 0.0);
        let a2 = 0.0064;
        let k = ndh * ndh * (a2 - 1.0) + 1.0;
        let d = a2 / (PI * k * k);
        let f = 0.02 + 0.98 * pow(1.0 - max(dot(n, -rd), 0.0), 5.0);
        colour += e_lc * tsun * cloud_shadow * d * f * ndl * 0.25 * m.specular * terminator;
      }

      // City lights on the night side.
      if (!m.is_water) {
        let night = 1.0 - smoothstep(-0.1, 0.05, nsl);
        if (night > 0.0) {
          colour += vec3<f32>(1.0, 0.72, 0.4) * city_lights(b, n_sph) * night * 3.0 * exposure *
                    (1.0 - 0.8 * cloud_cover(b, n_sph));
        }
      }
      planet = colour;
      alpha = 1.0;
    }

    var seg_end = outer.y;
    if (t_surf > 0.0) {
      seg_end = t_surf;
    }

    // The cloud shell.
    if (!giant && has_clouds(b)) {
      let ch = clamp(0.6 * relief, 0.0006, 0.004);
      let shell = body_sphere(b, ro, rd, 1.0 + ch);
      let inside = b.rot0.w < ch * (2.0 + ch);
      var t_c = shell.x;
      if (inside) {
        t_c = shell.y;
      }
      if (shell.x <= shell.y && t_c > 0.0 && t_c < seg_end) {
        let pc = ro + rd * t_c;
        let nc = normalize(pc);
        let c = cloud_cover(b, nc);
        let ndl = dot(nc, l);
        let lit = smoothstep(-0.12, 0.25, ndl) * (0.35 + 0.65 * max(ndl, 0.0));
        let tsun = sun_transmittance(b, pc, l);
        let ccol = b.cloud_col.rgb * 0.9 / PI * e_lc * tsun * lit * ring_shadow(b, pc, l) * eclipse(b, pc, l) +
                   b.cloud_col.rgb * e_lc * 0.01 * smoothstep(-0.25, 0.3, ndl);
        let ca = 0.97 * c;
        planet = ccol * ca + planet * (1.0 - ca);
        alpha = ca + alpha * (1.0 - ca);
        if (!inside && t_surf <= 0.0 && ca > 0.99) {
          seg_end = t_c;
        }
      }
    }

    // The atmosphere in front of the surface, cloud or far side.
    if (atmo) {
      let sc = atmosphere(b, ro, rd, max(outer.x, 0.0), seg_end, t_surf, jitter);
      planet = planet * min(sc.trans / overhead, vec3<f32>(1.0)) + sc.inscatter;
      alpha = max(alpha, 1.0 - (sc.trans.r + sc.trans.g + sc.trans.b) / 3.0);
    }
  }

  // Rings, also where the ray misses the planet's outer sphere.
  if (b.ring.w > 0.5 && abs(rd.y) > 1e-6) {
    let t_r = -ro.y / rd.y;
    if (t_r > 0.0) {
      let q = ro + rd * t_r;
      let density = ring_density(b, length(q.xz));
      if (density > 0.0) {
        var lit = 1.0;
        if (sphere_hit(ray_sphere(q, l, 1.0))) {
          lit = 0.0;
        }
        lit *= eclipse(b, q, l);
        let mu = dot(rd, l);
        let forward = 1.0 + 1.5 * pow(max(mu, 0.0), 8.0);
        // The face away from the star is lit through the ring.
        var backlit = 1.0;
        if (ro.y * l.y < 0.0) {
          backlit = 0.35;
        }
        var rc = b.ring_col.rgb * b.ring_col.w;
        if (b.ring.w > 1.5) {
          rc = 0.75 * ring_map((length(q.xz) - b.ring.x) / max(b.ring.y - b.ring.x, 1e-6)).rgb;
        }
        let aly = abs(l.y);
        let ring_light = rc / PI * e_lc * lit * forward * backlit * 4.0 * aly / (1.0 + 3.0 * aly);
        let a_r = density;
        var in_front = t_surf <= 0.0 && t_r < t_mid;
        if (t_surf > 0.0) {
          in_front = t_r < t_surf;
        }
        if (in_front) {
          planet = ring_light * a_r + planet * (1.0 - a_r);
          alpha = a_r + alpha * (1.0 - a_r);
        } else if (t_surf <= 0.0) {
          planet = planet + ring_light * a_r * (1.0 - alpha);
          alpha = alpha + a_r * (1.0 - alpha);
        }
      }
    }
  }

  return vec4<f32>(planet, alpha);
}

// ---- Planets and moons seen small -------------------------------------------------------

// Under this angular radius (pixels) a disk is drawn from 4 x 4 rays a pixel:
// one ray through each pixel's centre would count the disk by the centres it
// covers, from half its area to twice it.
const SMALL_DISK_PX: f32 = 4.0;

// The points of a spiral even in area over a disk, the golden angle apart,
// that give a point its disk's light.
const GOLDEN_ANGLE: f32 = 2.39996323;
const SIGHT_RAYS: i32 = 24;

// A planet or moon's disk, where it is drawn as a dot, is a dot of its own
// light as wide as its disk where the dot takes over from it.
const WORLD_DOT_WIDTH: f32 = 0.5;

// The mean of a star disk's limb darkening over its face.
const LIMB_MEAN: f32 = 0.775;

// A dot as wide as a disk where the dot takes over from it, carrying the
// light `light` (summed over its pixels, per channel).
fn light_dot(light: vec3<f32>, theta: f32, edge: f32) -> vec3<f32> {
  let peak = light / point_psf_energy(edge, WORLD_DOT_WIDTH);
  let top = max(peak.r, max(peak.g, peak.b));
  if (!(top > 0.0)) {
    return vec3<f32>(0.0);
  }
  return peak * point_shape(theta, WORLD_DOT_WIDTH, top, edge);
}

// One ray of the planet path: the body as seen from the ray's origin (local,
// R units), the origin, the direction, and the pixel angle that keeps the
// camera's footprints on the body.
struct PlanetRay {
  b: Body,
  ro: vec3<f32>,
  rd: vec3<f32>,
  pix: f32,
};

// The body as seen from o instead of the camera.
fn seen_from(b: Body, o: vec3<f32>) -> Body {
  var v = b;
  v.cam = vec4<f32>(o, b.cam.w);
  v.rot0.w = dot(o, o) - 1.0;
  v.rot1.w = length(o);
  return v;
}

// The camera's ray rd (local), started a few bound radii before the body on
// the same line: from a hundred radii and more the camera's large
// coordinates leave 32-bit floats too little to place a thin atmosphere's
// edge, which dims and reddens the disk.
fn camera_ray(b: Body, rd: vec3<f32>, pix: f32) -> PlanetRay {
  let near = 8.0 * b.info.x;
  let along = -dot(b.cam.xyz, rd);
  if (b.rot1.w < 2.0 * near || along < 2.0 * near) {
    return PlanetRay(b, b.cam.xyz, rd, pix);
  }
  let o = b.cam.xyz + rd * (along - near);
  return PlanetRay(seen_from(b, o), o, rd, pix * (along - 1.0) / (near - 1.0));
}

// The light a planet or moon's lit disk and its rings send the camera, summed
// over them, in the scene's units times pixels squared: the mean of rays along
// the line of sight through points spread over the planet out to its
// atmosphere and over the annulus out to its rings, times their areas. The
// dot that stands for a disk under two pixels across carries it, and the glow
// takes its colour from it.
fn lit_disk_light(b: Body, kind: i32) -> vec3<f32> {
  let top = 1.0 + max(b.atmo0.x, 1.05 * b.cam.w);
  let bound = b.info.x;
  var rays = SIGHT_RAYS;
  if (b.ring.w > 0.5 && bound > top) {
    rays = 2 * SIGHT_RAYS;
  }
  let e = normalize(b.cam.xyz);
  let m = basis(e);
  let near = 8.0 * max(bound, top);
  let pix = g.params2.y * (b.rot1.w - 1.0) / (near - 1.0);
  var planet = vec3<f32>(0.0);
  var rings = vec3<f32>(0.0);
  for (var j = 0; j < rays; j++) {
    let k = j % SIGHT_RAYS;
    var r0 = 0.0;
    var r1 = top;
    if (j >= SIGHT_RAYS) {
      r0 = top;
      r1 = bound;
    }
    let r = sqrt(r0 * r0 + (r1 * r1 - r0 * r0) * (f32(k) + 0.5) / f32(SIGHT_RAYS));
    let a = f32(k) * GOLDEN_ANGLE;
    let o = e * near + (m[0] * cos(a) + m[1] * sin(a)) * r;
    let c = shade_planet(seen_from(b, o), kind, o, -e, pix, 0.5);
    if (j < SIGHT_RAYS) {
      planet += c.rgb;
    } else {
      rings += c.rgb;
    }
  }
  let area = PI * top * top;
  let ring_area = PI * max(bound * bound - top * top, 0.0);
  // info.w pixels to a radius.
  return (planet * area + rings * ring_area) / f32(SIGHT_RAYS) * b.info.w * b.info.w;
}

// What the fragments of body b take from its vertices: its glow's and dot's
// colour (brightest channel 1 for a black hole's disk; a star's own colour), and for
// a planet or moon with a dot or a glow the light of its lit disk.
fn point_light(b: Body) -> vec3<f32> {
  let kind = i32(b.info.y + 0.5);
  if (kind == 0) {
    return b.light_col.rgb;
  }
  if (kind == 10) {
    return disk_colour(b);
  }
  if (b.info.w >= 2.0 && !(b.cloud_col.w > 0.0)) {
    return vec3<f32>(0.0);
  }
  t_kind = kind;
  t_seed = b.info.z;
  t_sea_level = b.col0.w;
  t_craters = b.atmo2.w;
  return lit_disk_light(b, kind);
}

// A planet or moon. Its disk: one ray through the pixel, or 4 x 4 spread over
// it for a small disk. Under two pixels across, the dot that carries the light
// of its lit disk (`lit`) in the disk's mean colour where the disk fades out;
// and the glow, in the same colour.
fn shade_world(b: Body, kind: i32, frag: vec2<f32>, wdir: vec3<f32>, rd: vec3<f32>, pix: f32,
               jitter: f32, lit: vec3<f32>) -> vec4<f32> {
  let disk_w = smoothstep(0.7, 2.0, b.info.w);
  let point_w = 1.0 - disk_w;
  let theta = angle_between(wdir, b.center.xyz) / pix;
  var disk_rays = 0;
  if (b.info.w >= SMALL_DISK_PX) {
    disk_rays = 1;
  } else if (disk_w > 0.0 && theta < b.info.w * b.info.x + 1.5) {
    disk_rays = 16;
  }

  var disk = vec4<f32>(0.0);
  for (var i = 0; i < disk_rays; i++) {
    var dir = rd;
    if (disk_rays > 1) {
      let f = frag + (vec2<f32>(f32(i % 4), f32(i / 4)) + 0.5) / 4.0 - 0.5;
      let ndc = vec2<f32>(f.x * 2.0 * g.screen.z - 1.0, 1.0 - f.y * 2.0 * g.screen.w);
      dir = normalize(to_local(b, world_dir(g.inv_view_proj, ndc)));
    }
    let ray = camera_ray(b, dir, pix);
    disk += shade_planet(ray.b, kind, ray.ro, ray.rd, ray.pix, jitter);
  }
  disk /= f32(max(disk_rays, 1));

  var point = vec3<f32>(0.0);
  let edge = point_edge(b, pix);
  let top = max(lit.r, max(lit.g, lit.b));
  if (top > 0.0 && theta < max(edge - 1.0, 1.0)) {
    // The glow is sized against the disk's light as extra.y estimates it; a
    // disk drawn darker dims its glow alike.
    let dim = select(1.0, min(top / b.extra.y, 1.0), b.extra.y > 0.0);
    point = light_dot(lit * point_w, theta, edge) + glow_term(b, lit / top, theta, edge) * dim;
  }
  return vec4<f32>(disk.rgb * disk_w + point, disk.a * disk_w);
}

// ---- Fragment stage -----------------------------------------------------------------------

fn shade(frag: vec4<f32>, id: u32, lit: vec3<f32>) -> vec4<f32> {
  let b = bodies[id];
  let kind = i32(b.info.y + 0.5);
  t_kind = kind;
  t_seed = b.info.z;
  t_sea_level = b.col0.w;
  t_craters = b.atmo2.w;
  // The pixel's own direction: the quad's vertex ndc, interpolated with
  // perspective, would bend the rays of an off-centre body.
  let ndc = vec2<f32>(frag.x * 2.0 * g.screen.z - 1.0, 1.0 - frag.y * 2.0 * g.screen.w);
  let wdir = world_dir(g.inv_view_proj, ndc);
  let rd = normalize(to_local(b, wdir));
  let ro = b.cam.xyz;
  let pix = g.params2.y;
  let jitter = hash31i(vec3<i32>(i32(frag.x), i32(frag.y), i32(g.params.x * 60.0) & 1023)).x;

  var out: vec4<f32>;
  if (kind == 0 || kind == 10) {
    let theta = angle_between(wdir, b.center.xyz) / pix;
    let edge = point_edge(b, pix);
    let glow = glow_term(b, lit, theta, edge);
    if (kind == 0) {
      // Where its disk fades out, a dot carries its light.
      let light = PI * b.info.w * b.info.w * b.extra.x * LIMB_MEAN * (1.0 - smoothstep(0.7, 2.0, b.info.w));
      out = shade_star(b, ro, rd, glow + light_dot(b.light_col.rgb * light, theta, edge));
    } else if (b.info.w * b.info.x < 1.0) {
      // Its lensing sphere under a pixel: a dot of the light its disk
      // showed, a quarter of what it sends alike every way (much of the
      // ring's face is dark or bent out of sight).
      let disk = 0.25 * PI * (b.ring.y * b.ring.y - b.ring.x * b.ring.x) / (2.0 * b.rot1.w * b.rot1.w * pix * pix);
      out = vec4<f32>(glow + light_dot(lit * (b.extra.x * disk), theta, edge), 0.0);
    } else {
      // The glow lies over what it brightens, as a star's over its disk.
      let bh = black_hole(b, ro, rd);
      out = vec4<f32>(bh.rgb + glow, bh.a);
    }
  } else {
    out = shade_world(b, kind, frag.xy, wdir, rd, pix, jitter, lit);
  }
  // Keep within the half-float target: an overflow to infinity would spread
  // as NaN through the bloom. Scaled as a whole, so the light keeps its hue.
  let top = max(out.r, max(out.g, out.b));
  return vec4<f32>(min(out.rgb * min(60000.0 / max(top, 1e-30), 1.0), vec3<f32>(60000.0)), out.a);
}

@fragment
fn fs_main(in: VOut) -> @location(0) vec4<f32> {
  return shade(in.position, in.id, in.point_light);
}
