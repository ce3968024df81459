// The HUD: glyph quads drawn over the tone-mapped image. A quad is a
// character from the font atlas, a solid rectangle, an anti-aliased ring or a
// backing. Used alone, without the prelude.

//! use vertex_shapes

struct Hud {
  // window width, height, 1 / width, 1 / height in pixels
  screen: vec4<f32>,
  // atlas width, height, cell width, cell height in texels
  atlas: vec4<f32>,
  // x: 1 when the target encodes sRGB itself
  output: vec4<f32>,
};

@group(0) @binding(0) var<uniform> hud: Hud;
// One coverage byte per texel, four to a word, little-endian.
@group(0) @binding(1) var<storage, read> atlas_words: array<u32>;

struct GIn {
  // x, y (top-left), width, height in window pixels, y downwards
  @location(0) rect: vec4<f32>,
  // x: atlas cell, -1 rectangle, -2 ring, -3 backing; y: ring thickness in pixels
  @location(1) glyph: vec4<f32>,
  // straight alpha
  @location(2) color: vec4<f32>,
};

struct VOut {
  @builtin(position) position: vec4<f32>,
  // position inside the quad, (0, 0) top-left to (1, 1) bottom-right
  @location(0) local: vec2<f32>,
  @location(1) @interpolate(flat, either) glyph: vec4<f32>,
  @location(2) @interpolate(flat, either) color: vec4<f32>,
  @location(3) @interpolate(flat, either) size: vec2<f32>,
};

@vertex
fn vs_main(@builtin(vertex_index) vi: u32, inst: GIn) -> VOut {
  // The quad's corners in [0, 1], y down: top-left, top-right, bottom-right,
  // bottom-left.
  let c = quad_corner(vi) * 0.5 + 0.5;
  let cx = c.x;
  let cy = c.y;
  let p = inst.rect.xy + vec2<f32>(cx * inst.rect.z, cy * inst.rect.w);
  let clip = vec2<f32>(2.0 * p.x * hud.screen.z - 1.0, 1.0 - 2.0 * p.y * hud.screen.w);
  return VOut(vec4<f32>(clip, 0.0, 1.0), vec2<f32>(cx, cy), inst.glyph, inst.color, inst.rect.zw);
}

// Coverage of one atlas texel in [0, 1]; 0 outside the atlas.
fn atlas_texel(x: i32, y: i32) -> f32 {
  let width = i32(hud.atlas.x);
  if (x < 0 || y < 0 || x >= width || y >= i32(hud.atlas.y)) {
    return 0.0;
  }
  let i = u32(y * width + x);
  let word = atlas_words[i >> 2u];
  return f32((word >> ((i & 3u) * 8u)) & 0xFFu) / 255.0;
}

// Bilinear coverage of a character: the whole quad maps onto its cell, and
// the taps are held inside the cell so no neighbouring glyph bleeds in.
fn glyph_coverage(n: i32, local: vec2<f32>) -> f32 {
  let cell = hud.atlas.zw;
  let cw = i32(cell.x);
  let ch = i32(cell.y);
  let columns = i32(hud.atlas.x / hud.atlas.z);
  let ox = (n % columns) * cw;
  let oy = (n / columns) * ch;
  let u = local * cell - vec2<f32>(0.5);
  let f = fract(u);
  let base = vec2<i32>(floor(u)) + vec2<i32>(ox, oy);
  let x0 = clamp(base.x, ox, ox + cw - 1);
  let x1 = clamp(base.x + 1, ox, ox + cw - 1);
  let y0 = clamp(base.y, oy, oy + ch - 1);
  let y1 = clamp(base.y + 1, oy, oy + ch - 1);
  let top = mix(atlas_texel(x0, y0), atlas_texel(x1, y0), f.x);
  let bottom = mix(atlas_texel(x0, y1), atlas_texel(x1, y1), f.x);
  return mix(top, bottom, f.y);
}

@fragment
fn fs_main(in: VOut) -> @location(0) vec4<f32> {
  let g = in.glyph.x;
  if (g < -2.5) {
    // A backing, drawn by "hud backing", which keeps the darker of this and
    // the image: what lies under it is held at or below its colour, and less
    // so as its alpha falls (none at 0). The darker of two colours is the same
    // before and after sRGB encoding, so a target that encodes gets the level
    // decoded and shows the same.
    var level = mix(vec3<f32>(1.0), in.color.rgb, in.color.a);
    if (hud.output.x > 0.5) {
      level = srgb_to_linear(level);
    }
    return vec4<f32>(level, 1.0);
  }
  var a = 1.0;
  if (g < -1.5) {
    // A ring of thickness t centred in the quad with a one-pixel soft edge.
    let p = (in.local - vec2<f32>(0.5)) * in.size;
    let r = length(p);
    let t = in.glyph.y;
    let radius = min(in.size.x, in.size.y) / 2.0 - t;
    a = 1.0 - smoothstep(t / 2.0, t / 2.0 + 1.0, abs(r - radius));
  } else if (g <= -0.5) {
    a = 1.0;
  } else {
    a = glyph_coverage(i32(g), in.local);
    // Coverage is a share of the pixel's light. Over display values it is
    // taken to display values too, so that a glyph keeps the weight it has
    // when blended in linear light (on a target that encodes) and light text
    // does not thin out at its edges.
    if (hud.output.x < 0.5) {
      a = linear_to_srgb(a);
    }
  }
  let al = a * in.color.a;
  // HUD colours are the colours as displayed. A target that encodes sRGB
  // itself gets them decoded first, so that both kinds of surface show the same.
  var rgb = in.color.rgb;
  if (hud.output.x > 0.5) {
    rgb = srgb_to_linear(rgb);
  }
  return vec4<f32>(rgb * al, al);
}

fn srgb_to_linear(c: vec3<f32>) -> vec3<f32> {
  let low = c / 12.92;
  let high = pow((c + vec3<f32>(0.055)) / 1.055, vec3<f32>(2.4));
  return select(high, low, c <= vec3<f32>(0.04045));
}

fn linear_to_srgb(c: f32) -> f32 {
  return select(1.055 * pow(c, 1.0 / 2.4) - 0.055, 12.92 * c, c <= 0.0031308);
}
