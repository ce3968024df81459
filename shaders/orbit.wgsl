// Orbit lines: camera-relative line-list vertices with premultiplied,
// display-referred colour, added onto the scene.

@group(0) @binding(0) var<uniform> g: Globals;

struct LIn {
  @location(0) pos: vec4<f32>,
  @location(1) color: vec4<f32>,
};

struct VOut {
  @builtin(position) position: vec4<f32>,
  @location(0) color: vec4<f32>,
};

@vertex
fn vs_main(v: LIn) -> VOut {
  let clip = g.view_proj * vec4<f32>(v.pos.xyz, 1.0);
  return VOut(vec4<f32>(clip.xy, 0.0, clip.w), v.color);
}

@fragment
fn fs_main(in: VOut) -> @location(0) vec4<f32> {
  return vec4<f32>(in.color.rgb, 0.0);
}
