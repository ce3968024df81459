// Post-processing of the linear HDR scene: the bloom chain (a 13-tap
// downsample, Karis-averaged on the first step, and a 3 x 3 tent upsample)
// and the tone mapping into the display image (four tone mappers, vignette,
// optional sRGB encode, dither). Used alone, without the prelude.

struct Post {
  // xy: sampling step in source texture coordinates; z: bloom strength
  // (tone mapping); w: 1 on the first downsample step
  texel: vec4<f32>,
  // x: encode sRGB here; y: vignette strength; z: dither seed; w: tone mapper
  params: vec4<f32>,
};

@group(0) @binding(0) var<uniform> post: Post;
@group(0) @binding(1) var src_tex: texture_2d<f32>;
@group(0) @binding(2) var src_smp: sampler;
// Bloom level 0 for the tone mapping; bound but unread by the bloom steps.
@group(0) @binding(3) var bloom_tex: texture_2d<f32>;

struct VOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
};

//! use vertex_shapes

// One triangle over the whole target; uv has v downwards.
@vertex
fn vs_main(@builtin(vertex_index) vi: u32) -> VOut {
  let p = fullscreen_pos(vi);
  return VOut(vec4<f32>(p, 0.0, 1.0), vec2<f32>(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5));
}

fn luminance(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722));
}

// --- Bloom -------------------------------------------------------------------------

fn tap(uv: vec2<f32>, t: vec2<f32>, dx: f32, dy: f32) -> vec3<f32> {
  return textureSampleLevel(src_tex, src_smp, uv + t * vec2<f32>(dx, dy), 0.0).rgb;
}

fn karis(avg: vec3<f32>) -> f32 {
  return 1.0 / (1.0 + luminance(avg));
}

@fragment
fn fs_down(in: VOut) -> @location(0) vec4<f32> {
  // t is half a source texel: the outer taps lie one texel from the centre,
  // the inner four half a texel.
  let t = post.texel.xy;
  let a = tap(in.uv, t, -2.0, -2.0);
  let b = tap(in.uv, t, 0.0, -2.0);
  let c = tap(in.uv, t, 2.0, -2.0);
  let d = tap(in.uv, t, -2.0, 0.0);
  let e = tap(in.uv, t, 0.0, 0.0);
  let f = tap(in.uv, t, 2.0, 0.0);
  let g = tap(in.uv, t, -2.0, 2.0);
  let h = tap(in.uv, t, 0.0, 2.0);
  let i = tap(in.uv, t, 2.0, 2.0);
  let j = tap(in.uv, t, -1.0, -1.0);
  let k = tap(in.uv, t, 1.0, -1.0);
  let l = tap(in.uv, t, -1.0, 1.0);
  let m = tap(in.uv, t, 1.0, 1.0);

  var colour: vec3<f32>;
  if (post.texel.w > 0.5) {
    // Karis average of five groups: single very bright pixels (fireflies)
    // cannot dominate the bloom.
    let g0 = (a + b + d + e) * 0.25;
    let g1 = (b + c + e + f) * 0.25;
    let g2 = (d + e + g + h) * 0.25;
    let g3 = (e + f + h + i) * 0.25;
    let g4 = (j + k + l + m) * 0.25;
    let w0 = karis(g0) * 0.125;
    let w1 = karis(g1) * 0.125;
    let w2 = karis(g2) * 0.125;
    let w3 = karis(g3) * 0.125;
    let w4 = karis(g4) * 0.5;
    colour = (g0 * w0 + g1 * w1 + g2 * w2 + g3 * w3 + g4 * w4) / (w0 + w1 + w2 + w3 + w4);
    // Capped in proportion, so that the bloom of a very bright light keeps
    // its hue instead of every channel meeting at the cap; the plain cap
    // then only holds what is not finite.
    colour *= min(400.0 / max(max(colour.r, max(colour.g, colour.b)), 1e-10), 1.0);
    colour = min(colour, vec3<f32>(400.0));
  } else {
    colour = 0.125 * e + 0.03125 * (a + c + g + i) + 0.0625 * (b + d + f + h) + 0.125 * (j + k + l + m);
  }
  return vec4<f32>(max(colour, vec3<f32>(0.0)), 1.0);
}

// A 3 x 3 tent over the smaller level, added onto the target by the blend state.
@fragment
fn fs_up(in: VOut) -> @location(0) vec4<f32> {
  let t = post.texel.xy;
  let centre = tap(in.uv, t, 0.0, 0.0);
  let edges = tap(in.uv, t, 1.0, 0.0) + tap(in.uv, t, -1.0, 0.0)
            + tap(in.uv, t, 0.0, 1.0) + tap(in.uv, t, 0.0, -1.0);
  let corners = tap(in.uv, t, 1.0, 1.0) + tap(in.uv, t, -1.0, 1.0)
              + tap(in.uv, t, 1.0, -1.0) + tap(in.uv, t, -1.0, -1.0);
  return vec4<f32>((4.0 * centre + 2.0 * edges + corners) / 16.0, 1.0);
}

// --- Tone mapping ------------------------------------------------------------------

fn aces_curve(c: vec3<f32>) -> vec3<f32> {
  return clamp(c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14), vec3<f32>(0.0), vec3<f32>(1.0));
}

// The curve per channel, but no channel gains more than the brightest one:
// in the curve's shoulder the brightest channel flattens while the others
// still rise, which would turn a bright orange yellow and then white. So a
// light keeps its hue however far beyond white it is: an overexposed star is
// its own colour at full brightness, never a white blot. Colours whose
// brightest channel stays below about 0.22 (where the curve's gain peaks) are
// mapped per channel exactly.
fn aces_filmic(c: vec3<f32>) -> vec3<f32> {
  let top = max(max(c.r, max(c.g, c.b)), 1e-10);
  return min(aces_curve(c), c * (aces_curve(vec3<f32>(top)).x / top));
}

fn agx(c: vec3<f32>) -> vec3<f32> {
  let inset = mat3x3<f32>(
    vec3<f32>(0.842479062253094, 0.0423282422610123, 0.0423756549057051),
    vec3<f32>(0.0784335999999992, 0.878468636469772, 0.0784336),
    vec3<f32>(0.0792237451477643, 0.0791661274605434, 0.879142973793104));
  let outset = mat3x3<f32>(
    vec3<f32>(1.19687900512017, -0.0528968517574562, -0.0529716355144438),
    vec3<f32>(-0.0980208811401368, 1.15190312990417, -0.0980434501171241),
    vec3<f32>(-0.0990297440797205, -0.0989611768448433, 1.15107367264116));
  var x = inset * max(c, vec3<f32>(1e-10));
  x = clamp((log2(x) + 12.47393) / (4.026069 + 12.47393), vec3<f32>(0.0), vec3<f32>(1.0));
  let x2 = x * x;
  let x4 = x2 * x2;
  x = 15.5 * x4 * x2 - 40.14 * x4 * x + 31.96 * x4 - 6.868 * x2 * x + 0.4298 * x2 + 0.1191 * x - 0.00232;
  x = outset * x;
  // The curve gives display-encoded values; back to linear for the common
  // sRGB step.
  return pow(clamp(x, vec3<f32>(0.0), vec3<f32>(1.0)), vec3<f32>(2.2));
}

fn reinhard(c: vec3<f32>) -> vec3<f32> {
  return clamp(c / (1.0 + luminance(c)), vec3<f32>(0.0), vec3<f32>(1.0));
}

fn uncharted2_curve(x: vec3<f32>) -> vec3<f32> {
  return (x * (0.15 * x + 0.10 * 0.50) + 0.20 * 0.02) / (x * (0.15 * x + 0.50) + 0.20 * 0.30) - 0.02 / 0.30;
}

// Exposure bias 2, white point 11.2.
fn uncharted2(c: vec3<f32>) -> vec3<f32> {
  return clamp(uncharted2_curve(2.0 * c) / uncharted2_curve(vec3<f32>(11.2)), vec3<f32>(0.0), vec3<f32>(1.0));
}

fn srgb_encode(c: vec3<f32>) -> vec3<f32> {
  let curve = 1.055 * pow(max(c, vec3<f32>(0.0)), vec3<f32>(1.0 / 2.4)) - 0.055;
  return select(curve, 12.92 * c, c <= vec3<f32>(0.0031308));
}

@fragment
fn fs_tonemap(in: VOut) -> @location(0) vec4<f32> {
  let hdr = textureSampleLevel(src_tex, src_smp, in.uv, 0.0).rgb;
  let bloom = textureSampleLevel(bloom_tex, src_smp, in.uv, 0.0).rgb;
  let s = post.texel.z;
  var c = max(hdr * (1.0 - s) + bloom * s, vec3<f32>(0.0));

  let mapper = i32(post.params.w + 0.5);
  if (mapper == 1) {
    c = agx(c);
  } else if (mapper == 2) {
    c = reinhard(c);
  } else if (mapper == 3) {
    c = uncharted2(c);
  } else {
    c = aces_filmic(c);
  }

  let d = in.uv - vec2<f32>(0.5);
  c *= 1.0 - post.params.y * dot(d, d);
  if (post.params.x > 0.5) {
    c = srgb_encode(c);
  }
  // Dither away banding in the 8-bit output.
  let px = in.position.xy;
  let n = fract(sin(12.9898 * px.x + 78.233 * px.y + post.params.z) * 43758.5453) - 0.5;
  c += n / 255.0;
  return vec4<f32>(c, 1.0);
}
