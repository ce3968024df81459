// Stars as HDR point sprites: a Gaussian core with a faint halo whose size
// and brightness follow the perceptual point-brightness rule of the CPU.

@group(0) @binding(0) var<uniform> g: Globals;

struct StarIn {
  // xyz: position relative to the star list's origin (ly); w: luminosity (Lsun)
  @location(0) pos_lum: vec4<f32>,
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

@vertex
fn vs_main(@builtin(vertex_index) vi: u32, @builtin(instance_index) ii: u32, star: StarIn) -> VOut {
  // Outside the clip volume: every vertex of a sprite that is not drawn lands here.
  var out = VOut(vec4<f32>(0.0, 0.0, -2.0, 1.0), vec2<f32>(0.0), vec3<f32>(0.0), 1.0);
  // That star is drawn as a body.
  if (i32(ii) == i32(round(g.cam_stars.w))) {
    return out;
  }
  let rel = star.pos_lum.xyz - g.cam_stars.xyz;
  let d2 = max(dot(rel, rel), 1e-12);
  let flux = star.pos_lum.w / d2;
  let m = -2.5 * LOG10_2 * log2(flux / FLUX_MAG0);
  let excess = g.params2.x - m;
  // Written so that a NaN (no light at all) is dropped too.
  if (!(excess > 0.0)) {
    return out;
  }
  let intensity = 0.06 * (pow(10.0, 0.4 * excess * 0.6) - 1.0);
  let b = intensity * g.params.w * g.params.z;
  if (!(b >= 0.004)) {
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
  let clip = g.view_proj * vec4<f32>(rel, 1.0);
  if (clip.w <= 0.0) {
    return out;
  }
  // A screen-aligned square of half-size extent pixels at depth 0.
  let c = quad_corner(vi);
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
